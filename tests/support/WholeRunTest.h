#pragma once

#include "support/RegistryView.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The maker key below HKEY_CURRENT_USER: the stored interval and one key per product.
inline const std::wstring kMaker = L"software\\Quorvane";
// The administrator's policies, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER alike.
inline const std::wstring kPolicies = L"SOFTWARE\\Policies\\Quorvane";
inline const std::wstring kPolicy = kPolicies + L"\\Updater";

// The ground of a test that runs updater.exe whole: the test root trusted, no maker key, no
// policy (machine or user) and no test installer's record before the test or after it, so
// that no test runs under another's leftovers, and a server of its own.
// A parameterised fixture derives from this and from ::testing::WithParamInterface.
class WholeRunTest : public ::testing::Test
{
  protected:
    // The ground is laid in the constructor and cleared in the destructor, so a derived
    // fixture's own SetUp and TearDown need not chain to these.
    WholeRunTest();
    ~WholeRunTest() override;

    // Removes the maker key, the installer's record and the run log, as before a run of
    // its own.
    void RemoveMakerKeyAndRecord() const;
    // Removes the machine's and the user's policy keys.
    void RemovePolicies() const;

    // The run log's lines, each without its time stamp.
    std::vector<std::string> LogLines() const;
    // Whether some line of the run log holds `text`.
    bool Logged(const std::string& text) const;

    // Registers a product under the maker key, due at once.
    void Register(const std::wstring& name, const std::wstring& url,
                  const std::wstring& version = L"1.0") const;
    void ServeManifest(const std::string& path, const std::string& xml);
    // Serves a manifest's detached signature (ManifestSigning.h) at the path.
    void ServeSignature(const std::string& path, const std::string& signature);
    // Serves one of the test installers (see TestInstallers.h) at the path.
    void ServeInstaller(const std::string& path, const wchar_t* fileName);
    std::string Url(const std::string& path) const;
    // Parameters that make the test installer record its command line in m_strRecord and
    // exit with `code`.
    std::string InstallerParameters(unsigned code) const;

    // Runs updater.exe whole; its exit code must be 0.
    void RunUpdater() const;

    std::optional<std::wstring> ProductString(const std::wstring& name, const wchar_t* value) const;
    bool HasLastUpdate(const std::wstring& name) const;
    // Stores `checked` (local time) as the product's last check.
    void SetLastUpdate(const std::wstring& name, const FILETIME& checked) const;
    // The interval stored under the maker key; none when it is missing or no DWORD.
    std::optional<DWORD> StoredInterval() const;

    RegistryView m_registry{HKEY_CURRENT_USER};
    RegistryView m_machine{HKEY_LOCAL_MACHINE};
    TestHttpServer m_server;
    // The test installer's record, in the temporary folder.
    const std::wstring m_strRecord;
};
