#pragma once

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

// A 64-bit program image read from its bytes, as the loader reads its headers.

// The structure at `offset`; throws when it runs past the end of the image.
template <typename T> T ReadImageAt(const std::string& image, size_t offset)
{
    if (offset > image.size() || image.size() - offset < sizeof(T))
        throw std::out_of_range("past the end of the image");
    T value;
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

// Where the image's NT headers begin.
inline size_t ImageHeadersOffset(const std::string& image)
{
    return static_cast<size_t>(ReadImageAt<IMAGE_DOS_HEADER>(image, 0).e_lfanew);
}

inline IMAGE_NT_HEADERS64 ReadImageHeaders(const std::string& image)
{
    return ReadImageAt<IMAGE_NT_HEADERS64>(image, ImageHeadersOffset(image));
}
