/*
 * These tests check how CUpdateTheme reads a named folder beside the test program. It reads keys
 * in the [theme] section of theme.ini into colour members and the title-bar flag. It loads up to
 * six .ico files into owned icon handles, recording their sizes and file bytes. ThemeFolder writes
 * the files before each theme is built, and ExpectNothingLoaded holds the default state that any
 * rejected name must leave. CThemeCache is checked to load a folder once and return the same
 * object for any letter case of its name, with OpenedFolderIdentity telling folders apart by file
 * id or else by file index. Names that escape a subfolder of the program folder, or overflow
 * MAX_PATH, keep the name but load nothing.
 */
#include "ui/UpdateTheme.h"
#include "support/TestFiles.h"
#include "support/TestIcons.h"
#include "ui/ThemeCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Turns a SIZE into a pair so EXPECT_EQ can compare and print both sides.
std::pair<LONG, LONG> Dimensions(SIZE size)
{
    return {size.cx, size.cy};
}

// Size members stay 0 x 0 when the matching icon was not loaded.
const std::pair<LONG, LONG> kNoSize = {0, 0};

std::string Text(const std::vector<BYTE>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The order is tray, message, close, close-selected, button, button-selected; get() reads each raw
// handle while the theme keeps ownership.
std::vector<HICON> Icons(const CUpdateTheme& theme)
{
    return {theme.m_hTrayIcon.get(),     theme.m_hMsgIcon.get(),    theme.m_hCloseIcon.get(),
            theme.m_hCloseSelIcon.get(), theme.m_hButtonIcon.get(), theme.m_hButtonSelIcon.get()};
}

// The default state: every handle null, every size zero, background, title background and both
// separators at 254,254,230, black text and title text, border 228,228,207 and no title bar.
void ExpectNothingLoaded(const CUpdateTheme& theme)
{
    for (HICON icon : Icons(theme))
        EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(Dimensions(theme.m_sizeMsgIcon), kNoSize);
    EXPECT_EQ(Dimensions(theme.m_sizeCloseIcon), kNoSize);
    EXPECT_EQ(Dimensions(theme.m_sizeButtonIcon), kNoSize);
    EXPECT_EQ(theme.m_clrBackground, RGB(254, 254, 230));
    EXPECT_EQ(theme.m_clrText, RGB(0, 0, 0));
    EXPECT_FALSE(theme.m_bTitleBar);
    EXPECT_EQ(theme.m_clrTitleText, RGB(0, 0, 0));
    EXPECT_EQ(theme.m_clrTitleBackground, RGB(254, 254, 230));
    EXPECT_EQ(theme.m_clrSeparator0, RGB(254, 254, 230));
    EXPECT_EQ(theme.m_clrSeparator1, RGB(254, 254, 230));
    EXPECT_EQ(theme.m_clrBorder, RGB(228, 228, 207));
}

// What a theme would show if the folder were read: a colour and two icons.
void Plant(ThemeFolder& folder)
{
    // Each value differs from its default, so a stray read of this folder would fail
    // ExpectNothingLoaded.
    folder.WriteText(L"theme.ini", "[theme]\r\nbgcolor=#010203\r\ntitlebar=yes\r\n");
    folder.WriteIcon(L"tray.ico", 16, 16);
    folder.WriteIcon(L"close.ico", 16, 16);
}

// Every file gets its own size so each member can be traced to its file; with base 20 the sizes
// are 36x28, 20x22, 24x24, 60x20 and 56x18.
void WriteSixIcons(ThemeFolder& folder, int base)
{
    folder.WriteIcon(L"tray.ico", 32, 32);
    folder.WriteIcon(L"msg.ico", base + 16, base + 8);
    folder.WriteIcon(L"close.ico", base, base + 2);
    folder.WriteIcon(L"closeSel.ico", base + 4, base + 4);
    folder.WriteIcon(L"button.ico", base + 40, base);
    folder.WriteIcon(L"buttonSel.ico", base + 36, base - 2);
}
} // namespace

// A default-constructed theme has an empty name and reads no folder, even though the program
// folder itself holds a theme.
TEST(UpdateTheme, WithoutNameReadsNothing)
{
    ThemeFolder programFolder(TestProgramFolder());
    Plant(programFolder);
    const CUpdateTheme theme;
    EXPECT_TRUE(theme.m_strName.empty());
    ExpectNothingLoaded(theme);
}

