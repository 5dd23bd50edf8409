#pragma once

#include "decision/UpdateType.h"

#include <string_view>

// The kind a "type" keyword names, ASCII letter case ignored; nothing is trimmed.
UpdateType ParseUpdateType(std::wstring_view text);

// The keyword of a kind in lower case; empty for UPDATE_UNKNOWN.
const wchar_t* UpdateTypeKeyword(UpdateType type);
