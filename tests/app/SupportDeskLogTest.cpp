// What a support desk asks first of a run that did not update, answered by the log: which
// products were not due and until when, which keys were left out and why, why a manifest
// was unusable or had no entry, and which code refused a signature.
#include "support/ManifestXml.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using SupportDeskLog = WholeRunTest;

// The start line's prefix. LinesAfterStart needs a line to begin with it, while the test below
// only asks that the first line contain it somewhere.
const std::string kStart = "run start: updater ";

// The run's lines after its start line, in order.
std::vector<std::string> LinesAfterStart(const std::vector<std::string>& lines)
{
    auto start = lines.begin();
    // rfind with position 0 can only match at position 0, so this is a starts-with test. With no
    // such line the result is empty, and the caller's size assertion then fails before anything is
    // compared.
    while (start != lines.end() && start->rfind(kStart, 0) != 0)
        ++start;
    return start == lines.end() ? std::vector<std::string>()
                                : std::vector<std::string>(start + 1, lines.end());
}
} // namespace

// Only Alpha and Epsilon have a usable UpdateURL, so only they are counted: "2 products". Both
// were last checked on a date after today, so neither is due.
TEST_F(SupportDeskLog, TheStartNamesProductsNotDueKeysLeftOutAndVersionsNotRead)
{
    // Checked last at 03:04:05 on 2 January 2030, local time: with an hour's interval the
    // next check is due an hour later, whatever today is.
    SYSTEMTIME checked = {2030, 1, 0, 2, 3, 4, 5, 0};
    FILETIME lastUpdate = {};
    ASSERT_TRUE(::SystemTimeToFileTime(&checked, &lastUpdate));
    // 3600000 ms is one hour, so a check at 03:04:05 makes the next one due at the 04:04:05 both
    // expected lines show.
    m_registry.SetDword(kMaker, L"Interval", 3600000);
    Register(L"Alpha", m_server.Url("/m.xml"));
    SetLastUpdate(L"Alpha", lastUpdate);
    // Beta has a version but no UpdateURL. Gamma's UpdateURL is a number and Delta's is empty, so
    // all three are left out.
    m_registry.SetString(kMaker + L"\\Beta", L"CurrentVersion", L"1.0");
    m_registry.SetDword(kMaker + L"\\Gamma", L"UpdateURL", 7);
    m_registry.SetString(kMaker + L"\\Delta", L"UpdateURL", L"");
    Register(L"Epsilon", m_server.Url("/m.xml"));
    // A version of the wrong type does not leave the product out: it is logged, taken as no
    // version, and Epsilon still counts among the 2 products.
    m_registry.SetDword(kMaker + L"\\Epsilon", L"CurrentVersion", 2);
    SetLastUpdate(L"Epsilon", lastUpdate);
    RunUpdater();

    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(kStart), std::string::npos);
    EXPECT_NE(lines[0].find(", 2 products, 0 due"), std::string::npos) << lines[0];
    // The left-out keys come first and in the order Beta, Delta, Gamma, although Gamma was written
    // before Delta. Epsilon's version line comes before its not-due line.
    const std::vector<std::string> expected = {
        "Beta: left out: no \"UpdateURL\"",
        "Delta: left out: \"UpdateURL\" is empty",
        "Gamma: left out: \"UpdateURL\" is REG_DWORD, not a string",
        "Alpha: not due until 2030-01-02T04:04:05 local time",
        "Epsilon: \"CurrentVersion\" is REG_DWORD, not a string: taken as no version installed",
        "Epsilon: not due until 2030-01-02T04:04:05 local time",
    };
    const std::vector<std::string> after = LinesAfterStart(lines);
    // Guards the iterator arithmetic on the next line, which would run past the end if fewer lines
    // follow the start than are expected.
    ASSERT_GE(after.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + expected.size()), expected);
}

// Of the seven ids, the log names five and then "and 2 more". The backslash in "Two\lines" appears
// doubled in the log. Empty serves a well-formed manifest that has an interval and no entry.
TEST_F(SupportDeskLog, AnUnusableManifestSaysWhyAndAMissingEntryNamesTheIdsThereAre)
{
    // The line field is a fragment that Logged looks for anywhere in the log. The four manifest
    // faults are matched from the text after the manifest is named, and the two missing-entry
    // lines from the product's name.
    const struct
    {
        const wchar_t* product;
        std::string xml;
        const char* line;
    } cases[] = {
        {L"NoUpdate", "<Update interval=\"1000\"/>",
         ", unusable: it has no \"update\" element (names are case-sensitive)"},
        {L"NoInterval", "<update/>",
         ", unusable: its \"update\" element has no \"interval\" attribute"},
        {L"NotXml", "<update interval=\"1000\">",
         ", unusable: it is not well-formed XML; the parser says \""},
        {L"Marked", "\xEF\xBB\xBF<update interval=\"1000\"/>",
         "; the file starts with a UTF-8 byte-order mark, which the updater decodes as text "
         "before the first element"},
        {L"Missing",
         ManifestXml("1000", {{.id = "One", .downloadLink = "http://h/1.exe"},
                              {.id = "Two\\lines", .downloadLink = "http://h/2.exe"},
                              {.id = "Three", .downloadLink = "http://h/3.exe"},
                              {.id = "Four", .downloadLink = "http://h/4.exe"},
                              {.id = "Five", .downloadLink = "http://h/5.exe"},
                              {.id = "Six", .downloadLink = "http://h/6.exe"},
                              {.id = "Seven", .downloadLink = "http://h/7.exe"}}),
         "Missing: no entry for this product; the manifest holds \"One\", \"Two\\\\lines\", "
         "\"Three\", \"Four\", \"Five\" and 2 more"},
        {L"Empty", "<update interval=\"1000\"/>",
         "Empty: no entry for this product; the manifest holds no entry"},
    };
    for (const auto& c : cases)
    {
        // Each product gets a manifest of its own at "/<product>.xml", so each fault is reported
        // for one product only. All six are registered before the single run.
        const std::string path = "/" + Narrow(c.product) + ".xml";
        ServeManifest(path, c.xml);
        Register(c.product, m_server.Url(path));
    }
    RunUpdater();
    for (const auto& c : cases)
        EXPECT_TRUE(Logged(c.line)) << c.line;
}

// The served installer carries no signature. The log line gives the refusal's code in hex with its
// name and says no signer could be named.
TEST_F(SupportDeskLog, ARefusedSignatureIsNamedAsADownloadErrorIs)
{
    ServeInstaller("/setup.exe", L"unsigned.exe");
    ServeManifest("/m.xml",
                  ManifestXml("1000", {{.id = "Alpha", .downloadLink = Url("/setup.exe")}}));
    Register(L"Alpha", m_server.Url("/m.xml"));
    RunUpdater();
    EXPECT_TRUE(Logged("Alpha: signature refused: 800B0100 TRUST_E_NOSIGNATURE, no signer named"));
}
