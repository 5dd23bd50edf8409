/*
 * Pins down the theme helpers that read colours and booleans from theme text, darken a colour,
 * check a theme name before it becomes a folder path, build that folder path from the module path,
 * and pick an image from an .ico file. Each test is a table of inputs with expected results, so
 * odd and malformed inputs are fixed as closely as well-formed ones. The icon cases build their
 * files with a small local helper that writes only the directory, so only offsets, sizes and
 * widths are checked.
 */
#include "ui/ThemeValues.h"

#include <gtest/gtest.h>

TEST(ThemeValues, ParseThemeColor)
{
    // The hex results equal the digits read as one number 0xRRGGBB: "#FFF" is 0x000FFF, so red 0,
    // green 15, blue 255; "#7FF8000" keeps its low 24 bits FF8000; "#FF80zz" stops at "zz" and
    // reads 0xFF80. A decimal component keeps its low 8 bits, so 300 becomes 44. Tabs between the
    // numbers and a missing third number both give black, as does hex without '#'.
    const struct
    {
        std::wstring text;
        COLORREF expected;
    } cases[] = {
        {L"#FF8000", RGB(255, 128, 0)},
        {L"#ff8000", RGB(255, 128, 0)},
        {L"#FFF", RGB(0, 15, 255)},
        {L"#7FF8000", RGB(255, 128, 0)},
        {L"#FF80zz", RGB(0, 255, 128)},
        {L"#", RGB(0, 0, 0)},
        {L"#xyz", RGB(0, 0, 0)},
        {L"255, 128, 0", RGB(255, 128, 0)},
        {L"255,128,0", RGB(255, 128, 0)},
        {L"255 128 0", RGB(255, 128, 0)},
        {L"255 ,, 128   0", RGB(255, 128, 0)},
        {L" \t255, 128, 0\r\n", RGB(255, 128, 0)},
        {L"\t#FF8000 ", RGB(255, 128, 0)},
        {L"300,128,0", RGB(44, 128, 0)},
        {L"1,2,3,4", RGB(1, 2, 3)},
        {L"12px, 7, 9", RGB(12, 7, 9)},
        {L"red, green, blue", RGB(0, 0, 0)},
        {L"255, 128", RGB(0, 0, 0)},
        {L"255\t128\t0", RGB(0, 0, 0)},
        {L"FF8000", RGB(0, 0, 0)},
        {L"", RGB(0, 0, 0)},
    };
    // The text is streamed after a failure so that the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(ParseThemeColor(c.text), c.expected) << c.text;
}

