#include "Version.h"

#include <cwchar>

int64_t ParseVersion(const std::wstring& text)
{
    int64_t components[4] = {};
    const wchar_t* position = text.c_str();
    for (int64_t& component : components)
    {
        wchar_t* end = nullptr;
        // Each component is read as the C library reads an unsigned number and then taken
        // as signed: large components turn negative, as stored versions always did.
        component = static_cast<int32_t>(std::wcstoul(position, &end, 10));
        if (*end != L'.')
            break;
        position = end + 1;
    }
    uint64_t value = 0;
    for (const int64_t component : components)
        value = value * 65536 + static_cast<uint64_t>(component);
    return static_cast<int64_t>(value);
}
