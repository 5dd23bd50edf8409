#pragma once

#include <windows.h>

#include <string>

// The run log a support desk reads: %LOCALAPPDATA%\Quorvane\updater.log, UTF-8, one line
// per event, each with the local time and its offset. Runs of several sessions may append
// at once. At 1 MB the file moves to updater.log.1 (replacing the one before) and a new one
// begins. A log that cannot be written changes nothing in the run: every failure is
// absorbed.
class CRunLog
{
  public:
    // The log's folder; empty when there is none to be had.
    static std::wstring Folder();

    // Appends one line, stamped with the local time.
    static void Write(const std::wstring& line) noexcept;

    // The size at which the log moves aside.
    static constexpr LONGLONG ROLLOVER_BYTES = 1024 * 1024;
};
