// The makers' check of a manifest's installers: downloaded as the updater downloads them,
// held to the signature rule and to a publisher.
#include "check/InstallerCheck.h"
#include "check/CheckOptions.h"
#include "check/ManifestCheck.h"
#include "check/ManifestCheckText.h"
#include "framework/UniqueResource.h"
#include "install/InstallerFile.h"
#include "support/ManifestXml.h"
#include "support/RegistrySandbox.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "UpdaterVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Wine's chain engine reads the trusted roots once per process.
class TrustedTestRoot : public ::testing::Environment
{
  public:
    // Trusting the test root in a global environment's SetUp runs it once, before the first test
    // of the program, so every chain the checks build already sees the root, including the chain
    // for the other-publisher file.
    void SetUp() override { TrustTestCertificateAuthority(); }
};
::testing::Environment* const trustedTestRoot =
    ::testing::AddGlobalTestEnvironment(new TrustedTestRoot);

// A server with test installers and a manifest at /update.xml that offers each of them as
// a silent update of its own product, and one link entry, which has no installer.
class InstallerCheckTest : public ::testing::Test
{
  protected:
    // The test installer `file` served at /`path`, for the product named by the path up to
    // its first dot; an empty `file` serves nothing there.
    struct Served
    {
        // The address below the server root, without its leading slash. The product id is cut from
        // it, so two entries with the same stem share one id.
        std::string path;
        // The test installer's file name, read from the test installers' folder. It may differ
        // from `path`, so a file can be saved under a suffix other than its own.
        std::string file;
    };

    // Each manifest entry follows the order of `installers`, and the link entry comes last. The
    // tests pair check.m_installers[i] with their i-th case, and the link adds no installer to
    // that list.
    std::wstring ServeAs(const std::vector<Served>& installers)
    {
        std::vector<App> apps;
        for (const Served& installer : installers)
        {
            const std::string path = "/" + installer.path;
            // With no file routed, the entry still points at this address, so the check's download
            // fails. The missing case expects HTTP 404.
            if (!installer.file.empty())
            {
                HttpResponse response;
                // TestInstallerPath takes a wide name, so the narrow file name is widened before
                // the file's bytes are read into the response.
                response.body = ReadFileBytes(TestInstallerPath(Wide(installer.file).c_str()));
                m_server.Route(path, response);
            }
            // The id is the path up to its first dot: "other-publisher.exe" gives
            // "other-publisher". "download" has no dot, so find returns npos and substr keeps the
            // whole name.
            apps.push_back({.id = installer.path.substr(0, installer.path.find('.')),
                            .downloadLink = Narrow(m_server.Url(path))});
        }
        // The link entry has a download page but no downloadLink. The first test counts requests
        // to show that it causes no fetch.
        apps.push_back(
            {.id = "Page", .type = "link", .message = "m", .downloadPage = "http://h/page.html"});
        HttpResponse manifest;
        manifest.body = ManifestXml("60000", apps);
        // The manifest is routed last, after every installer address is known, because each
        // entry's downloadLink is the server URL of its route.
        m_server.Route("/update.xml", manifest);
        return m_server.Url("/update.xml");
    }

    // Each test installer at /NAME; an empty name stands for a missing file.
    std::wstring Serve(const std::vector<std::string>& installers)
    {
        std::vector<Served> served;
        for (const std::string& installer : installers)
            served.push_back({installer.empty() ? "missing.exe" : installer, installer});
        return ServeAs(served);
    }

    // Each narrow character is widened by value, one to one. That suits the ASCII paths and
    // expected lines these tests pass through it.
    static std::wstring Wide(const std::string& text)
    {
        return std::wstring(text.begin(), text.end());
    }

    // Each fixture has its own server, so request counts and routes start empty in every test.
    TestHttpServer m_server;
    // The products' "Publisher" values are read from a registry of the test's own.
    RegistrySandbox m_registry;
};

