/*
 * These tests check the manifest checker from several sides: CheckManifest reads a file or URL
 * into a CManifestCheck, FormatManifestCheck turns that result into report text, and
 * ManifestCheckExitCode maps it to an exit code. A table of parameterized cases feeds raw manifest
 * bytes through a temporary file and expects each listed line to begin some line of the report.
 * Other tests build a CManifestCheck by hand to pin down the exact text, fetch from a local HTTP
 * server, or run the built manifestcheck.exe and read what it writes to an inherited file handle.
 * Release-control findings are checked against policy values set in a per-process registry
 * sandbox.
 */
#include "check/ManifestCheck.h"
#include "check/ManifestCheckText.h"
#include "framework/UniqueResource.h"
#include "manifest/ManifestLimits.h"
#include "support/HoldingSignature.h"
#include "support/ManifestSigning.h"
#include "support/RegistrySandbox.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Pastes the attributes raw into the start tag, so callers supply their own quoting, and wraps the
// body in "versioninfo"; for example, App("appid=\"A\"", "x") yields <app
// appid="A"><versioninfo>x</versioninfo></app>.
std::string App(const std::string& attributes, const std::string& versionInfo)
{
    return "<app " + attributes + "><versioninfo>" + versionInfo + "</versioninfo></app>";
}

// Builds an entry with every value a silent entry needs. The default link ends in ".exe", so it
// draws no file-type warning; LinkWithoutFileType passes a link without one to get that warning.
std::string Silent(const std::string& id, const std::string& link = "http://h/setup.exe")
{
    return App("appid=\"" + id + "\" ver=\"2.0\"",
               "<type>silent</type><downloadlink>" + link + "</downloadlink>");
}

// The interval of 60000 ms is one minute, which is what EveryEntryKept expects in its "(1 min)"
// line.
std::string Manifest(const std::string& apps)
{
    return "<update interval=\"60000\">" + apps + "</update>";
}

// The temporary file is deleted once CheckManifest returns, so every case leaves no file behind,
// and what the report says comes only from the returned CManifestCheck.
CManifestCheck CheckBytes(const std::string& bytes)
{
    const std::wstring path = WriteTemporaryFile(bytes);
    CManifestCheck check = CheckManifest(path);
    ::DeleteFileW(path.c_str());
    return check;
}

// Each expected line must begin a line of the text.
void ExpectLines(const std::wstring& text, const std::vector<std::wstring>& expected)
{
    // Splits on '\n' only, so a line ending in "\r\n" keeps its '\r'. The match is by prefix, so
    // the match still holds when the expected text stops short of that '\r'.
    std::vector<std::wstring> lines;
    std::wistringstream stream(text);
    for (std::wstring line; std::getline(stream, line);)
        lines.push_back(line);
    // Order is not checked: an expected line may match any report line, and two expectations may
    // match the same line.
    for (const std::wstring& want : expected)
    {
        const bool found =
            std::any_of(lines.begin(), lines.end(),
                        [&want](const std::wstring& line) { return line.starts_with(want); });
        // The whole report goes into the failure message, so a missing line can be seen against
        // what was actually written.
        EXPECT_TRUE(found) << "missing: " << Narrow(want) << "\nin:\n" << Narrow(text);
    }
}

// One row of the parameterized table: raw manifest bytes, the exit code expected, and report lines
// that must each begin some line of the report.
struct CheckCase
{
    // Also used as the test's name suffix by the name generator at the end of
    // INSTANTIATE_TEST_SUITE_P, so it must be a valid, unique gtest name.
    const char* name;
    std::string bytes;
    ManifestCheckExit exitCode;
    // Prefixes, not whole lines: several expectations end early so they do not depend on the rest
    // of a long sentence.
    std::vector<std::wstring> lines;
    // A UTF-8 code page reads a byte-order mark and UTF-8 text as meant.
    bool singleByteCodePage = false;
};

class ManifestCheckCases : public ::testing::TestWithParam<CheckCase>
{
};
} // namespace

TEST_P(ManifestCheckCases, TellsWhatTheUpdaterMakesOfIt)
{
    const CheckCase& c = GetParam();
    // Under a UTF-8 ANSI code page the byte-order-mark and UTF-8 cases would not produce the
    // warnings they expect, so such rows skip rather than fail.
    if (c.singleByteCodePage && ::GetACP() == CP_UTF8)
        GTEST_SKIP() << "the code page is UTF-8";
    const CManifestCheck check = CheckBytes(c.bytes);
    const std::wstring text = FormatManifestCheck(check);
    // The report text is streamed on failure so a wrong exit code shows which findings led to it.
    EXPECT_EQ(ManifestCheckExitCode(check), c.exitCode) << Narrow(text);
    ExpectLines(text, c.lines);
}

