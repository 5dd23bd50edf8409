// Installers held to their manifest entry: to the size and digest it gives, and to the bytes
// a transfer may bring, whatever the download host serves.
#include "app/ShortWaits.h"
#include "install/InstallerBinding.h"
#include "install/InstallerFile.h"
#include "support/ManifestXml.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>

namespace
{
// The signed test installer's size and digest, as a maker writes them.
struct InstallerFacts
{
    // Kept as strings because the manifest's "size" and "sha256" attributes are text.
    std::string size;
    std::string sha256;
};

// Runs one check of the signed installer and keeps only what the check found, the file's size and
// digest, not whether it matched the digest set here. value_or turns a check that found nothing
// into a size of "0".
InstallerFacts SignedInstallerFacts()
{
    CInstallerBinding probe;
    probe.m_sha256 = Sha256Digest{};
    probe.Check(CInstallerFile(TestInstallerPath(L"signed.exe")));
    return {std::to_string(probe.m_ullFoundSize.value_or(0)),
            Narrow(Sha256Text(probe.m_foundSha256.value_or(Sha256Digest{})))};
}

std::string Upper(std::string text)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F, and only ASCII
    // letters change.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// What becomes of the product's update.
enum class Outcome
{
    Installed, // the installer ran and the version is recorded
    Refused,   // nothing ran; the check is recorded, as for a refused signature
    Dropped,   // the entry is invalid: nothing is downloaded or written
};

// Each field is a function of the true facts, so the static table can exist before the installer
// is measured at run time.
struct BindingCase
{
    const char* name;
    // The entry's "sha256" and "size", from the installer's true ones.
    std::string (*sha256)(const InstallerFacts&);
    std::string (*size)(const InstallerFacts&);
    Outcome outcome;
    // A line of the run log, from the true facts.
    std::string (*logged)(const InstallerFacts&);
};

// GoogleTest prints a failing parameter through this, so a failure shows the case's name instead
// of the struct's raw bytes.
void PrintTo(const BindingCase& c, std::ostream* stream)
{
    *stream << c.name;
}

// Matching gives the digest in upper case while the log expects it as Sha256Text wrote it, so the
// match must hold across letter case. WrongSize leaves "sha256" empty so that only the size is
// bound. The malformed cases cut the digest to 63 characters or add a unit to the size.
const BindingCase kBindingCases[] = {
    {"Matching", [](const InstallerFacts& f) { return Upper(f.sha256); },
     [](const InstallerFacts& f) { return f.size; }, Outcome::Installed,
     [](const InstallerFacts& f) {
         return "Alpha: installer: as its entry gives, " + f.size + " bytes, SHA-256 " + f.sha256;
     }},
    {"WrongSha256", [](const InstallerFacts&) { return std::string(64, '0'); },
     [](const InstallerFacts& f) { return f.size; }, Outcome::Refused,
     [](const InstallerFacts& f) {
         return "Alpha: installer refused: SHA-256 " + f.sha256 + ", not its entry's \"sha256\" " +
                std::string(64, '0');
     }},
    {"WrongSize", [](const InstallerFacts&) { return std::string(); },
     [](const InstallerFacts& f) { return std::to_string(std::stoull(f.size) + 1); },
     Outcome::Refused,
     [](const InstallerFacts& f) {
         // For a 1000-byte installer, the entry says 1001 and the line reads "1000 bytes, not the
         // 1001 bytes of its entry's "size"".
         return "Alpha: installer refused: " + f.size + " bytes, not the " +
                std::to_string(std::stoull(f.size) + 1) + " bytes of its entry's \"size\"";
     }},
    {"MalformedSha256", [](const InstallerFacts& f) { return f.sha256.substr(1); },
     [](const InstallerFacts& f) { return f.size; }, Outcome::Dropped,
     [](const InstallerFacts&) {
         return std::string("Alpha: entry dropped: a malformed \"sha256\"");
     }},
    {"MalformedSize", [](const InstallerFacts& f) { return f.sha256; },
     [](const InstallerFacts& f) { return f.size + " bytes"; }, Outcome::Dropped,
     [](const InstallerFacts&) {
         return std::string("Alpha: entry dropped: a malformed \"size\"");
     }},
};

class BoundInstaller : public WholeRunTest, public ::testing::WithParamInterface<BindingCase>
{
};

using InstallerByteBounds = WholeRunTest;
} // namespace

