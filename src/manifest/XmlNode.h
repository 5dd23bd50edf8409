#pragma once

#include <msxml2.h>

#include <functional>
#include <string>
#include <string_view>

// Small readers over the XML DOM, each telling only whether it could read.

// The node's name; false when it cannot be read.
bool ReadNodeName(IXMLDOMNode* node, std::wstring& name);

// A string attribute of an element, looked up by its exact name: ERROR_BAD_FORMAT as an
// HRESULT when the node is no element or the attribute is missing, E_FAIL when its
// value cannot be read or is not a string. On failure the target is left unchanged.
HRESULT ReadStringAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target);

// The same, telling only whether the attribute could be read.
bool ReadAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target);

// Calls visit(child, name) for each child in order; stops after the last child, when a
// child's name cannot be read, or when visit answers false. The name lasts for the call.
void ForEachChild(IXMLDOMNode* parent,
                  const std::function<bool(IXMLDOMNode* child, std::wstring_view name)>& visit);

// Calls visit(name, text) for each child with its text content; stops after the last
// child or when a child's name or text cannot be read. Name and text last for the call.
void ForEachValueElement(
    IXMLDOMNode* parent,
    const std::function<void(std::wstring_view name, std::wstring_view text)>& visit);
