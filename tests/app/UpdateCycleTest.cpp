// Whole runs of updater.exe: registry in, requests and registry out.
#include "framework/FileTimes.h"
#include "framework/UniqueResource.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/RegistryView.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace
{
// Copies at most the 8 bytes of a FILETIME from a registry value. A shorter value leaves the
// remaining bytes zero, and extra bytes are ignored.
FILETIME FileTimeOf(const std::vector<uint8_t>& bytes)
{
    FILETIME time = {};
    std::memcpy(&time, bytes.data(), std::min(bytes.size(), sizeof(time)));
    return time;
}

// A FILETIME counts 100-nanosecond units, so a minute is 60 × 10,000,000 = 600,000,000 units, and
// 50 minutes is 30,000,000,000. Its two 32-bit halves go through ULARGE_INTEGER so the subtraction
// carries between them. minutes is widened to ULONGLONG before the multiplication, so it cannot
// overflow 32 bits.
FILETIME MinutesBefore(const FILETIME& time, unsigned minutes)
{
    constexpr ULONGLONG kUnitsPerMinute = 60ULL * 10000000;
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    value.QuadPart -= minutes * kUnitsPerMinute;
    return {value.LowPart, value.HighPart};
}

// The installer's own path: the test installer's record starts with it, quoted.
std::wstring InstallerPathOf(const std::wstring& recordLine)
{
    // An unquoted or one-character line yields an empty path. For example, "\"C:\t\FH1.exe\"
    // /exit=0" yields C:\t\FH1.exe. Without a closing quote, find returns npos and the rest of the
    // line is taken.
    if (recordLine.size() < 2 || recordLine[0] != L'"')
        return std::wstring();
    return recordLine.substr(1, recordLine.find(L'"', 1) - 1);
}

using UpdateCycle = WholeRunTest;

// The user's temporary folder is a fresh one for the runs this object's life spans: the
// updater inherits TMP and TEMP.
class FreshTemporaryFolder
{
  public:
    // The folder is named after this process's id, and anything left there by an earlier process
    // with that id is removed first. The old TMP and TEMP are saved before both are pointed at it.
    FreshTemporaryFolder()
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        m_path = std::filesystem::path(folder) /
                 ("fresh-temp-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        for (const wchar_t* name : {L"TMP", L"TEMP"})
        {
            // A variable that is not set leaves this empty, and the destructor then deletes the
            // variable instead of setting it to an empty text.
            wchar_t saved[MAX_PATH] = {};
            ::GetEnvironmentVariableW(name, saved, MAX_PATH);
            m_saved.emplace_back(name, saved);
            ::SetEnvironmentVariableW(name, m_path.wstring().c_str());
        }
    }
    ~FreshTemporaryFolder()
    {
        // Restores both variables in the order they were saved.
        for (const auto& [name, value] : m_saved)
            ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
        // The error_code overload keeps the destructor from throwing if a file there is still
        // open.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    // The folder's entries, and those of its Quorvane folder, as relative paths, sorted.
    std::vector<std::wstring> Entries() const
    {
        // The walk is recursive, so files inside Quorvane appear as "Quorvane\<name>". Sorting
        // puts the folder itself before its contents.
        std::vector<std::wstring> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path))
            entries.push_back(std::filesystem::relative(entry.path(), m_path).wstring());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Makes every file in Quorvane look written two days ago.
    void AgeDownloads() const
    {
        // Each file's write time goes back 48 hours, past the one-day age at which a later run
        // removes it. directory_iterator throws if no Quorvane folder exists.
        for (const auto& entry : std::filesystem::directory_iterator(m_path / "Quorvane"))
        {
            std::filesystem::last_write_time(entry.path(),
                                             std::filesystem::last_write_time(entry.path()) -
                                                 std::chrono::hours(48));
        }
    }

  private:
    // The fresh folder that TMP and TEMP point at while this object lives.
    std::filesystem::path m_path;
    // Each variable's name with its value before the constructor changed it.
    std::vector<std::pair<std::wstring, std::wstring>> m_saved;
};
} // namespace