TEST_P(BoundInstaller, RunsOnlyTheFileItsEntryGives)
{
    const BindingCase& c = GetParam();
    // Measured before the manifest is built, because four of the five cases derive their
    // attributes from it.
    const InstallerFacts facts = SignedInstallerFacts();
    ServeInstaller("/setup.exe", L"signed.exe");
    ServeManifest("/m.xml", ManifestXml("1000", {{.id = "Alpha",
                                                  .downloadLink = Url("/setup.exe"),
                                                  .parameters = InstallerParameters(0),
                                                  .sha256 = c.sha256(facts),
                                                  .size = c.size(facts)}}));
    Register(L"Alpha", m_server.Url("/m.xml"));

    RunUpdater();

    const bool installed = c.outcome == Outcome::Installed;
    // Only an installed outcome adds a record of the installer running and moves the version from
    // 1.0 to 2.0.
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), installed ? 1u : 0u);
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), installed ? L"2.0" : L"1.0");
    // A refused installer still counts as a check and writes LastUpdate; a dropped entry writes
    // nothing.
    EXPECT_EQ(HasLastUpdate(L"Alpha"), c.outcome != Outcome::Dropped);
    // A dropped entry is rejected before any download, and the other outcomes fetch the installer
    // exactly once.
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), c.outcome == Outcome::Dropped ? 0u : 1u);
    EXPECT_TRUE(Logged(c.logged(facts)));
    if (c.outcome == Outcome::Refused)
    {
        // This run's lines alone: an earlier test's may be left in the log.
        const std::vector<std::string> lines = LogLines();
        // Searching from the end finds the last "run start:" line, which is this run's.
        const auto start = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
            return line.starts_with("run start:");
        });
        // The range from rbegin to that line covers only the lines written after it; if no start
        // line exists, start is rend and the whole log is checked. A refusal by size or digest
        // must come before any signature line.
        EXPECT_TRUE(std::none_of(lines.rbegin(), start, [](const std::string& line) {
            return line.starts_with("Alpha: signature");
        })) << "the signature is never looked at";
    }
}

// Test names come from the cases' names, which use only the letters that GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(UnsignedManifest, BoundInstaller, ::testing::ValuesIn(kBindingCases),
                         [](const ::testing::TestParamInfo<BindingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(InstallerByteBounds, AnEndlessSilentInstallerStopsAtTheLimitAndLeavesNothing)
{
    m_server.Route("/setup.exe", EndlessResponse());
    ServeManifest("/m.xml",
                  ManifestXml("1000", {{.id = "Alpha", .downloadLink = Url("/setup.exe")}}));
    Register(L"Alpha", m_server.Url("/m.xml"));
    // A snapshot taken before the run, so that files left by earlier tests do not count against
    // this one.
    const std::vector<std::wstring> before = DownloadFolderFiles();

    // Runs the kShortWaitsUpdater program rather than RunUpdater, and the limit it is expected to
    // hit is kShortInstallerMaxBytes.
    EXPECT_EQ(RunProgram(TestProgramFolder() + kShortWaitsUpdater, L""), 0u);

    EXPECT_TRUE(Logged("Alpha: download stopped: more than " +
                       std::to_string(kShortInstallerMaxBytes) +
                       " bytes, the limit for an installer whose entry gives no \"size\""));
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    // A download cut at the limit still counts as a check.
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    EXPECT_EQ(DownloadFolderFiles(), before) << "the partial file is deleted";
}

TEST_F(InstallerByteBounds, AnEndlessPredownloadStopsAtItsSizeWithoutAnOffer)
{
    m_server.Route("/setup.exe", EndlessResponse());
    ServeManifest("/m.xml", ManifestXml("1000", {{.id = "Alpha",
                                                  .type = "predownload",
                                                  .downloadLink = Url("/setup.exe"),
                                                  .message = "Alpha 2.0 is ready.",
                                                  .size = "100000"}}));
    Register(L"Alpha", m_server.Url("/m.xml"));
    const std::vector<std::wstring> before = DownloadFolderFiles();

    RunUpdater();

    // For a predownload, the entry's "size" of 100000 is the bound instead of the general limit.
    EXPECT_TRUE(Logged("Alpha: download stopped: more than 100000 bytes, the entry's \"size\""));
    EXPECT_FALSE(Logged("Alpha: offer")) << "a failed predownload asks nothing";
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    EXPECT_EQ(DownloadFolderFiles(), before);
}

TEST_F(InstallerByteBounds, ALengthAnnouncedAboveTheSizeEndsTheTransferAtOnce)
{
    // The server holds the connection after its headers: only the announcement can end the
    // transfer before the stall rule would, a minute later, with another reason.
    HttpResponse response;
    response.body = ReadFileBytes(TestInstallerPath(L"signed.exe"));
    // Zero bytes of the body are sent before the hold, so only the Content-Length header can show
    // the overflow.
    response.stallAfterBytes = 0;
    m_server.Route("/setup.exe", response);
    // One byte less than the body: for a 1000-byte installer the entry says 999, and the announced
    // 1000 already exceeds it.
    const std::string size = std::to_string(response.body.size() - 1);
    ServeManifest("/m.xml", ManifestXml("1000", {{.id = "Alpha",
                                                  .downloadLink = Url("/setup.exe"),
                                                  .parameters = InstallerParameters(0),
                                                  .size = size}}));
    Register(L"Alpha", m_server.Url("/m.xml"));

    RunUpdater();

    EXPECT_TRUE(
        Logged("Alpha: download stopped: more than " + size + " bytes, the entry's \"size\""));
    EXPECT_TRUE(ReadInstallerRecord(m_strRecord).empty());
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
}
