#include "CrashText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace
{
const wchar_t* ExceptionName(DWORD code)
{
    static constexpr std::array<std::pair<DWORD, const wchar_t*>, 10> names = {{
        {EXCEPTION_ACCESS_VIOLATION, L"EXCEPTION_ACCESS_VIOLATION"},
        {EXCEPTION_STACK_OVERFLOW, L"EXCEPTION_STACK_OVERFLOW"},
        {EXCEPTION_ILLEGAL_INSTRUCTION, L"EXCEPTION_ILLEGAL_INSTRUCTION"},
        {EXCEPTION_PRIV_INSTRUCTION, L"EXCEPTION_PRIV_INSTRUCTION"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, L"EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {EXCEPTION_IN_PAGE_ERROR, L"EXCEPTION_IN_PAGE_ERROR"},
        {EXCEPTION_DATATYPE_MISALIGNMENT, L"EXCEPTION_DATATYPE_MISALIGNMENT"},
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, L"EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, L"EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {STATUS_HEAP_CORRUPTION, L"STATUS_HEAP_CORRUPTION"},
    }};
    for (const auto& [known, name] : names)
    {
        if (known == code)
            return name;
    }
    return nullptr;
}

constexpr wchar_t kDumpPrefix[] = L"updater-";
constexpr wchar_t kDumpSuffix[] = L".dmp";
} // namespace

std::wstring StructuredCrashLine(DWORD code, const std::wstring& module, ULONG_PTR offset)
{
    wchar_t text[40] = {};
    std::swprintf(text, std::size(text), L"crash: exception %08lX",
                  static_cast<unsigned long>(code));
    std::wstring line = text;
    if (const wchar_t* name = ExceptionName(code))
        line += std::wstring(L" ") + name;
    std::swprintf(text, std::size(text), L"0x%llX", static_cast<unsigned long long>(offset));
    // An address outside every module (code run from the heap, a wild jump) is named as it is.
    line += module.empty() ? L" at address " + std::wstring(text) : L" at " + module + L"+" + text;
    return line;
}

std::wstring UncaughtCrashLine(const char* what)
{
    if (what == nullptr)
        return L"crash: uncaught C++ exception of no standard type";
    // what() is narrow text of the library's or the thrower's; its bytes are taken as they
    // come, one character each, and the log escapes whatever could act on a reader.
    const std::string narrow(what);
    return L"crash: uncaught C++ exception: " + std::wstring(narrow.begin(), narrow.end());
}

std::wstring DumpFileName(const SYSTEMTIME& utc)
{
    wchar_t name[48] = {};
    std::swprintf(name, std::size(name), L"%ls%04u%02u%02uT%02u%02u%02u.%03uZ%ls", kDumpPrefix,
                  utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond,
                  utc.wMilliseconds, kDumpSuffix);
    return name;
}

std::vector<std::wstring> DumpsToRemove(std::vector<std::wstring> names, size_t keep)
{
    // Only the updater's own dumps count; anything else in the folder is left alone.
    const auto notDump = [](const std::wstring& name) {
        const size_t prefix = std::size(kDumpPrefix) - 1;
        const size_t suffix = std::size(kDumpSuffix) - 1;
        return name.size() <= prefix + suffix || name.compare(0, prefix, kDumpPrefix) != 0 ||
               name.compare(name.size() - suffix, suffix, kDumpSuffix) != 0;
    };
    names.erase(std::remove_if(names.begin(), names.end(), notDump), names.end());
    if (names.size() <= keep)
        return {};
    std::sort(names.begin(), names.end());
    names.resize(names.size() - keep);
    return names;
}