// With no product registered nothing is fetched. The maker key exists afterwards but holds no
// value, not even Interval.
TEST_F(UpdateCycle, NoProductsFetchesAndWritesNothing)
{
    RunUpdater();
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_registry.KeyExists(kMaker));
    EXPECT_TRUE(m_registry.ValueNames(kMaker).empty()) << "no Interval without products";
}

// A LastUpdate of now is not due under the default interval. The value's bytes must come back
// unchanged, and the default 86400000 ms (24 hours) is still stored.
TEST_F(UpdateCycle, ProductNotDueIsNotFetched)
{
    Register(L"Alpha", m_server.Url("/alpha.xml"));
    SetLastUpdate(L"Alpha", CurrentLocalFileTime());
    const std::vector<uint8_t> before =
        m_registry.GetValue(kMaker + L"\\Alpha", L"LastUpdate")->bytes;

    RunUpdater();
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(m_registry.GetValue(kMaker + L"\\Alpha", L"LastUpdate")->bytes, before);
    EXPECT_EQ(StoredInterval(), 86400000u)
        << "a run with products stores the interval, here the default kept";
}

// Bravo's URL differs only in the case of its scheme and path. The single request uses Alpha's
// spelling, and both products are recorded as checked from that one manifest.
TEST_F(UpdateCycle, UrlsDifferingInLetterCaseMakeOneRequest)
{
    ServeManifest("/Shared.xml",
                  ManifestXml("3600000", {{.id = "Alpha", .version = "1.0", .downloadLink = "x"},
                                          {.id = "Bravo", .version = "1.0", .downloadLink = "x"}}));
    Register(L"Alpha", m_server.Url("/Shared.xml"));
    std::wstring shouted = m_server.Url("/SHARED.XML");
    // The first four characters, the scheme "http", become upper case.
    shouted.replace(0, 4, L"HTTP");
    Register(L"Bravo", shouted);

    RunUpdater();
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/Shared.xml"}));
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    EXPECT_TRUE(HasLastUpdate(L"Bravo"));
    EXPECT_EQ(StoredInterval(), 3600000u);
}

// Nothing is served at /missing.xml. The manifests are fetched in registration order, and the
// failure stops neither the fetch of c.xml nor the check of Charlie.
TEST_F(UpdateCycle, FailingManifestBetweenTwoGoodOnesLeavesOnlyThatProductUnchecked)
{
    ServeManifest("/a.xml",
                  ManifestXml("1000", {{.id = "Alpha", .version = "1.0", .downloadLink = "x"}}));
    ServeManifest("/c.xml",
                  ManifestXml("2000", {{.id = "Charlie", .version = "1.0", .downloadLink = "x"}}));
    Register(L"Alpha", m_server.Url("/a.xml"));
    Register(L"Bravo", m_server.Url("/missing.xml"));
    Register(L"Charlie", m_server.Url("/c.xml"));

    RunUpdater();
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/a.xml", "/missing.xml", "/c.xml"}));
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    EXPECT_FALSE(HasLastUpdate(L"Bravo"));
    EXPECT_TRUE(HasLastUpdate(L"Charlie"));
    // 2000 is c.xml's interval, which takes the place of a.xml's 1000.
    EXPECT_EQ(StoredInterval(), 2000u) << "the interval of the manifest fetched later";
}

// The manifest's checkUrl replaces the stored UpdateURL. The version and the check time are
// recorded as for any checked product.
TEST_F(UpdateCycle, CheckUrlReplacesTheUpdateUrl)
{
    const std::string next = Url("/v2/update.xml");
    ServeManifest(
        "/update.xml",
        ManifestXml("1000",
                    {{.id = "Alpha", .version = "1.0", .downloadLink = "x", .checkUrl = next}}));
    Register(L"Alpha", m_server.Url("/update.xml"));

    RunUpdater();
    EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"), std::wstring(next.begin(), next.end()));
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
}