// The lambda at the end names each instance after CheckCase::name, so a failure reports a name
// such as Cases/ManifestCheckCases.NoInterval instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestCheckCases,
    ::testing::Values(
        CheckCase{"EveryEntryKept",
                  Manifest(Silent("Alpha") +
                           App("appid=\"Beta\" ver=\"3.0\"",
                               "<type>LINK</type><downloadpage>http://h/p</downloadpage>"
                               "<message>m</message>")),
                  CHECK_ALL_KEPT,
                  {L"Interval: 60000 ms (1 min)", L"app 1 \"Alpha\" 2.0, silent: kept",
                   L"app 2 \"Beta\" 3.0, link: kept",
                   L"Result: the updater keeps and finds every \"app\" element (2 of 2)."}},
        CheckCase{
            "EachMissingValueNamed",
            Manifest(
                App("ver=\"2.0\"", "<type>silent</type><downloadlink>d.exe</downloadlink>") +
                App("appid=\"A\"", "<type>silent</type><downloadlink>d.exe</downloadlink>") +
                App("appid=\"A\" ver=\"2.0\"",
                    "<type>quiet</type><downloadlink>d.exe</downloadlink>") +
                App("appid=\"A\" ver=\"2.0\"", "<type>predownload</type><message>m</message>") +
                App("appid=\"A\" ver=\"2.0\"",
                    "<type>link</type><downloadlink>d.exe</downloadlink><message>m</message>") +
                App("appid=\"A\" ver=\"2.0\"",
                    "<type>downloadlink</type><downloadlink>d.exe</downloadlink>")),
            CHECK_ENTRIES_LOST,
            {L"app 1: dropped: \"appid\" is missing or empty",
             L"app 2 \"A\": dropped: \"ver\" is missing or empty",
             L"app 3 \"A\" 2.0: dropped: \"type\" is missing or names no kind",
             L"app 4 \"A\" 2.0, predownload: dropped: a \"predownload\" entry needs "
             L"\"downloadlink\"",
             L"app 5 \"A\" 2.0, link: dropped: a \"link\" entry needs \"downloadpage\"",
             L"app 6 \"A\" 2.0, downloadlink: dropped: a \"downloadlink\" entry needs \"message\"",
             L"Result: the updater keeps and finds 0 of 6 \"app\" elements."}},
        // Each is kept, but the maker must hear how the updater reads it.
        CheckCase{
            "VersionsTheUpdaterMisreads",
            Manifest(App("appid=\"A\" ver=\"1.2.3-beta\"",
                         "<type>silent</type><downloadlink>d.exe</downloadlink>") +
                     App("appid=\"B\" ver=\"v2\"",
                         "<type>silent</type><downloadlink>d.exe</downloadlink>") +
                     App("appid=\"C\" ver=\"1.65536\"",
                         "<type>silent</type><downloadlink>d.exe</downloadlink>") +
                     App("appid=\"D\" ver=\"1.2.3.4.5\"",
                         "<type>silent</type><downloadlink>d.exe</downloadlink>") +
                     App("appid=\"E\" ver=\"2." + std::string(258, '0') + "\"",
                         "<type>silent</type><downloadlink>d.exe</downloadlink>")),
            CHECK_ENTRIES_LOST,
            {L"app 1 \"A\" 1.2.3-beta, silent: kept",
             L"  Warning: \"ver\" \"1.2.3-beta\" is not a version of one to four dotted decimal "
             L"components of 0 to 65535: the updater reads it as 1.2.3.0: a later 1.2.3 is not "
             L"newer.",
             L"  Warning: \"ver\" \"v2\" is not a version of one to four dotted decimal components "
             L"of 0 to 65535: the updater reads it as 0.0.0.0: it is never newer than an "
             L"installed version.",
             L"  Warning: \"ver\" \"1.65536\" is not a version of one to four dotted decimal "
             L"components of 0 to 65535: the updater reads it as 2.0.0.0: a component above "
             L"65535 carries into the one before it.",
             L"  Warning: \"ver\" \"1.2.3.4.5\" is not a version of one to four dotted decimal "
             L"components of 0 to 65535: the updater reads it as 1.2.3.4: the components after "
             L"the fourth are ignored.",
             L"app 5 \"E\" 2." + std::wstring(258, L'0') +
                 L", silent: dropped: \"ver\" is longer than 259 characters, more than the "
                 L"product's \"CurrentVersion\" holds",
             L"Result: the updater keeps and finds 4 of 5 \"app\" elements."}},
        // No one product's server stops every product's checks for longer than 30 days.
        CheckCase{"IntervalAboveThirtyDays",
                  "<update interval=\"3974400000\">" + Silent("A") + "</update>",
                  CHECK_ALL_KEPT,
                  {L"Interval: 3974400000 ms (46 d)",
                   L"Warning: the updater stores an interval of at most 30 days: it checks again "
                   L"after 2592000000 ms (30 d)."}},
        CheckCase{"FirstOfTwoEqualIdsIsFound",
                  Manifest(Silent("Alpha") + Silent("Beta") + Silent("ALPHA")),
                  CHECK_ENTRIES_LOST,
                  {L"app 1 \"Alpha\" 2.0, silent: kept", L"app 2 \"Beta\" 2.0, silent: kept",
                   L"app 3 \"ALPHA\" 2.0, silent: stored but never used: app 1 has the same id, "
                   L"ASCII letter case ignored, and the updater finds that one first",
                   L"Result: the updater keeps and finds 2 of 3 \"app\" elements."}},
        CheckCase{
            "DroppedEntryHidesNoLaterOne",
            Manifest(App("appid=\"Alpha\" ver=\"1.0\"", "<type>silent</type>") + Silent("alpha")),
            CHECK_ENTRIES_LOST,
            {L"app 1 \"Alpha\" 1.0, silent: dropped: a \"silent\" entry needs "
             L"\"downloadlink\"",
             L"app 2 \"alpha\" 2.0, silent: kept"}},
        CheckCase{
            "ElementEndsTheEntries",
            Manifest(Silent("Alpha") + "<note/>" + Silent("Beta") + "<!-- x -->" + Silent("Gamma")),
            CHECK_ENTRIES_LOST,
            {L"app 1 \"Alpha\" 2.0, silent: kept",
             L"app 2 \"Beta\": never read: the entries end at the <note> element before it",
             L"app 3 \"Gamma\": never read: the entries end at the <note> element before it",
             L"Result: the updater keeps and finds 1 of 3 \"app\" elements."}},
        CheckCase{"CommentEndsTheEntries",
                  Manifest(Silent("Alpha") + "<!-- x -->" + Silent("Beta")),
                  CHECK_ENTRIES_LOST,
                  {L"app 2 \"Beta\": never read: the entries end at a comment before it"}},
        CheckCase{"NothingAfterTheEndIsNoLoss",
                  Manifest(Silent("Alpha") + "<!-- end -->"),
                  CHECK_ALL_KEPT,
                  {L"app 1 \"Alpha\" 2.0, silent: kept"}},
        CheckCase{"LinkWithoutFileType",
                  Manifest(Silent("Alpha", "http://h/get?file=setup.exe")),
                  CHECK_ALL_KEPT,
                  {L"app 1 \"Alpha\" 2.0, silent: kept",
                   L"  Warning: the download link \"http://h/get?file=setup.exe\" names no file "
                   L"type, so the installer is saved as a \".tmp\" file, which the shell cannot "
                   L"start"}},
        CheckCase{"IntervalOfLetters",
                  "<update interval=\"daily\">" + Silent("Alpha") + "</update>",
                  CHECK_ALL_KEPT,
                  {L"Interval: \"daily\" reads as 0 ms",
                   L"Warning: an interval of 0 does not count: the updater keeps the interval it "
                   L"has."}},
        CheckCase{"NoEntries",
                  "<update interval=\"90061001\"/>",
                  CHECK_ALL_KEPT,
                  {L"Interval: 90061001 ms (1 d 1 h 1 min 1 s 1 ms)",
                   L"Result: the manifest has no \"app\" elements."}},
        CheckCase{"NoUpdateElement",
                  "<Update interval=\"1\">" + Silent("Alpha") + "</Update>",
                  CHECK_NOT_LOADED,
                  {L"Not loaded: it has no \"update\" element (names are case-sensitive).",
                   L"Result: the manifest fails as a whole: the updater stores it unloaded"}},
        CheckCase{"NoInterval",
                  "<update>" + Silent("Alpha") + "</update>",
                  CHECK_NOT_LOADED,
                  {L"Not loaded: its \"update\" element has no \"interval\" attribute."}},
        CheckCase{"DocumentType",
                  "<!DOCTYPE update [<!ENTITY e \"x\">]>" + Manifest(Silent("Alpha")),
                  CHECK_NOT_LOADED,
                  {L"Not loaded: it holds a document type declaration (<!DOCTYPE), which the "
                   L"updater refuses."}},
        CheckCase{"NotWellFormed",
                  "<update interval=\"1\">" + Silent("Alpha"),
                  CHECK_NOT_LOADED,
                  {L"Not loaded: it is not well-formed XML"}},
        CheckCase{"Utf8ByteOrderMark",
                  "\xEF\xBB\xBF" + Manifest(Silent("Alpha")),
                  CHECK_NOT_LOADED,
                  {L"Not loaded: it is not well-formed XML",
                   L"Warning: the file starts with a UTF-8 byte-order mark, which the updater "
                   L"decodes as text before the first element; save the manifest without it."},
                  true},
        CheckCase{"Utf16",
                  std::string("\xFF\xFE<\0u\0", 6),
                  CHECK_NOT_LOADED,
                  {L"Warning: the file starts with a UTF-16 byte-order mark, but the updater "
                   L"reads only text in the ANSI code page; save the manifest in it.",
                   L"Warning: the updater reads the file only up to its zero byte at line 1, "
                   L"column 4."}},
        CheckCase{"Utf8Text",
                  "<update interval=\"1\">\n" +
                      App("appid=\"A\" ver=\"2\"", "<type>link</type><downloadpage>p</downloadpage>"
                                                   "<message>Caf\xC3\xA9</message>") +
                      "</update>",
                  CHECK_ALL_KEPT,
                  {L"Warning: line 2, column 96 holds a character outside ASCII: the updater "
                   L"decodes the file in the users' ANSI code page",
                   L"app 1 \"A\" 2, link: kept"},
                  true}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(ManifestCheck, TooLargeIsNeitherReadNorLoaded)
{
    // Pads a valid manifest with a comment to exactly one byte over the limit. The comment adds 4
    // + (kMaxManifestBytes - size - 6) + 3 bytes, which is kMaxManifestBytes - size + 1, so the
    // total is kMaxManifestBytes + 1.
    std::string bytes = Manifest(Silent("Alpha"));
    bytes += "<!--" + std::string(kMaxManifestBytes - bytes.size() - 6, ' ') + "-->";
    // Guards the padding arithmetic. The expected text names 8388609 bytes, which is this size
    // only when kMaxManifestBytes is 8388608.
    ASSERT_EQ(bytes.size(), kMaxManifestBytes + 1);
    const CManifestCheck check = CheckBytes(bytes);
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_NOT_LOADED);
    ExpectLines(FormatManifestCheck(check),
                {L"Not loaded: it is larger than 8 MB (8388609 bytes), and the updater neither "
                 L"downloads nor reads one that large."});
}

