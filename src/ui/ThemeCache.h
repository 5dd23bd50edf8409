#pragma once

#include "ui/UpdateTheme.h"

#include <memory>
#include <string>
#include <vector>

// The themes of one run: a folder is loaded the first time an entry names it and shared
// by every entry that names it again, names compared with ASCII letter case folded as
// folder names are. Themes handed out stay where they are until the cache is destroyed.
class CThemeCache
{
  public:
    // The theme of that name, loaded now when no entry named it before.
    const CUpdateTheme* Get(const std::wstring& name);
    size_t Count() const { return m_themes.size(); }

  private:
    std::vector<std::unique_ptr<CUpdateTheme>> m_themes;
};
