#pragma once

#include <optional>
#include <string>
#include <vector>

// What manifestcheck.exe was asked to do:
//   manifestcheck --version
//   manifestcheck [--installers [--publisher NAME]] MANIFEST
class CCheckOptions
{
  public:
    // The options of a command line (the program's name left out); none when they make no
    // sense together.
    static std::optional<CCheckOptions> Parse(const std::vector<std::wstring>& arguments);

    bool m_bVersion = false;
    bool m_bInstallers = false;
    std::optional<std::wstring> m_strPublisher;
    // The manifest's path or URL.
    std::wstring m_strSource;
};
