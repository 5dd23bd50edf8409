/*
 * Reads and writes whole files as raw bytes, creates uniquely named temporary files, turns local
 * paths into file URLs, and finds paths beside the running test program and in a download folder
 * under the temporary path.
 */
#include "TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string ReadFileBytes(const std::wstring& path)
{
    // Reading to end of stream gives every byte; a file that will not open yields an empty string.
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // Truncating makes shorter contents replace longer ones instead of leaving their tail.
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring WriteTemporaryFile(const std::string& bytes)
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"TST", 0, path);
    // With a unique number of 0, GetTempFileNameW creates an empty file under a fresh name, which
    // is then filled.
    WriteFileBytes(path, bytes);
    return path;
}

std::string FileUrl(const std::wstring& path)
{
    std::string url = "file:///";
    for (const wchar_t c : path)
        url += c == L'\\' ? '/' : static_cast<char>(c);
    return url;
}

std::wstring TestProgramFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the name was cut short.
    if (length == 0 || length >= MAX_PATH)
        throw std::runtime_error("cannot name the test program");
    const std::wstring module(path, length);
    return module.substr(0, module.rfind(L'\\') + 1);
}

std::wstring BesideTestProgram(const std::wstring& relative)
{
    const std::wstring joined = TestProgramFolder() + relative;
    // 32768 wide characters holds the longest extended-length path; a result at least that large
    // means the buffer was too small.
    std::wstring full(32768, L'\0');
    const DWORD length =
        ::GetFullPathNameW(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        throw std::runtime_error("cannot resolve a test path");
    full.resize(length);
    return full;
}

std::wstring DownloadFolderPath()
{
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"Quorvane\\";
}

std::vector<std::wstring> DownloadFolderFiles()
{
    std::vector<std::wstring> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list rather than throw.
    for (const auto& entry : std::filesystem::directory_iterator(DownloadFolderPath(), error))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}
