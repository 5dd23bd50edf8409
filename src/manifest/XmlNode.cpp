#include "XmlNode.h"

#include "framework/ComVariant.h"
#include "framework/UniqueResource.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace
{
bool TakeString(HRESULT hr, const unique_bstr& value, std::wstring& target)
{
    if (hr != S_OK)
        return false;
    target.assign(value.get(), ::SysStringLen(value.get()));
    return true;
}
} // namespace

bool ReadNodeName(IXMLDOMNode* node, std::wstring& name)
{
    unique_bstr value;
    const HRESULT hr = node->get_nodeName(value.put());
    return TakeString(hr, value, name);
}

bool ReadNodeText(IXMLDOMNode* node, std::wstring& text)
{
    unique_bstr value;
    const HRESULT hr = node->get_text(value.put());
    return TakeString(hr, value, text);
}

HRESULT ReadStringAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (element->get_attributes(&attributes) != S_OK || !attributes)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    const unique_bstr attributeName(::SysAllocString(name));
    ComPtr<IXMLDOMNode> attribute;
    if (attributes->getNamedItem(attributeName.get(), &attribute) != S_OK || !attribute)
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    ComVariant value;
    if (FAILED(attribute->get_nodeValue(value.put())) || value.get().vt != VT_BSTR)
        return E_FAIL;
    target.assign(value.get().bstrVal, ::SysStringLen(value.get().bstrVal));
    return S_OK;
}

bool ReadAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target)
{
    return SUCCEEDED(ReadStringAttribute(element, name, target));
}

void ForEachChild(IXMLDOMNode* parent,
                  const std::function<bool(IXMLDOMNode* child, const std::wstring& name)>& visit)
{
    ComPtr<IXMLDOMNode> child;
    if (parent->get_firstChild(&child) != S_OK)
        return;
    std::wstring name;
    while (child && ReadNodeName(child.Get(), name) && visit(child.Get(), name))
    {
        ComPtr<IXMLDOMNode> next;
        if (child->get_nextSibling(&next) != S_OK)
            break;
        child = std::move(next);
    }
}

void ForEachValueElement(
    IXMLDOMNode* parent,
    const std::function<void(const std::wstring& name, const std::wstring& text)>& visit)
{
    ForEachChild(parent, [&visit](IXMLDOMNode* child, const std::wstring& name) {
        std::wstring text;
        if (!ReadNodeText(child, text))
            return false;
        visit(name, text);
        return true;
    });
}
