/*
 * Decides whether a product takes a fetched manifest, and words the refusal. JudgeManifest runs
 * its checks in a fixed order (expiry, signature, pin, then signing time) and returns the first
 * that fails. ManifestVerdictText takes that verdict and the same readings, so it can rely on the
 * fields that verdict implies.
 */
#include "decision/ManifestAcceptance.h"

#include "framework/AsciiCase.h"

ManifestVerdict JudgeManifest(const CManifestReadings& readings)
{
    // Expiry comes first and applies even to products that need no signature.
    switch (JudgeExpiry(readings.m_bHasExpiry, readings.m_strExpires, readings.m_ullNow))
    {
    case EXPIRY_PASSED:
        return MANIFEST_EXPIRED;
    case EXPIRY_MALFORMED:
        return MANIFEST_EXPIRY_MALFORMED;
    case EXPIRY_NONE:
    case EXPIRY_VALID:
        break;
    }
    if (!readings.m_bSignatureRequired)
        return MANIFEST_ACCEPTED;
    // Required but never looked for is as missing: nothing unverified is taken.
    if (readings.m_pSignature == nullptr ||
        JudgeSignature(*readings.m_pSignature) != SIGNATURE_HOLDS)
        return MANIFEST_SIGNATURE_FAULT;
    const CSignatureReading& signature = *readings.m_pSignature;
    switch (readings.m_nPin)
    {
    case PINNED_NOBODY:
        return MANIFEST_NO_PIN;
    case PINNED_UNREADABLE:
        return MANIFEST_PIN_UNREADABLE;
    case PINNED_NAME:
        // An empty signer is refused before the comparison, so it matches no pin.
        if (signature.m_strSigner.empty() ||
            !EqualsIgnoringAsciiCase(signature.m_strSigner, readings.m_strPin))
            return MANIFEST_OTHER_PUBLISHER;
        break;
    }
    // Signing time is weighed only for a signature that holds and names the pinned publisher.
    switch (JudgeFreshness(signature.m_ullSigned, readings.m_kept, readings.m_ullNow))
    {
    case MANIFEST_REPLAY:
        return MANIFEST_REPLAYED;
    case MANIFEST_AHEAD:
        return MANIFEST_SIGNED_AHEAD;
    case MANIFEST_FRESH:
        break;
    }
    return MANIFEST_ACCEPTED;
}

std::wstring ManifestVerdictText(ManifestVerdict verdict, const CManifestReadings& readings,
                                 const std::wstring& shownAddress)
{
    // A default reading lets the cases below read the signer and time fields when no signature was
    // looked for.
    const CSignatureReading empty;
    const CSignatureReading& signature =
        readings.m_pSignature != nullptr ? *readings.m_pSignature : empty;
    switch (verdict)
    {
    case MANIFEST_ACCEPTED:
        break;
    case MANIFEST_EXPIRED:
        return L"expired " + readings.m_strExpires;
    case MANIFEST_EXPIRY_MALFORMED:
        return L"\"expires\" is not a time of the form YYYY-MM-DDThh:mm:ssZ: \"" +
               readings.m_strExpires + L"\"";
    case MANIFEST_SIGNATURE_FAULT:
        // Without a reading the fault is SIGNATURE_MISSING, as JudgeManifest treats a null
        // signature.
        return SignatureFaultText(readings.m_pSignature != nullptr ? JudgeSignature(signature)
                                                                   : SIGNATURE_MISSING,
                                  signature, shownAddress);
    case MANIFEST_NO_PIN:
        return L"a signed manifest is required, but the product names no publisher";
    case MANIFEST_PIN_UNREADABLE:
        return L"a signed manifest is required, but the product's publisher cannot be read";
    case MANIFEST_OTHER_PUBLISHER:
        // A certificate with no common name, or more than one, is nobody's: it never names
        // the pin, whatever the pin is.
        return (signature.m_strSigner.empty()
                    ? std::wstring(L"signed by a certificate without a single common name")
                    : L"signed by \"" + signature.m_strSigner + L"\"") +
               L", not the pinned publisher \"" + readings.m_strPin + L"\"";
    case MANIFEST_REPLAYED:
        // JudgeManifest gives MANIFEST_REPLAYED only when a kept time exists, so its verdicts
        // never reach the zero fallback.
        return L"signed " + UtcTimeText(signature.m_ullSigned) + L", before the signing time " +
               UtcTimeText(readings.m_kept.value_or(0)) + L" of the last manifest accepted";
    case MANIFEST_SIGNED_AHEAD:
        return L"signed " + UtcTimeText(signature.m_ullSigned) +
               L", more than 24 hours ahead of this machine's clock";
    }
    // MANIFEST_ACCEPTED, and any value outside the enumeration, gives an empty string.
    return std::wstring();
}