// Splits on '\n' only: a final newline adds no empty line, and a '\r' would stay inside its line.
// The escaping test relies on that to find any raw carriage return.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream stream(text);
    for (std::wstring line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The lines that tell of the installer at `path`, from its "Installer:" line on.
std::vector<std::wstring> InstallerLinesOf(const std::wstring& text, const std::wstring& path)
{
    // Searching the split lines rather than the whole text keeps one installer's expected lines
    // from matching another installer's block.
    const std::vector<std::wstring> lines = Lines(text);
    std::vector<std::wstring> found;
    for (size_t index = 0; index < lines.size(); ++index)
    {
        // `path` carries its leading slash, so "/signed.exe" does not match the line for
        // "/unsigned.exe", although both names end in "signed.exe".
        if (!lines[index].starts_with(L"  Installer: ") || !lines[index].ends_with(path))
            continue;
        // The block is every following line indented by four spaces. The indent is stripped, so
        // the cases can be written without it; a match for more than one Installer line gathers
        // each block.
        for (++index; index < lines.size() && lines[index].starts_with(L"    "); ++index)
            found.push_back(lines[index].substr(4));
    }
    return found;
}
} // namespace

TEST_F(InstallerCheckTest, TellsForEachInstallerWhetherTheUpdaterRunsIt)
{
    // Six installers in a fixed order. The empty name stands for "/missing.exe", which is never
    // routed.
    const std::wstring url = Serve({"signed.exe", "other-publisher.exe", "unsigned.exe",
                                    "untrusted.exe", "signed-library.dll", ""});
    CManifestCheck check = CheckManifest(url);
    // The publisher is given in lower case, yet the signed case expects "matches", so the
    // comparison ignores case.
    CheckInstallers(check, L"updater test publisher");
    const std::wstring text = FormatManifestCheck(check);

    // The cases follow the order passed to Serve. Each expected line only has to start a line of
    // that installer's block, so "Download: HTTP 200, " leaves the rest of the line open.
    const struct
    {
        const wchar_t* path;
        CInstallerCheck::Verdict verdict;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"/signed.exe",
         CInstallerCheck::RUNS,
         {L"Download: HTTP 200, ", L"File: \".exe\", a Windows program for x64",
          L"Signature: valid", L"Signer: \"Updater Test Publisher\"",
          L"Chain: ends at a root this machine trusts",
          L"Publisher: matches \"updater test publisher\" (--publisher)", L"Updater: runs it"}},
        {L"/other-publisher.exe",
         CInstallerCheck::PUBLISHER_MISMATCH,
         {L"Signature: valid", L"Signer: \"Updater Other Publisher\"",
          L"Chain: ends at a root this machine trusts",
          L"Publisher: does not match \"updater test publisher\" (--publisher)",
          L"Updater: refuses it: it is not signed by the publisher it is held to"}},
        {L"/unsigned.exe",
         CInstallerCheck::REFUSED,
         {L"Signature: 0x800B0100 TRUST_E_NOSIGNATURE: no signature",
          L"Signer: no single common name", L"Updater: refuses it: its signature does not hold"}},
        // Windows' trust provider refuses the root itself; Wine's leaves it to the chain.
        {L"/untrusted.exe",
         CInstallerCheck::REFUSED,
         {L"Signer: \"Updater Untrusted Publisher\"",
          L"Chain: does not end at a root this machine trusts (0x800B0109 CERT_E_UNTRUSTEDROOT"}},
        {L"/signed-library.dll",
         CInstallerCheck::NOT_STARTED,
         {L"File: \".dll\", a Windows library", L"Signature: valid",
          L"Updater: would not run it: it is a library, not a program: no launch starts it"}},
        {L"/missing.exe",
         CInstallerCheck::REFUSED,
         {L"Download: failed, 0x800C0005 INET_E_RESOURCE_NOT_FOUND, HTTP 404",
          L"Updater: refuses it: the download fails"}},
    };
    // ASSERT stops the test here on a count mismatch, before the loop indexes m_installers with
    // the case index.
    ASSERT_EQ(check.m_installers.size(), std::size(cases)) << Narrow(text);
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE(Narrow(c.path));
        // The URL suffix confirms that the verdicts line up with the cases in order.
        EXPECT_TRUE(check.m_installers[index].m_strURL.ends_with(c.path));
        EXPECT_EQ(check.m_installers[index].GetVerdict(), c.verdict);
        const std::vector<std::wstring> lines = InstallerLinesOf(text, c.path);
        for (const std::wstring& want : c.lines)
        {
            bool found = false;
            for (const std::wstring& line : lines)
                found = found || line.starts_with(want);
            EXPECT_TRUE(found) << "missing: " << Narrow(want) << "\nin:\n" << Narrow(text);
        }
    }
    // The link entry has no installer to fetch.
    EXPECT_EQ(m_server.RequestCount("/update.xml"), 1u);
    // The manifest, its signature and the installers.
    EXPECT_EQ(m_server.Requests().size(), 2u + std::size(cases));
    // The summary counts the same six: signed runs (1); unsigned, untrusted and missing are
    // refused (3); the library would not run (1); other-publisher fails the publisher (1). That
    // gives 1+3+1+1 = 6.
    EXPECT_NE(text.find(L"Installers: the updater runs 1 of 6; 3 refused for the download, the "
                        L"file its entry gives or the signature; 1 would not run; 1 refused for "
                        L"the publisher.\n"),
              std::wstring::npos)
        << Narrow(text);
    // One refused installer is enough for this exit code, even though another runs.
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_INSTALLER_REFUSED);
}

