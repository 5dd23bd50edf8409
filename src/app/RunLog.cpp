#include "RunLog.h"

#include "framework/ErrorHandling.h"
#include "framework/OwnFolder.h"
#include "framework/UniqueResource.h"
#include "LocalTime.h"
#include "report/RunLogText.h"

#include <cstring>
#include <new>
#include <vector>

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

// Every share: other sessions' runs write, readers read, and a full log can be moved aside
// while others hold it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The log's folder (without its trailing backslash), held and judged. One that is missing
// is made with the user as its owner, so that a plain run may use a folder an elevated run
// made (whose owner would otherwise be Administrators).
HRESULT OpenLogFolder(const std::wstring& path, unique_hfile& held)
{
    CTokenSids token;
    RETURN_IF_FAILED(token.Read());
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor, token.User(), FALSE))
        return HResultFromLastError();
    SECURITY_ATTRIBUTES security = {sizeof(security), &descriptor, FALSE};
    // The result is not checked: a folder that exists already is judged as it is.
    ::CreateDirectoryW(path.c_str(), &security);
    return OpenOwnFolder(path, 0, token, held);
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

unique_hfile CRunLog::OpenLog() const
{
    unique_hfile log(m_sources.m_pOpenFile(
        (m_strFolder + kLogName).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, kShareAll,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A link opened as it is, or a second name of a file elsewhere, is not the log.
    BY_HANDLE_FILE_INFORMATION information;
    if (!log || !::GetFileInformationByHandle(log.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        information.nNumberOfLinks != 1)
        return {};
    return log;
}

void CRunLog::MoveAside() const
{
    // Each is opened as it is, so a link is deleted or renamed itself, never where it leads.
    // Every result is absorbed: an old log that cannot be deleted (a reader holds it without
    // sharing deletion, or has it open still) keeps its name, the rename then fails, and the
    // log grows until a later open.
    const std::wstring old = m_strFolder + kOldLogName;
    {
        // Deleted as its handle closes, before the log takes its name.
        const unique_hfile oldLog(m_sources.m_pOpenFile(old.c_str(), DELETE, kShareAll, nullptr,
                                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                                        nullptr));
        FILE_DISPOSITION_INFO disposition = {};
        disposition.DeleteFile = TRUE;
        if (oldLog)
            ::SetFileInformationByHandle(oldLog.get(), FileDispositionInfo, &disposition,
                                         sizeof(disposition));
    }
    const unique_hfile log(m_sources.m_pOpenFile((m_strFolder + kLogName).c_str(), DELETE,
                                                 kShareAll, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!log)
        return;
    // The new name in full: a name without its folder would be taken in the process's current
    // folder, and Wine refuses the root folder handle that newer Windows takes instead.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + old.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(old.size() * sizeof(wchar_t));
    old.copy(rename->FileName, old.size());
    ::SetFileInformationByHandle(log.get(), FileRenameInfo, rename,
                                 static_cast<DWORD>(buffer.size()));
}

bool CRunLog::Open()
{
    if (m_strFolder.empty())
        return false;
    // Held while the log is opened and moved aside, so that the paths through it lead to the
    // folder judged.
    unique_hfile folder;
    if (FAILED(OpenLogFolder(m_strFolder.substr(0, m_strFolder.size() - 1), folder)))
        return false;
    m_hFile = OpenLog();
    if (!m_hFile)
        return false;
    m_llSize = FileSize(m_hFile.get());
    if (m_llSize < ROLLOVER_BYTES)
        return true;
    m_hFile.reset();
    MoveAside();
    m_hFile = OpenLog();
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
        if (m_sources.m_pReadZone(&m_zone) == TIME_ZONE_ID_INVALID)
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
    m_sources.m_pUtcNow(&utc);
    if (m_strStamp.empty() || std::memcmp(&utc, &m_stampedUtc, sizeof(utc)) != 0)
    {
        const LocalMoment now = LocalMomentIn(m_zone, utc);
        m_strStamp = Utf8(LogTimeStamp(now.local, now.nBias) + L" ");
        m_stampedUtc = utc;
    }
    m_strGathered += m_strStamp;
    m_strGathered += Utf8(EscapedLogText(line));
    m_strGathered += "\r\n";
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
