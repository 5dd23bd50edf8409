// updater.exe on a machine that holds the downloads the user has not asked for, as no test
// machine can be made to: the program's own library, entry point and resources, and an
// application object whose reading of the machine says "metered connection" (or, built with
// TEST_BATTERY_SAVER, "battery saver") wherever the platform would be asked.
#include "app/HeldConditions.h"
#include "app/UpdaterApp.h"

namespace
{
class CHeldDownloadsApp : public CUpdaterApp
{
  public:
    CHeldDownloadsApp() { SetDownloadConditionsReader(HeldConditions); }
};
} // namespace

CHeldDownloadsApp theApp;
