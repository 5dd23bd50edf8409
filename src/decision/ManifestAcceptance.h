#pragma once

#include "decision/ManifestExpiry.h"
#include "decision/ManifestFreshness.h"
#include "decision/SignatureVerdict.h"

#include <windows.h>

#include <optional>
#include <string>

// The publisher a product's signed things must come from, as read for it.
enum PinReading
{
    PINNED_NOBODY,     // neither the policy nor the product names one
    PINNED_NAME,       // the name read
    PINNED_UNREADABLE, // named, but the value cannot be read
};

// What one product's judgement of a fetched manifest is made of.
struct CManifestReadings
{
    // The manifest's "expires" attribute, when it has one.
    bool m_bHasExpiry = false;
    std::wstring m_strExpires;
    // The product takes the manifest only with a valid signature ("SignedManifest", or the
    // "RequireSignedManifests" policy).
    bool m_bSignatureRequired = false;
    // The signature beside the manifest; null when it was not looked for.
    const CSignatureReading* m_pSignature = nullptr;
    PinReading m_nPin = PINNED_NOBODY;
    std::wstring m_strPin;
    // "ManifestSigned": the signing time of the last manifest the product accepted.
    std::optional<ULONGLONG> m_kept;
    // This machine's clock, a FILETIME in UTC as a number.
    ULONGLONG m_ullNow = 0;
};

enum ManifestVerdict
{
    MANIFEST_ACCEPTED,
    MANIFEST_EXPIRED,
    MANIFEST_EXPIRY_MALFORMED,
    MANIFEST_SIGNATURE_FAULT, // SignatureFault tells which
    MANIFEST_NO_PIN,          // a signature is required, but no publisher is named
    MANIFEST_PIN_UNREADABLE,
    MANIFEST_OTHER_PUBLISHER,
    MANIFEST_REPLAYED,
    MANIFEST_SIGNED_AHEAD,
};

// Whether the product takes the manifest: expiry holds for every product, signed or not;
// a product that requires a signature holds it to its own pin, exactly as its installers
// (ASCII letter case ignored), and to the signing time it kept. A refused manifest is as
// one that could not be fetched.
ManifestVerdict JudgeManifest(const CManifestReadings& readings);

// Why the manifest is refused, in one line after "manifest refused: " ("expired
// 2026-12-01T00:00:00Z", "signed by "X", not the pinned publisher "Y""). `shownAddress` is
// the signature's address as the caller may show it.
std::wstring ManifestVerdictText(ManifestVerdict verdict, const CManifestReadings& readings,
                                 const std::wstring& shownAddress);
