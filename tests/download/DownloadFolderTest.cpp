// The download folder is the user's own: the folder found in the temporary folder, the
// access list of the folder used, and its judging at every use.
#include "download/DownloadFolder.h"
#include "framework/UniqueResource.h"
#include "support/PlantedJunction.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace
{
std::wstring SidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return L"?";
    std::wstring copy = text;
    ::LocalFree(text);
    return copy;
}

std::wstring ProcessUserSid()
{
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    const unique_handle owned(token);
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(buffer);
    if (!::GetTokenInformation(token, TokenUser, buffer, size, &size))
        throw std::runtime_error("cannot read the token's user");
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// One entry of an access list, as the test compares them.
struct Entry
{
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::wstring sid;
    auto operator<=>(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << "{type " << int(entry.type) << ", flags 0x" << std::hex << int(entry.flags)
         << ", mask 0x" << entry.mask << std::dec << ", " << Narrow(entry.sid) << "}";
}

// What one call gave a folder: the folder, the parts of its security set, the access list.
struct GivenSecurity
{
    std::wstring path;
    SECURITY_INFORMATION parts;
    std::vector<Entry> entries;
};

// Wine keeps no access list on a file (it answers with one made from the Unix mode), so the
// calls that set them are recorded on their way to the platform.
std::vector<GivenSecurity> g_given;

DWORD WINAPI RecordSecurity(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION parts,
                            PSID owner, PSID group, PACL dacl, PACL sacl)
{
    GivenSecurity given{L"", parts, {}};
    wchar_t path[MAX_PATH * 2];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path, std::size(path), 0);
    if (length > 0 && length < std::size(path))
        given.path.assign(path, length);
    for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index)
    {
        void* ace = nullptr;
        ::GetAce(dacl, index, &ace);
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        given.entries.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask,
                                 SidText(const_cast<DWORD*>(&allowed->SidStart))});
    }
    g_given.push_back(given);
    return ::SetSecurityInfo(handle, type, parts, owner, group, dacl, sacl);
}

// A temporary folder of the test's own, holding nothing until the test puts it there.
class DownloadFolderIn : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        wchar_t temporary[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temporary);
        m_temporary =
            temporary + (L"folder-test-" + std::to_wstring(::GetCurrentProcessId())) + L"\\";
        std::filesystem::remove_all(m_temporary);
        ASSERT_TRUE(::CreateDirectoryW(m_temporary.c_str(), nullptr));
        g_given.clear();
        SetFolderSecurityFunction(RecordSecurity);
    }

    void TearDown() override
    {
        SetFolderSecurityFunction(nullptr);
        std::filesystem::remove_all(m_temporary);
    }

    // The folder was given, once, an access list that inherits nothing and holds the user,
    // SYSTEM and Administrators, each with full control over the folder and all within.
    static void ExpectOwnAccessGiven(const std::wstring& folder)
    {
        ASSERT_EQ(g_given.size(), 1u);
        const std::wstring name = folder.substr(folder.rfind(L'\\', folder.size() - 2));
        EXPECT_TRUE((g_given[0].path + L"\\").ends_with(name)) << Narrow(g_given[0].path);
        EXPECT_EQ(g_given[0].parts,
                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION);
        const BYTE flags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        const std::vector<Entry> own = {
            {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS, ProcessUserSid()},
            {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS, L"S-1-5-18"},
            {ACCESS_ALLOWED_ACE_TYPE, flags, FILE_ALL_ACCESS, L"S-1-5-32-544"}};
        EXPECT_EQ(g_given[0].entries, own);
    }

    std::wstring m_temporary;
};
} // namespace

TEST_F(DownloadFolderIn, MakesQuorvaneWithAnAccessListOfItsOwn)
{
    std::wstring folder;
    unique_hfile held;
    ASSERT_EQ(OpenDownloadFolderIn(m_temporary, folder, held), S_OK);
    EXPECT_TRUE(held);
    EXPECT_EQ(folder, m_temporary + L"Quorvane\\");
    ExpectOwnAccessGiven(folder);
    // Windows copies the entries to every file made in it; Wine keeps none to copy.
    WriteFileBytes(folder + L"FH00000001.exe", "x");
    EXPECT_EQ(ReadFileBytes(folder + L"FH00000001.exe"), "x");
}

