// What updater.exe loads before it knows whether anything is due: most runs find nothing
// due, and every library imported at start-up is loaded by each of them.
#include "support/PeImage.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>

namespace
{
// The names of the libraries a 64-bit image imports at load time, in lower case.
std::set<std::string> StartUpImports(const std::string& image)
{
    const size_t headersAt = ImageHeadersOffset(image);
    const auto headers = ReadImageHeaders(image);
    const IMAGE_DATA_DIRECTORY directory =
        headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const size_t sectionsAt = headersAt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              headers.FileHeader.SizeOfOptionalHeader;
    const auto fileOffset = [&](DWORD rva) {
        for (WORD index = 0; index < headers.FileHeader.NumberOfSections; ++index)
        {
            const auto section = ReadImageAt<IMAGE_SECTION_HEADER>(
                image, sectionsAt + index * sizeof(IMAGE_SECTION_HEADER));
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress +
                          std::max(section.Misc.VirtualSize, section.SizeOfRawData))
                return static_cast<size_t>(rva - section.VirtualAddress + section.PointerToRawData);
        }
        throw std::out_of_range("an address in no section");
    };

    std::set<std::string> names;
    for (size_t at = fileOffset(directory.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR))
    {
        const auto descriptor = ReadImageAt<IMAGE_IMPORT_DESCRIPTOR>(image, at);
        if (descriptor.Name == 0)
            break;
        const size_t nameAt = fileOffset(descriptor.Name);
        const size_t end = image.find('\0', nameAt);
        std::string name = image.substr(nameAt, end - nameAt);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.insert(name);
    }
    return names;
}
} // namespace

TEST(StartUpImports, OnlyTheCoreLibrariesAreLoadedAtStartUp)
{
    // Windows, drawing, the shell and COM are loaded on first use; a call to one of their
    // functions missing from the delay-load lists would import its library here again.
    const std::set<std::string> expected = {"advapi32.dll", "kernel32.dll", "msvcrt.dll"};
    EXPECT_EQ(StartUpImports(ReadFileBytes(BuiltProgramPath(L"updater.exe"))), expected);
}
