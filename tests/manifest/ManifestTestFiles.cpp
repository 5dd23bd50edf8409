/*
 * Creates a uniquely named file in the temporary folder and writes the given bytes to it, for
 * tests that load from disk.
 */
#include "ManifestTestFiles.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

std::wstring WriteTemporaryFile(const std::string& bytes)
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"MT", 0, path);
    std::ofstream file(std::filesystem::path(path), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}
