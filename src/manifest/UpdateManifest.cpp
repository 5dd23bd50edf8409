#include "UpdateManifest.h"

#include "framework/AsciiCase.h"
#include "framework/ErrorHandling.h"
#include "framework/UniqueResource.h"
#include "ManifestFile.h"
#include "XmlNode.h"

#include <wrl/client.h>

#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace
{
// The version-independent XML DOM document and its interfaces.
constexpr CLSID kDomDocumentClass = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kDomDocumentInterface = {
    0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kDomDocument2Interface = {
    0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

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

// The "interval" attribute read as an unsigned number.
HRESULT ReadInterval(IXMLDOMNode* update, DWORD& interval)
{
    std::wstring text;
    RETURN_IF_FAILED(ReadStringAttribute(update, L"interval", text));
    interval = std::wcstoul(text.c_str(), nullptr, 10);
    return S_OK;
}
} // namespace

HRESULT CUpdateManifest::Load(const std::wstring& path)
{
    std::wstring text;
    HRESULT hr = ReadManifestFile(path, text);
    if (SUCCEEDED(hr))
        hr = LoadText(text);
    m_bLoaded = SUCCEEDED(hr);
    return hr;
}

HRESULT CUpdateManifest::LoadText(const std::wstring& text)
{
    if (text.find(L"<!DOCTYPE") != std::wstring::npos)
        return E_FAIL;
    ComPtr<IXMLDOMDocument> document;
    RETURN_IF_FAILED(::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL,
                                        kDomDocumentInterface,
                                        reinterpret_cast<void**>(document.GetAddressOf())));
    ProhibitDocumentTypes(document.Get());
    const unique_bstr xml(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    RETURN_IF_FAILED(document->loadXML(xml.get(), &parsed));
    if (parsed != VARIANT_TRUE)
        return E_FAIL;
    return ReadDocument(document.Get());
}

HRESULT CUpdateManifest::ReadDocument(IXMLDOMDocument* document)
{
    ComPtr<IXMLDOMNode> update;
    RETURN_IF_FAILED(FindFirstElement(document, L"update", update));
    RETURN_IF_FAILED(ReadInterval(update.Get(), m_dwInterval));
    m_bLoaded = true;

    // The entries are the run of "app" children from the first child on; any other
    // node ends them.
    ForEachChild(update.Get(), [this](IXMLDOMNode* child, const std::wstring& name) {
        if (name != L"app")
            return false;
        CUpdateInfo entry(child);
        if (entry.IsValid())
            m_entries.emplace_back(ToLowerAscii(entry.m_strAppId), std::move(entry));
        return true;
    });
    return S_OK;
}
