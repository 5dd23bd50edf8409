/*
 * Maps the "type" keywords to their kinds and back through one table, so both directions stay in
 * step. A keyword matches with ASCII case ignored, and text that matches none gives
 * UPDATE_UNKNOWN.
 */
#include "UpdateType.h"

#include "framework/AsciiCase.h"

namespace
{
constexpr struct
{
    const wchar_t* keyword;
    UpdateType type;
} kKeywords[] = {
    {L"silent", UPDATE_SILENT},
    {L"link", UPDATE_LINK},
    {L"downloadlink", UPDATE_DOWNLOADLINK},
    {L"predownload", UPDATE_PREDOWNLOAD},
};
} // namespace

UpdateType ParseUpdateType(std::wstring_view text)
{
    for (const auto& keyword : kKeywords)
    {
        if (EqualsIgnoringAsciiCase(text, keyword.keyword))
            return keyword.type;
    }
    return UPDATE_UNKNOWN;
}

const wchar_t* UpdateTypeKeyword(UpdateType type)
{
    for (const auto& keyword : kKeywords)
    {
        if (keyword.type == type)
            return keyword.keyword;
    }
    // A kind the table lacks, UPDATE_UNKNOWN among them, has the empty keyword.
    return L"";
}