// expected lists the accepted exit codes, separated by commas, with spaces around them allowed; an
// empty list means no check. ran says whether the installer left a record. version is the
// CurrentVersion after the run: 2.0 when the update counts as done, 1.0 when it does not.
// 4294967295 is the largest DWORD exit code.
TEST_F(UpdateCycle, SilentUpdateRecordsTheVersionOnlyForTheExpectedExitCode)
{
    const struct
    {
        const char* name;
        const wchar_t* installer;
        unsigned exitCode;
        std::string expected;
        bool ran;
        const wchar_t* version;
    } cases[] = {
        {"expected code", L"signed.exe", 0, "0", true, L"2.0"},
        {"no check", L"signed.exe", 3010, "", true, L"2.0"},
        {"wrong code", L"signed.exe", 3010, "0", true, L"1.0"},
        {"success named as 3010, installer exits 0", L"signed.exe", 0, "3010", true, L"1.0"},
        {"a restart asked for, listed as success", L"signed.exe", 3010, "0,3010", true, L"2.0"},
        {"a restart asked for, not listed", L"signed.exe", 3010, " 0 , 1641 ", true, L"1.0"},
        {"unsigned", L"unsigned.exe", 0, "0", false, L"1.0"},
        {"untrusted root", L"untrusted.exe", 0, "", false, L"1.0"},
        {"exits with the expected 4294967295", L"signed.exe", 4294967295, "4294967295", true,
         L"2.0"},
        // A signed library passes the signature check, but its launch starts nothing.
        {"launch starts nothing, no check", L"signed-library.dll", 0, "", false, L"1.0"},
        {"launch starts nothing, 4294967295 expected", L"signed-library.dll", 0, "4294967295",
         false, L"1.0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean maker key and installer record, so no earlier case's check
        // time or record counts.
        RemoveMakerKeyAndRecord();
        ServeInstaller("/setup.exe", c.installer);
        ServeManifest("/update.xml",
                      ManifestXml("1000", {{.id = "Alpha",
                                            .downloadLink = Url("/setup.exe"),
                                            .parameters = InstallerParameters(c.exitCode),
                                            .exitCode = c.expected}}));
        Register(L"Alpha", m_server.Url("/update.xml"));

        RunUpdater();
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.version);
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        const std::vector<std::wstring> record = ReadInstallerRecord(m_strRecord);
        // Without a record, the index on the following lines would be out of range, so this ends
        // the test instead.
        ASSERT_EQ(record.size(), c.ran ? 1u : 0u);
        if (c.ran)
        {
            // The record shows the installer was started with the exit code the parameters asked
            // for.
            EXPECT_NE(record[0].find(L"/exit=" + std::to_wstring(c.exitCode)), std::wstring::npos);
        }
    }
}

