/*
 * Tests signature verification, publisher pins, launching and waiting against prepared installer
 * files. A global environment trusts the test root before the first test, and a parameterised
 * suite checks each file's verification. The signature tests look at the verdict, the chain result
 * and the signer separately. Launch tests run in a folder of their own, while a background thread
 * closes and counts any visible dialog box of this process, so a shell error box neither hangs a
 * test nor passes unnoticed. A held CInstallerFile can be read and launched, but neither written
 * nor deleted.
 */
#include "install/InstallerLaunch.h"
#include "framework/UniqueResource.h"
#include "install/InstallerFile.h"
#include "install/InstallerSignature.h"
#include "support/TestFiles.h"
#include "support/TestInstallers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace
{
// Wine's chain engine reads the trusted roots once per process, so the test root is
// trusted before any test builds a chain.
class TrustedTestRoot : public ::testing::Environment
{
  public:
    void SetUp() override { TrustTestCertificateAuthority(); }
};
::testing::Environment* const trustedTestRoot =
    ::testing::AddGlobalTestEnvironment(new TrustedTestRoot);

// One row per file: whether it exists, and so opens, and whether verification must pass.
struct VerifyCase
{
    const wchar_t* fileName;
    bool exists;
    bool verified;
};

const VerifyCase kVerifyCases[] = {
    {L"signed.exe", true, true},     {L"other-publisher.exe", true, true},
    {L"unsigned.exe", true, false},  {L"tampered.exe", true, false},
    {L"untrusted.exe", true, false}, {L"partial-chain.exe", true, false},
    {L"mail-signed.exe", true, false}, {L"missing.exe", false, false},
};

// "signed" for signed.exe: names the test case and the failure.
std::string CaseName(const VerifyCase& verifyCase)
{
    // Copies the name up to its first dot and turns each hyphen into an underscore, since gtest
    // names allow no hyphen. For example, "partial-chain.exe" gives "partial_chain". Each
    // character is narrowed by a plain cast, so names must be ASCII.
    std::string name;
    for (const wchar_t* c = verifyCase.fileName; *c != L'.'; ++c)
        name += *c == L'-' ? '_' : static_cast<char>(*c);
    return name;
}

// gtest finds this PrintTo by argument-dependent lookup, so a failing parameter prints as its case
// name.
void PrintTo(const VerifyCase& verifyCase, std::ostream* stream)
{
    *stream << CaseName(verifyCase);
}

class VerifyInstallerTest : public ::testing::TestWithParam<VerifyCase>
{
};

// The shell reports a failed launch in a message box of the calling process, and Wine does
// so for every failure; closed here as a user would close it, and counted.
class ShellErrorBoxCloser
{
  public:
    // The thread starts in the initializer and uses m_stopping, m_closed and m_seen. It must
    // therefore be declared after them, since members are built in declaration order.
    ShellErrorBoxCloser() : m_thread([this] { CloseUntilStopped(); }) {}
    ~ShellErrorBoxCloser()
    {
        // Stops the loop within one 50 ms sleep. The join must end before the members the thread
        // uses are destroyed.
        m_stopping = true;
        m_thread.join();
    }
    ShellErrorBoxCloser(const ShellErrorBoxCloser&) = delete;
    ShellErrorBoxCloser& operator=(const ShellErrorBoxCloser&) = delete;

    // Counts distinct boxes, not attempts: a box still open at the next sweep gets WM_CLOSE again
    // but is counted once.
    size_t Closed() const { return m_closed; }

  private:
    void CloseUntilStopped()
    {
        while (!m_stopping)
        {
            ::EnumWindows(CloseBox, reinterpret_cast<LPARAM>(this));
            ::Sleep(50);
        }
    }

    static BOOL CALLBACK CloseBox(HWND window, LPARAM self)
    {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, ARRAYSIZE(className));
        // Skips other processes' windows, hidden ones, and any whose class is not the dialog class
        // "#32770", which fits the 16-character buffer.
        if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
            std::wcscmp(className, L"#32770") != 0)
            return TRUE;
        auto* closer = reinterpret_cast<ShellErrorBoxCloser*>(self);
        // EnumWindows calls back on the thread that called it, so m_seen is touched only on the
        // closer thread. Only m_closed is read by the test thread.
        if (closer->m_seen.insert(window).second)
            ++closer->m_closed;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
    }

    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_closed{0};
    std::set<HWND> m_seen;
    std::thread m_thread;
};

