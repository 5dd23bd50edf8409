/*
 * Names a registry value type for log lines: each standard type by its constant's name, and any
 * other type by its number in decimal.
 */
#include "RegistryTypeName.h"

std::wstring RegistryTypeName(DWORD type)
{
    switch (type)
    {
    case REG_NONE:
        return L"REG_NONE";
    case REG_SZ:
        return L"REG_SZ";
    case REG_EXPAND_SZ:
        return L"REG_EXPAND_SZ";
    case REG_BINARY:
        return L"REG_BINARY";
    case REG_DWORD:
        return L"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
        return L"REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
        return L"REG_LINK";
    case REG_MULTI_SZ:
        return L"REG_MULTI_SZ";
    case REG_QWORD:
        return L"REG_QWORD";
    default:
        // Any type without a case here falls through to this line and is named only by its number.
        return L"a value of type " + std::to_wstring(type);
    }
}
