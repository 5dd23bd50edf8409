#pragma once

#include <string>
#include <vector>

// The folder of the running test program, with a trailing backslash: theme names and the
// programs built beside the tests are found in it.
std::wstring TestProgramFolder();

// `relative` resolved against the test program's folder, ".." and all.
std::wstring BesideTestProgram(const std::wstring& relative);

// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

// Replaces the file's contents with the bytes.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

// Writes bytes to a new file in the temporary folder and returns its path; the caller
// deletes it.
std::wstring WriteTemporaryFile(const std::string& bytes);

// The file:/// URL of a local path, as a hostile manifest would name it.
std::string FileUrl(const std::wstring& path);

// The folder downloads go into, with a trailing backslash.
std::wstring DownloadFolderPath();

// The names of the download folder's files, sorted.
std::vector<std::wstring> DownloadFolderFiles();
