#pragma once

#include <windows.h>

// The current local wall-clock time as a FILETIME. Check times are kept in local time,
// not UTC, so a change of daylight-saving time moves every due time with it.
FILETIME CurrentLocalFileTime() noexcept;
