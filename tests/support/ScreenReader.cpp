/*
 * Reads windows' accessibility trees through IAccessible into AccessibleNode values, then searches
 * or prints them, and collects windows that raise system alerts. ReadNode takes the name,
 * description, default action and role of an object or one of its simple children. It then
 * descends to the given depth, reading simple children by id and full child objects through their
 * own interface. AlertWatch installs an out-of-context event hook that appends to one process-wide
 * list.
 */
#include "support/ScreenReader.h"

#include <oleauto.h>

namespace
{
// What one of the text properties says; empty when it says nothing.
std::wstring ReadText(IAccessible* object, const VARIANT& child,
                      HRESULT (STDMETHODCALLTYPE IAccessible::*property)(VARIANT, BSTR*))
{
    // SysFreeString does nothing for null, so the string is freed whatever the call returned.
    BSTR text = nullptr;
    const HRESULT hr = (object->*property)(child, &text);
    std::wstring result;
    // The length comes from the BSTR, so embedded NULs are kept.
    if (SUCCEEDED(hr) && text != nullptr)
        result.assign(text, ::SysStringLen(text));
    ::SysFreeString(text);
    return result;
}

// A VT_I4 child id, as IAccessible methods take to name an element; CHILDID_SELF names the object
// itself.
VARIANT ChildVariant(LONG child)
{
    VARIANT variant;
    ::VariantInit(&variant);
    variant.vt = VT_I4;
    variant.lVal = child;
    return variant;
}

AccessibleNode ReadNode(Microsoft::WRL::ComPtr<IAccessible> object, LONG child, int depth)
{
    AccessibleNode node;
    node.pObject = object;
    node.nChild = child;
    const VARIANT self = ChildVariant(child);
    node.strName = ReadText(object.Get(), self, &IAccessible::get_accName);
    node.strDescription = ReadText(object.Get(), self, &IAccessible::get_accDescription);
    node.strDefaultAction = ReadText(object.Get(), self, &IAccessible::get_accDefaultAction);
    VARIANT role;
    ::VariantInit(&role);
    // A role given as a string, or none at all, leaves nRole at its default.
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4)
        node.nRole = role.lVal;
    ::VariantClear(&role);
    // Simple children have no children of their own. Depth 0 reads only this node, and depth 1
    // reads an object and its direct children.
    if (child != CHILDID_SELF || depth <= 0)
        return node;

    long count = 0;
    if (FAILED(object->get_accChildCount(&count)) || count <= 0)
        return node;
    // AccessibleChildren may fill fewer entries than counted; only the obtained ones are read.
    std::vector<VARIANT> children(static_cast<size_t>(count));
    long obtained = 0;
    if (FAILED(::AccessibleChildren(object.Get(), 0, count, children.data(), &obtained)))
        return node;
    for (long i = 0; i < obtained; ++i)
    {
        VARIANT& entry = children[static_cast<size_t>(i)];
        // A VT_I4 entry is a simple child of this same object; a VT_DISPATCH entry is an object of
        // its own, queried for IAccessible.
        if (entry.vt == VT_I4)
        {
            node.children.push_back(ReadNode(object, entry.lVal, depth - 1));
        }
        else if (entry.vt == VT_DISPATCH && entry.pdispVal != nullptr)
        {
            Microsoft::WRL::ComPtr<IAccessible> childObject;
            if (SUCCEEDED(entry.pdispVal->QueryInterface(
                    __uuidof(IAccessible), reinterpret_cast<void**>(childObject.GetAddressOf()))))
                node.children.push_back(ReadNode(childObject, CHILDID_SELF, depth - 1));
        }
        ::VariantClear(&entry);
    }
    return node;
}

std::vector<HWND>& AlertWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

void CALLBACK OnAlert(HWINEVENTHOOK, DWORD event, HWND window, LONG, LONG, DWORD, DWORD)
{
    if (event == EVENT_SYSTEM_ALERT)
        AlertWindows().push_back(window);
}
} // namespace

HRESULT AccessibleNode::DoDefaultAction() const
{
    // Acts on the element the node names, through the object the node's ComPtr keeps alive.
    return pObject->accDoDefaultAction(ChildVariant(nChild));
}

std::optional<AccessibleNode> ReadAccessible(HWND window, LONG objectId, int depth)
{
    Microsoft::WRL::ComPtr<IAccessible> object;
    // __uuidof, not IID_IAccessible: MinGW's import library resolves that name to code.
    if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(objectId),
                                            __uuidof(IAccessible),
                                            reinterpret_cast<void**>(object.GetAddressOf()))) ||
        !object)
        return std::nullopt;
    return ReadNode(object, CHILDID_SELF, depth);
}

std::vector<AccessibleNode> ReadChildWindows(HWND window, int depth)
{
    std::vector<AccessibleNode> nodes;
    // Only direct children are visited, in z-order; windows offering no accessible object are
    // skipped.
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
    {
        if (std::optional<AccessibleNode> node = ReadAccessible(child, OBJID_CLIENT, depth))
            nodes.push_back(std::move(*node));
    }
    return nodes;
}

// Searches depth-first, testing the root before its children, and the first match wins. The result
// points into root and is valid only while root lives.
const AccessibleNode* FindAccessible(const AccessibleNode& root,
                                     const std::function<bool(const AccessibleNode&)>& match)
{
    if (match(root))
        return &root;
    for (const AccessibleNode& child : root.children)
    {
        if (const AccessibleNode* found = FindAccessible(child, match))
            return found;
    }
    return nullptr;
}

namespace
{
std::string Ascii(const std::wstring& text)
{
    std::string result;
    // Each non-ASCII character becomes '?'.
    for (const wchar_t c : text)
        result += c < 128 ? static_cast<char>(c) : '?';
    return result;
}

void Describe(const AccessibleNode& node, int depth, std::string& out)
{
    // Each level of depth indents the line by two more spaces.
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "role " + std::to_string(node.nRole) +
           " \"" + Ascii(node.strName) + "\" \"" + Ascii(node.strDescription) + "\"\n";
    for (const AccessibleNode& child : node.children)
        Describe(child, depth + 1, out);
}
} // namespace

std::string DescribeAccessible(const AccessibleNode& root)
{
    std::string out;
    Describe(root, 0, out);
    return out;
}

const AccessibleNode* FindPushButton(const AccessibleNode& root, const std::wstring& name)
{
    return FindAccessible(root, [&](const AccessibleNode& node) {
        // The name must match exactly, case included.
        return node.nRole == ROLE_SYSTEM_PUSHBUTTON && node.strName == name;
    });
}

AlertWatch::AlertWatch()
    : m_hHook(::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &OnAlert, 0, 0,
                                WINEVENT_OUTOFCONTEXT))
{
    // The list is shared by every watch, so a new watch empties it and keeps only later alerts.
    AlertWindows().clear();
}

AlertWatch::~AlertWatch()
{
    // A hook that failed to install is null and is not unhooked.
    if (m_hHook != nullptr)
        ::UnhookWinEvent(m_hHook);
}

const std::vector<HWND>& AlertWatch::Windows() const
{
    // The windows in the order their alerts came, possibly listing one window more than once.
    return AlertWindows();
}