TEST(ThemeValues, ParseThemeBool)
{
    // Any text starting with a non-zero number counts as true, as "1st" shows, and a leading space
    // makes even "yes" false.
    const struct
    {
        std::wstring text;
        bool expected;
    } cases[] = {
        {L"YES", true},    {L"yes", true}, {L"True", true},  {L"2", true},      {L"-1", true},
        {L"1st", true},    {L"NO", false}, {L"no", false},   {L"FALSE", false}, {L"0", false},
        {L"maybe", false}, {L"", false},   {L" yes", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseThemeBool(c.text), c.expected) << c.text;
}

TEST(ThemeValues, DarkenColorRoundsEachComponentDown)
{
    EXPECT_EQ(THEME_DEFAULT_COLOR, RGB(254, 254, 230));
    // Each result is nine tenths of the component, rounded down: 254 gives 228.6, so 228, and 230
    // gives 207; 255 gives 229.5, so 229, and 11 gives 9.9, so 9.
    EXPECT_EQ(DarkenColor(THEME_DEFAULT_COLOR), RGB(228, 228, 207));
    EXPECT_EQ(DarkenColor(RGB(255, 19, 0)), RGB(229, 17, 0));
    EXPECT_EQ(DarkenColor(RGB(9, 10, 11)), RGB(8, 9, 9));
}

TEST(ThemeValues, IsSafeThemeName)
{
    // A name may hold separators and dots inside a part, but no part may be empty, "." or "..",
    // and no name may be rooted, a drive or share path, hold a colon or hold an embedded null,
    // which is why the last case builds its string with an explicit length.
    const struct
    {
        std::wstring name;
        bool safe;
    } cases[] = {
        {L"blue", true},
        {L"blue\\dark", true},
        {L"blue/dark", true},
        {L"my theme", true},
        {L".hidden", true},
        {L"a..b", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"...", false},
        {L"..\\x", false},
        {L"x\\..", false},
        {L"a\\..\\b", false},
        {L"a/./b", false},
        {L"a\\\\b", false},
        {L"blue\\", false},
        {L"\\x", false},
        {L"/x", false},
        {L"\\\\server\\x", false},
        {L"C:\\x", false},
        {L"C:x", false},
        {L"x:stream", false},
        {std::wstring(L"x\0y", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeThemeName(c.name), c.safe) << c.name;
}

TEST(ThemeValues, ThemeFolderPathFitsMaxPath)
{
    const std::wstring module = L"C:\\app\\updater.exe";
    // "C:\app\" + name + "\" plus the terminator fill the buffer exactly.
    const std::wstring longest(MAX_PATH - 9, L'n');
    // A name one character longer than the exact fit, a name that climbs out with "..", and a
    // module path with no folder all give an empty path.
    const struct
    {
        std::wstring module;
        std::wstring name;
        std::wstring folder;
    } cases[] = {
        {module, L"blue", L"C:\\app\\blue\\"},
        {module, L"blue\\dark", L"C:\\app\\blue\\dark\\"},
        {module, longest, L"C:\\app\\" + longest + L"\\"},
        {module, longest + L"n", L""},
        {module, L"..\\x", L""},
        {L"updater.exe", L"blue", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThemeFolderPath(c.module, c.name), c.folder) << c.name;
}

namespace
{
// An .ico file's directory for images of the given widths and bit counts, each followed by
// a payload of `payload` bytes; the payloads are never looked into.
std::vector<BYTE> IconDirectory(std::initializer_list<std::pair<int, int>> images,
                                size_t payload = 8)
{
    // The header is two reserved bytes, type 1 (an icon), then the image count as a 16-bit number;
    // each image then has a 16-byte entry, so the first payload starts at 6 + 16 * count.
    std::vector<BYTE> file = {0, 0, 1, 0, static_cast<BYTE>(images.size()), 0};
    size_t offset = 6 + 16 * images.size();
    for (const auto& [width, bits] : images)
    {
        // Entry fields in order: width and height, colour count and reserved byte, planes 1, the
        // bit count, the payload size in four bytes and the payload offset in four bytes. Only the
        // low byte of the size and the low two bytes of the offset are written, so a payload of
        // 256 bytes or more, or an offset past 65535, would be stored wrongly.
        const BYTE entry[16] = {static_cast<BYTE>(width),
                                static_cast<BYTE>(width),
                                0,
                                0,
                                1,
                                0,
                                static_cast<BYTE>(bits),
                                0,
                                static_cast<BYTE>(payload),
                                0,
                                0,
                                0,
                                static_cast<BYTE>(offset),
                                static_cast<BYTE>(offset >> 8),
                                0,
                                0};
        file.insert(file.end(), std::begin(entry), std::end(entry));
        offset += payload;
    }
    // The payloads are filled with one repeated byte because only their places in the file matter.
    file.resize(offset, 0xAB);
    return file;
}
} // namespace

TEST(ThemeValues, SelectIconImage)
{
    // Among images of the width asked for, the one with the most bits per pixel wins; with none of
    // that width, the narrowest wider one, and with none wider, the widest. A width of 0 asks for
    // the first image.
    const struct
    {
        const char* name;
        std::vector<BYTE> file;
        int width;
        // The index of the image picked; -1: none.
        int expected;
    } cases[] = {
        {"own size is the first image", IconDirectory({{32, 32}, {16, 32}}), 0, 0},
        {"exact width", IconDirectory({{32, 32}, {16, 32}, {48, 32}}), 16, 1},
        {"most colours among equals", IconDirectory({{16, 8}, {16, 32}, {16, 4}}), 16, 1},
        {"narrowest wider", IconDirectory({{64, 32}, {24, 32}, {48, 32}}), 20, 1},
        {"widest when all are narrower", IconDirectory({{8, 32}, {12, 32}, {10, 32}}), 16, 1},
        {"width 0 in the directory is 256", IconDirectory({{0, 32}, {48, 32}}), 128, 0},
        {"no images", IconDirectory({}), 16, -1},
        {"cut short",
         [] {
             auto f = IconDirectory({{16, 32}});
             // Dropping the last payload byte leaves the directory pointing past the end of the
             // file.
             f.pop_back();
             return f;
         }(),
         16, -1},
        {"cursor file",
         [] {
             auto f = IconDirectory({{16, 32}});
             // Byte 2 is the file type, and 2 marks a cursor file, which is not read as an icon.
             f[2] = 2;
             return f;
         }(),
         16, -1},
        {"empty file", {}, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<IconFileImage> image = SelectIconImage(c.file, c.width);
        ASSERT_EQ(image.has_value(), c.expected >= 0);
        if (!image)
            continue;
        // With 8-byte payloads laid out in directory order, image i starts at 6 + 16 * count + 8 *
        // i; for three images and index 1 that is 6 + 48 + 8 = 62.
        EXPECT_EQ(image->nOffset, 6 + 16 * (c.file[4]) + 8 * static_cast<size_t>(c.expected));
        EXPECT_EQ(image->nSize, 8u);
        // The width byte of entry i sits at 6 + 16 * i, and a stored 0 stands for 256.
        EXPECT_EQ(image->cx, c.file[6 + 16 * c.expected] == 0 ? 256 : c.file[6 + 16 * c.expected]);
    }
}
