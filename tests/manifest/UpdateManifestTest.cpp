/*
 * Tests how CUpdateManifest::Load reads a manifest file into its interval, loaded flag and entry
 * list, which entries it keeps, and how ReadManifestFile, ParseInstallerSize and
 * ParseInstallerSha256 behave. LoadManifest writes each manifest to a temporary file and loads it
 * from there. Two parameterized suites cover the document structure Load accepts and the values
 * each update kind needs. The remaining tests check each field of an entry, how keys are formed,
 * refused encodings and entities, and file sharing while reading.
 */
#include "manifest/UpdateManifest.h"
#include "framework/UniqueResource.h"
#include "manifest/ManifestFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace
{
// The file is removed before returning, so no test leaves it behind; hr, when given, receives
// Load's result.
CUpdateManifest LoadManifest(const std::string& bytes, HRESULT* hr = nullptr)
{
    const std::wstring path = WriteTemporaryFile(bytes);
    CUpdateManifest manifest;
    const HRESULT result = manifest.Load(path);
    ::DeleteFileW(path.c_str());
    if (hr != nullptr)
        *hr = result;
    return manifest;
}

// Returns the app IDs in the order Load stored them, taken from the entries rather than from their
// lowered keys.
std::vector<std::wstring> AppIds(const CUpdateManifest& manifest)
{
    std::vector<std::wstring> ids;
    for (const auto& [key, entry] : manifest.m_entries)
        ids.push_back(entry.m_strAppId);
    return ids;
}

// A complete "silent" app element.
std::string Silent(const std::string& id)
{
    return "<app appid=\"" + id +
           "\" ver=\"2.0\"><versioninfo><type>silent</type>"
           "<downloadlink>http://h/s.exe</downloadlink></versioninfo></app>";
}

// The expected outcome of loading xml: the loaded flag, the interval, and the app IDs kept, in
// order.
struct ReadingCase
{
    const char* name;
    std::string xml;
    bool loaded;
    DWORD interval;
    std::vector<std::wstring> ids;
};

class ManifestReading : public ::testing::TestWithParam<ReadingCase>
{
};
} // namespace

TEST_P(ManifestReading, KeepsOnlyWhatTheFormatAllows)
{
    const ReadingCase& c = GetParam();
    const CUpdateManifest manifest = LoadManifest(c.xml);
    EXPECT_EQ(manifest.m_bLoaded, c.loaded);
    EXPECT_EQ(manifest.m_dwInterval, c.interval);
    EXPECT_EQ(AppIds(manifest), c.ids);
}

