#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The versions an administrator lets a product take: those whose leading components equal
// the prefix's, compared as numbers, or with a trailing "$" that one version alone.
struct CTargetVersionPrefix
{
    // The prefix as a version (Version.h), its missing components 0.
    int64_t m_nVersion = 0;
    // How many components it names, 1 to 4.
    int m_nComponents = 0;
    // A trailing "$": exactly this version.
    bool m_bExact = false;
};

// Reads a prefix: 1 to 4 components of decimal digits, each at most 65535, separated by
// dots, with an optional "$" at the end. Anything else is damaged (none), and a damaged
// prefix takes no version: it never allows more than a valid one.
std::optional<CTargetVersionPrefix> ParseTargetVersionPrefix(std::wstring_view text);

// Whether the prefix takes the offered version: "2.3" takes 2.3, 2.03, 2.3.0.1 and 2.3.7,
// not 2.30 nor 2.4; "2.0$" takes 2.0.0.0, not 2.0.1.
bool TakesVersion(const CTargetVersionPrefix& prefix, const std::wstring& version);
