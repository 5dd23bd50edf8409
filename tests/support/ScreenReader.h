#pragma once

#include <windows.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A window read as a screen reader reads it (MSAA): each object or element with what a
// reader says of it, and its children. The calling thread must have COM initialised.
struct AccessibleNode
{
    Microsoft::WRL::ComPtr<IAccessible> pObject;
    // CHILDID_SELF for an object, the child's id for a simple element of pObject.
    LONG nChild = CHILDID_SELF;
    std::wstring strName;
    std::wstring strDescription;
    std::wstring strDefaultAction;
    LONG nRole = 0;
    std::vector<AccessibleNode> children;

    // What a reader's "activate" does.
    HRESULT DoDefaultAction() const;
};

// The window's object of that id (OBJID_CLIENT, OBJID_WINDOW) and its descendants down to
// `depth` levels; nothing when the window answers with no object.
std::optional<AccessibleNode> ReadAccessible(HWND window, LONG objectId, int depth = 3);

// The client objects of the window's child windows, each with its descendants: how a
// reader that follows windows finds standard controls (Wine's window objects are empty).
std::vector<AccessibleNode> ReadChildWindows(HWND window, int depth = 2);

// The first node, the root included, in depth-first order for which `match` holds.
const AccessibleNode* FindAccessible(const AccessibleNode& root,
                                     const std::function<bool(const AccessibleNode&)>& match);

// The tree as text, one node a line (role, name, description), for a failure's report.
std::string DescribeAccessible(const AccessibleNode& root);

// The first push button of that name.
const AccessibleNode* FindPushButton(const AccessibleNode& root, const std::wstring& name);

// Whether an EVENT_SYSTEM_ALERT was raised for a window of this process or another, while
// the object lives: the thread that makes it must dispatch messages for it to see any.
class AlertWatch
{
  public:
    AlertWatch();
    ~AlertWatch();
    AlertWatch(const AlertWatch&) = delete;
    AlertWatch& operator=(const AlertWatch&) = delete;

    bool IsSet() const { return m_hHook != nullptr; }
    // The windows alerts were raised for, in order.
    const std::vector<HWND>& Windows() const;

  private:
    HWINEVENTHOOK m_hHook;
};