TEST(ManifestCheck, MissingFileCannotBeOpened)
{
    // Only the prefix of the error code is compared below, so any code from 0x80070000 to
    // 0x80070009 satisfies the line.
    const CManifestCheck check = CheckManifest(L"C:\\no\\such\\update.xml");
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_NOT_FETCHED);
    ExpectLines(FormatManifestCheck(check), {L"Result: the file cannot be opened (0x8007000"});
}

TEST(ManifestCheck, UrlIsFetchedLikeTheUpdaterFetchesIt)
{
    TestHttpServer server;
    HttpResponse response;
    // The <x/> element between the two entries ends the list the updater reads, so Beta is
    // reported as never read and the result is a loss, not a load failure.
    response.body = Manifest(Silent("Alpha") + "<x/>" + Silent("Beta"));
    server.Route("/update.xml", response);

    const CManifestCheck fetched = CheckManifest(server.Url("/update.xml"));
    EXPECT_EQ(ManifestCheckExitCode(fetched), CHECK_ENTRIES_LOST);
    ExpectLines(FormatManifestCheck(fetched),
                {L"app 1 \"Alpha\" 2.0, silent: kept", L"app 2 \"Beta\": never read"});

    // No route is registered for this path.
    const CManifestCheck missing = CheckManifest(server.Url("/missing.xml"));
    EXPECT_EQ(ManifestCheckExitCode(missing), CHECK_NOT_FETCHED);
    // The line is matched from its start through the sentence about retrying, so both the failure
    // code and the retry wording are pinned.
    ExpectLines(FormatManifestCheck(missing),
                {L"Result: the download failed (0x800C0005); the updater stores nothing and tries "
                 L"again for the next product with this URL."});
    // The transfer stops at the updater's limit, so the size is not known.
    response.body = Manifest(Silent("Alpha")) + std::string(kMaxManifestBytes, ' ');
    // The body is the manifest plus kMaxManifestBytes spaces, so it is over the limit by the
    // manifest's own length; the expected line therefore carries no byte count.
    server.Route("/huge.xml", response);
    const CManifestCheck huge = CheckManifest(server.Url("/huge.xml"));
    EXPECT_EQ(ManifestCheckExitCode(huge), CHECK_NOT_LOADED);
    ExpectLines(FormatManifestCheck(huge),
                {L"Not loaded: it is larger than 8 MB, and the updater neither downloads nor "
                 L"reads one that large."});
    // The signature is looked for beside a manifest that was had whole.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/update.xml", "/update.xml.p7s",
                                                           "/missing.xml", "/huge.xml"}));
}

