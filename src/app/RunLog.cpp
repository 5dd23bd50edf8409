#include "RunLog.h"

#include "framework/UniqueResource.h"
#include "RunLogText.h"

#include <new>

namespace
{
constexpr wchar_t kLogName[] = L"updater.log";
constexpr wchar_t kOldLogName[] = L"updater.log.1";

// The user's local application data: the environment's, else the shell's registered folder.
// The shell's own lookup is not used: an idle run loads no shell library for its log.
std::wstring LocalAppData()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return std::wstring(path, length);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(
            HKEY_CURRENT_USER,
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
            KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    const unique_hkey owned(key);
    wchar_t raw[MAX_PATH] = {};
    DWORD size = sizeof(raw) - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(owned.get(), L"Local AppData", nullptr, &type,
                           reinterpret_cast<BYTE*>(raw), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    length = ::ExpandEnvironmentStringsW(raw, path, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    return std::wstring(path);
}

// Moves a full log aside; a move that fails leaves the log growing, which is absorbed.
void RollOver(const std::wstring& folder, HANDLE file)
{
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart < CRunLog::ROLLOVER_BYTES)
        return;
    ::MoveFileExW((folder + kLogName).c_str(), (folder + kOldLogName).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
}

unique_hfile OpenLog(const std::wstring& folder)
{
    // Appended with every share: other sessions' runs write, readers read, and a full log
    // can be moved aside while others hold it.
    return unique_hfile(::CreateFileW((folder + kLogName).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}
} // namespace

std::wstring CRunLog::Folder()
{
    const std::wstring base = LocalAppData();
    if (base.empty())
        return {};
    return base + (base.back() == L'\\' ? L"" : L"\\") + L"Quorvane\\";
}

void CRunLog::Write(const std::wstring& line) noexcept
{
    try
    {
        const std::wstring folder = Folder();
        if (folder.empty())
            return;
        // The result is not checked: a folder that exists already is what is wanted.
        ::CreateDirectoryW(folder.c_str(), nullptr);
        {
            const unique_hfile file = OpenLog(folder);
            if (!file)
                return;
            RollOver(folder, file.get());
        }
        const unique_hfile file = OpenLog(folder);
        if (!file)
            return;
        SYSTEMTIME local = {};
        ::GetLocalTime(&local);
        TIME_ZONE_INFORMATION zone = {};
        const DWORD which = ::GetTimeZoneInformation(&zone);
        LONG bias = zone.Bias;
        if (which == TIME_ZONE_ID_DAYLIGHT)
            bias += zone.DaylightBias;
        else if (which == TIME_ZONE_ID_STANDARD)
            bias += zone.StandardBias;
        // One write per line: appends of several processes never interleave inside a line.
        const std::string bytes = Utf8(LogTimeStamp(local, bias) + L" " + line + L"\r\n");
        DWORD written = 0;
        ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        // A line that cannot be made for lack of memory is not written.
    }
}
