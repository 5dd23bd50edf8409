/*
 * Opens an existing file through a replaceable open function. While another holder blocks the
 * file, it tries again every 50 ms until the patience runs out.
 */
#include "SharedFileOpen.h"

#include <atomic>

namespace
{
constexpr DWORD kRetryMilliseconds = 50;

std::atomic<FileOpenFunction> g_openFile{::CreateFileW};

bool IsHeldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}
} // namespace

unique_hfile OpenExistingFile(const std::wstring& path, DWORD access, DWORD share, DWORD patience)
{
    const ULONGLONG start = ::GetTickCount64();
    for (;;)
    {
        unique_hfile file(g_openFile.load()(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
            return file;
        const DWORD error = ::GetLastError();
        // The time is measured from the first try, so a patience of 0 gives exactly one try, and a
        // patience of 5000 gives about a hundred.
        if (!IsHeldByAnother(error) || ::GetTickCount64() - start >= patience)
            return file;
        ::Sleep(kRetryMilliseconds);
        ::SetLastError(error);
    }
}

void SetFileOpenFunction(FileOpenFunction function) noexcept
{
    g_openFile.store(function != nullptr ? function : ::CreateFileW);
}
