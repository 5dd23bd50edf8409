#include "ui/TextFit.h"

#include <cwctype>

namespace
{
constexpr wchar_t kEllipsis[] = L"\u2026";
// A cut goes back to the end of a word only this far; a longer word is cut inside.
constexpr size_t kWordBacktrack = 20;

std::wstring Cut(const std::wstring& text, size_t length)
{
    std::wstring cut = text.substr(0, length);
    while (!cut.empty() && std::iswspace(cut.back()))
        cut.pop_back();
    return cut + kEllipsis;
}
} // namespace

std::wstring FitTextWithEllipsis(const std::wstring& text,
                                 const std::function<bool(const std::wstring&)>& fits)
{
    if (fits(text))
        return text;
    // The longest beginning that fits, found by halving.
    size_t low = 0;
    size_t high = text.size();
    while (low < high)
    {
        const size_t middle = (low + high + 1) / 2;
        if (fits(Cut(text, middle)))
            low = middle;
        else
            high = middle - 1;
    }
    // Before the word that was cut, where that word is short.
    if (low < text.size() && !std::iswspace(text[low]))
    {
        for (size_t back = low; back > 0 && low - back < kWordBacktrack; --back)
        {
            if (std::iswspace(text[back - 1]))
                return Cut(text, back);
        }
    }
    return Cut(text, low);
}
