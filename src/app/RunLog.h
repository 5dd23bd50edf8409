#pragma once

#include <windows.h>

#include <string>

#include "framework/SharedFileOpen.h"
#include "framework/UniqueResource.h"

// Where a run's log takes the time, the time zone and its files from: the platform, unless
// a test gives a moment and a zone of its own, or watches the opens.
struct CRunLogSources
{
    void(WINAPI* m_pUtcNow)(LPSYSTEMTIME) = ::GetSystemTime;
    DWORD(WINAPI* m_pReadZone)(LPTIME_ZONE_INFORMATION) = ::GetTimeZoneInformation;
    FileOpenFunction m_pOpenFile = ::CreateFileW;
};

// The run log a support desk reads: %LOCALAPPDATA%\Quorvane\updater.log, UTF-8, one line
// per event, each with the local time and the offset of its own moment. A line's text is
// escaped where it is appended (EscapedLogText), so no text it names can forge a line or
// act on a terminal. Runs of several sessions may append at once. A run opens the log at
// its first line and keeps it open; when the log has reached 1 MB it moves to
// updater.log.1 (the one before deleted first) and a new one begins. A log that cannot be
// written changes nothing in the run: every failure is absorbed.
//
// An elevated run writes where a program of the user's without rights could lead it, so
// nothing of the log follows a reparse point: the folder is used only when it is a plain
// folder of the user's own (IsOwnFolder), judged through a handle held while the log is
// opened and moved aside in it; the log is opened as it is, never followed, and used only
// when it is a plain file of one name; the old log is deleted and the log renamed by their
// own handles, never replacing a file that is there. A folder that fails writes no log.
//
// Lines are gathered and written together, in one write each time, so that a run of a
// thousand products does not pay a write per line: at Flush, which the run calls before
// every window and every wait so that no line waits in memory behind them, when the
// gathered lines reach 64 KB or would take the log past 1 MB, and when the log goes.
class CRunLog
{
  public:
    // The log's folder; empty when there is none to be had.
    static std::wstring Folder();

    // Appends one line to the log of this process's run, stamped with the local time, its
    // text escaped.
    static void Write(const std::wstring& line) noexcept;
    // Writes out the lines of this process's run gathered so far.
    static void Flush() noexcept;

    // The size at which the log moves aside.
    static constexpr LONGLONG ROLLOVER_BYTES = 1024 * 1024;

    // One run's log: the process's own is behind Write.
    explicit CRunLog(const CRunLogSources& sources = {}) : m_sources(sources) {}
    // Writes out what is still gathered.
    ~CRunLog();
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // Gathers one line, stamped with the local time of its own moment, its text escaped;
    // opens the log at the first.
    void Append(const std::wstring& line);

  private:
    // The most a run gathers before it writes.
    static constexpr size_t GATHER_BYTES = 64 * 1024;

    // Writes the gathered lines in one write.
    void WriteGathered() noexcept;
    // Opens the log, moving a full one aside first; false when it cannot be opened.
    bool Open();
    // Opens the log for appending, when it is a plain file of one name.
    unique_hfile OpenLog() const;
    // Deletes the old log and gives the log its name, each by its own handle.
    void MoveAside() const;

    CRunLogSources m_sources;
    std::wstring m_strFolder;
    unique_hfile m_hFile;
    // Lines stamped and encoded, not yet written.
    std::string m_strGathered;
    // The log's size as this process knows it: at opening, plus what it wrote since.
    LONGLONG m_llSize = 0;
    // The machine's time zone, read at the run's first line (a read costs more than the rest
    // of a line); each line's offset is worked out from it for the line's own moment. A
    // zone that cannot be read is UTC.
    TIME_ZONE_INFORMATION m_zone = {};
    // The last line's moment (UTC, to the millisecond) and its stamp, encoded: the many lines
    // of one millisecond share it instead of each converting and formatting it again.
    SYSTEMTIME m_stampedUtc = {};
    std::string m_strStamp;
    bool m_bTried = false;
};
