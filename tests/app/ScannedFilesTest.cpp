// Virus scanners and indexers open a freshly written file at once, some for themselves
// alone: the manifest and the installer are waited for, and the update still installs.
#include "app/ProductInfo.h"
#include "app/RunLogReport.h"
#include "app/UpdateActions.h"
#include "framework/SharedFileOpen.h"
#include "manifest/ManifestMap.h"
#include "support/ManifestXml.h"
#include "support/TestInstallers.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// How long each holder thread keeps its exclusive handle before closing it. The test expects the
// updater's own waits on a refused open to outlast this.
constexpr DWORD kScanMilliseconds = 2000;

// Every file the updater opens is first taken by a "scanner" that holds it for itself
// alone for two seconds, so the updater's first opens meet real sharing violations.
class Scanner
{
  public:
    static HANDLE WINAPI Open(LPCWSTR path, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile)
    {
        {
            const std::lock_guard lock(s_mutex);
            // insert().second is true only on a path's first open, so each file gets at most one
            // holder. The updater's later opens of the same path, retries included, go straight to
            // the real open.
            if (s_scanned.insert(path).second)
            {
                // Share mode 0 makes this handle exclusive, so the caller's open just below fails
                // with ERROR_SHARING_VIOLATION. With OPEN_EXISTING, a path that does not exist yet
                // gets no holder.
                HANDLE held =
                    ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (held != INVALID_HANDLE_VALUE)
                    s_holders.emplace_back([held] {
                        ::Sleep(kScanMilliseconds);
                        ::CloseHandle(held);
                    });
            }
        }
        // The real open runs after the lock is released, so opens on other threads are not held up
        // behind it.
        const HANDLE file =
            ::CreateFileW(path, access, share, security, disposition, flags, templateFile);
        // s_refused is a set, so a path refused on many retries counts once. Two files therefore
        // give exactly 2.
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION)
        {
            const std::lock_guard lock(s_mutex);
            s_refused.insert(path);
        }
        return file;
    }

    Scanner() { SetFileOpenFunction(Open); }
    ~Scanner()
    {
        // Unhooking first means no new holder can be added while the threads are joined. Each join
        // waits out the rest of that holder's two seconds.
        SetFileOpenFunction(nullptr);
        for (std::thread& holder : s_holders)
            holder.join();
        // The containers are static, so they are cleared here to let the next Scanner start from
        // nothing.
        s_holders.clear();
        s_scanned.clear();
        s_refused.clear();
    }

    static size_t RefusedFiles()
    {
        const std::lock_guard lock(s_mutex);
        return s_refused.size();
    }

  private:
    static inline std::mutex s_mutex;
    static inline std::set<std::wstring> s_scanned;
    static inline std::set<std::wstring> s_refused;
    static inline std::vector<std::thread> s_holders;
};

using ScannedFiles = WholeRunTest;
} // namespace

TEST_F(ScannedFiles, AManifestAndAnInstallerHeldByAScannerStillInstall)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    ServeManifest("/update.xml", ManifestXml("3600000", {{.id = "Alpha",
                                                          .version = "2.0",
                                                          .downloadLink = Url("/setup.exe"),
                                                          .parameters = InstallerParameters(0)}}));
    Register(L"Alpha", m_server.Url("/update.xml"));
    HRESULT hr = E_FAIL;
    CProductInfo product(L"Alpha", &hr);
    ASSERT_EQ(hr, S_OK);
    CManifestMap manifests;
    {
        // The scanner's scope ends before the registry checks below, so its destructor has
        // released every held file and restored the normal open first.
        const Scanner scanner;
        // This succeeds only if the fetch outlasts the refused first open of the manifest.
        ASSERT_TRUE(FetchManifest(product.m_strUpdateURL, manifests));
        product.m_pUpdate = FindUpdate(manifests, product.m_strUpdateURL, product.m_strName);
        ASSERT_NE(product.m_pUpdate, nullptr) << "the manifest was read once the scanner let go";
        CThemeCache themes;
        CRunLogReport report;
        ProcessProduct(product, themes, report);
        EXPECT_EQ(Scanner::RefusedFiles(), 2u) << "both files met the scanner";
    }
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0");
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 1u);
}
