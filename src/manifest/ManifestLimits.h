#pragma once

#include "download/Transfer.h"
#include "download/TransferTimeLimits.h"

#include <windows.h>

// The largest manifest the updater takes, in bytes (about 30,000 entries fit below it): a
// manifest transfer that brings more is stopped, and a larger manifest file is never read
// into memory. The updater and the manifest check both measure against this one figure.
constexpr DWORD kMaxManifestBytes = 8 * 1024 * 1024;

// What a manifest transfer may take: the updater's fetch and the manifest check's alike,
// and any file fetched with a manifest. `dwTimeLimit` is shortened by tests only.
inline CTransferLimits ManifestTransferLimits(
    DWORD dwTimeLimit = kManifestTransferTimeLimit) noexcept
{
    CTransferLimits limits;
    limits.m_ullMaxBytes = kMaxManifestBytes;
    limits.m_dwTimeLimitMilliseconds = dwTimeLimit;
    return limits;
}