// Records and copies go to a folder of the test's own, whose name has a space in it.
class RunInstallerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart, and the space checks that paths
        // are quoted on the command line.
        m_folder = std::filesystem::temp_directory_path() /
                   (L"installer tests " + std::to_wstring(::GetCurrentProcessId()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::wstring InFolder(const wchar_t* fileName) const { return (m_folder / fileName).wstring(); }

    std::filesystem::path m_folder;
    // Built with the fixture, before SetUp, and stopped in its destructor after TearDown, so it
    // watches the whole test.
    ShellErrorBoxCloser m_errorBoxes;
};

// Opens with all sharing allowed, so a refusal comes only from the share mode of a handle already
// held. Returns ERROR_SUCCESS or the open's error.
DWORD OpenError(const std::wstring& path, DWORD access)
{
    const unique_hfile file(::CreateFileW(path.c_str(), access,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? ERROR_SUCCESS : ::GetLastError();
}
} // namespace

TEST_P(VerifyInstallerTest, PassesOnlyAnIntactSignatureUnderATrustedRoot)
{
    const CInstallerFile installer(TestInstallerPath(GetParam().fileName));
    // Asserts that the file opens exactly when the table says, so a file that failed to open is
    // never taken for one that failed verification.
    ASSERT_EQ(installer.IsOpen(), GetParam().exists);
    EXPECT_EQ(VerifyInstaller(installer), GetParam().verified);
}

INSTANTIATE_TEST_SUITE_P(Installers, VerifyInstallerTest, ::testing::ValuesIn(kVerifyCases),
                         [](const ::testing::TestParamInfo<VerifyCase>& info) {
                             return CaseName(info.param);
                         });

// What the check tells of each file: on Windows the trust provider refuses the untrusted
// root itself, under Wine only the chain policy does, so the verdict on that one is not
// asserted. A signer of nullptr is not looked at.
TEST(InstallerSignature, TellsTheVerdictTheChainAndTheSigner)
{
    const struct
    {
        const wchar_t* fileName;
        bool verdictHolds;
        bool chainTrusted;
        const wchar_t* signer;
    } cases[] = {
        {L"signed.exe", true, true, L"Updater Test Publisher"},
        {L"other-publisher.exe", true, true, L"Updater Other Publisher"},
        {L"untrusted.exe", false, false, L"Updater Untrusted Publisher"},
        {L"partial-chain.exe", false, false, L"Updater Untrusted Publisher"},
        {L"mail-signed.exe", true, false, L"Updater Test Publisher"},
        {L"tampered.exe", false, false, nullptr},
        {L"unsigned.exe", false, false, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.fileName)));
        const CInstallerSignature signature =
            CInstallerSignature::Check(CInstallerFile(TestInstallerPath(c.fileName)));
        // Trust needs both a holding verdict and a trusted chain, and mail-signed.exe has the
        // first without the second.
        EXPECT_EQ(signature.IsTrusted(), c.verdictHolds && c.chainTrusted);
        if (c.verdictHolds)
        {
            EXPECT_EQ(signature.m_hrVerdict, S_OK);
        }
        EXPECT_EQ(signature.m_hrChain == S_OK, c.chainTrusted);
        // A nullptr signer, as for tampered.exe, skips the check, while the empty string demands
        // an empty signer, as for unsigned.exe.
        if (c.signer != nullptr)
        {
            EXPECT_EQ(signature.m_strSigner, c.signer);
        }
    }
    // The verdict for a file with no signature is TRUST_E_NOSIGNATURE in particular, not merely a
    // failure.
    EXPECT_EQ(
        CInstallerSignature::Check(CInstallerFile(TestInstallerPath(L"unsigned.exe"))).m_hrVerdict,
        TRUST_E_NOSIGNATURE);
}

