#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A throwaway key that stands in for HKEY_CURRENT_USER in this process while the
// sandbox lives, so every test starts from an empty per-user registry.
class RegistrySandbox
{
  public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    struct Value
    {
        DWORD type = REG_NONE;
        std::vector<uint8_t> bytes;
    };

    // Paths are relative to the stand-in HKEY_CURRENT_USER; keys are created as needed.
    void CreateKey(const std::wstring& path) const;
    bool KeyExists(const std::wstring& path) const;
    void SetValue(const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
                  DWORD size) const;
    void SetString(const std::wstring& path, const std::wstring& name, const std::wstring& text,
                   DWORD type = REG_SZ) const;
    void SetDword(const std::wstring& path, const std::wstring& name, DWORD value) const;
    std::optional<Value> GetValue(const std::wstring& path, const std::wstring& name) const;
    std::vector<std::wstring> ValueNames(const std::wstring& path) const;

  private:
    HKEY m_hParent = nullptr;
    HKEY m_hRoot = nullptr;
    std::wstring m_strName;
};
