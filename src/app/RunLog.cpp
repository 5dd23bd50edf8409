#include "RunLog.h"

#include "framework/UniqueResource.h"
#include "LocalTime.h"
#include "report/RunLogText.h"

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

unique_hfile OpenLog(const std::wstring& folder)
{
    // Appended with every share: other sessions' runs write, readers read, and a full log
    // can be moved aside while others hold it.
    return unique_hfile(::CreateFileW((folder + kLogName).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

LONGLONG FileSize(HANDLE file)
{
    LARGE_INTEGER size = {};
    return ::GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}
} // namespace

std::wstring CRunLog::Folder()
{
    const std::wstring base = LocalAppData();
    if (base.empty())
        return {};
    return base + (base.back() == L'\\' ? L"" : L"\\") + L"Quorvane\\";
}

namespace
{
CRunLog& ProcessRun()
{
    static CRunLog run;
    return run;
}
} // namespace

void CRunLog::Write(const std::wstring& line) noexcept
{
    try
    {
        ProcessRun().Append(line);
    }
    catch (const std::bad_alloc&)
    {
        // A line that cannot be made for lack of memory is not written.
    }
}

void CRunLog::Flush() noexcept
{
    ProcessRun().WriteGathered();
}

CRunLog::~CRunLog()
{
    WriteGathered();
}

bool CRunLog::Open()
{
    if (m_strFolder.empty())
        return false;
    // The result is not checked: a folder that exists already is what is wanted.
    ::CreateDirectoryW(m_strFolder.c_str(), nullptr);
    m_hFile = OpenLog(m_strFolder);
    if (!m_hFile)
        return false;
    m_llSize = FileSize(m_hFile.get());
    if (m_llSize < ROLLOVER_BYTES)
        return true;
    // A move that fails leaves the log growing, which is absorbed.
    m_hFile.reset();
    ::MoveFileExW((m_strFolder + kLogName).c_str(), (m_strFolder + kOldLogName).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
    m_hFile = OpenLog(m_strFolder);
    m_llSize = m_hFile ? FileSize(m_hFile.get()) : 0;
    return static_cast<bool>(m_hFile);
}

void CRunLog::Append(const std::wstring& line)
{
    // The first line of a run opens the log; one that cannot be opened is not tried again.
    if (!m_bTried)
    {
        m_bTried = true;
        m_strFolder = Folder();
        if (::GetTimeZoneInformation(&m_zone) == TIME_ZONE_ID_INVALID)
            m_zone = {};
        Open();
    }
    else if (m_hFile && m_llSize >= ROLLOVER_BYTES)
    {
        Open();
    }
    if (!m_hFile)
        return;
    SYSTEMTIME utc = {};
    ::GetSystemTime(&utc);
    const LocalMoment now = LocalMomentIn(m_zone, utc);
    m_strGathered +=
        Utf8(LogTimeStamp(now.local, now.nBias) + L" " + EscapedLogText(line) + L"\r\n");
    // A log that would pass its size is written now, so that it moves aside at the next line.
    if (m_strGathered.size() >= GATHER_BYTES ||
        m_llSize + static_cast<LONGLONG>(m_strGathered.size()) >= ROLLOVER_BYTES)
        WriteGathered();
}

void CRunLog::WriteGathered() noexcept
{
    if (!m_hFile || m_strGathered.empty())
        return;
    // Whole lines in one write: appends of several processes never interleave inside one.
    DWORD written = 0;
    if (::WriteFile(m_hFile.get(), m_strGathered.data(), static_cast<DWORD>(m_strGathered.size()),
                    &written, nullptr))
        m_llSize += written;
    // Lines that could not be written are dropped, as a log that cannot be opened drops them.
    m_strGathered.clear();
}