// The signer's chain is judged by its own trust status as well as by the chain policy, which
// under Wine passes a chain left partial; and the signer must be one that signs code.
TEST(InstallerSignature, TheChainJudgementNamesWhyTheSignerIsNotTrusted)
{
    const struct
    {
        const wchar_t* fileName;
        HRESULT chain;
    } cases[] = {
        {L"signed.exe", S_OK},
        {L"untrusted.exe", CERT_E_UNTRUSTEDROOT},
        {L"partial-chain.exe", CERT_E_CHAINING},
        {L"mail-signed.exe", CERT_E_WRONG_USAGE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.fileName)));
        // Each refused file names one reason: an untrusted root, a broken chain, or a certificate
        // not meant for signing code.
        EXPECT_EQ(CInstallerSignature::Check(CInstallerFile(TestInstallerPath(c.fileName))).m_hrChain,
                  c.chain);
    }
}

// Two publishers under the same trusted root: a pin tells them apart.
TEST(InstallerSignature, APinAdmitsOnlyItsPublisher)
{
    CPublisherPin pin;
    pin.m_nState = CPublisherPin::PIN_NAMED;
    // Differs from the signer "Updater Test Publisher" only in case, so the pin's match ignores
    // case.
    pin.m_strName = L"updater test PUBLISHER";
    CPublisherPin damaged;
    damaged.m_nState = CPublisherPin::PIN_UNREADABLE;
    const CInstallerFile signedByTest(TestInstallerPath(L"signed.exe"));
    const CInstallerFile signedByOther(TestInstallerPath(L"other-publisher.exe"));
    const CInstallerFile untrusted(TestInstallerPath(L"untrusted.exe"));
    EXPECT_TRUE(VerifyInstaller(signedByTest, pin));
    EXPECT_FALSE(VerifyInstaller(signedByOther, pin));
    EXPECT_TRUE(VerifyInstaller(signedByOther));
    // An unreadable pin refuses even a file that passes with no pin.
    EXPECT_FALSE(VerifyInstaller(signedByTest, damaged));
    // A pin never lets in what the signature check refuses.
    pin.m_strName = L"Updater Untrusted Publisher";
    EXPECT_FALSE(VerifyInstaller(untrusted, pin));
}

TEST_F(RunInstallerTest, PassesTheParametersAndReturnsTheExitCode)
{
    const CInstallerFile installer(TestInstallerPath(L"signed.exe"));
    ASSERT_TRUE(VerifyInstaller(installer));
    // The path is quoted because the folder's name has a space.
    const std::wstring record = L"/record=\"" + InFolder(L"record.txt") + L"\"";
    const struct
    {
        std::wstring parameters;
        // The last two runs check that codes above the int range, up to 0xFFFFFFFF, come back
        // unchanged as a DWORD.
        DWORD exitCode;
    } runs[] = {
        {record, 0},
        {record + L" /exit=3010", 3010},
        {L"/exit=4294967294 " + record, 0xFFFFFFFE},
        {record + L" /exit=4294967295", 0xFFFFFFFF},
    };

    // All runs start while the file is held with reading shared only.
    for (const auto& run : runs)
    {
        // Each run is waited for before the next starts, so runs never overlap and the record's
        // lines keep run order.
        const unique_handle process = LaunchInstaller(installer, run.parameters);
        ASSERT_TRUE(process) << run.parameters;
        EXPECT_EQ(WaitForInstaller(process), run.exitCode) << run.parameters;
    }

    // Each line is the whole command line: the quoted installer path, a space, then the parameters
    // verbatim, so quoting and order are both checked.
    const std::vector<std::wstring> lines = ReadInstallerRecord(InFolder(L"record.txt"));
    ASSERT_EQ(lines.size(), std::size(runs));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], L"\"" + installer.Path() + L"\" " + runs[i].parameters);
}

TEST_F(RunInstallerTest, TheInstallerStartsWithItsWindowsShown)
{
    const CInstallerFile installer(TestInstallerPath(L"signed.exe"));
    ASSERT_TRUE(VerifyInstaller(installer));
    const std::wstring shown = InFolder(L"shown.txt");
    const unique_handle process = LaunchInstaller(installer, L"/shown=\"" + shown + L"\"");
    ASSERT_TRUE(process);
    EXPECT_EQ(WaitForInstaller(process), 0u);
    // The installer records the wShowWindow it was started with, which must be SW_SHOW.
    EXPECT_EQ(ReadFileBytes(shown), std::to_string(SW_SHOW) + "\n");
}

