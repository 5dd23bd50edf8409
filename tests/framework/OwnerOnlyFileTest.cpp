#include "framework/OwnerOnlyFile.h"

#include <gtest/gtest.h>

#include <lmcons.h>
#include <sddl.h>

// Wine keeps no access list of a file's own on this file system (it reads back one made
// from the Unix mode), so the list is checked as the file is given it.
TEST(OwnerOnlyFile, GrantsTheUserAloneAndInheritsNothing)
{
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        OwnerOnlyDescriptor().c_str(), SDDL_REVISION_1, &rawDescriptor, nullptr));
    const unique_hlocal descriptor(rawDescriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(rawDescriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(rawDescriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* rawAce = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &rawAce));
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(rawAce);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));

    // The user, found by name rather than through the process's token.
    wchar_t user[UNLEN + 1] = {};
    DWORD userLength = UNLEN + 1;
    ASSERT_TRUE(::GetUserNameW(user, &userLength));
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD sidSize = sizeof(sid);
    wchar_t domain[256] = {};
    DWORD domainLength = 256;
    SID_NAME_USE use = SidTypeUnknown;
    ASSERT_TRUE(::LookupAccountNameW(nullptr, user, sid, &sidSize, domain, &domainLength, &use));
    EXPECT_TRUE(::EqualSid(&ace->SidStart, sid));
}

TEST(OwnerOnlyFile, IsMadeOnlyWhereNoneIs)
{
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path =
        std::wstring(folder) + L"owner-only-" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
    ::DeleteFileW(path.c_str());
    {
        const unique_hfile file = CreateOwnerOnlyFile(path);
        EXPECT_TRUE(file);
        // One that exists is not taken over: its access list would stay as it was.
        EXPECT_FALSE(CreateOwnerOnlyFile(path));
    }
    EXPECT_TRUE(::DeleteFileW(path.c_str()));
}
