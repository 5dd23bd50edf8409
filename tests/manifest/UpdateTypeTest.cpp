/*
 * Tests ParseUpdateType, which reads an update kind's keyword, and UpdateTypeKeyword, which gives
 * that keyword back.
 */
#include "manifest/UpdateType.h"

#include <gtest/gtest.h>

// Only ASCII case is ignored: the capital dotted I (U+0130) does not match i. Surrounding white
// space, or a prefix such as download, gives UPDATE_UNKNOWN.
TEST(ParseUpdateType, KeywordsIgnoreOnlyAsciiCase)
{
    const struct
    {
        const wchar_t* text;
        UpdateType type;
    } cases[] = {
        {L"silent", UPDATE_SILENT},
        {L"LINK", UPDATE_LINK},
        {L"DownloadLink", UPDATE_DOWNLOADLINK},
        {L"predownload", UPDATE_PREDOWNLOAD},
        {L" silent", UPDATE_UNKNOWN},
        {L"silent\n", UPDATE_UNKNOWN},
        {L"", UPDATE_UNKNOWN},
        {L"s\u0130lent", UPDATE_UNKNOWN},
        {L"download", UPDATE_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseUpdateType(c.text), c.type) << c.text;
}

TEST(UpdateTypeKeyword, NamesEachKindByTheKeywordThatReadsAsIt)
{
    for (const UpdateType type :
         {UPDATE_SILENT, UPDATE_LINK, UPDATE_DOWNLOADLINK, UPDATE_PREDOWNLOAD})
        EXPECT_EQ(ParseUpdateType(UpdateTypeKeyword(type)), type);
    // UPDATE_UNKNOWN maps to the empty string.
    EXPECT_STREQ(UpdateTypeKeyword(UPDATE_UNKNOWN), L"");
}
