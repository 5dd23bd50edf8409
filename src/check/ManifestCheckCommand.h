#pragma once

#include <string>
#include <vector>

// manifestcheck.exe's whole work for its command line (the program's name left out): the
// output written, the exit code returned.
int RunManifestCheck(const std::vector<std::wstring>& arguments);
