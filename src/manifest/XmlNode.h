#pragma once

#include <msxml2.h>

#include <functional>
#include <string>

// Small readers over the XML DOM, each telling only whether it could read.

// The node's name; false when it cannot be read.
bool ReadNodeName(IXMLDOMNode* node, std::wstring& name);

// The text of the node and of all its descendants, concatenated.
bool ReadNodeText(IXMLDOMNode* node, std::wstring& text);

// A string attribute of an element, looked up by its exact name. On any failure, a
// missing attribute or a value that is not a string, the target is left unchanged.
bool ReadAttribute(IXMLDOMNode* element, const wchar_t* name, std::wstring& target);

// Calls visit(child, name) for each child in order; stops after the last child, when a
// child's name cannot be read, or when visit answers false.
void ForEachChild(IXMLDOMNode* parent,
                  const std::function<bool(IXMLDOMNode* child, const std::wstring& name)>& visit);

// Calls visit(name, text) for each child with its text content; stops after the last
// child or when a child's name or text cannot be read.
void ForEachValueElement(
    IXMLDOMNode* parent,
    const std::function<void(const std::wstring& name, const std::wstring& text)>& visit);
