#pragma once

#include <cstdint>
#include <string>

// A dotted version text as one comparable number: 16 bits for each of up to four
// components, the first highest. Missing components are 0, so 1.2 equals 1.2.0.0;
// a component above 65535 carries into the next higher one.
int64_t ParseVersion(const std::wstring& text);
