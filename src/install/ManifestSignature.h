#pragma once

#include "decision/SignatureReading.h"

#include <windows.h>

#include <span>

// Reads a manifest's detached CMS signature over the manifest's exact bytes `content`:
// its structure, its one signer's signed attributes and digest, whether the signature and
// the digest hold, and the signer's certificate, judged as an installer's signer is. Fills
// everything of the reading but the address and the transfer; decides nothing.
void ReadManifestSignature(std::span<const BYTE> signature, std::span<const BYTE> content,
                           CSignatureReading& reading);