TEST(UpdateTheme, LoadsEveryIconAndKey)
{
    ThemeFolder folder(BesideTestProgram(L"ui-theme-full\\dark"));
    WriteSixIcons(folder, 20);
    // The [other] section's bgcolor comes first and must be ignored; the [theme] values cover the
    // accepted forms: #RRGGBB, commas with or without spaces, and spaces alone.
    folder.WriteText(L"theme.ini", "[other]\r\nbgcolor=#FFFFFF\r\n"
                                   "[theme]\r\n"
                                   "bgcolor=#102030\r\n"
                                   "fgcolor = 1, 2, 3\r\n"
                                   "clrtitle=4,5,6\r\n"
                                   "bgtitle=7 8 9\r\n"
                                   "sep0=#0A0B0C\r\n"
                                   "sep1=13, 14, 15\r\n"
                                   "border=16,17,18\r\n"
                                   "titlebar=true\r\n");

    const CUpdateTheme theme(L"ui-theme-full\\dark");
    EXPECT_EQ(theme.m_strName, L"ui-theme-full\\dark");
    for (HICON icon : Icons(theme))
        EXPECT_TRUE(IsIconAlive(icon));
    // tray.ico is written at 32 x 32, so a 16 x 16 result shows the size is set by the loader, not
    // by the file.
    EXPECT_EQ(Dimensions(IconSize(theme.m_hTrayIcon.get())), std::make_pair(16L, 16L))
        << "the tray icon is loaded at 16 x 16";
    // The size members come from the files: base 20 plus 16 and 8 gives the message icon's 36 x
    // 28.
    EXPECT_EQ(Dimensions(theme.m_sizeMsgIcon), std::make_pair(36L, 28L));
    EXPECT_EQ(Dimensions(theme.m_sizeCloseIcon), std::make_pair(20L, 22L));
    EXPECT_EQ(Dimensions(IconSize(theme.m_hCloseSelIcon.get())), std::make_pair(24L, 24L));
    EXPECT_EQ(Dimensions(theme.m_sizeButtonIcon), std::make_pair(60L, 20L));
    EXPECT_EQ(Dimensions(IconSize(theme.m_hButtonSelIcon.get())), std::make_pair(56L, 18L));
    EXPECT_EQ(theme.m_clrBackground, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(theme.m_clrText, RGB(1, 2, 3));
    EXPECT_EQ(theme.m_clrTitleText, RGB(4, 5, 6));
    EXPECT_EQ(theme.m_clrTitleBackground, RGB(7, 8, 9));
    EXPECT_EQ(theme.m_clrSeparator0, RGB(10, 11, 12));
    EXPECT_EQ(theme.m_clrSeparator1, RGB(13, 14, 15));
    EXPECT_EQ(theme.m_clrBorder, RGB(16, 17, 18));
    EXPECT_TRUE(theme.m_bTitleBar);
}

// With only close.ico present, the selected close handle is filled from the same file while every
// other icon stays absent.
TEST(UpdateTheme, OnlyCloseIconGivesTwoCloseHandlesAndNothingElse)
{
    ThemeFolder folder(BesideTestProgram(L"ui-theme-close"));
    folder.WriteIcon(L"close.ico", 40, 24);
    HICON close = nullptr;
    HICON closeSel = nullptr;
    {
        const CUpdateTheme theme(L"ui-theme-close");
        close = theme.m_hCloseIcon.get();
        closeSel = theme.m_hCloseSelIcon.get();
        ASSERT_TRUE(IsIconAlive(close));
        ASSERT_TRUE(IsIconAlive(closeSel));
        EXPECT_NE(closeSel, close) << "a duplicate, not a shared handle";
        EXPECT_EQ(Dimensions(IconSize(closeSel)), std::make_pair(40L, 24L));
        EXPECT_EQ(Dimensions(theme.m_sizeCloseIcon), std::make_pair(40L, 24L));
        EXPECT_EQ(theme.m_hTrayIcon.get(), nullptr);
        EXPECT_EQ(theme.m_hMsgIcon.get(), nullptr);
        EXPECT_EQ(theme.m_hButtonIcon.get(), nullptr);
        EXPECT_EQ(theme.m_hButtonSelIcon.get(), nullptr);
        EXPECT_EQ(Dimensions(theme.m_sizeMsgIcon), kNoSize);
        EXPECT_EQ(Dimensions(theme.m_sizeButtonIcon), kNoSize);
        EXPECT_EQ(theme.m_clrBorder, RGB(228, 228, 207));
    }
    // Leaving the scope destroys both handles, so each member owns its own handle.
    EXPECT_FALSE(IsIconAlive(close));
    EXPECT_FALSE(IsIconAlive(closeSel));
}

TEST(UpdateTheme, UnmeasurableIconCountsAsSixteenAndUnreadableOneIsAbsent)
{
    ThemeFolder folder(BesideTestProgram(L"ui-theme-odd"));
    // A monochrome icon still loads, but its size member comes out 16 x 16 rather than 32 x 32.
    folder.WriteIcon(L"msg.ico", 32, 32, IconColors::Monochrome);
    // A button.ico that is not an icon leaves the button null, and the selected button then gets
    // no fallback either.
    folder.WriteText(L"button.ico", "not an icon");
    const CUpdateTheme theme(L"ui-theme-odd");
    ASSERT_TRUE(IsIconAlive(theme.m_hMsgIcon.get()));
    EXPECT_EQ(Dimensions(theme.m_sizeMsgIcon), std::make_pair(16L, 16L));
    EXPECT_EQ(theme.m_hButtonIcon.get(), nullptr);
    EXPECT_EQ(theme.m_hButtonSelIcon.get(), nullptr);
    EXPECT_EQ(Dimensions(theme.m_sizeButtonIcon), kNoSize);
}

namespace
{
// One theme.ini line and the background, border and title-bar flag it should produce; name serves
// as both the test name and part of the folder name.
struct IniCase
{
    const char* name;
    std::string ini;
    COLORREF background;
    COLORREF border;
    bool titleBar;
};

class ThemeIni : public ::testing::TestWithParam<IniCase>
{
};

// "#", zeros, then FF8000: whole within 255 characters, cut to "...FF80" beyond.
std::string PaddedHex(size_t length)
{
    // length is the whole string's size and must be at least 7. For 257, the string holds "#", 250
    // zeros and FF8000; cutting it to 255 leaves "#", 250 zeros and FF80, which reads as 00FF80,
    // giving RGB(0, 255, 128).
    return "#" + std::string(length - 7, '0') + "FF8000";
}

const COLORREF kDefault = RGB(254, 254, 230);
const COLORREF kDefaultBorder = RGB(228, 228, 207);
} // namespace

TEST_P(ThemeIni, ValueReachesItsMember)
{
    const IniCase& c = GetParam();
    // A folder of its own per case: the profile reader may cache a file by its name.
    const std::wstring name = L"ui-theme-ini-" + std::wstring(c.name, c.name + std::strlen(c.name));
    ThemeFolder folder(BesideTestProgram(name));
    // The case's line goes right after the section header, with CRLF endings like the other tests.
    folder.WriteText(L"theme.ini", "[theme]\r\n" + c.ini + "\r\n");
    const CUpdateTheme theme(name);
    EXPECT_EQ(theme.m_clrBackground, c.background);
    EXPECT_EQ(theme.m_clrBorder, c.border);
    EXPECT_EQ(theme.m_bTitleBar, c.titleBar);
}

// Two numbers give black rather than the default, an empty value keeps the default, and titlebar
// is true for YES in any case or a non-zero number but false for 0, other words or nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeIni,
    ::testing::Values(
        IniCase{"OnlyBackground", "bgcolor=#FF8000", RGB(255, 128, 0), kDefaultBorder, false},
        IniCase{"TwoNumbersAreBlack", "bgcolor=255, 128", RGB(0, 0, 0), kDefaultBorder, false},
        IniCase{"EmptyKeepsDefault", "bgcolor=", kDefault, kDefaultBorder, false},
        IniCase{"Border", "border=1 2 3", kDefault, RGB(1, 2, 3), false},
        IniCase{"TitleBarYesInCapitals", "titlebar=YES", kDefault, kDefaultBorder, true},
        IniCase{"TitleBarTwo", "titlebar=2", kDefault, kDefaultBorder, true},
        IniCase{"TitleBarZero", "titlebar=0", kDefault, kDefaultBorder, false},
        IniCase{"TitleBarOtherWord", "titlebar=maybe", kDefault, kDefaultBorder, false},
        IniCase{"TitleBarEmpty", "titlebar=", kDefault, kDefaultBorder, false},
        IniCase{"ValueOf255Whole", "bgcolor=" + PaddedHex(255), RGB(255, 128, 0), kDefaultBorder,
                false},
        IniCase{"ValueOf257CutTo255", "bgcolor=" + PaddedHex(257), RGB(0, 255, 128), kDefaultBorder,
                false}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

TEST(ThemeCache, LoadsAFolderOnceAndSharesItWhateverTheLetterCase)
{
    ThemeFolder folder(BesideTestProgram(L"ui-theme-shared"));
    folder.WriteIcon(L"close.ico", 20, 22);
    folder.WriteText(L"theme.ini", "[theme]\r\nbgcolor=#010203\r\n");
    ThemeFolder other(BesideTestProgram(L"ui-theme-other"));

    CThemeCache cache;
    // The first Get loads the folder and returns a pointer owned by the cache.
    const CUpdateTheme* first = cache.Get(L"ui-theme-shared");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_clrBackground, RGB(1, 2, 3));
    // Changes to the folder after the first entry named it are never seen in the run.
    folder.WriteText(L"theme.ini", "[theme]\r\nbgcolor=#040506\r\n");
    // A differently cased name reaches the same entry, and the rewritten theme.ini is not read
    // again.
    EXPECT_EQ(cache.Get(L"UI-Theme-SHARED"), first);
    EXPECT_EQ(cache.Get(L"ui-theme-shared"), first);
    EXPECT_EQ(first->m_clrBackground, RGB(1, 2, 3));
    // Both lookups above added no entry, so the count stays at one.
    EXPECT_EQ(cache.Count(), 1u);

    // A different folder makes a second entry with its own name.
    const CUpdateTheme* second = cache.Get(L"ui-theme-other");
    EXPECT_NE(second, first);
    EXPECT_EQ(second->m_strName, L"ui-theme-other");
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_TRUE(IsIconAlive(first->m_hCloseIcon.get())) << "a later load leaves the first alone";
}

namespace
{
// A system or file system without FILE_ID_INFO.
BOOL WINAPI NoFileId(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    ::SetLastError(ERROR_INVALID_PARAMETER);
    // The failure must send OpenedFolderIdentity to the volume and file index instead.
    return FALSE;
}

// One that gives every file the same id, to show which of the two the identity is.
BOOL WINAPI SameFileId(HANDLE, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID buffer, DWORD size)
{
    // Answers only class 18 with a 24-byte buffer and refuses anything else.
    if (static_cast<int>(infoClass) != 18 || size != 24)
        return FALSE;
    // With all bytes 0x5A, the result is serial 0x5A5A5A5A5A5A5A5A and an all-0x5A id, showing the
    // 24 bytes are read as an 8-byte serial then a 16-byte id.
    std::memset(buffer, 0x5A, size);
    return TRUE;
}
} // namespace

// Folders are told apart by their 128-bit file id, and by the volume and file index where
// the id cannot be asked for.
TEST(ThemeCache, FolderIdentityIsTheFileIdOrElseTheFileIndex)
{
    ThemeFolder folder(BesideTestProgram(L"ui-theme-identity"));
    ThemeFolder other(BesideTestProgram(L"ui-theme-identity-other"));
    const std::wstring path = BesideTestProgram(L"ui-theme-identity");
    const std::wstring otherPath = BesideTestProgram(L"ui-theme-identity-other");
    std::wstring upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
    // The cast picks the query function type so the real call and NoFileId share one list.
    for (const FileIdQuery query : {FileIdQuery(::GetFileInformationByHandleEx), &NoFileId})
    {
        SCOPED_TRACE(query == &NoFileId ? "the file index" : "the file id");
        const std::optional<FolderIdentity> identity = OpenedFolderIdentity(path, nullptr, query);
        ASSERT_TRUE(identity);
        // An upper-cased path names the same folder, and the other folder must differ, under
        // either method.
        EXPECT_EQ(OpenedFolderIdentity(upper, nullptr, query), identity);
        EXPECT_NE(OpenedFolderIdentity(otherPath, nullptr, query), identity);
    }
    FolderIdentity same;
    same.nVolumeSerial = 0x5A5A5A5A5A5A5A5A;
    same.fileId.fill(0x5A);
    // Two different folders compare equal here, so only the query's answer decides identity, never
    // the path.
    EXPECT_EQ(OpenedFolderIdentity(path, nullptr, &SameFileId), same);
    EXPECT_EQ(OpenedFolderIdentity(otherPath, nullptr, &SameFileId), same);
}

TEST(UpdateTheme, KeepsEachIconFilesBytes)
{
    ThemeFolder folder(BesideTestProgram(L"ui-theme-bytes"));
    folder.WriteIcon(L"close.ico", 20, 22);
    folder.WriteIcon(L"button.ico", 40, 20);
    folder.WriteIcon(L"buttonSel.ico", 36, 18);
    const CUpdateTheme theme(L"ui-theme-bytes");
    EXPECT_EQ(Text(theme.m_aCloseIconFile), ReadFileBytes(folder.Path() + L"close.ico"));
    // close.ico stands for the missing selected file, so the two byte arrays are equal.
    EXPECT_EQ(theme.m_aCloseSelIconFile, theme.m_aCloseIconFile)
        << "a missing selected-state file stands for the normal one";
    EXPECT_EQ(Text(theme.m_aButtonSelIconFile), ReadFileBytes(folder.Path() + L"buttonSel.ico"));
    // Files that do not exist leave their arrays empty.
    EXPECT_TRUE(theme.m_aMsgIconFile.empty());
    EXPECT_TRUE(theme.m_aTrayIconFile.empty());
    // The bytes make the icon again at another size.
    const unique_hicon larger = MakeIconFromFile(theme.m_aCloseIconFile, 40, 44);
    EXPECT_EQ(Dimensions(IconSize(larger.get())), std::make_pair(40L, 44L));
}

TEST(UpdateTheme, NameOutsideTheFolderLoadsNothing)
{
    // Each name comes with the folder it would reach if it were used as it stands.
    const struct
    {
        std::wstring name;
        // nullopt marks names that cannot be made into a folder, so nothing is planted for them.
        std::optional<std::wstring> reached;
    } cases[] = {
        {L"..\\ui-theme-up", BesideTestProgram(L"..\\ui-theme-up")},
        {L"ui-theme-in\\..\\ui-theme-out", BesideTestProgram(L"ui-theme-out")},
        {L"ui-theme-a\\\\b", BesideTestProgram(L"ui-theme-a\\b")},
        {L"ui-theme-trail\\", BesideTestProgram(L"ui-theme-trail")},
        {L"C:\\ui-theme-drive", L"C:\\ui-theme-drive"},
        {L".", TestProgramFolder()},
        {L"", TestProgramFolder()},
        {L"\\\\server\\x", std::nullopt},
        {L"/ui-theme-root", std::nullopt},
        {L"ui-theme:stream", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "name " << c.name);
        std::optional<ThemeFolder> folder;
        // Plant only where the name would land, so any load there would be seen.
        if (c.reached)
        {
            folder.emplace(*c.reached);
            Plant(*folder);
        }
        const CUpdateTheme theme(c.name);
        // The name is kept as given even when the folder is refused.
        EXPECT_EQ(theme.m_strName, c.name) << "the name is kept";
        ExpectNothingLoaded(theme);
    }
}

TEST(UpdateTheme, NameTooLongForThePathBufferLoadsNothing)
{
    // Program folder + name + "\" make 260 characters, leaving no room for the terminator.
    const size_t length = MAX_PATH - 1 - TestProgramFolder().size();
    // 14 is the length of "ui-theme-long-", so the name is exactly length characters.
    const std::wstring name = L"ui-theme-long-" + std::wstring(length - 14, L'x');
    ThemeFolder folder(BesideTestProgram(name));
    Plant(folder);
    const CUpdateTheme theme(name);
    EXPECT_EQ(theme.m_strName, name);
    ExpectNothingLoaded(theme);
}
