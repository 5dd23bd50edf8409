#include "RegistrySandbox.h"

#include <stdexcept>

namespace
{
constexpr wchar_t kSandboxParent[] = L"Software\\UpdaterTestSandboxes";
}

RegistrySandbox::RegistrySandbox()
{
    static unsigned counter = 0;
    m_strName = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSandboxParent, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &m_hParent, nullptr) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(m_hParent, m_strName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &m_hRoot, nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CURRENT_USER, m_hRoot) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the registry sandbox");
}

RegistrySandbox::~RegistrySandbox()
{
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(m_hRoot);
    ::RegDeleteTreeW(m_hParent, m_strName.c_str());
    ::RegDeleteKeyW(m_hParent, m_strName.c_str());
    ::RegCloseKey(m_hParent);
}

void RegistrySandbox::CreateKey(const std::wstring& path) const
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(m_hRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a sandbox key");
    ::RegCloseKey(key);
}

bool RegistrySandbox::KeyExists(const std::wstring& path) const
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(m_hRoot, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

void RegistrySandbox::SetValue(const std::wstring& path, const std::wstring& name, DWORD type,
                               const void* data, DWORD size) const
{
    if (::RegSetKeyValueW(m_hRoot, path.c_str(), name.c_str(), type, data, size) != ERROR_SUCCESS)
        throw std::runtime_error("cannot set a sandbox value");
}

void RegistrySandbox::SetString(const std::wstring& path, const std::wstring& name,
                                const std::wstring& text, DWORD type) const
{
    SetValue(path, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void RegistrySandbox::SetDword(const std::wstring& path, const std::wstring& name, DWORD value) const
{
    SetValue(path, name, REG_DWORD, &value, sizeof(value));
}

std::optional<RegistrySandbox::Value> RegistrySandbox::GetValue(const std::wstring& path,
                                                                const std::wstring& name) const
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(m_hRoot, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    Value value;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS)
    {
        value.bytes.resize(size);
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
    }
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::vector<std::wstring> RegistrySandbox::ValueNames(const std::wstring& path) const
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(m_hRoot, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    wchar_t name[16384];
    for (DWORD index = 0;; ++index)
    {
        DWORD length = ARRAYSIZE(name);
        if (::RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    ::RegCloseKey(key);
    return names;
}
