#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <string>

// The one judgement of a signer's certificate, an installer's or a manifest's: its chain is
// built now, from the certificates the signature carries (the store the certificate came
// from) and this machine's, without revocation checks, for code signing. It holds when the
// chain's own trust status has no error, the Authenticode chain policy passes it, and the
// certificate names the code-signing extended key usage. S_OK, or why it does not hold:
// CERT_E_CHAINING for a partial chain, CERT_E_UNTRUSTEDROOT, CERT_E_WRONG_USAGE and the like.
HRESULT JudgeSignerChain(PCCERT_CONTEXT signer);

// The one common name in the certificate's subject; empty when it has none, several, or one
// with a NUL inside.
std::wstring SubjectCommonName(PCCERT_CONTEXT certificate);
