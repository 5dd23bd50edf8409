#include "ui/ThemeCache.h"

#include "framework/AsciiCase.h"

const CUpdateTheme* CThemeCache::Get(const std::wstring& name)
{
    // A run names few themes: a search in order is enough.
    for (const auto& theme : m_themes)
    {
        if (EqualsIgnoringAsciiCase(theme->m_strName, name))
            return theme.get();
    }
    m_themes.push_back(std::make_unique<CUpdateTheme>(name));
    return m_themes.back().get();
}
