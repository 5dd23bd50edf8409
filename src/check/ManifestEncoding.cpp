/*
 * Finds where the updater could misread a manifest's bytes: the byte-order mark, the first zero
 * byte, the first byte above 127, and the first line the code page cannot decode. Only the text
 * after the mark and before the zero byte is judged, but positions count from the file's start.
 */
#include "ManifestEncoding.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace
{
CManifestEncoding::Position PositionOf(std::string_view bytes, size_t offset)
{
    const std::string_view before = bytes.substr(0, offset);
    const size_t lineStart = before.rfind('\n');
    return {static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1,
            offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1};
}

bool Decodes(std::string_view bytes, UINT codePage)
{
    // Empty text counts as decodable, because the call's zero result would otherwise read as
    // failure.
    return bytes.empty() || ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

bool IsAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

} // namespace

CManifestEncoding ScanManifestBytes(const std::string& bytes, UINT codePage)
{
    CManifestEncoding encoding;
    encoding.m_nCodePage = codePage;
    const std::string_view all(bytes);
    const auto [mark, markLength] = FindByteOrderMark(all);
    encoding.m_mark = mark;
    // With no zero byte, find returns npos, which this clamps to the size.
    const size_t end = std::min(all.find('\0'), all.size());
    if (end < all.size())
        encoding.m_zeroByte = PositionOf(all, end);

    // What the updater decodes, after the mark, which has a warning of its own.
    const size_t begin = std::min(markLength, end);
    const std::string_view text = all.substr(begin, end - begin);
    const size_t nonAscii =
        static_cast<size_t>(std::find_if_not(text.begin(), text.end(), IsAscii) - text.begin());
    // All-ASCII text returns here, with m_bLooksUtf8 false and no undefined line.
    if (nonAscii == text.size())
        return encoding;
    encoding.m_nonAscii = PositionOf(all, begin + nonAscii);
    encoding.m_bLooksUtf8 = Decodes(text, CP_UTF8);

    // Line by line, since a multi-byte code page cannot be judged byte by byte.
    for (size_t lineStart = 0; lineStart < text.size();)
    {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (!std::all_of(line.begin(), line.end(), IsAscii) && !Decodes(line, codePage))
        {
            encoding.m_undefined = PositionOf(all, begin + lineStart);
            break;
        }
        lineStart = lineEnd + 1;
    }
    return encoding;
}
