#include "ManifestSignature.h"

#include "framework/FileTimes.h"
#include "framework/UniqueResource.h"
#include "InstallerErrorNames.h"
#include "SignerCertificate.h"

#include <wincrypt.h>

#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// A message parameter's bytes; empty when the message has none of that kind.
std::vector<BYTE> MessageParam(HCRYPTMSG message, DWORD type, DWORD index)
{
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, type, index, nullptr, &size) || size == 0)
        return {};
    std::vector<BYTE> bytes(size);
    if (!::CryptMsgGetParam(message, type, index, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

// The one value of the signed attribute, or null when the signer has not exactly one.
const CRYPT_ATTR_BLOB* AttributeValue(const CMSG_SIGNER_INFO& signer, const char* oid)
{
    const CRYPT_ATTR_BLOB* value = nullptr;
    for (DWORD index = 0; index < signer.AuthAttrs.cAttr; ++index)
    {
        const CRYPT_ATTRIBUTE& attribute = signer.AuthAttrs.rgAttr[index];
        if (std::strcmp(attribute.pszObjId, oid) != 0)
            continue;
        // An attribute given twice, or with several values, is not one answer.
        if (value != nullptr || attribute.cValue != 1)
            return nullptr;
        value = &attribute.rgValue[0];
    }
    return value;
}

// The message digest attribute's octets; empty when they cannot be decoded.
std::vector<BYTE> DigestOctets(const CRYPT_ATTR_BLOB& value)
{
    void* decoded = nullptr;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_OCTET_STRING, value.pbData, value.cbData,
                               CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
        return {};
    const unique_hlocal owner(decoded);
    const auto* octets = static_cast<const CRYPT_DATA_BLOB*>(decoded);
    return std::vector<BYTE>(octets->pbData, octets->pbData + octets->cbData);
}

bool SigningTime(const CRYPT_ATTR_BLOB& value, ULONGLONG& time)
{
    FILETIME fileTime = {};
    DWORD size = sizeof(fileTime);
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, PKCS_UTC_TIME, value.pbData, value.cbData, 0,
                               nullptr, &fileTime, &size))
        return false;
    time = FileTimeNumber(fileTime);
    return true;
}
} // namespace

void ReadManifestSignature(std::span<const BYTE> signature, std::span<const BYTE> content,
                           CSignatureReading& reading)
{
    const unique_hcryptmsg message(
        ::CryptMsgOpenToDecode(kEncoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr));
    if (!message || !::CryptMsgUpdate(message.get(), signature.data(),
                                      static_cast<DWORD>(signature.size()), TRUE))
        return;
    DWORD type = 0;
    DWORD size = sizeof(type);
    if (!::CryptMsgGetParam(message.get(), CMSG_TYPE_PARAM, 0, &type, &size) || type != CMSG_SIGNED)
        return;
    reading.m_bDecoded = true;
    // A detached signature's content is given after the signature itself; it is what the
    // computed digest is taken over. Wine refuses the content of a message with two signers;
    // without it, no digest is computed, and nothing matches.
    const bool hashed = ::CryptMsgUpdate(message.get(), content.data(),
                                         static_cast<DWORD>(content.size()), TRUE) != FALSE;
    size = sizeof(reading.m_dwSigners);
    if (!::CryptMsgGetParam(message.get(), CMSG_SIGNER_COUNT_PARAM, 0, &reading.m_dwSigners,
                            &size) ||
        reading.m_dwSigners == 0)
        return;

    const std::vector<BYTE> signerBytes = MessageParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0);
    if (signerBytes.size() < sizeof(CMSG_SIGNER_INFO))
        return;
    const auto& signer = *reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBytes.data());
    // Read from the signer's info: Wine fails CMSG_SIGNER_HASH_ALGORITHM_PARAM.
    if (signer.HashAlgorithm.pszObjId != nullptr)
        reading.m_strDigestOid = signer.HashAlgorithm.pszObjId;
    reading.m_bContentType = AttributeValue(signer, szOID_RSA_contentType) != nullptr;
    const CRYPT_ATTR_BLOB* digest = AttributeValue(signer, szOID_RSA_messageDigest);
    reading.m_bMessageDigest = digest != nullptr;
    const CRYPT_ATTR_BLOB* signingTime = AttributeValue(signer, szOID_RSA_signingTime);
    reading.m_bSigningTime =
        signingTime != nullptr && SigningTime(*signingTime, reading.m_ullSigned);

    // Wine's verification checks the signature over the signed attributes but not the
    // digest they hold against the content; Windows does both. Compared here for both.
    if (digest != nullptr)
    {
        const std::vector<BYTE> signedDigest = DigestOctets(*digest);
        const std::vector<BYTE> computed =
            hashed ? MessageParam(message.get(), CMSG_COMPUTED_HASH_PARAM, 0) : std::vector<BYTE>();
        reading.m_bContentMatches = !computed.empty() && computed == signedDigest;
    }

    const std::vector<BYTE> certInfo = MessageParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0);
    if (certInfo.size() < sizeof(CERT_INFO))
        return;
    // The certificates the signature carries; the signer's chain is built with them.
    const unique_cert_store store(
        ::CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message.get()));
    if (!store)
        return;
    const unique_cert_context certificate(::CertGetSubjectCertificateFromStore(
        store.get(), kEncoding,
        const_cast<CERT_INFO*>(reinterpret_cast<const CERT_INFO*>(certInfo.data()))));
    if (!certificate)
        return;
    reading.m_strSigner = SubjectCommonName(certificate.get());
    reading.m_bSignatureHolds = ::CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE,
                                                  certificate.get()->pCertInfo) != FALSE;
    reading.m_hrChain = JudgeSignerChain(certificate.get());
    if (const TrustError* error = FindTrustError(reading.m_hrChain))
        reading.m_strChainError = error->pszName;
}
