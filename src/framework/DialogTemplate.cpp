#include "DialogTemplate.h"

#include <algorithm>
#include <cstring>

namespace
{
// The fixed part of DLGTEMPLATEEX: version, signature, help id, extended style, style,
// item count and the four coordinates.
constexpr size_t kFixedHeader = 2 + 2 + 4 + 4 + 4 + 2 + 4 * 2;
constexpr size_t kStyleOffset = 12;

size_t Align(size_t offset, size_t to)
{
    return (offset + to - 1) / to * to;
}

// Past a terminated UTF-16 string; zero when it runs past the end.
size_t SkipString(const BYTE* bytes, size_t size, size_t offset)
{
    for (; offset + 2 <= size; offset += 2)
    {
        WORD unit = 0;
        std::memcpy(&unit, bytes + offset, 2);
        if (unit == 0)
            return offset + 2;
    }
    return 0;
}

// Past a menu or class field: empty, an ordinal, or a terminated string. Zero when the
// field runs past the end.
size_t SkipNameOrOrdinal(const BYTE* bytes, size_t size, size_t offset)
{
    if (offset + 2 > size)
        return 0;
    WORD first = 0;
    std::memcpy(&first, bytes + offset, 2);
    if (first == 0)
        return offset + 2;
    if (first == 0xFFFF)
        return offset + 4 <= size ? offset + 4 : 0;
    return SkipString(bytes, size, offset);
}
} // namespace

std::vector<DWORD> DialogTemplateWithFont(const BYTE* pTemplate, size_t nSize,
                                          const std::wstring& strFace, WORD nPointSize)
{
    WORD version = 0;
    WORD signature = 0;
    DWORD style = 0;
    if (nSize < kFixedHeader)
        return {};
    std::memcpy(&version, pTemplate, 2);
    std::memcpy(&signature, pTemplate + 2, 2);
    std::memcpy(&style, pTemplate + kStyleOffset, 4);
    if (version != 1 || signature != 0xFFFF || !(style & DS_SETFONT))
        return {};
    size_t offset = SkipNameOrOrdinal(pTemplate, nSize, kFixedHeader);      // menu
    offset = offset != 0 ? SkipNameOrOrdinal(pTemplate, nSize, offset) : 0; // class
    offset = offset != 0 ? SkipString(pTemplate, nSize, offset) : 0;        // title
    if (offset == 0 || offset + 6 > nSize)
        return {};
    const size_t fontOffset = offset;
    // Point size, weight, italic and character set, then the face.
    const size_t faceEnd = SkipString(pTemplate, nSize, fontOffset + 6);
    if (faceEnd == 0)
        return {};
    const size_t itemsOffset = std::min(Align(faceEnd, 4), nSize);

    std::vector<BYTE> bytes(pTemplate, pTemplate + fontOffset);
    const WORD weight = FW_NORMAL;
    const BYTE italic = 0;
    const BYTE charset = DEFAULT_CHARSET;
    bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&nPointSize),
                 reinterpret_cast<const BYTE*>(&nPointSize) + 2);
    bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&weight),
                 reinterpret_cast<const BYTE*>(&weight) + 2);
    bytes.push_back(italic);
    bytes.push_back(charset);
    const auto* face = reinterpret_cast<const BYTE*>(strFace.c_str());
    bytes.insert(bytes.end(), face, face + (strFace.size() + 1) * sizeof(wchar_t));
    bytes.resize(Align(bytes.size(), 4), 0);
    bytes.insert(bytes.end(), pTemplate + itemsOffset, pTemplate + nSize);

    std::vector<DWORD> aligned((bytes.size() + 3) / 4, 0);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    return aligned;
}
