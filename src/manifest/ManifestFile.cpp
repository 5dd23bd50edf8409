#include "ManifestFile.h"

#include "framework/UniqueResource.h"
#include "ManifestLimits.h"

#include <new>
#include <vector>

HRESULT ReadManifestFile(const std::wstring& path, std::wstring& text)
{
    // Shared with nobody while it is read; closed before returning, so that the caller
    // can delete it.
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return E_FAIL;
    // The whole size, not its low half: a manifest above the limit is never read into
    // memory, however its size wraps.
    LARGE_INTEGER fileSize;
    if (!::GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart > kMaxManifestBytes)
        return E_FAIL;
    const auto size = static_cast<DWORD>(fileSize.QuadPart);
    std::vector<char> bytes;
    try
    {
        bytes.assign(static_cast<size_t>(size) + 1, '\0');
    }
    catch (const std::bad_alloc&)
    {
        return E_FAIL;
    }
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), size, &read, nullptr))
        return E_FAIL;

    const int units = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), -1, nullptr, 0);
    if (units <= 1)
    {
        text.clear();
        return S_OK;
    }
    try
    {
        text.resize(static_cast<size_t>(units));
    }
    catch (const std::bad_alloc&)
    {
        // No room for the text is no room for the bytes: the manifest cannot be read.
        return E_FAIL;
    }
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), -1, text.data(), units);
    text.resize(static_cast<size_t>(units) - 1);
    return S_OK;
}
