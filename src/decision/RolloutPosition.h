#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The 16 random bytes of the maker key's "InstallationId", which place this installation
// in every staged rollout.
using InstallationId = std::array<uint8_t, 16>;

// This installation's place in the staged rollouts of one product, as a fraction of 2^64:
// the first 8 bytes, big-endian, of SHA-256 over the id's 16 bytes followed by the entry's
// "appid" with the ASCII letters lowered, in UTF-16LE without a terminating NUL. One id
// gives each product a place of its own, and a maker can compute any installation's place
// from its id. None when the system cannot hash.
std::optional<uint64_t> RolloutPosition(const InstallationId& id, std::wstring_view appId);