// Two publishers under the same trusted root. A refusal for the publisher records what a
// refused signature records: the check, not the version.
TEST_F(UpdateCycle, ProductThatNamesItsPublisherRunsOnlyThatPublishersInstallers)
{
    // The value written as a REG_DWORD for the "damaged pin" case.
    const DWORD number = 1;
    const struct
    {
        const char* name;
        const wchar_t* installer;
        // nullptr: no "Publisher" value; an empty text: a REG_DWORD.
        const wchar_t* publisher;
        bool ran;
    } cases[] = {
        {"no pin, either publisher", L"other-publisher.exe", nullptr, true},
        {"pinned publisher", L"signed.exe", L"Updater Test Publisher", true},
        {"pinned publisher in other letter case", L"signed.exe", L"UPDATER test publisher", true},
        {"other publisher under the same root", L"other-publisher.exe", L"Updater Test Publisher",
         false},
        {"damaged pin", L"signed.exe", L"", false},
        {"pin never admits an untrusted root", L"untrusted.exe", L"Updater Untrusted Publisher",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        ServeInstaller("/setup.exe", c.installer);
        ServeManifest("/update.xml", ManifestXml("1000", {{.id = "Alpha",
                                                           .downloadLink = Url("/setup.exe"),
                                                           .parameters = InstallerParameters(0)}}));
        Register(L"Alpha", m_server.Url("/update.xml"));
        const std::wstring product = kMaker + L"\\Alpha";
        // A non-empty text pins that publisher, an empty text writes a Publisher of the wrong
        // type, and nullptr writes no Publisher at all.
        if (c.publisher != nullptr && *c.publisher != L'\0')
            m_registry.SetString(product, L"Publisher", c.publisher);
        else if (c.publisher != nullptr)
            m_registry.SetDword(product, L"Publisher", number);

        RunUpdater();
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.ran ? L"2.0" : L"1.0");
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), c.ran ? 1u : 0u);
        // The refusal is logged with the reason a support desk needs.
        EXPECT_EQ(Logged("Alpha: signature: trusted"), c.ran);
        // Two cases also check the wording of the refusal; they are picked out by name.
        if (std::string(c.name) == "other publisher under the same root")
        {
            EXPECT_TRUE(Logged("Alpha: signature refused: signed by \"Updater Other Publisher\", "
                               "not the pinned publisher \"Updater Test Publisher\""));
        }
        if (std::string(c.name) == "damaged pin")
        {
            EXPECT_TRUE(
                Logged("Alpha: signature refused: the product's Publisher value cannot be read"));
        }
    }
}

// "/self=move" makes the installer move its own file, leaving it as ".moved". "/self=rewrite"
// keeps a ".old" copy and writes "rewritten" at the original name.
TEST_F(UpdateCycle, InstallerMayMoveOrRewriteItsOwnFile)
{
    const struct
    {
        const char* change;
        const wchar_t* leftAside;
        bool fileStaysAtItsName;
    } cases[] = {
        {"move", L".moved", false},
        {"rewrite", L".old", true},
    };
    ServeInstaller("/setup.exe", L"signed.exe");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        RemoveMakerKeyAndRecord();
        ServeManifest("/update.xml", ManifestXml("1000", {{.id = "Alpha",
                                                           .downloadLink = Url("/setup.exe"),
                                                           .parameters = InstallerParameters(0) +
                                                                         " /self=" + c.change,
                                                           .exitCode = "0"}}));
        Register(L"Alpha", m_server.Url("/update.xml"));

        RunUpdater();
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0")
            << "the installer changed its own file and exited with the expected code";
        const std::vector<std::wstring> record = ReadInstallerRecord(m_strRecord);
        ASSERT_EQ(record.size(), 1u);
        // The installer's path comes from its record. Both files are deleted at the end of the
        // case so the next case starts without them.
        const std::wstring installer = InstallerPathOf(record[0]);
        ASSERT_FALSE(installer.empty()) << Narrow(record[0]);
        const std::wstring aside = installer + c.leftAside;
        EXPECT_TRUE(std::filesystem::exists(aside));
        EXPECT_EQ(std::filesystem::exists(installer), c.fileStaysAtItsName);
        if (c.fileStaysAtItsName)
        {
            EXPECT_TRUE(ReadFileBytes(installer) == "rewritten") << "the installer's new file";
        }
        ::DeleteFileW(installer.c_str());
        ::DeleteFileW(aside.c_str());
    }
}

