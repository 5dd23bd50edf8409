// The folders a run writes into are the user's own: the rule, and its judging through the
// handle that is then held.
#include "framework/OwnFolder.h"
#include "support/PlantedJunction.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Sid = std::vector<BYTE>;

// Builds a well-known SID in a buffer of the largest SID size. The vector is not trimmed to the
// SID's own length, and a failure throws rather than handing back an empty SID.
Sid SidOf(WELL_KNOWN_SID_TYPE type)
{
    Sid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size))
        throw std::runtime_error("cannot make a well-known SID");
    return sid;
}

// Parses a SID from its string form and copies exactly GetLengthSid bytes into a vector of its
// own. It then frees the system-allocated SID with LocalFree, so the result outlives the
// conversion.
Sid SidOf(const wchar_t* text)
{
    PSID converted = nullptr;
    if (!::ConvertStringSidToSidW(text, &converted))
        throw std::runtime_error("cannot read a SID");
    const auto bytes = static_cast<const BYTE*>(converted);
    Sid sid(bytes, bytes + ::GetLengthSid(converted));
    ::LocalFree(converted);
    return sid;
}

} // namespace

TEST(OwnFolder, OnlyAPlainFolderOwnedByTheUserOrTheTokensOwnerIsOwn)
{
    const Sid user = SidOf(L"S-1-5-21-1111-2222-3333-1001");
    const Sid otherUser = SidOf(L"S-1-5-21-1111-2222-3333-1002");
    const Sid administrators = SidOf(WinBuiltinAdministratorsSid);
    const Sid system = SidOf(WinLocalSystemSid);
    const Sid everyone = SidOf(WinWorldSid);
    const Sid users = SidOf(WinBuiltinUsersSid);
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    // Each row gives the attributes, the folder's owner and the token's user and owner. The rows
    // make a folder own only when it is a directory with no reparse point and its owner equals the
    // token's user or the token's owner. For example, an Administrators-owned folder is own when
    // the token owner is Administrators, and not when both token SIDs are the user's. Extra
    // attributes such as hidden, read-only or compressed change nothing.
    const struct
    {
        const char* name;
        DWORD attributes;
        const Sid* owner;
        const Sid* tokenUser;
        const Sid* tokenOwner;
        bool own;
    } cases[] = {
        {"the user's", folder, &user, &user, &user, true},
        {"the user's, hidden and read-only",
         folder | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_COMPRESSED,
         &user, &user, &user, true},
        {"the user's, in an elevated run", folder, &user, &user, &administrators, true},
        {"an elevated run's, in an elevated run", folder, &administrators, &user, &administrators,
         true},
        {"a service's, in the service", folder, &system, &system, &administrators, true},
        {"an elevated run's, in a plain run", folder, &administrators, &user, &user, false},
        {"another user's", folder, &otherUser, &user, &user, false},
        {"another user's, in an elevated run", folder, &otherUser, &user, &administrators, false},
        {"Everyone's", folder, &everyone, &user, &user, false},
        {"the Users group's", folder, &users, &user, &user, false},
        {"SYSTEM's, in a plain run", folder, &system, &user, &user, false},
        {"without an owner", folder, nullptr, &user, &user, false},
        {"a junction of the user's", folder | FILE_ATTRIBUTE_REPARSE_POINT, &user, &user, &user,
         false},
        {"a file of the user's", FILE_ATTRIBUTE_ARCHIVE, &user, &user, &user, false},
        {"a link to a file of the user's", FILE_ATTRIBUTE_REPARSE_POINT, &user, &user, &user,
         false},
    };
    for (const auto& c : cases)
    {
        // Turns a table pointer into a PSID over the vector's bytes, keeping nullptr for the
        // owner-less row. The const_cast is needed only because PSID is a non-const pointer.
        const auto sid = [](const Sid* s) {
            return s == nullptr ? nullptr : static_cast<PSID>(const_cast<BYTE*>(s->data()));
        };
        EXPECT_EQ(IsOwnFolder(c.attributes, sid(c.owner), sid(c.tokenUser), sid(c.tokenOwner)),
                  c.own)
            << c.name;
    }
}

// A folder is judged through the handle it is opened by. (Windows then refuses to move the
// held folder, which shares no deletion; Wine moves it all the same.)
TEST(OwnFolder, IsJudgedThroughTheHandleItIsOpenedBy)
{
    // Clears what an earlier run left, then makes a plain subfolder and a file beside it.
    const std::wstring base = TestProgramFolder() + L"own-folder-test";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base + L"\\plain");
    WriteFileBytes(base + L"\\file", "not a folder");
    // Reads the current token's SIDs once, and every case is judged against them by OpenOwnFolder.
    CTokenSids token;
    ASSERT_EQ(token.Read(), S_OK);
    const struct
    {
        const wchar_t* name;
        DWORD readsAs;
        bool own;
    } cases[] = {
        {L"plain", 0, true},
        {L"plain", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false},
        {L"plain", FILE_ATTRIBUTE_REPARSE_POINT, false},
        {L"file", 0, false},
        {L"missing", 0, false},
    };
    for (const auto& c : cases)
    {
        const std::wstring path = base + L"\\" + c.name;
        // A non-zero readsAs is passed to PlantedJunction with the case's own name. A zero one
        // goes with the name "none", which no case opens.
        const PlantedJunction planted(c.readsAs != 0 ? c.name : L"none", c.readsAs);
        unique_hfile held;
        // The result and the handle must agree: success leaves held open, and each refusal leaves
        // it empty, including a missing path or a file.
        EXPECT_EQ(SUCCEEDED(OpenOwnFolder(path, 0, token, held)), c.own)
            << Narrow(c.name) << " " << c.readsAs;
        EXPECT_EQ(static_cast<bool>(held), c.own);
    }
    std::filesystem::remove_all(base);
}