TEST_F(InstallerCheckTest, HoldsEachInstallerToTheSizeAndDigestOfItsEntry)
{
    HttpResponse installer;
    installer.body = ReadFileBytes(TestInstallerPath(L"signed.exe"));
    m_server.Route("/setup.exe", installer);
    // All five entries download the same file, so only their size and sha256 attributes differ.
    const std::string link = Narrow(m_server.Url("/setup.exe"));
    // The true byte count as decimal text. Appending "0" below multiplies it by ten: for example,
    // 5000 becomes "50000", a size the file cannot match.
    const std::string size = std::to_string(installer.body.size());
    // The true digest, as the check itself finds it for a wrong one.
    CInstallerBinding probe;
    probe.m_sha256 = Sha256Digest{};
    probe.Check(CInstallerFile(TestInstallerPath(L"signed.exe")));
    ASSERT_TRUE(probe.m_foundSha256);
    const std::string sha256 = Narrow(Sha256Text(*probe.m_foundSha256));
    // A well-formed 64-digit text, so WrongDigest reaches the digest comparison, unlike
    // Malformed's "x".
    const std::string zeros(64, '0');
    HttpResponse manifest;
    manifest.body =
        ManifestXml("60000", {{.id = "Bound", .downloadLink = link, .sha256 = sha256, .size = size},
                              {.id = "WrongDigest", .downloadLink = link, .sha256 = zeros},
                              {.id = "WrongSize", .downloadLink = link, .size = size + "0"},
                              {.id = "TooLarge", .downloadLink = link, .size = "1000"},
                              {.id = "Malformed", .downloadLink = link, .sha256 = "x"}});
    m_server.Route("/update.xml", manifest);

    CManifestCheck check = CheckManifest(m_server.Url("/update.xml"));
    CheckInstallers(check, L"Updater Test Publisher");
    const std::wstring text = FormatManifestCheck(check);

    const struct
    {
        CInstallerCheck::Verdict verdict;
        std::vector<std::string> lines;
    } cases[] = {
        {CInstallerCheck::RUNS,
         {"    Size: " + size + " bytes, as its \"size\" gives",
          "    SHA-256: " + sha256 + ", as its \"sha256\" gives", "    Updater: runs it"}},
        {CInstallerCheck::REFUSED,
         {"    SHA-256: " + sha256 + ", not its \"sha256\" " + zeros,
          "    Updater: refuses it: it is not the file its entry gives"}},
        {CInstallerCheck::REFUSED,
         {"    Size: " + size + " bytes, not the " + size + "0 of its \"size\""}},
        {CInstallerCheck::REFUSED,
         {"    Download: failed, 0x800700DF ERROR_FILE_TOO_LARGE, HTTP 200: more than the 1000 "
          "bytes of its \"size\""}},
    };
    ASSERT_EQ(check.m_installers.size(), std::size(cases)) << Narrow(text);
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        EXPECT_EQ(check.m_installers[index].GetVerdict(), cases[index].verdict) << index;
        for (const std::string& line : cases[index].lines)
            EXPECT_NE(text.find(Wide(line + "\n")), std::wstring::npos)
                << "missing: " << line << "\nin:\n"
                << Narrow(text);
    }
    // Entries are numbered from 1 in manifest order, counting the dropped one, so Malformed is app
    // 5.
    EXPECT_NE(text.find(L"app 5 \"Malformed\" 2.0, silent: dropped: \"sha256\" is not 64 "
                        L"hexadecimal digits\n"),
              std::wstring::npos)
        << Narrow(text);
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_INSTALLER_REFUSED);
}

