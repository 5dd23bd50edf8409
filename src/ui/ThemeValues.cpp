/*
 * Parses theme.ini text into colours and booleans, checks theme names, and picks an image out of
 * an .ico file. Unrecognised colour or boolean text never fails: it comes out as black, or as
 * whatever number wcstoul reads. ThemeFolderPath joins the module's folder to a name only after
 * IsSafeThemeName accepts it. SelectIconImage reads the icon directory little-endian and checks
 * each entry against the file's length.
 */
#include "ui/ThemeValues.h"

#include "framework/AsciiCase.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace
{
std::wstring Trimmed(const std::wstring& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(text[begin]))
        ++begin;
    while (end > begin && std::iswspace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Tokens are the runs between commas and spaces; tabs belong to a token.
std::vector<std::wstring> ColorTokens(const std::wstring& text)
{
    std::vector<std::wstring> tokens;
    size_t position = 0;
    while (true)
    {
        const size_t begin = text.find_first_not_of(L", ", position);
        if (begin == std::wstring::npos)
            break;
        const size_t end = text.find_first_of(L", ", begin);
        tokens.push_back(text.substr(begin, end - begin));
        if (end == std::wstring::npos)
            break;
        position = end;
    }
    return tokens;
}

BYTE LowByte(const std::wstring& number)
{
    // Only the low eight bits survive: "300" gives 44, and text with no leading digits gives 0.
    return static_cast<BYTE>(std::wcstoul(number.c_str(), nullptr, 10) & 0xFF);
}

// Path normalisation strips a trailing dot, so "..." can end up as ".."; no all-dot
// component is safe.
bool IsSafeComponent(const std::wstring& component)
{
    // An empty component fails as well, so "a//b", a leading slash and a trailing slash are all
    // rejected.
    return component.find_first_not_of(L'.') != std::wstring::npos;
}
} // namespace

COLORREF ParseThemeColor(const std::wstring& text)
{
    const std::wstring value = Trimmed(text);
    if (!value.empty() && value[0] == L'#')
    {
        // Parsing stops at the first non-hex character, and the number of digits is not checked:
        // "#FF8000" gives RGB(255,128,0), while "#FFF" is read as 0xFFF, which is RGB(0,15,255).
        const unsigned long n = std::wcstoul(value.c_str() + 1, nullptr, 16);
        return RGB((n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    }
    const std::vector<std::wstring> tokens = ColorTokens(value);
    // "10, 20 30" splits into three tokens, but "10;20;30" stays one token and comes out black.
    if (tokens.size() < 3)
        return RGB(0, 0, 0);
    return RGB(LowByte(tokens[0]), LowByte(tokens[1]), LowByte(tokens[2]));
}

bool ParseThemeBool(const std::wstring& text)
{
    if (EqualsIgnoringAsciiCase(text, L"true") || EqualsIgnoringAsciiCase(text, L"yes"))
        return true;
    if (EqualsIgnoringAsciiCase(text, L"false") || EqualsIgnoringAsciiCase(text, L"no"))
        return false;
    // The text is not trimmed, so " yes" misses the keywords; wcstoul then skips the space, finds
    // no digits, and the result is false.
    return std::wcstoul(text.c_str(), nullptr, 10) != 0;
}

COLORREF DarkenColor(COLORREF color)
{
    // Integer division rounds down: the default 254, 254, 230 becomes 228, 228, 207.
    return RGB(GetRValue(color) * 9 / 10, GetGValue(color) * 9 / 10, GetBValue(color) * 9 / 10);
}

bool IsSafeThemeName(const std::wstring& name)
{
    // No drive or stream, and no NUL, which would cut the path short of the name.
    if (name.find_first_of(std::wstring(L":\0", 2)) != std::wstring::npos)
        return false;
    size_t begin = 0;
    while (true)
    {
        const size_t end = name.find_first_of(L"\\/", begin);
        if (!IsSafeComponent(name.substr(begin, end - begin)))
            return false;
        if (end == std::wstring::npos)
            return true;
        begin = end + 1;
    }
}

std::wstring ThemeFolderPath(const std::wstring& modulePath, const std::wstring& name)
{
    const size_t lastBackslash = modulePath.rfind(L'\\');
    if (lastBackslash == std::wstring::npos || !IsSafeThemeName(name))
        return std::wstring();
    std::wstring folder = modulePath.substr(0, lastBackslash + 1) + name + L'\\';
    if (folder.size() >= MAX_PATH)
        return std::wstring();
    return folder;
}

std::optional<IconFileImage> SelectIconImage(const std::vector<BYTE>& file, int width)
{
    // ICONDIR: reserved 0, type 1, count; then 16-byte entries: width and height (0 means
    // 256), colour count, reserved, planes, bit count, image size, image offset.
    constexpr size_t kHeaderSize = 6;
    constexpr size_t kEntrySize = 16;
    const auto word = [&](size_t at) {
        return static_cast<unsigned>(file[at] | file[at + 1] << 8);
    };
    const auto dword = [&](size_t at) {
        return static_cast<size_t>(word(at)) | static_cast<size_t>(word(at + 2)) << 16;
    };
    if (file.size() < kHeaderSize || word(0) != 0 || word(2) != 1)
        return std::nullopt;
    const size_t count = word(4);
    // The whole directory must lie inside the file before any entry is read, so the word and dword
    // reads stay in bounds.
    if (count == 0 || file.size() < kHeaderSize + count * kEntrySize)
        return std::nullopt;

    std::optional<IconFileImage> best;
    unsigned bestBits = 0;
    for (size_t index = 0; index < count; ++index)
    {
        const size_t entry = kHeaderSize + index * kEntrySize;
        IconFileImage image;
        image.cx = file[entry] == 0 ? 256 : file[entry];
        image.cy = file[entry + 1] == 0 ? 256 : file[entry + 1];
        const unsigned bits = word(entry + 6);
        image.nSize = dword(entry + 8);
        image.nOffset = dword(entry + 12);
        // The offset is checked first so that the subtraction cannot wrap. One bad entry rejects
        // the whole file, but with a width of 0 only the first entry is checked.
        if (image.nOffset > file.size() || image.nSize == 0 ||
            image.nSize > file.size() - image.nOffset)
            return std::nullopt;
        if (width == 0)
            return image;
        const bool better = [&] {
            if (!best)
                return true;
            if (image.cx == best->cx)
                return bits > bestBits;
            // Closer to the wanted width from above wins; below it, the wider wins.
            if (best->cx >= width)
                return image.cx >= width && image.cx < best->cx;
            return image.cx > best->cx;
        }();
        if (better)
        {
            best = image;
            bestBits = bits;
        }
    }
    return best;
}
