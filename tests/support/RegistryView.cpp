/*
 * Wraps registry calls on one root key for tests. Writes go through SetValue, which throws on
 * failure; reads return nullopt or empty results when a key or value is missing. GetValue asks for
 * a value's size and then its bytes, and GetString and Snapshot build on it. Snapshot recurses
 * through subkeys to flatten a whole tree into one map.
 */
#include "RegistryView.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{
// Opens read-only; any failure yields an empty handle, which callers treat as a missing key.
unique_hkey OpenKey(HKEY root, const std::wstring& path)
{
    unique_hkey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return unique_hkey();
    return key;
}
} // namespace

void RegistryView::CreateKey(const std::wstring& path) const
{
    unique_hkey key;
    // The handle matters only for the call's result; it closes at scope end, leaving the key
    // created or already present.
    if (::RegCreateKeyExW(m_hRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a test key");
}

bool RegistryView::KeyExists(const std::wstring& path) const
{
    return static_cast<bool>(OpenKey(m_hRoot, path));
}

// Both results are ignored, so a missing path raises nothing.
void RegistryView::DeleteTree(const std::wstring& path) const
{
    ::RegDeleteTreeW(m_hRoot, path.c_str());
    ::RegDeleteKeyW(m_hRoot, path.c_str());
}

void RegistryView::SetValue(const std::wstring& path, const std::wstring& name, DWORD type,
                            const void* data, DWORD size) const
{
    // Wine terminates a string value whose data happens to be followed by two zero bytes in
    // memory, which Windows never does: the data goes with two non-zero bytes after it, so
    // that exactly the bytes given are stored, whatever lies beyond them.
    std::vector<uint8_t> padded(size + 2, 0xFF);
    // With size zero nothing is copied, so data may then be null. Only size bytes are stored; the
    // two 0xFF bytes are never written.
    if (size > 0)
        std::memcpy(padded.data(), data, size);
    if (::RegSetKeyValueW(m_hRoot, path.c_str(), name.c_str(), type, padded.data(), size) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot set a test value");
}

void RegistryView::SetString(const std::wstring& path, const std::wstring& name,
                             const std::wstring& text, DWORD type) const
{
    // The size counts the terminating NUL: "ab" is stored as 6 bytes.
    SetValue(path, name, type, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void RegistryView::SetDword(const std::wstring& path, const std::wstring& name, DWORD value) const
{
    SetValue(path, name, REG_DWORD, &value, sizeof(value));
}

std::optional<RegistryView::Value> RegistryView::GetValue(const std::wstring& path,
                                                          const std::wstring& name) const
{
    const unique_hkey key = OpenKey(m_hRoot, path);
    if (!key)
        return std::nullopt;
    Value value;
    DWORD size = 0;
    // The first query asks only for the type and size; the second fills a buffer of that size.
    if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &value.type, value.bytes.data(),
                           &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second query may report fewer bytes than the first, so the buffer is trimmed to what was
    // written.
    value.bytes.resize(size);
    return value;
}

std::optional<std::wstring> RegistryView::GetString(const std::wstring& path,
                                                    const std::wstring& name) const
{
    const auto value = GetValue(path, name);
    if (!value)
        return std::nullopt;
    // An odd trailing byte is dropped by the division.
    std::wstring text(reinterpret_cast<const wchar_t*>(value->bytes.data()),
                      value->bytes.size() / sizeof(wchar_t));
    // Only one terminating NUL is removed; data stored without one keeps its last character.
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

std::vector<std::wstring> RegistryView::ValueNames(const std::wstring& path) const
{
    std::vector<std::wstring> names;
    const unique_hkey key = OpenKey(m_hRoot, path);
    if (!key)
        return names;
    // 16384 characters holds the longest value name the registry allows, with its NUL.
    wchar_t name[16384];
    for (DWORD index = 0;; ++index)
    {
        // The length is reset each round because RegEnumValueW writes the name's length back into
        // it.
        DWORD length = ARRAYSIZE(name);
        // Enumeration stops at the first failure, normally ERROR_NO_MORE_ITEMS.
        if (::RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::map<std::wstring, RegistryView::Value> RegistryView::Snapshot(const std::wstring& path) const
{
    std::map<std::wstring, Value> tree;
    if (!KeyExists(path))
        return tree;
    // The key itself gets an entry with an empty Value, so empty keys still show when trees are
    // compared.
    tree[path] = Value{};
    for (const std::wstring& name : ValueNames(path))
        tree[path + L"|" + name] = *GetValue(path, name);
    const unique_hkey key = OpenKey(m_hRoot, path);
    std::vector<std::wstring> subkeys;
    // 256 characters holds the longest key name the registry allows, with its NUL.
    wchar_t name[256];
    for (DWORD index = 0; ::RegEnumKeyW(key.get(), index, name, ARRAYSIZE(name)) == ERROR_SUCCESS;
         ++index)
        subkeys.emplace_back(name);
    for (const std::wstring& subkey : subkeys)
        tree.merge(Snapshot(path + L"\\" + subkey));
    return tree;
}