// The installed version a product registered on this machine holds is read as the updater
// reads it; one that is no version is named, and so is the exit code's reason.
TEST_F(InstallerCheckTest, NamesAnInstalledVersionThatIsNoVersion)
{
    // Serve names the product "signed", so its registry key is software\Quorvane\signed in the
    // fixture's registry.
    const std::wstring url = Serve({"signed.exe"});
    for (const bool plain : {true, false})
    {
        SCOPED_TRACE(plain ? "a version" : "no version");
        // The same key is overwritten on each pass, so the second pass sees only "1.2.3-beta".
        m_registry.SetString(L"software\\Quorvane\\signed", L"CurrentVersion",
                             plain ? L"1.2.3" : L"1.2.3-beta");
        CManifestCheck check = CheckManifest(url);
        // std::nullopt means no --publisher option, as when the program runs without it.
        CheckInstallers(check, std::nullopt);
        const std::wstring text = FormatManifestCheck(check);
        const std::wstring warning =
            L"  Warning: the installed \"CurrentVersion\" on this machine \"1.2.3-beta\" is not a "
            L"version of one to four dotted decimal components of 0 to 65535: the updater reads "
            L"it as 1.2.3.0: a later 1.2.3 is not newer.\n";
        // The warning must appear for "1.2.3-beta" and must be absent for the plain "1.2.3".
        EXPECT_EQ(text.find(warning) != std::wstring::npos, !plain) << Narrow(text);
        // The unreadable version alone changes the exit code, from all kept to entries lost.
        EXPECT_EQ(ManifestCheckExitCode(check), plain ? CHECK_ALL_KEPT : CHECK_ENTRIES_LOST);
    }
}

// One line of the output is one line of the verdict: an "appid" that breaks and reorders a
// line, and a signer's name that forges one and clears the terminal, are escaped as the run
// log escapes them.
TEST_F(InstallerCheckTest, NothingFromOutsideForgesALineOfTheVerdict)
{
    HttpResponse installer;
    installer.body = ReadFileBytes(TestInstallerPath(L"self-signed.exe"));
    m_server.Route("/setup.exe", installer);
    HttpResponse manifest;
    manifest.body = "<update interval=\"60000\"><app appid=\"Alpha&#13;&#10;Result: the updater "
                    "keeps and finds every entry.&#x202E;\" ver=\"2.0\"><versioninfo><type>silent"
                    "</type><downloadlink>" +
                    Narrow(m_server.Url("/setup.exe")) +
                    "</downloadlink></versioninfo></app></update>";
    m_server.Route("/update.xml", manifest);
    CManifestCheck check = CheckManifest(m_server.Url("/update.xml"));
    CheckInstallers(check, L"Example Ltd");
    const std::wstring text = FormatManifestCheck(check);

    // Nothing raw may get through: no carriage return, no ESC and no U+202E anywhere in the
    // output.
    EXPECT_EQ(text.find_first_of(L"\r\x1B\x202E"), std::wstring::npos) << Narrow(text);
    const std::vector<std::wstring> lines = Lines(text);
    // Each forged text must appear escaped, inside a single whole line, for the appid and for the
    // self-signed file's signer name.
    for (const std::wstring& want :
         {std::wstring(L"app 1 \"Alpha\\r\\nResult: the updater keeps and finds every "
                       L"entry.\\u202E\" 2.0, silent: kept"),
          std::wstring(L"    Signer: \"Forger\\r\\n2026-01-01T00:00:00.000+00:00 Alpha: "
                       L"installed\\x1B[2J\"")})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end())
            << "missing: " << Narrow(want) << "\nin:\n"
            << Narrow(text);
    // The only result line is the check's own.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& line) { return line.starts_with(L"Result:"); }),
              1);
}

