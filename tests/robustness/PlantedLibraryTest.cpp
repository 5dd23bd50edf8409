// A library planted beside updater.exe under the name of a system library is never loaded:
// the updater takes the libraries it loads by name from the system folder only.
#include "support/RegistryView.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace
{
// Libraries a run loads that are not among the system's known libraries, which a planted
// copy could stand in for: Wine's user32 loads the theme library by name once a program
// joins COM, as every run with a due product does; the others the updater imports itself.
constexpr const wchar_t* kPlantedLibraries[] = {L"uxtheme", L"crypt32", L"urlmon", L"wininet",
                                                L"wintrust"};
// Under Wine a library that Wine provides itself is taken from Wine unless its rules for a
// program say otherwise; told this, Wine takes the first copy the search finds, as Windows
// does. The rules hold for the programs of these names while the test runs.
class PreferFoundCopy
{
  public:
    PreferFoundCopy(std::initializer_list<const wchar_t*> programs, const std::wstring& library)
    {
        for (const wchar_t* program : programs)
        {
            m_keys.push_back(std::wstring(L"Software\\Wine\\AppDefaults\\") + program);
            m_registry.SetString(m_keys.back() + L"\\DllOverrides", library, L"native,builtin");
        }
    }
    ~PreferFoundCopy()
    {
        for (const std::wstring& key : m_keys)
            m_registry.DeleteTree(key);
    }
    PreferFoundCopy(const PreferFoundCopy&) = delete;
    PreferFoundCopy& operator=(const PreferFoundCopy&) = delete;

  private:
    RegistryView m_registry{HKEY_CURRENT_USER};
    std::vector<std::wstring> m_keys;
};

using PlantedLibrary = WholeRunTest;
} // namespace

TEST_F(PlantedLibrary, ALibraryBesideTheUpdaterIsNeverLoaded)
{
    // A due product whose manifest is missing: the run joins COM and tries a download.
    m_registry.SetString(kMaker + L"\\Alpha", L"UpdateURL", m_server.Url("/missing.xml"));

    for (const wchar_t* library : kPlantedLibraries)
    {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(library)));
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            (L"planted library " + std::to_wstring(::GetCurrentProcessId()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path updater = folder / L"updater.exe";
        const std::filesystem::path probe = folder / L"probe.exe";
        const std::wstring plantedName = std::wstring(library) + L".dll";
        const std::filesystem::path loaded = folder / (plantedName + L".loaded");
        std::filesystem::copy_file(BuiltProgramPath(L"updater.exe"), updater);
        std::filesystem::copy_file(TestInstallerPath(L"unsigned.exe"), probe);
        std::filesystem::copy_file(std::filesystem::path(TestProgramFolder()) /
                                       L"planted_library.dll",
                                   folder / plantedName);
        {
            const PreferFoundCopy rules({L"probe.exe", L"updater.exe"}, library);
            // A program that searches as usual loads the planted copy.
            EXPECT_EQ(RunProgram(probe.wstring(), L"/load=" + plantedName), 0u);
            ASSERT_TRUE(std::filesystem::exists(loaded)) << "the planted library cannot be loaded";
            std::filesystem::remove(loaded);

            // Loaded at start-up, the planted copy would also keep the run from starting.
            EXPECT_EQ(RunProgram(updater.wstring(), L""), 0u);
        }
        EXPECT_FALSE(std::filesystem::exists(loaded));
        std::filesystem::remove_all(folder);
    }
    // Every run went on to ask for the manifest.
    EXPECT_EQ(m_server.Requests(),
              std::vector<std::string>(std::size(kPlantedLibraries), "/missing.xml"));
}
