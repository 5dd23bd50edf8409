#pragma once

#include "framework/UniqueResource.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Reads and writes values below one root key, for arranging and checking registry state.
class RegistryView
{
  public:
    explicit RegistryView(HKEY root) : m_hRoot(root) {}

    struct Value
    {
        DWORD type = REG_NONE;
        std::vector<uint8_t> bytes;
        bool operator==(const Value&) const = default;
    };

    // Keys are created as needed.
    void CreateKey(const std::wstring& path) const;
    bool KeyExists(const std::wstring& path) const;
    void DeleteTree(const std::wstring& path) const;
    void SetValue(const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
                  DWORD size) const;
    void SetString(const std::wstring& path, const std::wstring& name, const std::wstring& text,
                   DWORD type = REG_SZ) const;
    void SetDword(const std::wstring& path, const std::wstring& name, DWORD value) const;
    std::optional<Value> GetValue(const std::wstring& path, const std::wstring& name) const;
    // A REG_SZ value's text, without its terminating NUL; nullopt when missing.
    std::optional<std::wstring> GetString(const std::wstring& path, const std::wstring& name) const;
    std::vector<std::wstring> ValueNames(const std::wstring& path) const;
    // Every key and value below the path, keyed "sub\\key" for keys and "sub\\key|value"
    // for values, to compare whole trees before and after a run.
    std::map<std::wstring, Value> Snapshot(const std::wstring& path) const;

  protected:
    HKEY m_hRoot;
};
