#include "UpdateManifest.h"

#include "DomIdentifiers.h"
#include "framework/AsciiCase.h"
#include "framework/UniqueResource.h"
#include "ManifestFile.h"
#include "XmlNode.h"

#include <wrl/client.h>

#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace
{
// A manifest never needs a document type declaration, and one could make the parser
// read local files, reach other hosts or expand entities without end.
void ProhibitDocumentTypes(IXMLDOMDocument* document)
{
    document->put_resolveExternals(VARIANT_FALSE);
    ComPtr<IXMLDOMDocument2> document2;
    if (FAILED(document->QueryInterface(kDomDocument2Interface,
                                        reinterpret_cast<void**>(document2.GetAddressOf()))))
        return;
    VARIANT prohibit;
    prohibit.vt = VT_BOOL;
    prohibit.boolVal = VARIANT_TRUE;
    const unique_bstr name(::SysAllocString(L"ProhibitDTD"));
    document2->setProperty(name.get(), prohibit);
}

// The first element of the name in document order, at any depth.
HRESULT FindFirstElement(IXMLDOMDocument* document, const wchar_t* name,
                         ComPtr<IXMLDOMNode>& element)
{
    // A root of that name comes first in document order; taking it spares a search of
    // the whole document.
    ComPtr<IXMLDOMElement> root;
    std::wstring rootName;
    if (document->get_documentElement(&root) == S_OK && root &&
        ReadNodeName(root.Get(), rootName) && rootName == name)
    {
        element = root;
        return S_OK;
    }
    const unique_bstr tagName(::SysAllocString(name));
    ComPtr<IXMLDOMNodeList> elements;
    if (FAILED(document->getElementsByTagName(tagName.get(), &elements)) || !elements)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    if (elements->get_item(0, &element) != S_OK || !element)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    return S_OK;
}

// Tells the report, when one is asked for, why the manifest failed; passes the result on.
HRESULT Fail(CManifestReadReport* report, ManifestFault fault, HRESULT hr)
{
    if (report != nullptr)
        report->m_fault = fault;
    return hr;
}

// The parser's own account of text it refused, as far as it gives one.
void ReportParseError(IXMLDOMDocument* document, CManifestReadReport& report)
{
    ComPtr<IXMLDOMParseError> error;
    if (document->get_parseError(&error) != S_OK || !error)
        return;
    unique_bstr reason;
    if (error->get_reason(reason.put()) == S_OK && reason)
    {
        report.m_strParseError.assign(reason.get(), ::SysStringLen(reason.get()));
        // The reason ends in a line break of its own.
        report.m_strParseError.erase(report.m_strParseError.find_last_not_of(L" \t\r\n") + 1);
    }
    error->get_line(&report.m_nErrorLine);
    error->get_linepos(&report.m_nErrorColumn);
}

CManifestReadReport::Child ReportedChild(IXMLDOMNode* node, std::wstring_view name,
                                         CManifestReadReport::Outcome outcome)
{
    CManifestReadReport::Child child;
    child.m_outcome = outcome;
    child.m_strName = name;
    node->get_nodeType(&child.m_nNodeType);
    return child;
}

// An "app" element that was read, and what became of it.
CManifestReadReport::Child ReportedEntry(IXMLDOMNode* node, const CUpdateInfo& entry,
                                         EntryFault fault, size_t index)
{
    CManifestReadReport::Child child =
        ReportedChild(node, L"app",
                      fault == ENTRY_VALID ? CManifestReadReport::CHILD_STORED
                                           : CManifestReadReport::CHILD_DROPPED);
    child.m_fault = fault;
    child.m_strAppId = entry.m_strAppId;
    child.m_strVersion = entry.m_strVersion;
    child.m_nType = entry.m_nType;
    child.m_strDownloadLink = entry.m_strDownloadLink;
    child.m_nRolloutStart = entry.m_nRolloutStart;
    child.m_nRolloutDays = entry.m_nRolloutDays;
    child.m_aOddExitCodes = entry.m_exitCodes.m_aOddItems;
    child.m_ullSize = entry.m_ullSize;
    child.m_sha256 = entry.m_sha256;
    child.m_nEntry = index;
    return child;
}
} // namespace

HRESULT CUpdateManifest::Load(const std::wstring& path, CManifestReadReport* report)
{
    std::wstring text;
    const HRESULT hr = ReadManifestFile(path, text, report != nullptr ? &report->m_mark : nullptr);
    return LoadDecoded(hr, text, report);
}

