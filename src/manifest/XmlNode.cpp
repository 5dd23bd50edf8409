/*
 * Thin readers over the MSXML DOM that turn its HRESULTs into a yes or no, or into a small set of
 * errors. Names and texts come back as BSTRs held by unique_bstr and are passed on as views that
 * last only while that holder lives. ForEachValueElement is built on ForEachChild, which walks the
 * siblings one at a time.
 */
#include "XmlNode.h"

#include "DomIdentifiers.h"
#include "framework/ComVariant.h"
#include "framework/UniqueResource.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace
{
// The length comes from the BSTR's own length prefix rather than a scan for NUL, and a null BSTR
// gives an empty view.
std::wstring_view ViewOf(const unique_bstr& value)
{
    return std::wstring_view(value.get(), ::SysStringLen(value.get()));
}
} // namespace

bool ReadNodeName(IXMLDOMNode* node, std::wstring& name)
{
    unique_bstr value;
    if (node->get_nodeName(value.put()) != S_OK)
        return false;
    name = ViewOf(value);
    return true;
}

HRESULT ReadStringAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target)
{
    // The element's own lookup reads the value in one call, without a node for the
    // attribute or for the element's attribute map.
    ComPtr<IXMLDOMElement> asElement;
    if (FAILED(element->QueryInterface(kDomElementInterface,
                                       reinterpret_cast<void**>(asElement.GetAddressOf()))))
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    const unique_bstr attributeName(::SysAllocString(name));
    ComVariant value;
    const HRESULT hr = asElement->getAttribute(attributeName.get(), value.put());
    if (FAILED(hr))
        return E_FAIL;
    // getAttribute answers S_FALSE with a null variant for a missing attribute. Either sign of
    // that gives ERROR_BAD_FORMAT, so callers can tell an absent attribute from a read that
    // failed.
    if (hr != S_OK || value.get().vt == VT_NULL)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    if (value.get().vt != VT_BSTR)
        return E_FAIL;
    target.assign(value.get().bstrVal, ::SysStringLen(value.get().bstrVal));
    return S_OK;
}

bool ReadAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target)
{
    return SUCCEEDED(ReadStringAttribute(element, name, target));
}

void ForEachChild(IXMLDOMNode* parent,
                  const std::function<bool(IXMLDOMNode* child, std::wstring_view name)>& visit)
{
    // The names are looked at where the parser gives them, not copied: a manifest of
    // thousands of entries has tens of thousands of them.
    ComPtr<IXMLDOMNode> child;
    // S_FALSE with no child means an empty parent, which visits nothing.
    if (parent->get_firstChild(&child) != S_OK)
        return;
    while (child)
    {
        unique_bstr name;
        if (child->get_nodeName(name.put()) != S_OK || !visit(child.Get(), ViewOf(name)))
            break;
        ComPtr<IXMLDOMNode> next;
        // S_FALSE at the last child ends the walk, and only one child reference is held at a time.
        if (child->get_nextSibling(&next) != S_OK)
            break;
        child = std::move(next);
    }
}

void ForEachValueElement(
    IXMLDOMNode* parent,
    const std::function<void(std::wstring_view name, std::wstring_view text)>& visit)
{
    ForEachChild(parent, [&visit](IXMLDOMNode* child, std::wstring_view name) {
        unique_bstr text;
        // Answering false stops ForEachChild, so the siblings after an unreadable text are not
        // visited.
        if (child->get_text(text.put()) != S_OK)
            return false;
        visit(name, ViewOf(text));
        return true;
    });
}
