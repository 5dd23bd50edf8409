#include "ManifestFile.h"

#include "framework/SharedFileOpen.h"
#include "ManifestLimits.h"

#include <new>
#include <vector>

std::pair<ByteOrderMark, size_t> FindByteOrderMark(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {MARK_UTF8, 3};
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return {MARK_UTF16, 2};
    return {MARK_NONE, 0};
}

HRESULT ReadManifestFile(const std::wstring& path, std::wstring& text, ByteOrderMark* pMark)
{
    // Shared with readers only, since a scanner may be reading the fresh file too, and
    // waited for while a scanner holds it alone; closed before returning, so that the
    // caller can delete it.
    const unique_hfile file(OpenExistingFile(path, GENERIC_READ, FILE_SHARE_READ));
    if (!file)
        return E_FAIL;
    // The whole size, not its low half: a manifest above the limit is never read into
    // memory, however its size wraps.
    LARGE_INTEGER fileSize;
    if (!::GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart > kMaxManifestBytes)
        return E_FAIL;
    const auto size = static_cast<DWORD>(fileSize.QuadPart);
    if (size == 0)
    {
        text.clear();
        return S_OK;
    }
    std::vector<char> bytes;
    try
    {
        bytes.resize(size);
    }
    catch (const std::bad_alloc&)
    {
        return E_FAIL;
    }
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), size, &read, nullptr))
        return E_FAIL;
    return DecodeManifestBytes(std::string_view(bytes.data(), read), text, pMark);
}

HRESULT DecodeManifestBytes(std::string_view bytes, std::wstring& text, ByteOrderMark* pMark)
{
    if (pMark != nullptr)
        *pMark = FindByteOrderMark(bytes).first;

    // The text ends at the first NUL byte, if there is one; it never has more UTF-16 units
    // than the bytes it comes from, so one conversion into a buffer of that size does.
    const auto length = static_cast<int>(bytes.substr(0, bytes.find('\0')).size());
    if (length == 0)
    {
        text.clear();
        return S_OK;
    }
    std::wstring decoded;
    try
    {
        decoded.resize(static_cast<size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        // No room for the text is no room for the bytes: the manifest cannot be read.
        return E_FAIL;
    }
    const int units =
        ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, decoded.data(), length);
    decoded.resize(static_cast<size_t>(units));
    text = std::move(decoded);
    return S_OK;
}