// Builds the findings by hand instead of parsing a file, so the exact report wording can be
// compared for a stored, a dropped, a shadowed and an unread entry, and for a processing
// instruction that ends the list.
TEST(ManifestCheck, ReportTextFromFindings)
{
    using Child = CManifestReadReport::Child;
    CManifestCheck check;
    check.m_strSource = L"update.xml";
    check.m_dwInterval = 3600000;
    check.m_read.m_strInterval = L"3600000";
    check.m_encoding.m_nCodePage = 1252;
    check.m_encoding.m_nonAscii = CManifestEncoding::Position{4, 17};
    check.m_encoding.m_bLooksUtf8 = true;
    Child alpha;
    // The download link set here has no suffix, so the kept entry also gets the ".tmp" warning
    // with its advice to end the path in ".exe".
    alpha.m_outcome = CManifestReadReport::CHILD_STORED;
    alpha.m_strName = L"app";
    alpha.m_strAppId = L"Alpha";
    alpha.m_strVersion = L"2.0";
    alpha.m_nType = UPDATE_PREDOWNLOAD;
    alpha.m_strDownloadLink = L"http://h/download";
    // Copies Alpha so only the outcome, id and fault differ; ENTRY_NO_MESSAGE on a predownload
    // entry reads as 'a "predownload" entry needs "message"'.
    Child beta = alpha;
    beta.m_outcome = CManifestReadReport::CHILD_DROPPED;
    beta.m_strAppId = L"Beta";
    beta.m_fault = ENTRY_NO_MESSAGE;
    // A stored copy whose id equals Alpha's apart from letter case is reported as stored but never
    // used, naming app 1.
    Child again = alpha;
    again.m_strAppId = L"ALPHA";
    again.m_nEntry = 1;
    Child end;
    // This child is not an "app" element, so it gets no "app N" line: the four "app" children are
    // numbered 1 to 4, and Gamma becomes app 4, never read.
    end.m_outcome = CManifestReadReport::CHILD_ENDS_LIST;
    end.m_nNodeType = NODE_PROCESSING_INSTRUCTION;
    end.m_strName = L"note";
    Child late;
    late.m_strName = L"app";
    late.m_strAppId = L"Gamma";
    check.m_read.m_children = {alpha, beta, again, end, late};
    // With only one of four "app" elements both stored and found, the result reads "1 of 4" and
    // the exit code is CHECK_ENTRIES_LOST.
    check.m_foundEntries = {0, 0};

    // Compares the whole text, so any change to wording, order or line ends in the formatter shows
    // up here.
    EXPECT_EQ(FormatManifestCheck(check),
              L"Manifest: update.xml\n"
              L"Interval: 3600000 ms (1 h)\n"
              L"Warning: line 4, column 17 holds a character outside ASCII: the updater decodes "
              L"the file in the users' ANSI code page, so such text reads as written only where "
              L"that is the code page it was saved in (here it is 1252); the file looks UTF-8 "
              L"encoded, which the updater never decodes as UTF-8.\n"
              L"app 1 \"Alpha\" 2.0, predownload: kept\n"
              L"  Warning: the download link \"http://h/download\" names no file type, so the "
              L"installer is saved as a \".tmp\" file, which the shell cannot start; end the "
              L"link's path in the installer's suffix, such as \".exe\".\n"
              L"app 2 \"Beta\" 2.0, predownload: dropped: a \"predownload\" entry needs "
              L"\"message\"\n"
              L"app 3 \"ALPHA\" 2.0, predownload: stored but never used: app 1 has the same id, "
              L"ASCII letter case ignored, and the updater finds that one first\n"
              L"app 4 \"Gamma\": never read: the entries end at the processing instruction "
              L"<?note?> before it\n"
              L"Result: the updater keeps and finds 1 of 4 \"app\" elements.\n");
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_ENTRIES_LOST);
}