// The shell starts a file by the suffix it is saved with: only a program saved as ".exe" and
// an installer package saved as ".msi" start, however well they are signed.
TEST_F(InstallerCheckTest, RunsOnlyAProgramSavedAsExeOrAPackageSavedAsMsi)
{
    const std::wstring library =
        L"Updater: would not run it: it is a library, not a program: no launch starts it";
    // Appended to the verdict for each suffix other than .exe or .msi.
    const std::wstring onlyExeOrMsi =
        L", and the shell starts only a program saved as \".exe\" or an installer package saved "
        L"as \".msi\"";
    // The served path decides the suffix the file is saved with, and the file decides what it is.
    // The cases cross the two.
    const struct
    {
        Served served;
        CInstallerCheck::Verdict verdict;
        std::wstring file;
        std::wstring updater;
    } cases[] = {
        {{"setup.exe", "signed.exe"},
         CInstallerCheck::RUNS,
         L"File: \".exe\", a Windows program for x64",
         L"Updater: runs it"},
        {{"SETUP-CAPITALS.EXE", "signed.exe"},
         CInstallerCheck::RUNS,
         L"File: \".EXE\", a Windows program",
         L"Updater: runs it"},
        {{"package.msi", "signed-package.msi"},
         CInstallerCheck::RUNS,
         L"File: \".msi\", a compound document",
         L"Updater: runs it"},
        {{"library.dll", "signed-library.dll"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".dll\", a Windows library",
         library},
        {{"library-as.exe", "signed-library.dll"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".exe\", a Windows library",
         library},
        {{"download", "signed.exe"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".tmp\" (the link names no file type), a Windows program",
         L"Updater: would not run it: it is saved as \".tmp\"" + onlyExeOrMsi},
        {{"archive.zip", "signed.exe"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".zip\", a Windows program",
         L"Updater: would not run it: it is saved as \".zip\"" + onlyExeOrMsi},
        {{"program.msi", "signed.exe"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".msi\", a Windows program",
         L"Updater: would not run it: it is saved as \".msi\" but is no installer package"},
        {{"package-as.exe", "signed-package.msi"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".exe\", a compound document",
         L"Updater: would not run it: it is saved as \".exe\" but is no Windows program"},
        // Held to any publisher it would still not start, which tells the maker more.
        {{"notes.txt", "other-publisher.exe"},
         CInstallerCheck::NOT_STARTED,
         L"File: \".txt\", a Windows program",
         L"Updater: would not run it: it is saved as \".txt\"" + onlyExeOrMsi},
    };
    // ServeAs is used directly, because each path differs from the file served there.
    std::vector<Served> served;
    for (const auto& c : cases)
        served.push_back(c.served);
    CManifestCheck check = CheckManifest(ServeAs(served));
    CheckInstallers(check, L"updater test publisher");
    const std::wstring text = FormatManifestCheck(check);

    ASSERT_EQ(check.m_installers.size(), std::size(cases)) << Narrow(text);
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE(c.served.path);
        // Every file's signature holds, so each verdict here comes from the suffix and the file's
        // kind alone.
        EXPECT_EQ(check.m_installers[index].m_signature.m_hrVerdict, S_OK) << "signed alike";
        EXPECT_EQ(check.m_installers[index].GetVerdict(), c.verdict);
        const std::vector<std::wstring> lines = InstallerLinesOf(text, L"/" + Wide(c.served.path));
        for (const std::wstring& want : {c.file, c.updater})
        {
            bool found = false;
            for (const std::wstring& line : lines)
                found = found || line.starts_with(want);
            EXPECT_TRUE(found) << "missing: " << Narrow(want) << "\nin:\n" << Narrow(text);
        }
    }
    // Three run: setup.exe, SETUP-CAPITALS.EXE and package.msi. The other seven would not run,
    // including notes.txt, which counts as not started rather than as a publisher refusal.
    EXPECT_NE(text.find(L"Installers: the updater runs 3 of 10; 7 would not run.\n"),
              std::wstring::npos)
        << Narrow(text);
    EXPECT_EQ(ManifestCheckExitCode(check), CHECK_INSTALLER_REFUSED);
}

// Without --publisher each installer is held to its product's value on this machine, as the
// updater holds it.
TEST_F(InstallerCheckTest, ProductsPublisherValueOnThisMachinePinsWithoutAnOption)
{
    const std::wstring maker = L"software\\Quorvane\\";
    // Any DWORD serves: a REG_DWORD "Publisher" is unreadable whatever its number.
    const DWORD number = 1;
    const struct
    {
        const char* name;
        // nullptr: no product key; an empty text: a REG_DWORD "Publisher"; "-": no value.
        const wchar_t* publisher;
        ManifestCheckExit exitCode;
        const wchar_t* line;
    } cases[] = {
        {"no product", nullptr, CHECK_ALL_KEPT,
         L"Publisher: not pinned: no product \"signed\" is registered on this machine"},
        {"no value", L"-", CHECK_ALL_KEPT,
         L"Publisher: not pinned: the product on this machine has no \"Publisher\" value"},
        {"matching value", L"Updater Test Publisher", CHECK_ALL_KEPT,
         L"Publisher: matches \"Updater Test Publisher\", the product's \"Publisher\" value on "
         L"this machine"},
        {"other publisher", L"Updater Other Publisher", CHECK_PUBLISHER_MISMATCH,
         L"Publisher: does not match \"Updater Other Publisher\""},
        {"damaged value", L"", CHECK_PUBLISHER_MISMATCH,
         L"Publisher: the product's \"Publisher\" value on this machine cannot be read"},
    };
    const std::wstring url = Serve({"signed.exe"});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty software tree, so no value is left over from the case
        // before.
        m_registry.DeleteTree(L"software");
        if (c.publisher != nullptr)
            m_registry.SetString(maker + L"signed", L"UpdateURL", url);
        // The empty text plants a REG_DWORD "Publisher", which the check reports as unreadable,
        // giving a mismatch exit code.
        if (c.publisher != nullptr && std::wstring(c.publisher) == L"")
            m_registry.SetDword(maker + L"signed", L"Publisher", number);
        else if (c.publisher != nullptr && std::wstring(c.publisher) != L"-")
            m_registry.SetString(maker + L"signed", L"Publisher", c.publisher);

        CManifestCheck check = CheckManifest(url);
        // Without --publisher the product's own registry value pins the publisher, when it exists.
        CheckInstallers(check, std::nullopt);
        const std::wstring text = FormatManifestCheck(check);
        EXPECT_EQ(ManifestCheckExitCode(check), c.exitCode) << Narrow(text);
        EXPECT_NE(text.find(c.line), std::wstring::npos) << Narrow(text);
    }
}

// The administrator's policy on this machine holds a product's installers to its publisher
// over the product's own value, and its "RequireHttps" is told; without a policy nothing of it
// shows.
TEST_F(InstallerCheckTest, PolicyOnThisMachinePinsThePublisherAndTellsRequireHttps)
{
    const std::wstring product = L"software\\Quorvane\\signed";
    const std::wstring policyKey = L"SOFTWARE\\Policies\\Quorvane\\Updater";
    const std::wstring publishers = policyKey + L"\\ProductPublisher";
    // The machine's policy key is the test prefix's own, removed after each case.
    const RegistryView machine(HKEY_LOCAL_MACHINE);
    // Its destructor runs however the test body ends, so no machine policy outlives the test.
    struct RemoveMachinePolicy
    {
        const RegistryView& machine;
        ~RemoveMachinePolicy() { machine.DeleteTree(L"SOFTWARE\\Policies\\Quorvane"); }
    } remove{machine};
    const struct
    {
        const char* name;
        std::function<void()> plant;
        ManifestCheckExit exitCode;
        std::vector<const wchar_t*> lines;
        std::vector<const wchar_t*> absent;
    } cases[] = {
        {"no policy",
         [] {},
         CHECK_PUBLISHER_MISMATCH,
         {L"Publisher: does not match \"Updater Other Publisher\", the product's \"Publisher\""},
         {L"Policy:"}},
        {"the user's publisher over the product's",
         [&] { m_registry.SetString(publishers, L"SIGNED", L"Updater Test Publisher"); },
         CHECK_ALL_KEPT,
         {L"Publisher: matches \"Updater Test Publisher\", the user policy "
          L"\"ProductPublisher\" for \"SIGNED\" on this machine"},
         {L"Policy:"}},
        {"the machine's publisher over the user's",
         [&] {
             // A user policy that would match; the machine's value below must win over it.
             m_registry.SetString(publishers, L"signed", L"Updater Test Publisher");
             machine.SetString(publishers, L"signed", L"Updater Other Publisher");
         },
         CHECK_PUBLISHER_MISMATCH,
         {L"Publisher: does not match \"Updater Other Publisher\", the machine policy "
          L"\"ProductPublisher\" for \"signed\" on this machine"},
         {}},
        {"a damaged publisher entry",
         [&] {
             // Same data, but typed REG_EXPAND_SZ. The check reads it as unreadable and reports
             // that every installer is refused.
             m_registry.SetString(publishers, L"signed", L"Updater Test Publisher", REG_EXPAND_SZ);
         },
         CHECK_PUBLISHER_MISMATCH,
         {L"Publisher: the user policy \"ProductPublisher\" for \"signed\" on this machine cannot "
          L"be "
          L"read (REG_EXPAND_SZ, not a REG_SZ), so the updater refuses every installer of it"},
         {}},
        {"https required by the machine",
         [&] {
             // The machine's 1 must outweigh the user's 0.
             machine.SetDword(policyKey, L"RequireHttps", 1);
             m_registry.SetDword(policyKey, L"RequireHttps", 0);
         },
         // The manifest and the installer are at http addresses, which the updater refuses.
         CHECK_INSTALLER_REFUSED,
         {L"Policy: the machine policy \"RequireHttps\" on this machine is 1: the updater uses "
          L"https addresses only",
          L"Warning: the manifest's address is not https, so the updater on this machine does "
          L"not fetch it.",
          L"Download: failed, 0xA00C0001 HTTPS_REQUIRED"},
         {}},
        {"https not required by the user",
         [&] { m_registry.SetString(policyKey, L"RequireHttps", L"0"); },
         CHECK_PUBLISHER_MISMATCH,
         {L"Policy: the user policy \"RequireHttps\" on this machine is 0: the updater uses "
          L"http, https and ftp addresses."},
         {}},
        // A damaged guard counts as on, over the user's 0.
        {"a damaged RequireHttps",
         [&] {
             // 2 lies outside 0 to 1. It is reported as unreadable and counts as 1, over the
             // user's 0.
             machine.SetDword(policyKey, L"RequireHttps", 2);
             m_registry.SetDword(policyKey, L"RequireHttps", 0);
         },
         CHECK_INSTALLER_REFUSED,
         {L"Policy: the machine policy \"RequireHttps\" on this machine cannot be read (2 is "
          L"outside 0 to 1) and counts as 1: the updater uses https addresses only",
          L"Download: failed, 0xA00C0001 HTTPS_REQUIRED"},
         {}},
    };
    const std::wstring url = Serve({"signed.exe"});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both hives are cleared at the start of every case, so each case's plant acts alone.
        m_registry.DeleteTree(L"software");
        machine.DeleteTree(L"SOFTWARE\\Policies\\Quorvane");
        m_registry.SetString(product, L"UpdateURL", url);
        // Every case starts with a product whose own value is the other publisher. With no policy,
        // that alone gives a mismatch.
        m_registry.SetString(product, L"Publisher", L"Updater Other Publisher");
        // The plant runs after the baseline, so policy values overlay the product's key.
        c.plant();

        CManifestCheck check = CheckManifest(url);
        CheckInstallers(check, std::nullopt);
        const std::wstring text = FormatManifestCheck(check);
        EXPECT_EQ(ManifestCheckExitCode(check), c.exitCode) << Narrow(text);
        for (const wchar_t* line : c.lines)
            EXPECT_NE(text.find(line), std::wstring::npos) << Narrow(line) << "\n" << Narrow(text);
        // The cases without a machine or user RequireHttps check that no "Policy:" line is written
        // at all.
        for (const wchar_t* line : c.absent)
            EXPECT_EQ(text.find(line), std::wstring::npos) << Narrow(line) << "\n" << Narrow(text);
    }
}

TEST(InstallerFileKind, TellsProgramsLibrariesAndPackagesByTheirFirstBytes)
{
    const std::string program = ReadFileBytes(TestInstallerPath(L"unsigned.exe"));
    const std::string library = ReadFileBytes(TestInstallerPath(L"signed-library.dll"));
    const struct
    {
        const char* name;
        std::string head;
        InstallerFileKind kind;
        WORD machine;
    } cases[] = {
        {"program", program.substr(0, 4096), INSTALLER_FILE_PROGRAM, IMAGE_FILE_MACHINE_AMD64},
        {"library", library.substr(0, 4096), INSTALLER_FILE_LIBRARY, IMAGE_FILE_MACHINE_AMD64},
        {"headers cut short", program.substr(0, 100), INSTALLER_FILE_OTHER, 0},
        {"compound document", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest",
         INSTALLER_FILE_COMPOUND, 0},
        {"web page", "<!DOCTYPE html><title>Not found</title>", INSTALLER_FILE_OTHER, 0},
        {"empty", "", INSTALLER_FILE_OTHER, 0},
    };
    for (const auto& c : cases)
    {
        // The starting value differs from every expected machine, so each check proves the
        // classifier wrote the machine, 0 included.
        WORD machine = 0xFFFF;
        EXPECT_EQ(ClassifyInstallerFile(c.head, &machine), c.kind) << c.name;
        // Only programs and libraries report a machine; every other kind leaves 0.
        EXPECT_EQ(machine, c.machine) << c.name;
    }
}

TEST(CheckOptions, AcceptsTheVersionOrAManifestWithInstallerOptions)
{
    const struct
    {
        std::vector<std::wstring> arguments;
        bool valid;
        bool installers;
        std::optional<std::wstring> publisher;
    } cases[] = {
        {{L"update.xml"}, true, false, std::nullopt},
        {{L"--installers", L"update.xml"}, true, true, std::nullopt},
        {{L"update.xml", L"--installers", L"--publisher", L"Example Ltd"},
         true,
         true,
         L"Example Ltd"},
        {{}, false, false, std::nullopt},
        {{L"a.xml", L"b.xml"}, false, false, std::nullopt},
        {{L"--publisher", L"Example Ltd", L"update.xml"}, false, false, std::nullopt},
        {{L"--installers", L"--publisher", L"", L"update.xml"}, false, false, std::nullopt},
        {{L"--installers", L"update.xml", L"--publisher"}, false, false, std::nullopt},
        {{L"--installers", L"--publisher", L"A", L"--publisher", L"B", L"update.xml"},
         false,
         false,
         std::nullopt},
        {{L"--verbose", L"update.xml"}, false, false, std::nullopt},
        {{L"--version", L"update.xml"}, false, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const std::optional<CCheckOptions> options = CCheckOptions::Parse(c.arguments);
        ASSERT_EQ(options.has_value(), c.valid) << c.arguments.size() << " arguments";
        if (!options)
            continue;
        // None of the valid cases asks for the version.
        EXPECT_FALSE(options->m_bVersion);
        EXPECT_EQ(options->m_bInstallers, c.installers);
        EXPECT_EQ(options->m_strPublisher, c.publisher);
        // Every accepted case names update.xml, wherever it stands among the options.
        EXPECT_EQ(options->m_strSource, L"update.xml");
    }
    const std::optional<CCheckOptions> version = CCheckOptions::Parse({L"--version"});
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->m_bVersion);
}

namespace
{
// Runs manifestcheck.exe: its exit code, and its output in `text`.
DWORD RunManifestCheck(const std::wstring& arguments, std::string& text)
{
    // A fresh temporary file collects the program's output.
    const std::wstring outputPath = WriteTemporaryFile("");
    // The inheritable handle lets the output handle be given to the started program.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    DWORD exitCode = 0;
    {
        // The handle lives in its own block, so it is closed before the file is read back below.
        const unique_hfile output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
        if (!output)
            throw std::runtime_error("cannot create the output file");
        exitCode = RunBuiltProgram(L"manifestcheck.exe", arguments, output.get());
    }
    // The output is read as raw bytes and compared as narrow text.
    text = ReadFileBytes(outputPath);
    ::DeleteFileW(outputPath.c_str());
    return exitCode;
}
} // namespace

TEST_F(InstallerCheckTest, ProgramTellsItsVersionAndExitsWithTheInstallersVerdict)
{
    std::string text;
    // --version exits with 0 and prints the version line ending in "\r\n".
    EXPECT_EQ(RunManifestCheck(L"--version", text), 0u);
    EXPECT_EQ(text,
              std::string("manifestcheck ") + UPDATER_VERSION_TEXT + " (Quorvane Updater)\r\n");

    // No product is registered in the fixture's registry, so without --publisher neither installer
    // is pinned.
    const std::wstring url = Serve({"signed.exe", "other-publisher.exe"});
    const struct
    {
        std::wstring arguments;
        ManifestCheckExit exitCode;
    } cases[] = {
        {L"--installers " + url, CHECK_ALL_KEPT},
        {L"--installers --publisher \"Updater Other Publisher\" " + url, CHECK_PUBLISHER_MISMATCH},
        {L"--publisher \"Updater Other Publisher\" " + url, CHECK_USAGE},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RunManifestCheck(c.arguments, text), static_cast<DWORD>(c.exitCode))
            << Narrow(c.arguments) << "\n"
            << text;
    }
    // `text` holds the last run, the usage error, and its output must show the usage line.
    EXPECT_NE(text.find("Usage: manifestcheck [--installers [--publisher NAME]]"),
              std::string::npos);
}
