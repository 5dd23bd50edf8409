#pragma once

#include "framework/UniqueResource.h"

#include <windows.h>

#include <string>

// Runs the built updater.exe as its users' systems start it: no arguments, no console.
// Returns its exit code; throws when it cannot be started or does not end in time.
DWORD RunUpdaterProcess();

// Runs a program built beside updater.exe with the arguments; its standard output and
// error go to `output` (an inheritable handle) when one is given. Returns its exit code;
// throws when it cannot be started or does not end in time.
DWORD RunBuiltProgram(const std::wstring& name, const std::wstring& arguments,
                      HANDLE output = nullptr);

// Runs the program at a full path, as RunBuiltProgram runs one built beside updater.exe.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments,
                 HANDLE output = nullptr);

// The full path of a program built beside updater.exe.
std::wstring BuiltProgramPath(const std::wstring& name);

// A program started without waiting for it, for tests that drive its windows while it
// runs. A program still running when the object goes is ended by force.
class StartedProgram
{
  public:
    // Throws when the program cannot be started. A desktop ("station\\desktop") starts it
    // there instead of on the test's own desktop; its standard output and error go to
    // `output` (an inheritable handle) when one is given.
    StartedProgram(const std::wstring& program, const std::wstring& arguments,
                   const std::wstring& desktop = std::wstring(), HANDLE output = nullptr);
    ~StartedProgram();
    StartedProgram(StartedProgram&&) = default;
    StartedProgram& operator=(StartedProgram&&) = default;

    DWORD ProcessId() const { return m_dwProcessId; }
    bool HasEnded() const;
    // Waits as RunProgram does: the exit code; throws when the program does not end in time.
    DWORD WaitForExit();

  private:
    std::wstring m_strProgram;
    unique_handle m_hProcess;
    DWORD m_dwProcessId = 0;
};

// Starts the built updater.exe as RunUpdaterProcess does, without waiting for it; on the
// desktop named, when one is.
StartedProgram StartUpdaterProcess(const std::wstring& desktop = std::wstring());

// How many processes run the program of this file name ("setup.exe"), letter case ignored.
size_t RunningProcessCount(const std::wstring& imageName);

// ASCII text for URLs, paths and XML built by tests.
std::string Narrow(const std::wstring& text);
