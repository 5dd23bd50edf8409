#include "DownloadFolder.h"

#include "framework/AsciiCase.h"
#include "framework/ErrorHandling.h"
#include "framework/OwnFolder.h"
#include "framework/UniqueResource.h"

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <vector>

namespace
{
constexpr wchar_t kFolderName[] = L"Quorvane";
// More than enough for a folder that holds a few files: every try is a new number.
constexpr int kNameTries = 64;

struct FindTraits
{
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(pointer search) noexcept { ::FindClose(search); }
};
using unique_find = UniqueResource<FindTraits>;

std::atomic<FolderSecurityFunction> g_setFolderSecurity{::SetSecurityInfo};

// The folder's access list: full control for the user, SYSTEM and Administrators, inherited
// by every file and folder within.
HRESULT MakeFolderAcl(PSID user, std::vector<BYTE>& acl)
{
    BYTE system[SECURITY_MAX_SID_SIZE];
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(system);
    if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size))
        return HResultFromLastError();
    size = sizeof(administrators);
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size))
        return HResultFromLastError();
    const PSID sids[] = {user, system, administrators};
    DWORD aclSize = sizeof(ACL);
    for (const PSID sid : sids)
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    acl.assign(aclSize, 0);
    const auto list = reinterpret_cast<PACL>(acl.data());
    if (!::InitializeAcl(list, aclSize, ACL_REVISION))
        return HResultFromLastError();
    for (const PSID sid : sids)
    {
        if (!::AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                     FILE_ALL_ACCESS, sid))
            return HResultFromLastError();
    }
    return S_OK;
}

// Makes `path` the download folder if it may be: created with the folder's access list, or
// found to be the user's own, its access list then set anew (replacing whatever was granted
// before and no longer inheriting from the temporary folder). The folder stays held, so that
// nobody can put another in its place, before its access list is set and while it is used.
HRESULT TakeFolder(const std::wstring& path, const CTokenSids& token, std::vector<BYTE>& acl,
                   unique_hfile& held)
{
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(acl.data()),
                                     FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return HResultFromLastError();
    SECURITY_ATTRIBUTES security = {sizeof(security), &descriptor, FALSE};
    if (!::CreateDirectoryW(path.c_str(), &security) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return HResultFromLastError();

    unique_hfile folder;
    RETURN_IF_FAILED(OpenOwnFolder(path, WRITE_DAC, token, folder));
    // Taken apart from the conversion, whose macro reads its argument more than once.
    const DWORD given =
        g_setFolderSecurity.load()(folder.get(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
    RETURN_IF_FAILED(HRESULT_FROM_WIN32(given));
    held = std::move(folder);
    return S_OK;
}

HRESULT SidText(PSID sid, std::wstring& text)
{
    LPWSTR converted = nullptr;
    if (!::ConvertSidToStringSidW(sid, &converted))
        return HResultFromLastError();
    const unique_hlocal memory(converted);
    text = converted;
    return S_OK;
}

// OpenDownloadFolderIn with the token already read.
HRESULT TakeDownloadFolder(const std::wstring& temporary, const CTokenSids& token,
                           std::wstring& folder, unique_hfile& held)
{
    std::vector<BYTE> acl;
    RETURN_IF_FAILED(MakeFolderAcl(token.User(), acl));
    std::wstring path = temporary + kFolderName;
    if (FAILED(TakeFolder(path, token, acl, held)))
    {
        std::wstring sid;
        RETURN_IF_FAILED(SidText(token.User(), sid));
        path += L'-' + sid;
        RETURN_IF_FAILED(TakeFolder(path, token, acl, held));
    }
    folder = path + L'\\';
    return S_OK;
}

ULONGLONG FileTimeValue(const FILETIME& time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart;
}

// Numbers for new names: a sequence that visits every 32-bit value once, starting at a
// point that differs between processes, so two runs rarely try the same names.
DWORD NextNameNumber()
{
    static std::atomic<DWORD> next{[] {
        LARGE_INTEGER counter;
        ::QueryPerformanceCounter(&counter);
        return static_cast<DWORD>(counter.QuadPart) ^ (::GetCurrentProcessId() << 16);
    }()};
    return next.fetch_add(0x9E3779B9u);
}

bool IsNameTaken(DWORD error)
{
    // A file being deleted still holds its name and refuses any open with access denied.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           error == ERROR_ACCESS_DENIED;
}

// Deletes the file only when nobody else has it open: the open shares nothing, so it
// fails while any other handle is open, and the deletion fails while the file runs as a
// program. The age is checked again on the open file, which cannot change under it.
void RemoveIfExpired(const std::wstring& path, const FILETIME& now)
{
    const unique_hfile file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return;
    const std::wstring_view name = std::wstring_view(path).substr(path.rfind(L'\\') + 1);
    if (!IsExpiredDownload(name, information.ftLastWriteTime, now))
        return;
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    // The result is not checked: a file that cannot be deleted now is tried by a later run.
    ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                 sizeof(disposition));
}
} // namespace

HRESULT OpenDownloadFolder(std::wstring& folder, unique_hfile& held)
{
    // The temporary path may take MAX_PATH + 1 characters with its NUL.
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH)
        return length == 0 ? HResultFromLastError() : HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW);

    // Settled once a run for each temporary folder: setting the access list passes it on to
    // every file inside, which no download should pay for again. The settled folder is
    // judged again at every use, through the handle the use holds: one that has gone since,
    // or has been replaced by a junction, is judged anew. The process token's user and
    // owner are the same for the whole run (the updater changes neither), so they are read
    // once, by the first download.
    static std::mutex settling;
    static CTokenSids token;
    static bool tokenRead = false;
    static std::wstring settledTemporary;
    static std::wstring settledFolder;
    const std::lock_guard guard(settling);
    if (!tokenRead)
    {
        RETURN_IF_FAILED(token.Read());
        tokenRead = true;
    }
    if (settledTemporary == temporary &&
        SUCCEEDED(OpenOwnFolder(settledFolder.substr(0, settledFolder.size() - 1), 0, token, held)))
    {
        folder = settledFolder;
        return S_OK;
    }
    RETURN_IF_FAILED(TakeDownloadFolder(temporary, token, folder, held));
    settledTemporary = temporary;
    settledFolder = folder;
    return S_OK;
}