// A signature whose certificate has no single common name is sound, but no pin ever names
// it: no product takes the manifest, so the check fails as for a signature that does not hold.
TEST(ManifestCheck, ASignerWithoutASingleCommonNameHoldsForNoProduct)
{
    CManifestCheck check;
    check.m_strSource = L"update.xml";
    check.m_dwInterval = 3600000;
    check.m_read.m_strInterval = L"3600000";
    check.m_encoding.m_nCodePage = 1252;
    // Starts from a signature that holds and only empties the signer name, so the refusal must
    // come from the missing common name alone.
    check.m_signature = HoldingSignature(0);
    check.m_signature.m_strSigner.clear();

    const std::wstring text = FormatManifestCheck(check);
    // Both searches include the surrounding newline and indent, so they check that the signer and
    // verdict appear as indented lines of the signature block.
    EXPECT_NE(text.find(L"\n  Signer: (no single common name)\n"), std::wstring::npos)
        << Narrow(text);
    EXPECT_NE(text.find(L"\n  It does not hold: its signer's certificate has no single common "
                        L"name, so it is no product's pinned publisher; "),
              std::wstring::npos)
        << Narrow(text);
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_SIGNATURE_REFUSED);
}

TEST(ManifestCheck, ProgramPrintsTheCheckAndExitsWithItsCode)
{
    // Both entries pass the version and id checks, but the second has type link with no
    // downloadpage, so the program must exit with CHECK_ENTRIES_LOST.
    const std::wstring manifest = WriteTemporaryFile(R"(<update interval="86400000">
  <app appid="ExampleApp" ver="2.1.0.5">
    <versioninfo>
      <type>downloadlink</type>
      <downloadlink>https://example.com/ExampleApp-2.1.0.5.exe</downloadlink>
      <message>A new version of ExampleApp is ready to install.</message>
    </versioninfo>
  </app>
  <app appid="Other" ver="1.0">
    <versioninfo><type>link</type><message>m</message></versioninfo>
  </app>
</update>)");
    // An empty file to receive the program's output; it is reopened below with CREATE_ALWAYS.
    const std::wstring outputPath = WriteTemporaryFile("");
    // bInheritHandle is TRUE so the child process can use the handle passed to RunBuiltProgram as
    // its output.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    DWORD exitCode = 0;
    {
        // The handle sits in its own scope so it is closed before the file is read and deleted
        // below.
        const unique_hfile output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
        ASSERT_TRUE(output);
        // The path is quoted on the command line, so a temporary path with spaces still reaches
        // the program as one argument.
        exitCode = RunBuiltProgram(L"manifestcheck.exe", L"\"" + manifest + L"\"", output.get());
    }
    const std::string text = ReadFileBytes(outputPath);
    ::DeleteFileW(outputPath.c_str());
    ::DeleteFileW(manifest.c_str());

    EXPECT_EQ(exitCode, static_cast<DWORD>(CHECK_ENTRIES_LOST));
    // The program's output has "\r\n" line ends where FormatManifestCheck uses '\n'. With no
    // signature file beside the manifest, a "none" line names the ".p7s" path it looked for.
    EXPECT_EQ(text, "Manifest: " + Narrow(manifest) +
                        "\r\n"
                        "Interval: 86400000 ms (1 d)\r\n"
                        "Signature: none at " +
                        Narrow(manifest) +
                        ".p7s (0x80070002): a product that requires a signed manifest takes "
                        "nothing from it.\r\n"
                        "app 1 \"ExampleApp\" 2.1.0.5, downloadlink: kept\r\n"
                        "app 2 \"Other\" 1.0, link: dropped: a \"link\" entry needs "
                        "\"downloadpage\"\r\n"
                        "Result: the updater keeps and finds 1 of 2 \"app\" elements.\r\n");
}

