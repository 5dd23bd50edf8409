#pragma once

#include <string>
#include <string_view>

// Whether a "link" entry's download page may be opened: only an address that begins with
// "http://" or "https://" (ASCII letter case ignored). The page comes from the manifest,
// and the shell would open anything else too: a local program, a script, a file: target.
bool IsWebPageAddress(std::wstring_view page);

// Opens a web page in the user's browser and returns once the shell has handed it on, so
// that a run ending right after it does not lose it. No error window shows; the result is
// not reported, since a page that cannot be opened changes nothing for the run.
void OpenDownloadPage(const std::wstring& page);
