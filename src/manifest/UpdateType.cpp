#include "UpdateType.h"

#include "framework/AsciiCase.h"

UpdateType ParseUpdateType(const std::wstring& text)
{
    constexpr struct
    {
        const wchar_t* keyword;
        UpdateType type;
    } keywords[] = {
        {L"silent", UPDATE_SILENT},
        {L"link", UPDATE_LINK},
        {L"downloadlink", UPDATE_DOWNLOADLINK},
        {L"predownload", UPDATE_PREDOWNLOAD},
    };
    for (const auto& keyword : keywords)
    {
        if (EqualsIgnoringAsciiCase(text, keyword.keyword))
            return keyword.type;
    }
    return UPDATE_UNKNOWN;
}
