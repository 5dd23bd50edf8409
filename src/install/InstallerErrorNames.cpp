/*
 * Names the HRESULTs that an installer's signature check and launch end with. FindTrustError looks
 * a code up in a fixed table of 18 trust and certificate errors and returns its name with a plain
 * meaning; LaunchErrorName looks one up among 11 Win32 errors a launch may fail with. Both scan
 * their table in order and return null for a code they do not list. The returned pointers refer to
 * static constexpr tables and string literals, so they remain valid for the whole run.
 */
#include "InstallerErrorNames.h"

#include <wintrust.h>

#include <array>
#include <utility>

const TrustError* FindTrustError(HRESULT hr)
{
    // The array's size must equal the number of entries: a larger size would leave zeroed entries
    // whose code 0 matches S_OK and returns null names.
    static constexpr std::array<std::pair<HRESULT, TrustError>, 18> errors = {{
        {TRUST_E_NOSIGNATURE, {L"TRUST_E_NOSIGNATURE", L"no signature"}},
        {TRUST_E_BAD_DIGEST, {L"TRUST_E_BAD_DIGEST", L"the file changed after it was signed"}},
        {TRUST_E_SUBJECT_FORM_UNKNOWN,
         {L"TRUST_E_SUBJECT_FORM_UNKNOWN", L"a file of a type that carries no signature"}},
        {TRUST_E_PROVIDER_UNKNOWN,
         {L"TRUST_E_PROVIDER_UNKNOWN", L"no check for this kind of file"}},
        {TRUST_E_SUBJECT_NOT_TRUSTED,
         {L"TRUST_E_SUBJECT_NOT_TRUSTED", L"the signature is not trusted"}},
        {TRUST_E_EXPLICIT_DISTRUST,
         {L"TRUST_E_EXPLICIT_DISTRUST", L"the certificate is marked as not trusted"}},
        {TRUST_E_NO_SIGNER_CERT,
         {L"TRUST_E_NO_SIGNER_CERT", L"the signer's certificate is missing"}},
        {TRUST_E_CERT_SIGNATURE,
         {L"TRUST_E_CERT_SIGNATURE", L"a certificate's signature is broken"}},
        {TRUST_E_TIME_STAMP, {L"TRUST_E_TIME_STAMP", L"the time stamp does not hold"}},
        {TRUST_E_COUNTER_SIGNER,
         {L"TRUST_E_COUNTER_SIGNER", L"the counter-signature does not hold"}},
        {CERT_E_UNTRUSTEDROOT, {L"CERT_E_UNTRUSTEDROOT", L"the root is not trusted here"}},
        {CERT_E_UNTRUSTEDTESTROOT, {L"CERT_E_UNTRUSTEDTESTROOT", L"the root is a test root"}},
        {CERT_E_CHAINING, {L"CERT_E_CHAINING", L"the chain cannot be built up to a root"}},
        {CERT_E_EXPIRED, {L"CERT_E_EXPIRED", L"a certificate has expired"}},
        {CERT_E_REVOKED, {L"CERT_E_REVOKED", L"a certificate has been revoked"}},
        {CERT_E_WRONG_USAGE, {L"CERT_E_WRONG_USAGE", L"the certificate is not for code signing"}},
        {CRYPT_E_SECURITY_SETTINGS,
         {L"CRYPT_E_SECURITY_SETTINGS", L"this machine's policy refuses the signature"}},
        {CRYPT_E_FILE_ERROR, {L"CRYPT_E_FILE_ERROR", L"the file cannot be read"}},
    }};
    for (const auto& [code, error] : errors)
    {
        // These TRUST_E, CERT_E and CRYPT_E values are already HRESULTs, so they are compared as
        // they stand.
        if (code == hr)
            return &error;
    }
    return nullptr;
}

const wchar_t* LaunchErrorName(HRESULT hr)
{
    static constexpr std::array<std::pair<DWORD, const wchar_t*>, 11> names = {{
        {ERROR_CANCELLED, L"ERROR_CANCELLED"},
        {ERROR_FILE_NOT_FOUND, L"ERROR_FILE_NOT_FOUND"},
        {ERROR_PATH_NOT_FOUND, L"ERROR_PATH_NOT_FOUND"},
        {ERROR_ACCESS_DENIED, L"ERROR_ACCESS_DENIED"},
        {ERROR_SHARING_VIOLATION, L"ERROR_SHARING_VIOLATION"},
        {ERROR_BAD_EXE_FORMAT, L"ERROR_BAD_EXE_FORMAT"},
        {ERROR_EXE_MACHINE_TYPE_MISMATCH, L"ERROR_EXE_MACHINE_TYPE_MISMATCH"},
        {ERROR_DLL_NOT_FOUND, L"ERROR_DLL_NOT_FOUND"},
        {ERROR_NO_ASSOCIATION, L"ERROR_NO_ASSOCIATION"},
        {ERROR_NOT_ENOUGH_MEMORY, L"ERROR_NOT_ENOUGH_MEMORY"},
        {ERROR_INVALID_HANDLE, L"ERROR_INVALID_HANDLE"},
    }};
    for (const auto& [code, name] : names)
    {
        // The table holds Win32 codes, so each is converted before comparing: ERROR_CANCELLED
        // (1223) becomes 0x800704C7, the value a declined elevation prompt yields.
        if (HRESULT_FROM_WIN32(code) == hr)
            return name;
    }
    return nullptr;
}