// A link that names another type than a program or a package, or none, is refused before
// its signature is checked, however well it is signed: the shell would start a ".com" as a
// program, and open a ".tmp" with whatever the machine says.
TEST_F(UpdateCycle, OnlyInstallersSavedAsExeOrMsiAreStarted)
{
    // Both links serve the signed installer: one named ".com", one with no extension. The log
    // shows the second saved as ".tmp".
    ServeInstaller("/setup.com", L"signed.exe");
    ServeInstaller("/setup", L"signed.exe");
    ServeManifest("/update.xml", ManifestXml("1000", {{.id = "Alpha",
                                                       .downloadLink = Url("/setup.com"),
                                                       .parameters = InstallerParameters(0)},
                                                      {.id = "Beta",
                                                       .downloadLink = Url("/setup"),
                                                       .parameters = InstallerParameters(0)}}));
    Register(L"Alpha", m_server.Url("/update.xml"));
    Register(L"Beta", m_server.Url("/update.xml"));

    RunUpdater();
    EXPECT_TRUE(ReadInstallerRecord(m_strRecord).empty()) << "a refused installer ran";
    // Each product with the suffix its installer was saved under.
    for (const auto& [name, suffix] : {std::pair{"Alpha", ".com"}, std::pair{"Beta", ".tmp"}})
    {
        const std::wstring product(name, name + std::strlen(name));
        EXPECT_EQ(ProductString(product, L"CurrentVersion"), L"1.0") << name;
        EXPECT_TRUE(HasLastUpdate(product)) << name;
        EXPECT_TRUE(Logged(std::string(name) + ": installer not started: it is saved as \"" +
                           suffix + "\""))
            << name;
        // No signature line for either product, so the refusal came before any signature check.
        EXPECT_FALSE(Logged(std::string(name) + ": signature")) << name;
    }
}

namespace
{
// For its lifetime, the shell starts a package saved as ".msi" with `command` (%1 the
// package's path) instead of Windows Installer, so that the test installer, which waits as
// long as the test asks, stands in for the package's installation. Wine reads file types
// from the machine's classes alone; the type's own class is restored at the end.
class PackageAssociation
{
  public:
    // Saves the ".msi" type's class (or "Msi.Package" if none is set). It then points the type at
    // the test class and gives that class open and runas commands.
    explicit PackageAssociation(const std::wstring& command)
        : m_strSaved(m_classes.GetString(kType, L"").value_or(L"Msi.Package"))
    {
        m_classes.SetString(kType, L"", kClass);
        for (const wchar_t* verb : {L"open", L"runas"})
            m_classes.SetString(std::wstring(L"software\\classes\\") + kClass + L"\\shell\\" +
                                    verb + L"\\command",
                                L"", command);
    }
    ~PackageAssociation()
    {
        // Puts back the saved class and removes the test class with its commands.
        m_classes.SetString(kType, L"", m_strSaved);
        m_classes.DeleteTree(std::wstring(L"software\\classes\\") + kClass);
    }
    // Copies are deleted so the restore in the destructor happens once.
    PackageAssociation(const PackageAssociation&) = delete;
    PackageAssociation& operator=(const PackageAssociation&) = delete;

  private:
    static constexpr wchar_t kType[] = L"software\\classes\\.msi";
    static constexpr wchar_t kClass[] = L"QuorvaneTest.Package";
    // Machine-wide classes, which the note above says Wine reads exclusively.
    RegistryView m_classes{HKEY_LOCAL_MACHINE};
    std::wstring m_strSaved;
};

// The second quoted part of a record line: the package the stand-in was started for.
std::wstring PackagePathOf(const std::wstring& recordLine)
{
    // The search starts past the first quote of the line to find the first quoted part's closing
    // quote; the quote after that opens the second part. For example, "\"C:\i.exe\" \"C:\t\p.msi\"
    // /record=r" yields C:\t\p.msi.
    const size_t first = recordLine.find(L'"', recordLine.find(L'"', 1) + 1);
    if (first == std::wstring::npos)
        return std::wstring();
    return recordLine.substr(first + 1, recordLine.find(L'"', first + 1) - first - 1);
}
} // namespace

