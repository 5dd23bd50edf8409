#pragma once

#include "decision/InstallerStart.h"
#include "install/InstallerBinding.h"
#include "install/InstallerSignature.h"
#include "install/PublisherPin.h"
#include "policy/PolicyStore.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The kind of file that begins with `head`, and for a program or library image the machine
// it is built for (IMAGE_FILE_MACHINE_AMD64 and the like; else 0).
InstallerFileKind ClassifyInstallerFile(std::string_view head, WORD* machine);

// Where the publisher an installer was held to came from.
enum PublisherSource
{
    PUBLISHER_FROM_OPTION,  // named on the command line
    PUBLISHER_FROM_PRODUCT, // the product's "Publisher" value on this machine
    PUBLISHER_FROM_POLICY,  // the administrator's "ProductPublisher" entry on this machine
    PUBLISHER_NOT_SET,      // the product on this machine has no "Publisher" value
    PUBLISHER_NO_PRODUCT,   // no such product is registered on this machine
};

// What the updater would make of one manifest entry's installer: downloaded with the
// updater's own code, its type looked at, its signature checked and held to a publisher.
class CInstallerCheck
{
  public:
    enum Verdict
    {
        RUNS,
        REFUSED,            // the download failed, the file is not the one its entry gives,
                            // or the signature does not hold
        NOT_STARTED,        // a trusted signature, but the launch would start nothing
        PUBLISHER_MISMATCH, // a trusted signature, but not by the publisher held to
    };

    // Downloads the installer at `url` as the updater does (from https addresses only when
    // `bHttpsOnly`, at most the entry's "size") and checks it: held to the size and digest
    // `binding` gives, then its signature; the file is deleted afterwards.
    static CInstallerCheck Check(const std::wstring& url, const CPublisherPin& pin,
                                 PublisherSource source, bool bHttpsOnly = false,
                                 const CInstallerBinding& binding = {});

    Verdict GetVerdict() const;

    // The position in the manifest's report of the "app" element it belongs to.
    size_t m_nChild = 0;
    std::wstring m_strURL;
    HRESULT m_hrDownload = E_FAIL;
    DWORD m_dwHttpStatus = 0;
    ULONGLONG m_nSize = 0;
    // The suffix of the file the download was saved as, by which the shell starts it.
    std::wstring m_strFileSuffix;
    InstallerFileKind m_nKind = INSTALLER_FILE_OTHER;
    WORD m_wMachine = 0;
    // What the entry gives and what the file was found to be.
    CInstallerBinding m_binding;
    CInstallerSignature m_signature;
    CPublisherPin m_pin;
    PublisherSource m_nPublisherSource = PUBLISHER_NOT_SET;
    // For PUBLISHER_FROM_POLICY, the policy entry the pin comes from.
    std::optional<CPolicySetting> m_publisherPolicy;
};
