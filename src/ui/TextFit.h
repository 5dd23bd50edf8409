#pragma once

#include <functional>
#include <string>

// The text as it fits: the whole text when `fits` takes it, otherwise the longest beginning
// that fits with an ellipsis after it, cut after a word where the last word is not too long.
// `fits` must take shorter texts wherever it takes longer ones.
std::wstring FitTextWithEllipsis(const std::wstring& text,
                                 const std::function<bool(const std::wstring&)>& fits);
