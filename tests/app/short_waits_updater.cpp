// updater.exe with its waits shortened, for the whole runs that let an answer or an
// installer time out: the program's own library, entry point and resources, and an
// application object that differs only in its waits.
#include "app/ShortWaits.h"
#include "app/UpdaterApp.h"

namespace
{
class CShortWaitsApp : public CUpdaterApp
{
  public:
    CShortWaitsApp()
    {
        m_dwAnswerTimeout = kShortAnswerTimeout;
        m_dwInstallerTimeout = kShortInstallerTimeout;
        m_ullInstallerMaxBytes = kShortInstallerMaxBytes;
        m_timeLimits.m_dwManifest = kShortManifestTimeLimit;
        m_timeLimits.m_dwUnwatchedInstaller = kShortUnwatchedInstallerTimeLimit;
        m_timeLimits.m_dwDownloadDialog = kShortDownloadDialogTimeLimit;
    }
};
} // namespace

CShortWaitsApp theApp;