// An installer that does not end within the wait is left running, and its exit code is
// not read: it would read as still active.
TEST_F(RunInstallerTest, AnInstallerStillRunningAfterTheWaitIsLeftRunning)
{
    const CInstallerFile installer(TestInstallerPath(L"signed.exe"));
    ASSERT_TRUE(VerifyInstaller(installer));
    // The process id keeps the event's name apart from other test processes, and the installer
    // waits on it through /wait.
    const std::wstring releaseName =
        L"QuorvaneInstallerRelease" + std::to_wstring(::GetCurrentProcessId());
    const unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
    ASSERT_TRUE(release);
    const std::wstring record = InFolder(L"record.txt");
    const unique_handle process =
        LaunchInstaller(installer, L"/wait=" + releaseName + L" /record=\"" + record + L"\"");
    ASSERT_TRUE(process);

    // A 500 ms wait gives nullopt rather than an exit code, and the process must still be running
    // afterwards.
    EXPECT_EQ(WaitForInstaller(process, 500), std::nullopt);
    EXPECT_EQ(::WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the installer was ended";
    ::SetEvent(release.get());
    // Setting the event lets the installer finish, so an unbounded wait then returns its exit code
    // 0.
    EXPECT_EQ(WaitForInstaller(process), 0u);
    EXPECT_EQ(ReadInstallerRecord(record).size(), 1u) << "the installer ran to its end";
}

TEST_F(RunInstallerTest, AFileThatIsNotHeldIsNeverLaunched)
{
    const CInstallerFile installer(InFolder(L"missing.exe"));
    ASSERT_FALSE(installer.IsOpen());
    EXPECT_FALSE(LaunchInstaller(installer, L""));
    EXPECT_EQ(m_errorBoxes.Closed(), 0u) << "the shell was never asked";
}

TEST_F(RunInstallerTest, AFailedLaunchStartsNothing)
{
    const std::wstring broken = InFolder(L"broken.exe");
    // A file of text and a signed library renamed to .exe both open, and the library even
    // verifies, yet neither may start a process or raise a shell error box.
    std::ofstream(std::filesystem::path(broken), std::ios::binary) << "not a program";
    const std::wstring library = InFolder(L"library.exe");
    ASSERT_TRUE(
        ::CopyFileW(TestInstallerPath(L"signed-library.dll").c_str(), library.c_str(), FALSE));
    for (const std::wstring& path : {broken, library})
    {
        const CInstallerFile installer(path);
        ASSERT_TRUE(installer.IsOpen());
        EXPECT_EQ(VerifyInstaller(installer), path == library) << "a signed library is no program";
        EXPECT_FALSE(LaunchInstaller(installer, L"")) << path;
    }
    EXPECT_EQ(m_errorBoxes.Closed(), 0u) << "the failure is not shown";
}

TEST_F(RunInstallerTest, AHeldFileCanBeReadButNeitherWrittenNorDeleted)
{
    const std::wstring copy = InFolder(L"setup.exe");
    ASSERT_TRUE(::CopyFileW(TestInstallerPath(L"signed.exe").c_str(), copy.c_str(), FALSE));
    {
        const CInstallerFile installer(copy);
        ASSERT_TRUE(installer.IsOpen());
        EXPECT_EQ(installer.Path(), copy);

        // Reading is shared, while writing, appending and deleting each fail with a sharing
        // violation while the file is held.
        const struct
        {
            DWORD access;
            DWORD error;
        } opens[] = {
            {GENERIC_READ, ERROR_SUCCESS},
            {GENERIC_WRITE, ERROR_SHARING_VIOLATION},
            {FILE_APPEND_DATA, ERROR_SHARING_VIOLATION},
            {DELETE, ERROR_SHARING_VIOLATION},
        };
        for (const auto& open : opens)
            EXPECT_EQ(OpenError(copy, open.access), open.error) << std::hex << open.access;
        EXPECT_FALSE(::DeleteFileW(copy.c_str()));
    }
    // Once the CInstallerFile's scope ends, the file can be deleted.
    EXPECT_TRUE(::DeleteFileW(copy.c_str())) << "the hold ends with the object";
}
