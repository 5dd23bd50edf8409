#pragma once

#include "decision/SignatureReading.h"

#include <string>

// Whether a manifest's signature holds, whoever it serves: the first fault in the order the
// reading meets them.
enum SignatureFault
{
    SIGNATURE_HOLDS,
    SIGNATURE_TOO_LARGE,        // one came, larger than 64 KB
    SIGNATURE_MISSING,          // no signature came from its address
    SIGNATURE_NOT_CMS,          // not a detached CMS SignedData
    SIGNATURE_SIGNER_COUNT,     // no signer, or more than one
    SIGNATURE_NO_ATTRIBUTES,    // a signed attribute is missing
    SIGNATURE_DIGEST_REFUSED,   // a digest other than SHA-256, SHA-384 or SHA-512
    SIGNATURE_BROKEN,           // the signer's key does not verify the signed attributes
    SIGNATURE_CONTENT_MISMATCH, // the manifest's bytes are not the ones signed
    SIGNATURE_CHAIN,            // the signer's chain is not trusted for code signing
};

SignatureFault JudgeSignature(const CSignatureReading& reading);

// Whether the server's status tells why no signature came: an HTTP error. A transfer that
// failed after a success status (cut short, redirected away from https) is told by its own
// code instead.
bool IsSignatureRefusedByStatus(const CSignatureReading& reading);

// The digest algorithm's name ("SHA-256", "SHA-1"), or its object identifier when it has
// none here.
std::wstring DigestName(const std::string& oid);

// Why the signature does not hold, as the run log and the manifest check say it after
// "manifest refused: " ("digest SHA-1 refused", "content does not match its signature").
// `shownAddress` is the signature's address as the caller may show it.
std::wstring SignatureFaultText(SignatureFault fault, const CSignatureReading& reading,
                                const std::wstring& shownAddress);