TEST_F(DownloadFolderIn, TheUsersExistingFolderIsKeptButGrantsOnlyTheThree)
{
    // As a folder made before the rule, or opened up since: Everyone may change it.
    const std::wstring path = m_temporary + L"Quorvane";
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    SECURITY_ATTRIBUTES security = {sizeof(security), open, FALSE};
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), &security));
    ::LocalFree(open);
    WriteFileBytes(path + L"\\FH00000001.exe", "kept");

    std::wstring folder;
    unique_hfile held;
    ASSERT_EQ(OpenDownloadFolderIn(m_temporary, folder, held), S_OK);
    EXPECT_TRUE(held);
    EXPECT_EQ(folder, path + L"\\");
    ExpectOwnAccessGiven(folder);
    EXPECT_EQ(ReadFileBytes(folder + L"FH00000001.exe"), "kept");
}

TEST_F(DownloadFolderIn, AQuorvaneThatIsNoFolderOfTheUsersLeadsToOneNamedAfterTheUser)
{
    WriteFileBytes(m_temporary + L"Quorvane", "not a folder");

    std::wstring folder;
    unique_hfile held;
    ASSERT_EQ(OpenDownloadFolderIn(m_temporary, folder, held), S_OK);
    EXPECT_TRUE(held);
    EXPECT_EQ(folder, m_temporary + L"Quorvane-" + ProcessUserSid() + L"\\");
    ExpectOwnAccessGiven(folder);
    EXPECT_EQ(ReadFileBytes(m_temporary + L"Quorvane"), "not a folder");
}

TEST_F(DownloadFolderIn, NeitherFolderUsableFailsTheDownload)
{
    WriteFileBytes(m_temporary + L"Quorvane", "not a folder");
    WriteFileBytes(m_temporary + L"Quorvane-" + ProcessUserSid(), "nor this");

    std::wstring folder;
    unique_hfile held;
    EXPECT_TRUE(FAILED(OpenDownloadFolderIn(m_temporary, folder, held)));
    EXPECT_FALSE(held);
    EXPECT_TRUE(folder.empty());
    EXPECT_TRUE(g_given.empty()) << "nothing was given an access list";
}

// A folder settled earlier in the run is judged again at every use, through the handle the
// use holds: a junction put in its place between two downloads is never used.
TEST_F(DownloadFolderIn, ASettledFolderIsJudgedAgainAtEveryUse)
{
    // The temporary folder is the test's for the test's length.
    struct TemporaryVariable
    {
        wchar_t saved[MAX_PATH] = {};
        bool hadSaved = ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH) > 0;
        ~TemporaryVariable() { ::SetEnvironmentVariableW(L"TMP", hadSaved ? saved : nullptr); }
    } const restored;
    const struct
    {
        const char* name;
        DWORD readsAs;
        bool kept;
    } cases[] = {
        {"still a plain folder", 0, true},
        {"now a junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false},
        {"now a link to a file", FILE_ATTRIBUTE_REPARSE_POINT, false},
        {"now a file", FILE_ATTRIBUTE_ARCHIVE, false},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // A temporary folder of each case's own: the run settles one folder for each.
        const std::wstring temporary = m_temporary + std::to_wstring(++index) + L"\\";
        ASSERT_TRUE(::CreateDirectoryW(temporary.c_str(), nullptr));
        ::SetEnvironmentVariableW(L"TMP", temporary.c_str());
        std::wstring settled;
        unique_hfile held;
        ASSERT_EQ(OpenDownloadFolder(settled, held), S_OK) << c.name;
        ASSERT_EQ(settled, temporary + L"Quorvane\\") << c.name;
        held.reset();

        const PlantedJunction planted(c.readsAs != 0 ? L"Quorvane" : L"none", c.readsAs);
        std::wstring folder;
        EXPECT_EQ(OpenDownloadFolder(folder, held), S_OK) << c.name;
        EXPECT_TRUE(held) << c.name;
        EXPECT_EQ(folder, c.kept ? settled : temporary + L"Quorvane-" + ProcessUserSid() + L"\\")
            << c.name;
    }
}