// Windows Installer opens a package only after the launch has returned: the updater holds
// the checked package until its installation has ended, so nothing can swap it meanwhile.
TEST_F(UpdateCycle, APackageStaysHeldUntilItsInstallationEnds)
{
    const std::wstring releaseName =
        L"QuorvaneTestPackage" + std::to_wstring(::GetCurrentProcessId());
    const unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
    ASSERT_TRUE(release);
    const PackageAssociation association(L"\"" + TestInstallerPath(L"signed.exe") +
                                         L"\" \"%1\" /record=" + m_strRecord + L" /wait=" +
                                         releaseName);
    ServeInstaller("/setup.msi", L"signed-package.msi");
    ServeManifest(
        "/update.xml",
        ManifestXml("1000", {{.id = "Alpha", .downloadLink = Url("/setup.msi"), .exitCode = "0"}}));
    Register(L"Alpha", m_server.Url("/update.xml"));

    StartedProgram updater = StartUpdaterProcess();
    const bool started = PumpUntil(
        [&] { return !ReadInstallerRecord(m_strRecord).empty() || updater.HasEnded(); }, 60000);
    const std::vector<std::wstring> record = ReadInstallerRecord(m_strRecord);
    std::wstring package;
    if (record.size() == 1)
        package = PackagePathOf(record[0]);
    if (!package.empty())
    {
        // Others may read it while it installs, but neither write, rename nor delete it.
        constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // Read access with full sharing must succeed, while write access, a move and a delete must
        // all fail.
        EXPECT_TRUE(unique_hfile(::CreateFileW(package.c_str(), GENERIC_READ, kShareAll, nullptr,
                                               OPEN_EXISTING, 0, nullptr)));
        EXPECT_FALSE(unique_hfile(::CreateFileW(package.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                                OPEN_EXISTING, 0, nullptr)));
        EXPECT_FALSE(::MoveFileW(package.c_str(), (package + L".swapped").c_str()));
        EXPECT_FALSE(::DeleteFileW(package.c_str()));
    }
    ::SetEvent(release.get());
    EXPECT_EQ(updater.WaitForExit(), 0u);
    ASSERT_TRUE(started) << "the package's installation never started";
    ASSERT_FALSE(package.empty()) << (record.empty() ? "" : Narrow(record[0]));
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0");
    // After the updater has ended, the package can be deleted, which also cleans up after the
    // test.
    EXPECT_TRUE(::DeleteFileW(package.c_str())) << "the package is let go once installed";
}

// Alpha was checked 50 minutes ago and Bravo 70 minutes ago, against a one-hour interval.
TEST_F(UpdateCycle, DueTimeCountsTheIntervalInMilliseconds)
{
    // One hour between checks: a check 50 minutes ago is not due, one 70 minutes ago is.
    m_registry.SetDword(kMaker, L"Interval", 3600000);
    const FILETIME now = CurrentLocalFileTime();
    const struct
    {
        const wchar_t* name;
        const char* path;
        unsigned minutesAgo;
    } products[] = {
        {L"Alpha", "/alpha.xml", 50},
        {L"Bravo", "/bravo.xml", 70},
    };
    for (const auto& product : products)
    {
        ServeManifest(
            product.path,
            ManifestXml("3600000",
                        {{.id = Narrow(product.name), .version = "1.0", .downloadLink = "x"}}));
        Register(product.name, m_server.Url(product.path));
        const FILETIME checked = MinutesBefore(now, product.minutesAgo);
        // LastUpdate is written as REG_BINARY holding the FILETIME's bytes.
        m_registry.SetValue(kMaker + L"\\" + product.name, L"LastUpdate", REG_BINARY, &checked,
                            sizeof(checked));
    }
    const auto lastUpdate = [this](const wchar_t* name) {
        return m_registry.GetValue(kMaker + L"\\" + name, L"LastUpdate")->bytes;
    };
    // The values as set are captured here: Alpha's must come back unchanged, and Bravo's must have
    // been rewritten.
    const std::vector<uint8_t> alphaChecked = lastUpdate(L"Alpha");
    const std::vector<uint8_t> bravoChecked = lastUpdate(L"Bravo");

    RunUpdater();
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/bravo.xml"}));
    EXPECT_EQ(lastUpdate(L"Alpha"), alphaChecked);
    EXPECT_NE(lastUpdate(L"Bravo"), bravoChecked);
}

