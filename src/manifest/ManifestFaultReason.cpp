/*
 * Turns a manifest reading's fault into the sentence a maker reads. Faults with an underlying
 * result add it as eight hex digits. Malformed XML adds the parser's message, its position and any
 * byte-order mark. A loaded manifest, or no mark, gives empty text.
 */
#include "ManifestFaultReason.h"

#include "ManifestLimits.h"

#include <cstdio>
#include <iterator>

namespace
{
std::wstring Hex(HRESULT hr)
{
    wchar_t text[16];
    // 0x80004005 prints as "0x80004005", ten characters plus the terminator, well within the
    // 16-character buffer.
    std::swprintf(text, std::size(text), L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}
} // namespace

std::wstring ManifestFaultReason(const CManifestReadReport& read, HRESULT hrLoad, ULONGLONG nSize)
{
    switch (read.m_fault)
    {
    case MANIFEST_UNREADABLE:
        return L"the file cannot be read (" + Hex(hrLoad) + L")";
    case MANIFEST_TOO_LARGE:
        // A download stopped at the limit leaves the whole size unknown.
        return L"it is larger than " + std::to_wstring(kMaxManifestBytes / (1024 * 1024)) + L" MB" +
               (nSize > kMaxManifestBytes ? L" (" + std::to_wstring(nSize) + L" bytes)"
                                          : std::wstring()) +
               L", and the updater neither downloads nor reads one that large";
    case MANIFEST_DOCUMENT_TYPE:
        return L"it holds a document type declaration (<!DOCTYPE), which the updater refuses";
    case MANIFEST_NO_PARSER:
        return L"the XML parser cannot be created (" + Hex(hrLoad) + L")";
    case MANIFEST_NOT_WELL_FORMED: {
        std::wstring text = L"it is not well-formed XML";
        if (!read.m_strParseError.empty())
            text += L"; the parser says \"" + read.m_strParseError + L"\"";
        if (read.m_nErrorLine > 0)
            text += L" at line " + std::to_wstring(read.m_nErrorLine) + L", column " +
                    std::to_wstring(read.m_nErrorColumn);
        if (read.m_mark != MARK_NONE)
            text += L"; " + ByteOrderMarkText(read.m_mark);
        return text;
    }
    case MANIFEST_NO_UPDATE:
        return L"it has no \"update\" element (names are case-sensitive)";
    case MANIFEST_NO_INTERVAL:
        return L"its \"update\" element has no \"interval\" attribute";
    case MANIFEST_BAD_INTERVAL:
        return L"its \"interval\" attribute cannot be read as text";
    case MANIFEST_LOADED:
        break;
    }
    return std::wstring();
}

std::wstring ByteOrderMarkText(ByteOrderMark mark)
{
    switch (mark)
    {
    case MARK_UTF8:
        return L"the file starts with a UTF-8 byte-order mark, which the updater decodes as text "
               L"before the first element";
    case MARK_UTF16:
        return L"the file starts with a UTF-16 byte-order mark, but the updater reads only text "
               L"in the ANSI code page";
    case MARK_NONE:
        break;
    }
    return std::wstring();
}
