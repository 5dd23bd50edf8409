#include "OwnerOnlyFile.h"

#include <sddl.h>

std::wstring OwnerOnlyDescriptor()
{
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return {};
    const unique_handle token(rawToken);
    // A user's SID is at most SECURITY_MAX_SID_SIZE bytes, right after the TOKEN_USER.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &size))
        return {};
    wchar_t* rawSid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &rawSid))
        return {};
    const unique_hlocal sid(rawSid);
    // Protected ("P"): the folder's inheritable entries do not apply.
    return L"D:P(A;;FA;;;" + std::wstring(rawSid) + L")";
}

unique_hfile CreateOwnerOnlyFile(const std::wstring& path)
{
    const std::wstring descriptor = OwnerOnlyDescriptor();
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    // A file that cannot be made owner-only is not made at all.
    if (descriptor.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                  descriptor.c_str(), SDDL_REVISION_1, &rawDescriptor, nullptr))
        return unique_hfile();
    const unique_hlocal owned(rawDescriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), rawDescriptor, FALSE};
    return unique_hfile(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &attributes,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}
