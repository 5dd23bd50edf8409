#pragma once

#include "RegistryView.h"

// A throwaway key that stands in for HKEY_CURRENT_USER in this process while the
// sandbox lives, so every test starts from an empty per-user registry. Paths given to
// the view's methods are relative to the stand-in.
class RegistrySandbox : public RegistryView
{
  public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  private:
    unique_hkey m_parent;
    unique_hkey m_root;
    std::wstring m_strName;
};
