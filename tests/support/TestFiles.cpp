#include "TestFiles.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring WriteTemporaryFile(const std::string& bytes)
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"TST", 0, path);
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
