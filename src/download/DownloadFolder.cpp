#include "DownloadFolder.h"

#include "framework/AsciiCase.h"
#include "framework/ErrorHandling.h"
#include "framework/UniqueResource.h"

#include <atomic>
#include <cwchar>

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

HRESULT OpenDownloadFolder(std::wstring& folder)
{
    wchar_t temporary[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    if (length == 0 || length >= MAX_PATH)
        return length == 0 ? HResultFromLastError() : HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW);
    std::wstring path = temporary;
    path += kFolderName;
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return HResultFromLastError();
    // Only a folder will do: a file of that name makes every download fail.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    folder = path + L'\\';
    return S_OK;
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
