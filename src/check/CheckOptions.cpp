#include "CheckOptions.h"

std::optional<CCheckOptions> CCheckOptions::Parse(const std::vector<std::wstring>& arguments)
{
    CCheckOptions options;
    if (arguments.size() == 1 && arguments[0] == L"--version")
    {
        options.m_bVersion = true;
        return options;
    }
    bool haveSource = false;
    for (size_t index = 0; index < arguments.size(); ++index)
    {
        const std::wstring& argument = arguments[index];
        if (argument == L"--installers")
            options.m_bInstallers = true;
        else if (argument == L"--explain")
            options.m_bExplain = true;
        else if (argument == L"--json")
            options.m_bJson = true;
        else if (argument == L"--offline")
            options.m_bOffline = true;
        else if (argument == L"--publisher")
        {
            // A name is a whole argument: an empty one would pin nothing anyone signs with.
            if (++index == arguments.size() || arguments[index].empty() || options.m_strPublisher)
                return std::nullopt;
            options.m_strPublisher = arguments[index];
        }
        else if (argument.starts_with(L"--") || haveSource)
            return std::nullopt;
        else
        {
            options.m_strSource = argument;
            haveSource = true;
        }
    }
    // The explanation reads this machine's store, not a manifest named here.
    if (options.m_bExplain)
    {
        if (haveSource || options.m_bInstallers || options.m_strPublisher)
            return std::nullopt;
        return options;
    }
    if (options.m_bJson || options.m_bOffline)
        return std::nullopt;
    // A publisher tells something only about installers.
    if (!haveSource || (options.m_strPublisher && !options.m_bInstallers))
        return std::nullopt;
    return options;
}
