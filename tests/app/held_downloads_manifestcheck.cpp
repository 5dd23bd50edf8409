// manifestcheck.exe on the machine the held-downloads updater beside it sees: the program's own
// library, whose reading of the machine says "metered connection" (or, built with
// TEST_BATTERY_SAVER, "battery saver"), so that its explanation weighs what that updater weighs.
#include "app/HeldConditions.h"
#include "check/ManifestCheckCommand.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    SetDownloadConditionsReader(HeldConditions);
    return RunManifestCheck(std::vector<std::wstring>(argv + 1, argv + argc));
}
