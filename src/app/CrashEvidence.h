#pragma once

#include <windows.h>

// What a crash of the updater leaves behind: the run log's gathered lines, a line naming
// the crash, and a minidump beside the log, and no window. A background run that crashes
// must not ask a user who never started it to report an error, and a support desk must be
// able to tell what happened.
class CCrashEvidence
{
  public:
    // From the start of the run on: no error-reporting or critical-error box, and a
    // structured exception that nothing handles, or a C++ exception that nothing catches
    // (which never reaches the exception filter), ends the run after leaving its evidence.
    // The run lock and every other handle go with the process.
    static void Install() noexcept;

    // The dumps kept beside the log.
    static constexpr size_t KEPT_DUMPS = 3;
    // The exit code of a run ended by a C++ exception nothing caught, as abort ends one.
    static constexpr UINT UNCAUGHT_EXIT_CODE = 3;

  private:
    static LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) noexcept;
    [[noreturn]] static void OnTerminate() noexcept;
    // Writes the line and the gathered lines before it, then the dump.
    static void LeaveEvidence(const wchar_t* line, EXCEPTION_POINTERS* exception) noexcept;
};
