#pragma once

#include <optional>
#include <string>
#include <vector>

// What manifestcheck.exe was asked to do:
//   manifestcheck --version
//   manifestcheck [--installers [--publisher NAME]] MANIFEST
//   manifestcheck --explain [--json] [--offline]
class CCheckOptions
{
  public:
    // The options of a command line (the program's name left out); none when they make no
    // sense together.
    static std::optional<CCheckOptions> Parse(const std::vector<std::wstring>& arguments);

    bool m_bVersion = false;
    bool m_bInstallers = false;
    std::optional<std::wstring> m_strPublisher;
    // What the next run would do with this machine's products, for people or (m_bJson) for
    // tools; m_bOffline makes no request.
    bool m_bExplain = false;
    bool m_bJson = false;
    bool m_bOffline = false;
    // The manifest's path or URL.
    std::wstring m_strSource;
};
