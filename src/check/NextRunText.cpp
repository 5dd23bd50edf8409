/*
 * Turns the explained products of the next run into a block of labelled lines per product for
 * people, or a JSON array for tools. Both render a due time by converting its local FILETIME to
 * UTC with UtcTimeText. The human text escapes registry and manifest values with EscapedLogText,
 * while the JSON escapes them with JsonString.
 */
#include "check/NextRunText.h"

#include "framework/EscapedLogText.h"
#include "manifest/UpdateType.h"

#include <cstdio>

namespace
{
std::wstring JsonString(const std::wstring& text)
{
    std::wstring json = L"\"";
    for (const wchar_t c : text)
    {
        if (c == L'"' || c == L'\\')
            json.append(1, L'\\').append(1, c);
        else if (c >= 0x20 && c <= 0x7E)
            json += c;
        else
        {
            wchar_t escape[8] = {};
            std::swprintf(escape, std::size(escape), L"\\u%04X", static_cast<unsigned>(c));
            json += escape;
        }
    }
    return json + L"\"";
}

// A product's due line: "yes", or when it will be.
std::wstring DueText(const CExplainedProduct& product)
{
    if (product.IsDue())
        return L"yes";
    const std::wstring at = product.m_ftDueAt ? UtcTimeText(*product.m_ftDueAt) : std::wstring();
    return at.empty() ? L"no" : L"no, at " + at;
}
} // namespace

std::wstring UtcTimeText(const FILETIME& local)
{
    SYSTEMTIME localTime;
    SYSTEMTIME utc;
    // A null zone means the current time zone; a time it cannot convert gives an empty string,
    // which callers leave out.
    if (!::FileTimeToSystemTime(&local, &localTime) ||
        !::TzSpecificLocalTimeToSystemTime(nullptr, &localTime, &utc))
        return {};
    wchar_t text[24] = {};
    std::swprintf(text, std::size(text), L"%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth,
                  utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    return text;
}

std::wstring FormatNextRun(const std::vector<CExplainedProduct>& products)
{
    if (products.empty())
        return L"No product is registered: the next run checks nothing.\n";
    std::wstring text;
    for (const CExplainedProduct& product : products)
    {
        // A blank line goes before every block but the first.
        if (!text.empty())
            text += L"\n";
        text += L"Product: " + EscapedLogText(product.m_strName) + L"\n";
        text += L"  Installed: " +
                (product.m_strVersion.empty() ? L"(none)" : EscapedLogText(product.m_strVersion)) +
                L"\n";
        text += L"  Due: " + DueText(product) + L"\n";
        if (product.m_bEntry)
            text += L"  Offered: " + EscapedLogText(product.m_strOffered) + L" (" +
                    UpdateTypeKeyword(product.m_nKind) + L")\n";
        text += L"  Decision: " +
                std::wstring(ProductDecisionWord(product.m_explanation.nDecision)) + L"\n";
        text += L"  Reason: " + EscapedLogText(product.m_strReason) + L"\n";
    }
    return text;
}

std::wstring FormatNextRunJson(const std::vector<CExplainedProduct>& products)
{
    std::wstring json = L"[";
    for (const CExplainedProduct& product : products)
    {
        // Until the first object is added the text is only "[", so a size of one means no comma is
        // needed.
        json += json.size() == 1 ? L"\n  {" : L",\n  {";
        json += L"\"product\": " + JsonString(product.m_strName);
        json += L", \"version\": " + JsonString(product.m_strVersion);
        json += product.IsDue() ? L", \"due\": true" : L", \"due\": false";
        if (!product.IsDue() && product.m_ftDueAt)
        {
            // due_at is also left out when the local time cannot be converted.
            if (const std::wstring at = UtcTimeText(*product.m_ftDueAt); !at.empty())
                json += L", \"due_at\": " + JsonString(at);
        }
        json +=
            L", \"decision\": " + JsonString(ProductDecisionWord(product.m_explanation.nDecision));
        if (product.m_bEntry)
        {
            json += L", \"offered\": " + JsonString(product.m_strOffered);
            json += L", \"kind\": " + JsonString(UpdateTypeKeyword(product.m_nKind));
        }
        json += L", \"reason\": " + JsonString(product.m_strReason) + L"}";
    }
    return json + (products.empty() ? L"]\n" : L"\n]\n");
}
