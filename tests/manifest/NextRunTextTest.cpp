/*
 * Tests the text and JSON reports of the next run, which FormatNextRun and FormatNextRunJson build
 * from CExplainedProduct values, and the command-line rules CCheckOptions applies to the
 * explanation. The escaping tests feed in names and reasons holding quotes, control characters,
 * non-ASCII text and a lone surrogate, then compare the whole output.
 */
#include "check/NextRunText.h"
#include "check/CheckOptions.h"

#include <gtest/gtest.h>

namespace
{
// Sets version 1.0 and a check state that agrees with the decision: not due only for
// DECISION_NOT_DUE, due otherwise.
CExplainedProduct Product(const std::wstring& name, ProductDecision decision)
{
    CExplainedProduct product;
    product.m_strName = name;
    product.m_strVersion = L"1.0";
    product.m_explanation.nDecision = decision;
    product.m_explanation.nCheck = decision == DECISION_NOT_DUE ? CHECK_NOT_DUE : CHECK_DUE;
    return product;
}
} // namespace

// Names and reasons come from the registry and from manifests: whatever they hold, the array
// stays one valid JSON text, each element on a line of its own.
TEST(FormatNextRunJson, EscapesWhatTheStoreAndTheManifestHold)
{
    CExplainedProduct tricky = Product(L"A\"b\\c\n\x00E9\xD800", DECISION_OFFER);
    tricky.m_bEntry = true;
    tricky.m_strOffered = L"2.0";
    tricky.m_nKind = UPDATE_LINK;
    tricky.m_strReason = L"\x1B[2J";
    // The second product has no entry, so its object lacks the offered and kind fields that the
    // first one, with m_bEntry set, carries.
    const std::wstring json = FormatNextRunJson({tricky, Product(L"B", DECISION_NO_ENTRY)});
    EXPECT_EQ(json, L"[\n"
                    L"  {\"product\": \"A\\\"b\\\\c\\u000A\\u00E9\\uD800\", \"version\": \"1.0\", "
                    L"\"due\": true, \"decision\": \"offer\", \"offered\": \"2.0\", \"kind\": "
                    L"\"link\", \"reason\": \"\\u001B[2J\"},\n"
                    L"  {\"product\": \"B\", \"version\": \"1.0\", \"due\": true, \"decision\": "
                    L"\"no-entry\", \"reason\": \"\"}\n"
                    L"]\n");
    // An empty list still forms a valid array followed by a newline.
    EXPECT_EQ(FormatNextRunJson({}), L"[]\n");
}

TEST(FormatNextRunJson, ANotDueProductTellsWhenInUtc)
{
    CExplainedProduct product = Product(L"A", DECISION_NOT_DUE);
    // The SYSTEMTIME fields are, in order: year, month, day of week, day, hour, minute, second and
    // milliseconds.
    SYSTEMTIME utc = {2026, 12, 5, 18, 9, 30, 15, 0};
    SYSTEMTIME local;
    // m_ftDueAt is built from the local wall time of that UTC instant, so the expected output
    // ending in Z shows the formatter converting back to UTC.
    ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    FILETIME due;
    ASSERT_TRUE(::SystemTimeToFileTime(&local, &due));
    product.m_ftDueAt = due;
    EXPECT_NE(
        FormatNextRunJson({product}).find(L"\"due\": false, \"due_at\": \"2026-12-18T09:30:15Z\""),
        std::wstring::npos);
    EXPECT_NE(FormatNextRun({product}).find(L"  Due: no, at 2026-12-18T09:30:15Z\n"),
              std::wstring::npos);
}

TEST(CheckOptions, TheExplanationTakesNoManifest)
{
    const struct
    {
        std::vector<std::wstring> arguments;
        bool valid;
    } cases[] = {
        {{L"--explain"}, true},
        {{L"--offline", L"--json", L"--explain"}, true},
        {{L"--explain", L"update.xml"}, false},
        {{L"--explain", L"--installers"}, false},
        {{L"--json", L"update.xml"}, false},
        {{L"--offline", L"update.xml"}, false},
    };
    // The failure message shows the argument count to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(CCheckOptions::Parse(c.arguments).has_value(), c.valid) << c.arguments.size();
    const std::optional<CCheckOptions> options = CCheckOptions::Parse({L"--explain", L"--json"});
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->m_bExplain && options->m_bJson && !options->m_bOffline);
}

// A name or a reason cannot start a line of its own or act on the console that shows it.
TEST(FormatNextRun, EscapesWhatTheStoreAndTheManifestHold)
{
    CExplainedProduct product = Product(L"A\nDecision: install", DECISION_NO_ENTRY);
    product.m_strReason = L"\x1B[2J";
    // The newline inside the name is written as a backslash and n, and the escape character as
    // \x1B, so the output keeps one line per field and holds no raw control character.
    EXPECT_EQ(FormatNextRun({product}), L"Product: A\\nDecision: install\n"
                                        L"  Installed: 1.0\n"
                                        L"  Due: yes\n"
                                        L"  Decision: no-entry\n"
                                        L"  Reason: \\x1B[2J\n");
}