HRESULT CUpdateManifest::LoadBytes(std::string_view bytes, CManifestReadReport* report)
{
    std::wstring text;
    const HRESULT hr =
        DecodeManifestBytes(bytes, text, report != nullptr ? &report->m_mark : nullptr);
    return LoadDecoded(hr, text, report);
}

HRESULT CUpdateManifest::LoadDecoded(HRESULT decoded, const std::wstring& text,
                                     CManifestReadReport* report)
{
    HRESULT hr = decoded;
    if (FAILED(hr))
        Fail(report, MANIFEST_UNREADABLE, hr);
    else
        hr = LoadText(text, report);
    m_bLoaded = SUCCEEDED(hr);
    return hr;
}

HRESULT CUpdateManifest::LoadText(const std::wstring& text, CManifestReadReport* report)
{
    if (text.find(L"<!DOCTYPE") != std::wstring::npos)
        return Fail(report, MANIFEST_DOCUMENT_TYPE, E_FAIL);
    ComPtr<IXMLDOMDocument> document;
    if (const HRESULT hr =
            ::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, kDomDocumentInterface,
                               reinterpret_cast<void**>(document.GetAddressOf()));
        FAILED(hr))
        return Fail(report, MANIFEST_NO_PARSER, hr);
    ProhibitDocumentTypes(document.Get());
    const unique_bstr xml(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    const HRESULT hr = document->loadXML(xml.get(), &parsed);
    if (FAILED(hr) || parsed != VARIANT_TRUE)
    {
        if (report != nullptr)
            ReportParseError(document.Get(), *report);
        return Fail(report, MANIFEST_NOT_WELL_FORMED, FAILED(hr) ? hr : E_FAIL);
    }
    return ReadDocument(document.Get(), report);
}

HRESULT CUpdateManifest::ReadDocument(IXMLDOMDocument* document, CManifestReadReport* report)
{
    ComPtr<IXMLDOMNode> update;
    if (const HRESULT hr = FindFirstElement(document, L"update", update); FAILED(hr))
        return Fail(report, MANIFEST_NO_UPDATE, hr);
    std::wstring interval;
    if (const HRESULT hr = ReadStringAttribute(update.Get(), L"interval", interval); FAILED(hr))
        return Fail(report,
                    hr == HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) ? MANIFEST_NO_INTERVAL
                                                               : MANIFEST_BAD_INTERVAL,
                    hr);
    m_dwInterval = std::wcstoul(interval.c_str(), nullptr, 10);
    // Judged by each product's check, not here: an expired manifest is still read whole.
    m_bHasExpiry = ReadStringAttribute(update.Get(), L"expires", m_strExpires) !=
                   HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    m_bLoaded = true;
    if (report != nullptr)
        report->m_strInterval = interval;
    ReadEntries(update.Get(), report);
    return S_OK;
}

void CUpdateManifest::ReadEntries(IXMLDOMNode* update, CManifestReadReport* fullReport)
{
    CManifestReadReport* report =
        fullReport != nullptr && fullReport->m_bNodes ? fullReport : nullptr;
    // The entries are the run of "app" children from the first child on; any other node
    // ends them. The updater stops there; a report goes on to name what is never read.
    bool ended = false;
    ForEachChild(update, [&](IXMLDOMNode* child, std::wstring_view name) {
        if (ended || name != L"app")
        {
            if (report == nullptr)
                return false;
            CManifestReadReport::Child unread = ReportedChild(
                child, name,
                ended ? CManifestReadReport::CHILD_NOT_READ : CManifestReadReport::CHILD_ENDS_LIST);
            if (name == L"app")
                ReadAttribute(child, L"appid", unread.m_strAppId);
            report->m_children.push_back(std::move(unread));
            ended = true;
            return true;
        }
        CUpdateInfo entry(child);
        const EntryFault fault = entry.Validate();
        if (report != nullptr)
            report->m_children.push_back(ReportedEntry(child, entry, fault, m_entries.size()));
        if (fault != ENTRY_VALID)
        {
            if (fault != ENTRY_NO_APPID)
                m_dropped.emplace_back(ToLowerAscii(entry.m_strAppId), fault);
            return true;
        }
        m_entries.emplace_back(ToLowerAscii(entry.m_strAppId), std::move(entry));
        return true;
    });
}
