// What the shipped programs declare in their images: the product version the build sets,
// the subsystem version and terminal-server awareness.
#include "framework/UniqueResource.h"
#include "support/PeImage.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"
#include "UpdaterVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct ModuleTraits
{
    using pointer = HMODULE;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::FreeLibrary(value); }
};
using unique_hmodule = UniqueResource<ModuleTraits>;

std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name)
{
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) ||
        length == 0)
        return std::wstring();
    return std::wstring(text);
}

std::string ManifestResource(const std::wstring& program)
{
    const unique_hmodule module(::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module)
        return std::string();
    const HRSRC resource = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    const HGLOBAL loaded = resource ? ::LoadResource(module.get(), resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return std::string();
    return std::string(static_cast<const char*>(bytes), ::SizeofResource(module.get(), resource));
}
} // namespace

TEST(ProgramImage, ShippedProgramsAreTerminalServerAwareForWindows7AndLater)
{
    for (const wchar_t* name : {L"updater.exe", L"manifestcheck.exe"})
    {
        SCOPED_TRACE(Narrow(name));
        const IMAGE_NT_HEADERS64 headers = ReadImageHeaders(ReadFileBytes(BuiltProgramPath(name)));
        EXPECT_EQ(headers.OptionalHeader.MajorSubsystemVersion, 6);
        EXPECT_EQ(headers.OptionalHeader.MinorSubsystemVersion, 0);
        EXPECT_NE(headers.OptionalHeader.DllCharacteristics &
                      IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE,
                  0);
    }
}

TEST(ProgramImage, ShippedProgramsCarryTheBuildsVersion)
{
    for (const wchar_t* name : {L"updater.exe", L"manifestcheck.exe"})
    {
        SCOPED_TRACE(Narrow(name));
        const std::wstring program = BuiltProgramPath(name);
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
        ASSERT_GT(size, 0u);
        std::vector<BYTE> info(size);
        ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            ::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        const DWORD high = MAKELONG(UPDATER_VERSION_MINOR, UPDATER_VERSION_MAJOR);
        const DWORD low = MAKELONG(0, UPDATER_VERSION_PATCH);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(VersionString(info, L"ProductVersion"), UPDATER_VERSION_WIDE);
        EXPECT_EQ(VersionString(info, L"FileVersion"), UPDATER_VERSION_WIDE);
    }
}

TEST(ProgramImage, UpdatersManifestCarriesTheBuildsVersion)
{
    // The manifest's identity takes the version in four parts.
    const std::string identity =
        std::string("name=\"Quorvane.Updater\" version=\"") + UPDATER_VERSION_TEXT + ".0\"";
    EXPECT_NE(ManifestResource(BuiltProgramPath(L"updater.exe")).find(identity), std::string::npos)
        << identity;
}

// Per-monitor awareness, in the newest form a system knows: without it the system would
// stretch the notifications blurry and hand the tray search scaled coordinates.
TEST(ProgramImage, UpdatersManifestDeclaresPerMonitorDpiAwareness)
{
    const std::string manifest = ManifestResource(BuiltProgramPath(L"updater.exe"));
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
}
