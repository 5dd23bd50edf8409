#pragma once

#include "decision/ManifestAcceptance.h"
#include "install/PublisherPin.h"
#include "UpdateManifest.h"

#include <windows.h>

#include <optional>

// What the store and the policy say about one product's signed manifests, read only for a
// product that is checked. The updater and the explanation of its next run judge a fetched
// manifest from these alike.
struct CProductSigning
{
    // "SignedManifest" (ReadSignedManifest).
    bool m_bSignedManifest = false;
    // The "RequireSignedManifests" policy.
    bool m_bPolicyRequires = false;
    // The pin the product's signed manifests are held to (CPublisherPin::ForProduct); read
    // only when a signature is required.
    CPublisherPin m_pin;
    // "ManifestSigned" (ReadManifestSigned); read only when a signature is required.
    std::optional<ULONGLONG> m_kept;

    // Whether the product takes a manifest only with a valid signature.
    bool IsRequired() const { return m_bSignedManifest || m_bPolicyRequires; }
};

// What one product's judgement (JudgeManifest) of `manifest` is made of, at `now` (a FILETIME
// in UTC as one number). The readings borrow the manifest's signature.
CManifestReadings ManifestReadingsFor(const CUpdateManifest& manifest,
                                      const CProductSigning& signing, ULONGLONG now);
