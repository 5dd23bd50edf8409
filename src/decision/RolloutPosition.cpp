/*
 * Builds the hash input from the id's bytes followed by the lowered appid, hashes it with the
 * system's SHA-256 provider, and turns the digest's leading bytes into the place.
 */
#include "decision/RolloutPosition.h"

#include "framework/AsciiCase.h"
#include "framework/UniqueResource.h"

#include <string>
#include <vector>

namespace
{
constexpr ULONG kSha256Bytes = 32;
}

std::optional<uint64_t> RolloutPosition(const InstallationId& id, std::wstring_view appId)
{
    std::vector<uint8_t> input(id.begin(), id.end());
    // UTF-16LE whatever the machine: each unit low byte first.
    for (const wchar_t unit : ToLowerAscii(appId))
    {
        // Splitting each unit by hand fixes the byte order, whatever order the machine keeps in
        // memory.
        input.push_back(static_cast<uint8_t>(unit & 0xFF));
        input.push_back(static_cast<uint8_t>(unit >> 8));
    }
    unique_bcrypt_algorithm algorithm;
    unique_bcrypt_hash hash;
    uint8_t digest[kSha256Bytes] = {};
    // Any failing step of opening, creating, feeding or finishing the hash gives none instead of a
    // place.
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(
            ::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)) ||
        !BCRYPT_SUCCESS(
            ::BCryptHashData(hash.get(), input.data(), static_cast<ULONG>(input.size()), 0)) ||
        !BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest, kSha256Bytes, 0)))
        return std::nullopt;
    uint64_t position = 0;
    // Shifting in one byte at a time reads the first 8 digest bytes big-endian: a digest starting
    // 01 02 03 ... gives 0x010203...
    for (size_t index = 0; index < sizeof(position); ++index)
        position = position << 8 | digest[index];
    return position;
}
