#pragma once

#include <string>
#include <string_view>

// Where a manifest's detached signature lives: the manifest's address with ".p7s" added to
// the end of its path; a query and a fragment stay where they stand
// ("https://h/feed/m.xml?c=1" gives "https://h/feed/m.xml.p7s?c=1").
std::wstring SignatureAddress(std::wstring_view manifestUrl);