TEST(ManifestCheck, ParserAccountOfRefusedText)
{
    CManifestCheck check;
    check.m_strSource = L"update.xml";
    // Only the parse fault and the parser's message and position are set, which is enough for the
    // report to give the parser's account and the whole-manifest failure.
    check.m_read.m_fault = MANIFEST_NOT_WELL_FORMED;
    check.m_read.m_strParseError = L"End tag 'app' does not match the start tag 'update'.";
    check.m_read.m_nErrorLine = 3;
    check.m_read.m_nErrorColumn = 7;
    EXPECT_EQ(FormatManifestCheck(check),
              L"Manifest: update.xml\n"
              L"Not loaded: it is not well-formed XML; the parser says \"End tag 'app' does not "
              L"match the start tag 'update'.\" at line 3, column 7.\n"
              L"Result: the manifest fails as a whole: the updater stores it unloaded, so no "
              L"product finds an entry in it and its interval does not count.\n");
    // A manifest that fails as a whole maps to CHECK_NOT_LOADED, not to the code for lost entries.
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_NOT_LOADED);
}

// The program finds the signature F.p7s beside a manifest file F, tells who signed it, when
// and with which digest, and exits 7 when it does not hold (one dated more than a day ahead,
// or too large to be read, holds for no product); an expired manifest fails whole.
TEST(ManifestCheck, ProgramTellsTheSignatureBesideAFileAndTheExpiry)
{
    // Runs before any manifest is signed or checked below.
    TrustTestCertificateAuthority();
    const std::string manifest = "<update interval=\"60000\" expires=\"2099-01-01T00:00:00Z\">" +
                                 Silent("Alpha") + "</update>";
    // Signs the unexpired manifest once; several cases reuse this signature against different
    // manifest bytes.
    const std::string signature = SignManifest(manifest);
    std::string expired = manifest;
    // Replaces the first "2099", which is the one in the expires attribute, so this manifest is
    // both expired and no longer the bytes that were signed.
    expired.replace(expired.find("2099"), 4, "2020");
    const struct
    {
        const char* name;
        std::string manifest;
        std::string signature;
        ManifestCheckExit exit;
        // Each entry must appear right after a newline somewhere in the output; most are prefixes,
        // because signing times and the rest of each sentence vary.
        std::vector<std::string> lines;
    } cases[] = {
        {"signed",
         manifest,
         signature,
         CHECK_ALL_KEPT,
         {"Expires: 2099-01-01T00:00:00Z (not yet)", "  Signer: \"Updater Test Publisher\"",
          "  Signing time: 20", "  Digest: SHA-256", "  It holds: "}},
        {"changed after signing",
         Manifest(Silent("Alpha")),
         signature,
         CHECK_SIGNATURE_REFUSED,
         {"  It does not hold: content does not match its signature; "}},
        {"signed five days ahead",
         manifest,
         SignManifest(manifest, {.clock = "+5d"}),
         CHECK_SIGNATURE_REFUSED,
         {"  It does not hold: signed 20"}},
        {"larger than a signature may be",
         manifest,
         signature + std::string(64 * 1024, '\0'),
         CHECK_SIGNATURE_REFUSED,
         {"  It does not hold: its signature is larger than 64 KB; "}},
        {"expired, and changed after signing",
         expired,
         signature,
         CHECK_NOT_LOADED,
         {"Expires: 2020-01-01T00:00:00Z: expired: ", "  It does not hold: content does not "}},
    };
    for (const auto& c : cases)
    {
        // Tags every failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        const std::wstring path = WriteTemporaryFile(c.manifest);
        // The signature goes at the manifest path plus ".p7s", which is where the program looks
        // for it.
        WriteFileBytes(path + L".p7s", c.signature);
        const std::wstring outputPath = WriteTemporaryFile("");
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        DWORD exitCode = 0;
        {
            const unique_hfile output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE,
                                                    FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(output);
            // The output handle is closed at the end of this scope, before the output is read.
            exitCode = RunBuiltProgram(L"manifestcheck.exe", L"\"" + path + L"\"", output.get());
        }
        const std::string text = ReadFileBytes(outputPath);
        // Deletes the manifest, signature and output before the checks, so a failing expectation
        // leaves no files behind.
        for (const std::wstring& file : {path, path + L".p7s", outputPath})
            ::DeleteFileW(file.c_str());
        EXPECT_EQ(exitCode, static_cast<DWORD>(c.exit)) << text;
        // Every case, including the refused ones, must name the signature file it found beside the
        // manifest.
        EXPECT_NE(text.find("Signature: " + Narrow(path) + ".p7s\r\n"), std::string::npos) << text;
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find("\n" + line), std::string::npos) << line << "\nin:\n" << text;
    }
}

