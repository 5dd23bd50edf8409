#include "OwnFolder.h"

#include "ErrorHandling.h"

#include <aclapi.h>

#include <atomic>

namespace
{
std::atomic<FolderInformationFunction> g_folderInformation{::GetFileInformationByHandleEx};
} // namespace

bool IsOwnFolder(DWORD attributes, PSID owner, PSID tokenUser, PSID tokenOwner)
{
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || owner == nullptr ||
        !::IsValidSid(owner))
        return false;
    return ::EqualSid(owner, tokenUser) || ::EqualSid(owner, tokenOwner);
}

HRESULT OpenOwnFolder(const std::wstring& path, DWORD access, const CTokenSids& token,
                      unique_hfile& folder)
{
    // Opened as it is, never followed: a junction is judged itself, not where it leads.
    unique_hfile opened(::CreateFileW(path.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    if (!opened)
        return HResultFromLastError();
    // The basic information holds the attributes and nothing more: the full information
    // also asks for the volume's serial number, which Wine fetches from its mount manager, a
    // process of its own, at every call.
    FILE_BASIC_INFO information;
    if (!g_folderInformation.load()(opened.get(), FileBasicInfo, &information, sizeof(information)))
        return HResultFromLastError();
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR ownerDescriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(opened.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                          &owner, nullptr, nullptr, nullptr, &ownerDescriptor);
    const unique_hlocal ownerMemory(ownerDescriptor);
    if (error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    if (!IsOwnFolder(information.FileAttributes, owner, token.User(), token.Owner()))
        return E_ACCESSDENIED;
    folder = std::move(opened);
    return S_OK;
}

void SetFolderInformationFunction(FolderInformationFunction function) noexcept
{
    g_folderInformation.store(function != nullptr ? function : ::GetFileInformationByHandleEx);
}
