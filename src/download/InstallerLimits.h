#pragma once

#include "Transfer.h"
#include "TransferBounds.h"

#include <algorithm>
#include <optional>

// What an installer transfer may take: the updater's downloads and the manifest check's
// alike. It brings at most `size` bytes where the entry gives its "size", else
// `defaultMaxBytes`, and stops before the free space of its volume runs low; https only
// when `bHttpsOnly`.
inline CTransferLimits InstallerTransferLimits(bool bHttpsOnly, std::optional<ULONGLONG> size,
                                               ULONGLONG defaultMaxBytes = kInstallerMaxBytes)
{
    CTransferLimits limits;
    limits.m_bHttpsOnly = bHttpsOnly;
    // A cap of 0 would be none: a "size" of 0 caps at one byte, which its check refuses.
    limits.m_ullMaxBytes = size ? std::max<ULONGLONG>(*size, 1) : defaultMaxBytes;
    limits.m_pVolumeSpace = ReadVolumeSpace;
    return limits;
}
