#pragma once

#include "decision/SignatureReading.h"

// A reading of a manifest's signature at https://h/m.xml.p7s that holds in every part: one
// signer, "Example Ltd", with its signed attributes, SHA-256, a signature that verifies over
// the content and a trusted chain, signed at `signedAt` (a FILETIME in UTC as one number).
inline CSignatureReading HoldingSignature(ULONGLONG signedAt)
{
    CSignatureReading reading;
    reading.m_strAddress = L"https://h/m.xml.p7s";
    reading.m_hrFetch = S_OK;
    reading.m_bDecoded = true;
    reading.m_dwSigners = 1;
    reading.m_bContentType = reading.m_bMessageDigest = reading.m_bSigningTime = true;
    reading.m_strDigestOid = "2.16.840.1.101.3.4.2.1";
    reading.m_bSignatureHolds = true;
    reading.m_bContentMatches = true;
    reading.m_hrChain = S_OK;
    reading.m_strSigner = L"Example Ltd";
    reading.m_ullSigned = signedAt;
    return reading;
}
