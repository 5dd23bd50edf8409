#include "check/ManifestCheck.h"
#include "check/ManifestCheckText.h"
#include "framework/ComApartment.h"

#include <windows.h>

#include <string>

namespace
{
// Lines end in CR LF; a console gets the text as it is, a file or pipe as UTF-8.
void WriteOutput(const std::wstring& text)
{
    std::wstring lines;
    for (const wchar_t c : text)
    {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(output, &mode))
    {
        ::WriteConsoleW(output, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        return;
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()), bytes.data(),
                          size, nullptr, nullptr);
    ::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        WriteOutput(L"Usage: manifestcheck <manifest file or http, https or ftp URL>\n"
                    L"Reads the manifest as the updater does and tells which \"app\" elements it "
                    L"keeps, and why not the others.\n"
                    L"Exit codes: 0 every \"app\" element kept and found, 1 some not, 2 the "
                    L"manifest fails as a whole, 3 it cannot be fetched or opened.\n");
        return CHECK_USAGE;
    }
    const ComApartment apartment;
    const CManifestCheck check = CheckManifest(argv[1]);
    WriteOutput(FormatManifestCheck(check));
    return ManifestCheckExitCode(check);
}
