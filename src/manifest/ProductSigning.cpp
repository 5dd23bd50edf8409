/*
 * Gathers what one product's judgement of a fetched manifest needs into a CManifestReadings,
 * adding the kept value and the pin only when that product requires a signature.
 */
#include "ProductSigning.h"

CManifestReadings ManifestReadingsFor(const CUpdateManifest& manifest,
                                      const CProductSigning& signing, ULONGLONG now)
{
    CManifestReadings readings;
    // An unloaded manifest never reports an expiry, whatever its members hold.
    readings.m_bHasExpiry = manifest.m_bLoaded && manifest.m_bHasExpiry;
    readings.m_strExpires = manifest.m_strExpires;
    readings.m_bSignatureRequired = signing.IsRequired();
    readings.m_pSignature = manifest.m_signature ? &*manifest.m_signature : nullptr;
    readings.m_ullNow = now;
    // When no signature is required, m_kept, m_nPin and m_strPin stay as a default
    // CManifestReadings leaves them.
    if (readings.m_bSignatureRequired)
    {
        readings.m_kept = signing.m_kept;
        readings.m_nPin = signing.m_pin.m_nState == CPublisherPin::PIN_NAMED ? PINNED_NAME
                          : signing.m_pin.m_nState == CPublisherPin::PIN_UNREADABLE
                              ? PINNED_UNREADABLE
                              : PINNED_NOBODY;
        readings.m_strPin = signing.m_pin.m_strName;
    }
    return readings;
}
