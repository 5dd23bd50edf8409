#pragma once

#include <cstdint>
#include <string>

// A dotted version text as one comparable number: 16 bits for each of up to four
// components, the first highest. Missing components are 0, so 1.2 equals 1.2.0.0;
// a component above 65535 carries into the next higher one.
int64_t ParseVersion(const std::wstring& text);

// How a version text departs from a version: one to four dotted components of 1 to 5
// decimal digits, each 0 to 65535. ParseVersion still reads every text; these are the
// texts whose reading a maker would not expect.
enum VersionFault
{
    VERSION_PLAIN,
    VERSION_NO_DIGITS,           // no number where reading begins ("v2", "beta", ""): 0
    VERSION_TRAILING_TEXT,       // text after a version that reading ignores ("1.2.3-beta")
    VERSION_TOO_MANY_COMPONENTS, // a fifth component, which reading ignores
    VERSION_COMPONENT_TOO_LARGE, // a component above 65535, which carries into the one before
    VERSION_NOT_DECIMAL,         // signs, spaces or empty components that reading passes over
};

struct CVersionCheck
{
    VersionFault m_nFault = VERSION_PLAIN;
    // For VERSION_TRAILING_TEXT, the version that reading took: "1.2.3" of "1.2.3-beta".
    std::wstring m_strRead;
};

CVersionCheck CheckVersion(const std::wstring& text);

// A version number as its four components: "1.2.3.0".
std::wstring VersionText(int64_t version);
