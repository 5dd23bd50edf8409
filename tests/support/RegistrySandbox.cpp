/*
 * Creates a numbered key under HKEY_CURRENT_USER\Software\UpdaterTestSandboxes and redirects this
 * process's HKEY_CURRENT_USER to it. The destructor lifts the redirection before deleting the key.
 */
#include "RegistrySandbox.h"

#include <stdexcept>

namespace
{
constexpr wchar_t kSandboxParent[] = L"Software\\UpdaterTestSandboxes";

HKEY CreateSandboxKey(unique_hkey& parent, unique_hkey& root, std::wstring& name)
{
    static unsigned counter = 0;
    // The process id and a counter keep names apart across processes running at once and across
    // sandboxes made one after another, as in "4120-1", "4120-2".
    name = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    // The parent is opened through the real HKEY_CURRENT_USER before the override, so m_parent
    // keeps pointing into the real hive and can delete the sandbox later.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSandboxParent, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          parent.put(), nullptr) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(parent.get(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          root.put(), nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CURRENT_USER, root.get()) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the registry sandbox");
    return root.get();
}
} // namespace

RegistrySandbox::RegistrySandbox() : RegistryView(nullptr)
{
    m_hRoot = CreateSandboxKey(m_parent, m_root, m_strName);
}

RegistrySandbox::~RegistrySandbox()
{
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    // The override is lifted and the root handle closed before the key is deleted.
    m_root.reset();
    ::RegDeleteTreeW(m_parent.get(), m_strName.c_str());
    ::RegDeleteKeyW(m_parent.get(), m_strName.c_str());
}
