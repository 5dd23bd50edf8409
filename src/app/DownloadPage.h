#pragma once

#include <string_view>

// Whether a "link" entry's download page may be opened: only an address that begins with
// "http://" or "https://" (ASCII letter case ignored). The page comes from the manifest,
// and the shell would open anything else too: a local program, a script, a file: target.
bool IsWebPageAddress(std::wstring_view page);
