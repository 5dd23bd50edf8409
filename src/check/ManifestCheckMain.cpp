/*
 * Hands every argument after the program's name to RunManifestCheck and returns its exit code.
 */
#include "check/ManifestCheckCommand.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    return RunManifestCheck(std::vector<std::wstring>(argv + 1, argv + argc));
}