// A maker sees how far each rollout has come and what a malformed one or an odd success
// code makes of the entry; this machine's target prefix and daily window are told as the
// updater here would apply them.
TEST(ManifestCheck, TellsReleaseControlAsTheUpdaterHereAppliesIt)
{
    // The user's policy key of this process only, so that no other program's run meets it.
    const RegistrySandbox user;
    const std::wstring policy = L"SOFTWARE\\Policies\\Quorvane\\Updater";
    // The two policy values bracket the version 2.0 used by the entries: "1.9" does not match it
    // and "2" does, so one entry is held back and the other passes.
    user.SetString(policy + L"\\ProductTargetVersionPrefix", L"Held", L"1.9");
    user.SetString(policy + L"\\ProductTargetVersionPrefix", L"Passed", L"2");
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    // A window from two minutes ago for ten: it holds now.
    const DWORD start = (now.wHour * 60u + now.wMinute + 1440 - 2) % 1440;
    user.SetDword(policy, L"UpdatesSuppressedStartHour", start / 60);
    user.SetDword(policy, L"UpdatesSuppressedStartMin", start % 60);
    // Ten minutes from two minutes ago still holds now, unless the test runs for longer than eight
    // minutes before the check below.
    user.SetDword(policy, L"UpdatesSuppressedDurationMin", 10);

    // A rollout that started in 2020 and lasted ten days ended on 2020-01-11, so the report says
    // everyone has had it.
    const std::string done = "<rolloutstart>2020-01-01T00:00:00Z</rolloutstart>"
                             "<rolloutdays>10</rolloutdays>";
    // Staged starts its rollout in 2099, so no installation has it yet. Its exit-code list mixes a
    // valid code, a word with no digits, and a number above the DWORD range. Typo's start has no
    // time of day, so it is dropped.
    const CManifestCheck check = CheckBytes(Manifest(
        App("appid=\"Staged\" ver=\"2.0\"",
            "<type>silent</type><downloadlink>http://h/s.exe</downloadlink>"
            "<rolloutstart>2099-01-01T00:00:00Z</rolloutstart><rolloutdays>20</rolloutdays>"
            "<exitcode>0, zero, 99999999999</exitcode>") +
        App("appid=\"Typo\" ver=\"2.0\"",
            "<type>silent</type><downloadlink>http://h/s.exe</downloadlink>"
            "<rolloutstart>2099-01-01</rolloutstart><rolloutdays>20</rolloutdays>") +
        App("appid=\"Held\" ver=\"2.0\"",
            "<type>silent</type><downloadlink>http://h/s.exe</downloadlink>" + done) +
        Silent("Passed")));

    // Only the start of the window line is fixed, because the hours and minutes in it depend on
    // when the test runs.
    const wchar_t* window = L"Policy: on this machine the updater checks nothing each day from ";
    ExpectLines(FormatManifestCheck(check),
                {
                    window,
                    L"app 1 \"Staged\" 2.0, silent: kept",
                    L"  Staged rollout over 20 days from 2099-01-01: 0.0 % of installations now, "
                    L"everyone on 2099-01-21",
                    L"  Warning: the exit code \"zero\" holds no digits where a code begins, so it "
                    L"reads as 0",
                    L"  Warning: the exit code \"99999999999\" is above 4294967295, so it reads as "
                    L"4294967295",
                    L"app 2 \"Typo\" 2.0, silent: dropped: \"rolloutstart\" is not a UTC time",
                    L"  Staged rollout over 10 days from 2020-01-01: everyone since 2020-01-11",
                    L"  Policy: the user policy \"ProductTargetVersionPrefix\" for \"Held\" on "
                    L"this machine is \"1.9\": 2.0 is outside it, so the updater holds it back",
                    L"  Policy: the user policy \"ProductTargetVersionPrefix\" for \"Passed\" on "
                    L"this machine is \"2\": 2.0 passes it",
                });
    // Since the window covers the current time, the policy line must also say that a run now
    // checks nothing.
    EXPECT_NE(FormatManifestCheck(check).find(L"; a run now checks nothing."), std::wstring::npos);
    // Typo was dropped, so not every entry is kept.
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_ENTRIES_LOST);
}