TEST_F(UpdateCycle, UpToDateProductRunsNothingButIsChecked)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    ServeManifest("/update.xml", ManifestXml("1000", {{.id = "alpha",
                                                       .version = "1.2.0.0",
                                                       .downloadLink = Url("/setup.exe"),
                                                       .parameters = InstallerParameters(0)}}));
    Register(L"Alpha", m_server.Url("/update.xml"), L"1.2");

    RunUpdater();
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    const FILETIME written =
        FileTimeOf(m_registry.GetValue(kMaker + L"\\Alpha", L"LastUpdate")->bytes);
    const FILETIME now = CurrentLocalFileTime();
    EXPECT_LE(::CompareFileTime(&written, &now), 0);
}

// Manifests leave nothing and installers only themselves; a later run that downloads removes
// the installers once they are more than a day old.
TEST_F(UpdateCycle, TheTemporaryFolderHoldsOnlyTheInstallersUntilTheyAreOld)
{
    const FreshTemporaryFolder temporary;
    // P0 to P2 offer 2.0 and so install; P3 and P4 offer 1.0. Each product has its own manifest
    // and installer link.
    for (int i = 0; i < 5; ++i)
    {
        const std::string id = "P" + std::to_string(i);
        const std::string installer = "/setup" + std::to_string(i) + ".exe";
        ServeInstaller(installer, L"signed.exe");
        // Three offer a newer version; two are up to date.
        ServeManifest("/" + id + ".xml",
                      ManifestXml("3600000", {{.id = id,
                                               .version = i < 3 ? "2.0" : "1.0",
                                               .downloadLink = Url(installer),
                                               .parameters = InstallerParameters(0)}}));
        Register(std::wstring(id.begin(), id.end()), m_server.Url("/" + id + ".xml"));
    }
    RunUpdater();
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 3u);
    std::vector<std::wstring> entries = temporary.Entries();
    // The Quorvane folder plus the three installers, each named "FH…" with ".exe". The two
    // up-to-date products and every manifest leave nothing.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], L"Quorvane");
    for (size_t i = 1; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].rfind(L"Quorvane\\FH", 0), 0u) << Narrow(entries[i]);
        EXPECT_EQ(entries[i].substr(entries[i].size() - 4), L".exe");
    }

    // A day later the next run that downloads, here a manifest only, removes them.
    temporary.AgeDownloads();
    RemoveMakerKeyAndRecord();
    // P4 is up to date, so this run fetches only its manifest. That fetch is enough to remove the
    // aged installers, leaving the empty Quorvane folder.
    Register(L"P4", m_server.Url("/P4.xml"));
    RunUpdater();
    EXPECT_TRUE(HasLastUpdate(L"P4"));
    EXPECT_EQ(temporary.Entries(), std::vector<std::wstring>{L"Quorvane"});
}

// What the store cannot hold is not taken from a manifest: a version longer than 259
// characters would be recorded and read back as none, and install again at every check; an
// interval of 46 days would stop every product's checks for that long.
TEST_F(UpdateCycle, AVersionTheStoreCannotHoldIsDroppedAndTheIntervalBounded)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    // "2." plus 258 zeros is 260 characters, one past the 259 allowed.
    const std::string overlong = "2." + std::string(258, '0');
    // 3974400000 ms is 46 × 86400000, that is, 46 days. It is bounded to 30 × 86400000 =
    // 2592000000.
    ServeManifest("/update.xml",
                  ManifestXml("3974400000", {{.id = "Alpha",
                                              .version = overlong,
                                              .downloadLink = Url("/setup.exe"),
                                              .parameters = InstallerParameters(0)}}));
    Register(L"Alpha", m_server.Url("/update.xml"), L"1.0");

    RunUpdater();
    // Because the entry was dropped, nothing is downloaded and the installed version is kept.
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_TRUE(Logged("Alpha: entry dropped: a \"ver\" longer than 259 characters"));
    EXPECT_EQ(StoredInterval(), 2592000000u);
    EXPECT_TRUE(Logged("interval: the manifests' 3974400000 ms is longer than 30 days: stored as "
                       "2592000000 ms"));
}
