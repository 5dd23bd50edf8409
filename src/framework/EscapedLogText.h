#pragma once

#include <string>
#include <string_view>

// A line's text as the run log and manifestcheck write it, so that no text from a
// manifest, a server, a certificate or the registry can start a line of its own or change
// how the line reads: the backslash is doubled; control characters (C0, DEL, C1) become
// "\r", "\n", "\t" or "\x1B"; the line and paragraph separators, the bidirectional controls
// and a surrogate that is not half of a pair (which UTF-8 cannot carry) become "\u2028",
// "\u202E", "\uD800" and the like.
std::wstring EscapedLogText(std::wstring_view text);