// A missing interval, an empty or malformed document, a document type declaration, or a
// capitalized root leaves the manifest unloaded with interval 0xFFFFFFFF. The interval is read
// like an unsigned number: letters give 0, -1 wraps, and an overflow clamps to 0xFFFFFFFF. Apps
// are read only as direct children of the first update element found, and the list stops at the
// first comment, text or other element, though white space does not stop it.
// EndsAtTheFirstZeroByte passes 31 bytes: the 22-byte element, one zero byte and 8 bytes of
// garbage.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReading,
    ::testing::Values(
        ReadingCase{"TwoEntries",
                    "<update interval=\"60000\">" + Silent("A") + Silent("B") + "</update>",
                    true,
                    60000,
                    {L"A", L"B"}},
        ReadingCase{"NoInterval", "<update>" + Silent("A") + "</update>", false, 0xFFFFFFFF, {}},
        ReadingCase{"LettersForInterval",
                    "<update interval=\"soon\">" + Silent("A") + "</update>",
                    true,
                    0,
                    {L"A"}},
        ReadingCase{"IntervalReadLikeAnUnsignedNumber",
                    "<update interval=\" -1\">" + Silent("A") + "</update>",
                    true,
                    0xFFFFFFFF,
                    {L"A"}},
        ReadingCase{"IntervalTooLarge", "<update interval=\"99999999999\"/>", true, 0xFFFFFFFF, {}},
        ReadingCase{"CommentEndsTheList",
                    "<update interval=\"1\">" + Silent("A") + "<!-- x -->" + Silent("B") +
                        "</update>",
                    true,
                    1,
                    {L"A"}},
        ReadingCase{"OtherElementEndsTheList",
                    "<update interval=\"1\">" + Silent("A") + "<note/>" + Silent("B") + "</update>",
                    true,
                    1,
                    {L"A"}},
        ReadingCase{"TextEndsTheList",
                    "<update interval=\"1\">" + Silent("A") + "words" + Silent("B") + "</update>",
                    true,
                    1,
                    {L"A"}},
        ReadingCase{"WhiteSpaceDoesNot",
                    "<update interval=\"1\">\r\n  " + Silent("A") + "\n\t " + Silent("B") +
                        "\n</update>",
                    true,
                    1,
                    {L"A", L"B"}},
        ReadingCase{"NestedUpdateIsFoundAndASecondIgnored",
                    "<root><x><update interval=\"7\">" + Silent("A") +
                        "</update></x><update interval=\"9\">" + Silent("B") + "</update></root>",
                    true,
                    7,
                    {L"A"}},
        ReadingCase{"AppsBelowAnotherElementAreNotRead",
                    "<update interval=\"1\"><group>" + Silent("A") + "</group></update>",
                    true,
                    1,
                    {}},
        ReadingCase{"NamesAreCaseSensitive",
                    "<Update interval=\"1\">" + Silent("A") + "</Update>",
                    false,
                    0xFFFFFFFF,
                    {}},
        ReadingCase{"InvalidEntryIsPassedOver",
                    "<update interval=\"1\"><app appid=\"A\"><versioninfo><type>silent</type>"
                    "<downloadlink>x</downloadlink></versioninfo></app>" +
                        Silent("B") + "</update>",
                    true,
                    1,
                    {L"B"}},
        ReadingCase{"DocumentTypeRefused",
                    "<!DOCTYPE update [<!ENTITY e \"x\">]><update interval=\"1\">" + Silent("A") +
                        "</update>",
                    false,
                    0xFFFFFFFF,
                    {}},
        ReadingCase{"Empty", "", false, 0xFFFFFFFF, {}},
        ReadingCase{
            "NotWellFormed", "<update interval=\"1\">" + Silent("A"), false, 0xFFFFFFFF, {}},
        ReadingCase{"EndsAtTheFirstZeroByte",
                    std::string("<update interval=\"3\"/>\0<garbage", 31),
                    true,
                    3,
                    {}}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

namespace
{
// One app whose versioninfo markup varies; valid tells whether Load keeps it.
struct EntryCase
{
    const char* name;
    std::string versionInfo;
    bool valid;
};

class EntryValidity : public ::testing::TestWithParam<EntryCase>
{
};
} // namespace

// The app carries ver, so only the versioninfo content decides whether the entry is kept.
TEST_P(EntryValidity, EachKindNeedsItsValues)
{
    const CUpdateManifest manifest =
        LoadManifest("<update interval=\"1\"><app appid=\"A\" ver=\"1\">" + GetParam().versionInfo +
                     "</app></update>");
    EXPECT_EQ(manifest.m_entries.size(), GetParam().valid ? 1u : 0u);
}

// Each kind needs its own values. Silent needs a downloadlink; link needs a downloadpage and a
// message; downloadlink and predownload need a downloadlink and a message. The type keyword
// ignores case but element names do not, so a capitalized Type element is not read. Values may be
// spread over several versioninfo elements of one app. A size must be plain digits and a sha256
// exactly 64 hex digits of either case. When an element repeats, the last one decides: a later
// well-formed size keeps the entry, and a later empty sha256 drops it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryValidity,
    ::testing::Values(
        EntryCase{"SilentWithoutMessage",
                  "<versioninfo><type>silent</type><downloadlink>d</downloadlink></versioninfo>",
                  true},
        EntryCase{"SilentInMixedCase",
                  "<versioninfo><type>SiLeNt</type><downloadlink>d</downloadlink></versioninfo>",
                  true},
        EntryCase{"SilentWithoutLink", "<versioninfo><type>silent</type></versioninfo>", false},
        EntryCase{"CapitalTypeElementIgnored",
                  "<versioninfo><Type>silent</Type><downloadlink>d</downloadlink></versioninfo>",
                  false},
        EntryCase{"UnknownKeyword",
                  "<versioninfo><type>quiet</type><downloadlink>d</downloadlink></versioninfo>",
                  false},
        EntryCase{"LinkWithPageAndMessage",
                  "<versioninfo><type>link</type><downloadpage>p</downloadpage><message>m</message>"
                  "</versioninfo>",
                  true},
        EntryCase{"LinkWithoutPage",
                  "<versioninfo><type>link</type><downloadlink>d</downloadlink><message>m</message>"
                  "</versioninfo>",
                  false},
        EntryCase{
            "DownloadlinkWithoutMessage",
            "<versioninfo><type>downloadlink</type><downloadlink>d</downloadlink></versioninfo>",
            false},
        EntryCase{"PredownloadComplete",
                  "<versioninfo><type>predownload</type><downloadlink>d</downloadlink>"
                  "<message>m</message></versioninfo>",
                  true},
        EntryCase{"ValuesSpreadOverTwoVersioninfos",
                  "<versioninfo><type>downloadlink</type></versioninfo><x/>"
                  "<versioninfo><downloadlink>d</downloadlink><message>m</message></versioninfo>",
                  true},
        EntryCase{"InstallerBoundBySizeAndSha256",
                  "<versioninfo><type>silent</type><downloadlink>d</downloadlink>"
                  "<size>929272</size><sha256>" +
                      std::string(32, 'a') + std::string(32, 'F') + "</sha256></versioninfo>",
                  true},
        EntryCase{"MalformedSize",
                  "<versioninfo><type>silent</type><downloadlink>d</downloadlink>"
                  "<size>-1</size></versioninfo>",
                  false},
        EntryCase{"MalformedSha256",
                  "<versioninfo><type>silent</type><downloadlink>d</downloadlink>"
                  "<sha256>" +
                      std::string(63, '0') + "</sha256></versioninfo>",
                  false},
        EntryCase{"LaterWellFormedSizeWins",
                  "<versioninfo><type>silent</type><downloadlink>d</downloadlink>"
                  "<size>x</size><size>1</size></versioninfo>",
                  true},
        EntryCase{"LaterMalformedSha256Wins",
                  "<versioninfo><type>silent</type><downloadlink>d</downloadlink><sha256>" +
                      std::string(64, '0') + "</sha256><sha256/></versioninfo>",
                  false}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(UpdateManifest, ReadsEveryValueOfAnEntry)
{
    // The extra attribute on update and the unknown element are ignored, and the XML declaration
    // and the predefined ampersand entity are accepted.
    const CUpdateManifest manifest = LoadManifest(R"(<?xml version="1.0"?>
<update interval="86400000" other="x">
  <app appid="ExampleApp" ver="2.1.0.5">
    <versioninfo>
      <type>downloadlink</type>
      <downloadlink>http://h/setup.exe</downloadlink>
      <parameters>/quiet /norestart</parameters>
      <title>first</title>
      <title>New <b>version</b></title>
      <message>Get it &amp; enjoy</message>
      <exitcode>3010</exitcode>
      <size>12</size>
      <sha256>000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f</sha256>
      <unknown>ignored</unknown>
    </versioninfo>
    <config><checkurl>http://h/old.xml</checkurl><checkurl>http://h/new.xml</checkurl></config>
  </app>
  <app appid="Other" ver="3.0">
    <versioninfo><type>link</type><downloadpage>http://h/page</downloadpage>
      <message>m</message><exitcode>none</exitcode></versioninfo>
  </app>
</update>)");
    ASSERT_TRUE(manifest.m_bLoaded);
    ASSERT_EQ(manifest.m_entries.size(), 2u);
    const auto& [key, entry] = manifest.m_entries[0];
    // The key is the app ID lowered.
    EXPECT_EQ(key, L"exampleapp");
    EXPECT_EQ(entry.m_nType, UPDATE_DOWNLOADLINK);
    EXPECT_EQ(entry.m_strVersion, L"2.1.0.5");
    EXPECT_EQ(entry.m_strDownloadLink, L"http://h/setup.exe");
    EXPECT_EQ(entry.m_strParameters, L"/quiet /norestart");
    EXPECT_EQ(entry.m_strTitle, L"New version") << "the last title, markup reduced to its text";
    EXPECT_EQ(entry.m_strMessage, L"Get it & enjoy");
    // An exitcode element turns the check on, and 3010 is its only code.
    EXPECT_TRUE(entry.m_bCheckExitCode);
    EXPECT_EQ(entry.m_exitCodes.m_aCodes, std::vector<DWORD>{3010});
    // Of the two checkurl elements, the later one wins.
    EXPECT_EQ(entry.m_strCheckURL, L"http://h/new.xml");
    EXPECT_TRUE(entry.m_strTheme.empty());
    EXPECT_EQ(entry.m_ullSize, 12u);
    ASSERT_TRUE(entry.m_sha256);
    // Byte 31 comes from the last two hex digits, 1f.
    EXPECT_EQ((*entry.m_sha256)[31], 0x1F);

    const CUpdateInfo& other = manifest.m_entries[1].second;
    EXPECT_EQ(other.m_nType, UPDATE_LINK);
    EXPECT_TRUE(other.m_strDownloadLink.empty());
    EXPECT_TRUE(other.m_bCheckExitCode) << "an exit code without digits still turns the check on";
    // The text none holds no digits and reads as 0, the way ParseExitCodeList reads such an item.
    EXPECT_EQ(other.m_exitCodes.m_aCodes, std::vector<DWORD>{0});
    // Without size or sha256 elements, both stay empty.
    EXPECT_FALSE(other.m_ullSize);
    EXPECT_FALSE(other.m_sha256);
}

TEST(UpdateManifest, KeysLowerOnlyAsciiLettersAndKeepDuplicates)
{
    // 0xC4 is a capital letter in the common single-byte code pages; whatever the
    // thread's code page makes of it stays unchanged in the key.
    const std::string accented = "\xC4PP";
    const CUpdateManifest manifest = LoadManifest("<update interval=\"1\">" + Silent("MyApp") +
                                                  Silent("MYAPP") + Silent(accented) + "</update>");
    // Both spellings of MyApp are kept as separate entries, in document order, under the same
    // lowered key.
    ASSERT_EQ(manifest.m_entries.size(), 3u);
    EXPECT_EQ(manifest.m_entries[0].first, L"myapp");
    EXPECT_EQ(manifest.m_entries[1].first, L"myapp");
    // The expected first character is built by converting the same byte through the thread code
    // page, then the lowered rest is appended.
    wchar_t capital = 0;
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, "\xC4", 1, &capital, 1);
    EXPECT_EQ(manifest.m_entries[2].first, std::wstring(1, capital) + L"pp");
}

TEST(UpdateManifest, ByteOrderMarkIsTextInASingleByteCodePage)
{
    // Skipped under UTF-8. Elsewhere the three bytes become characters ahead of the root, and Load
    // fails with a negative HRESULT.
    if (::GetACP() == CP_UTF8)
        GTEST_SKIP() << "the code page is UTF-8";
    HRESULT hr = S_OK;
    const CUpdateManifest manifest = LoadManifest("\xEF\xBB\xBF<update interval=\"1\"/>", &hr);
    EXPECT_FALSE(manifest.m_bLoaded);
    EXPECT_LT(hr, 0);
}

TEST(UpdateManifest, ExternalEntityIsNeitherReadNorLoaded)
{
    // The entity names a real file through FileUrl, so resolving it would put the file's content
    // into the download link. Instead the manifest is expected to stay unloaded and empty.
    const std::wstring secret = WriteTemporaryFile("secret");
    const std::string xml =
        "<!DOCTYPE update [<!ENTITY e SYSTEM \"" + FileUrl(secret) +
        "\">]><update interval=\"1\"><app appid=\"A\" ver=\"2\"><versioninfo><type>silent</type>"
        "<downloadlink>&e;</downloadlink></versioninfo></app></update>";
    const CUpdateManifest manifest = LoadManifest(xml);
    ::DeleteFileW(secret.c_str());
    EXPECT_FALSE(manifest.m_bLoaded);
    EXPECT_TRUE(manifest.m_entries.empty());
}

TEST(ManifestFile, MissingFileFails)
{
    std::wstring text = L"unchanged";
    // A path that does not exist yields E_FAIL.
    EXPECT_EQ(ReadManifestFile(L"C:\\no\\such\\manifest.xml", text), E_FAIL);
}

TEST(ManifestFile, FileIsClosedAfterReading)
{
    const std::wstring path = WriteTemporaryFile("<update/>");
    std::wstring text;
    EXPECT_EQ(ReadManifestFile(path, text), S_OK);
    EXPECT_EQ(text, L"<update/>");
    // DeleteFileW succeeding right after the read shows that no handle left by the read blocks
    // deletion.
    EXPECT_TRUE(::DeleteFileW(path.c_str()));
}

TEST(ManifestFile, IsReadBesideAScannerThatReadsItToo)
{
    const std::wstring path = WriteTemporaryFile("<update/>");
    {
        // Another reader holds the file open for reading and shares read, write and delete, so
        // ReadManifestFile must open it with sharing that tolerates that reader. The handle closes
        // at the end of the block, before the file is deleted.
        const unique_hfile scanner(::CreateFileW(
            path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(scanner);
        std::wstring text;
        EXPECT_EQ(ReadManifestFile(path, text), S_OK);
        EXPECT_EQ(text, L"<update/>");
    }
    ::DeleteFileW(path.c_str());
}

TEST(UpdateInfo, ReadsAnInstallerSizeAndDigestExactly)
{
    const struct
    {
        std::wstring text;
        std::optional<ULONGLONG> size;
    } sizes[] = {
        {L"0", 0},
        {L"007", 7},
        {L"18446744073709551615", ~0ULL},
        {L"18446744073709551616", std::nullopt},
        {L"", std::nullopt},
        {L" 1", std::nullopt},
        {L"1 ", std::nullopt},
        {L"+1", std::nullopt},
        {L"1e3", std::nullopt},
        {L"\x0661", std::nullopt}, // ARABIC-INDIC DIGIT ONE
    };
    // Sizes are plain ASCII decimal digits filling ULONGLONG. Leading zeros are fine, and one past
    // 18446744073709551615 overflows to nullopt. Spaces, signs, exponents and other scripts'
    // digits also give nullopt.
    for (const auto& c : sizes)
        EXPECT_EQ(ParseInstallerSize(c.text), c.size) << std::string(c.text.begin(), c.text.end());

    // Hex digits of either case map two to a byte, in the order written: 00, FF, 7f and A0 give
    // the first four bytes, and the 56 ones give 0x11 in every byte up to index 31.
    const std::optional<std::array<BYTE, 32>> digest =
        ParseInstallerSha256(L"00FF7fA0" + std::wstring(56, L'1'));
    ASSERT_TRUE(digest);
    EXPECT_EQ((*digest)[0], 0x00);
    EXPECT_EQ((*digest)[1], 0xFF);
    EXPECT_EQ((*digest)[2], 0x7F);
    EXPECT_EQ((*digest)[3], 0xA0);
    EXPECT_EQ((*digest)[31], 0x11);
    // Refused: 63 or 65 digits, a non-hex g, a space inside, and empty text.
    for (const std::wstring& bad :
         {std::wstring(63, L'a'), std::wstring(65, L'a'), std::wstring(63, L'a') + L"g",
          std::wstring(62, L'a') + L" a", std::wstring()})
        EXPECT_FALSE(ParseInstallerSha256(bad)) << bad.size();
}
