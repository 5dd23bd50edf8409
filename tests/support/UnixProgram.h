#pragma once

#include <string>

// Unix programs that a test under Wine starts: Wine's process start runs them, and they see
// the Unix side of the paths the test knows.

// The Unix path of a Windows one; throws when there is none, or outside Wine.
std::string UnixPath(const std::wstring& path);

// The Windows path of a Unix one; throws when there is none, or outside Wine.
std::wstring WindowsPathOfUnix(const char* path);

// Runs the shell script `script` with /bin/sh, waits for it to end and returns its exit
// status; throws when it cannot start or does not end within a minute. Wine gives no handle
// to a Unix process, so the script's end is told by a file it writes last.
int RunShellScript(const std::string& script);