HRESULT OpenDownloadFolderIn(const std::wstring& temporary, std::wstring& folder,
                             unique_hfile& held)
{
    CTokenSids token;
    RETURN_IF_FAILED(token.Read());
    return TakeDownloadFolder(temporary, token, folder, held);
}

void SetFolderSecurityFunction(FolderSecurityFunction function) noexcept
{
    g_setFolderSecurity.store(function != nullptr ? function : ::SetSecurityInfo);
}

HRESULT CreateUniqueDownloadFile(const std::wstring& folder, const std::wstring& suffix,
                                 std::wstring& path)
{
    DWORD error = ERROR_FILE_EXISTS;
    for (int tries = 0; tries < kNameTries && IsNameTaken(error); ++tries)
    {
        wchar_t number[9];
        std::swprintf(number, 9, L"%08X", static_cast<unsigned>(NextNameNumber()));
        std::wstring candidate = folder;
        candidate += kDownloadFilePrefix;
        candidate += number;
        candidate += suffix.empty() ? std::wstring(L".tmp") : suffix;
        const unique_hfile file(::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
        {
            path = std::move(candidate);
            return S_OK;
        }
        error = ::GetLastError();
    }
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

bool IsExpiredDownload(std::wstring_view name, const FILETIME& lastWrite, const FILETIME& now)
{
    if (name.size() <= kDownloadFilePrefix.size() ||
        !EqualsIgnoringAsciiCase(name.substr(0, kDownloadFilePrefix.size()), kDownloadFilePrefix))
        return false;
    const ULONGLONG written = FileTimeValue(lastWrite);
    const ULONGLONG current = FileTimeValue(now);
    // FILETIME counts 100-nanosecond units; a time ahead of now is no age at all.
    return current > written && current - written > kDownloadExpiryMilliseconds * 10000;
}

void RemoveExpiredDownloads(const std::wstring& folder, const FILETIME& now)
{
    WIN32_FIND_DATAW found;
    const unique_find search(::FindFirstFileExW((folder + L"FH*").c_str(), FindExInfoBasic, &found,
                                                FindExSearchNameMatch, nullptr, 0));
    if (!search)
        return;
    do
    {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            IsExpiredDownload(found.cFileName, found.ftLastWriteTime, now))
            RemoveIfExpired(folder + found.cFileName, now);
    } while (::FindNextFileW(search.get(), &found));
}
