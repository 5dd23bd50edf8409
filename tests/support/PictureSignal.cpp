/*
 * Writes the signal file that tells the picturing script which rectangle to capture, and checks
 * whether that file still exists.
 */
#include "PictureSignal.h"

#include "framework/UniqueResource.h"

#include <cstdio>

bool WriteSignal(const std::wstring& path, const RECT& rect)
{
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    char text[64];
    // Width and height come first, then the top-left corner: a rectangle from (10,20) to (110,70)
    // writes "100 50 10 20".
    const int length =
        std::snprintf(text, sizeof(text), "%ld %ld %ld %ld\n", rect.right - rect.left,
                      rect.bottom - rect.top, rect.left, rect.top);
    DWORD written = 0;
    return file && ::WriteFile(file.get(), text, static_cast<DWORD>(length), &written, nullptr) &&
           written == static_cast<DWORD>(length);
}

bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
