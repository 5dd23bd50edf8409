/*
 * Turns a signature reading into its first fault and the sentence that tells it. JudgeSignature
 * checks the reading in the order the fault enum lists: size and transfer, structure, signer
 * count, signed attributes, digest, signature, content, chain. The digest table decides which
 * algorithms are accepted and also supplies the names the texts use. SignatureFaultText builds its
 * sentence from the same reading fields that led to the fault.
 */
#include "decision/SignatureVerdict.h"

#include <cstdio>
#include <iterator>

namespace
{
// One known digest algorithm: its object identifier as the reading carries it, its name for texts,
// and whether a signature may use it.
struct DigestAlgorithm
{
    const char* oid;
    const wchar_t* name;
    bool accepted;
};

// MD5 and SHA-1 are named so that the refusal says which weak digest came.
constexpr DigestAlgorithm kDigests[] = {
    {"2.16.840.1.101.3.4.2.1", L"SHA-256", true}, {"2.16.840.1.101.3.4.2.2", L"SHA-384", true},
    {"2.16.840.1.101.3.4.2.3", L"SHA-512", true}, {"1.3.14.3.2.26", L"SHA-1", false},
    {"1.2.840.113549.2.5", L"MD5", false},
};

// Searches the table by exact string equality. An identifier not in the table gives null, which
// JudgeSignature refuses and DigestName shows as it stands.
const DigestAlgorithm* FindDigest(const std::string& oid)
{
    for (const DigestAlgorithm& digest : kDigests)
    {
        if (oid == digest.oid)
            return &digest;
    }
    return nullptr;
}

// Shows the code as eight upper-case hex digits of its unsigned bits, so a failure code reads as
// it is usually written; the 16-character buffer holds the 10 characters and the NUL.
std::wstring HexResult(HRESULT hr)
{
    wchar_t text[16] = {};
    std::swprintf(text, std::size(text), L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}
} // namespace

SignatureFault JudgeSignature(const CSignatureReading& reading)
{
    // Size is judged before the fetch result, so a signature marked too large is told as too large
    // even when its transfer is also marked failed.
    if (reading.m_bTooLarge)
        return SIGNATURE_TOO_LARGE;
    if (FAILED(reading.m_hrFetch))
        return SIGNATURE_MISSING;
    if (!reading.m_bDecoded)
        return SIGNATURE_NOT_CMS;
    // Zero signers and two or more both end here.
    if (reading.m_dwSigners != 1)
        return SIGNATURE_SIGNER_COUNT;
    // Without signed attributes the signature covers no content type, digest or time; the
    // signing time is the manifest's time, so it is needed as much as the digest.
    if (!reading.m_bContentType || !reading.m_bMessageDigest || !reading.m_bSigningTime)
        return SIGNATURE_NO_ATTRIBUTES;
    const DigestAlgorithm* digest = FindDigest(reading.m_strDigestOid);
    if (digest == nullptr || !digest->accepted)
        return SIGNATURE_DIGEST_REFUSED;
    if (!reading.m_bSignatureHolds)
        return SIGNATURE_BROKEN;
    if (!reading.m_bContentMatches)
        return SIGNATURE_CONTENT_MISMATCH;
    // Only S_OK passes: any other code, a success code included, fails the chain.
    if (reading.m_hrChain != S_OK)
        return SIGNATURE_CHAIN;
    return SIGNATURE_HOLDS;
}

bool IsSignatureRefusedByStatus(const CSignatureReading& reading)
{
    // Any status of 400 or more counts. A status of 0, or one below 400, leaves the HRESULT to
    // tell the failure.
    return reading.m_dwHttpStatus >= 400;
}

std::wstring DigestName(const std::string& oid)
{
    if (const DigestAlgorithm* digest = FindDigest(oid))
        return digest->name;
    // Widens the identifier's characters one by one, which holds because dotted object identifiers
    // are ASCII.
    return std::wstring(oid.begin(), oid.end());
}

std::wstring SignatureFaultText(SignatureFault fault, const CSignatureReading& reading,
                                const std::wstring& shownAddress)
{
    switch (fault)
    {
    // A holding signature has no fault to tell and ends in the empty text, as does any value
    // outside the enum.
    case SIGNATURE_HOLDS:
        break;
    case SIGNATURE_TOO_LARGE:
        return L"its signature is larger than " + std::to_wstring(kMaxSignatureBytes / 1024) +
               L" KB";
    case SIGNATURE_MISSING:
        // An HTTP error shows its status, as in "no signature at ...: 404"; any other failure
        // shows its code in hex.
        return L"no signature at " + shownAddress + L": " +
               (IsSignatureRefusedByStatus(reading) ? std::to_wstring(reading.m_dwHttpStatus)
                                                    : HexResult(reading.m_hrFetch));
    case SIGNATURE_NOT_CMS:
        return L"its signature is not a detached CMS signature";
    case SIGNATURE_SIGNER_COUNT:
        return L"its signature has " + std::to_wstring(reading.m_dwSigners) + L" signers, not one";
    case SIGNATURE_NO_ATTRIBUTES:
        return L"its signature lacks a content type, message digest or signing time";
    case SIGNATURE_DIGEST_REFUSED:
        return L"digest " + DigestName(reading.m_strDigestOid) + L" refused";
    case SIGNATURE_BROKEN:
        return L"its signature does not verify";
    case SIGNATURE_CONTENT_MISMATCH:
        return L"content does not match its signature";
    case SIGNATURE_CHAIN:
        // The chain error's name follows the code, after a space, only when it has one.
        return L"signer \"" + reading.m_strSigner + L"\" not trusted for code signing: " +
               HexResult(reading.m_hrChain) +
               (reading.m_strChainError.empty() ? L"" : L" " + reading.m_strChainError);
    }
    return std::wstring();
}
