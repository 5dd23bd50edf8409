/*
 * Checks FitTextWithEllipsis against a measure that counts characters and reports whether a text
 * fits. Each case compares the cut text with its expected value, and also bounds the result's
 * length and how many times the measure is asked.
 */
#include "ui/TextFit.h"

#include <gtest/gtest.h>

TEST(TextFit, CutsAfterAWordWithAnEllipsisOnlyWhenTheTextDoesNotFit)
{
    // The measure is the text's length: a text fits when it has at most `room` characters.
    const struct
    {
        const char* name;
        std::wstring text;
        size_t room;
        std::wstring expected;
    } cases[] = {
        {"fits whole", L"A new version is ready.", 30, L"A new version is ready."},
        {"exactly fits", L"A new version", 13, L"A new version"},
        {"cut after a word", L"A new version is ready.", 12, L"A new\u2026"},
        {"spaces before the cut go", L"A new   version", 9, L"A new\u2026"},
        {"a long word is cut inside", std::wstring(50, L'w'), 10,
         std::wstring(9, L'w') + L"\u2026"},
        {"nothing fits but the ellipsis", L"Version", 1, L"\u2026"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        size_t calls = 0;
        // The measure is the only way the function learns the room, so counting its calls shows
        // how many candidate cuts it tried.
        const std::wstring fitted = FitTextWithEllipsis(c.text, [&](const std::wstring& text) {
            ++calls;
            return text.size() <= c.room;
        });
        EXPECT_EQ(fitted, c.expected);
        // The bound is at least one because the ellipsis alone is one character and is the answer
        // even when a room of one leaves space for nothing else.
        EXPECT_LE(fitted.size(), std::max<size_t>(c.room, 1));
        EXPECT_LE(calls, 10u) << "the cut is found by halving, not letter by letter";
    }
}
