#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// How the maker key's values are read, by the updater and by the explanation of its next run
// alike (the strings by ReadStoreString, MakerKey.h).

// A REG_BINARY value of at most 8 bytes, a shorter one filling the low-order bytes; 0 for a
// missing value, another type or a longer value.
FILETIME ReadStoreTime(HKEY key, const wchar_t* valueName);

// A product key's "SignedManifest": whether the product takes a manifest only with a valid
// signature. Anything but a REG_DWORD 0 requires one, so a damaged value never turns the
// check off.
bool ReadSignedManifest(HKEY productKey);

// A product key's "ManifestSigned": the signing time (a FILETIME in UTC as one number) of the
// last manifest the product accepted; none before the first, or when the value is not 8 bytes
// of REG_BINARY.
std::optional<ULONGLONG> ReadManifestSigned(HKEY productKey);

// The maker key's "Interval" in milliseconds; one day when it is missing or no REG_DWORD.
DWORD ReadStoredInterval(HKEY makerKey);

// The maker key's "InstallationId" as stored: true when it is a REG_BINARY of exactly 16 bytes,
// read into `id`. Otherwise `status` is the query's result (ERROR_FILE_NOT_FOUND when there is
// none) and `type` and `size` tell what is there.
bool ReadInstallationId(HKEY makerKey, std::array<uint8_t, 16>& id, LSTATUS& status, DWORD& type,
                        DWORD& size);
