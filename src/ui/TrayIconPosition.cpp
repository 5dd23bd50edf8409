#include "ui/TrayIconPosition.h"

#include "framework/UniqueResource.h"
#include "ui/NotifyIconShell.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

// The shell's bitness is judged as a 64-bit process sees it: only a WOW64 process is 32-bit.
static_assert(sizeof(void*) == 8, "the tray icon search expects a 64-bit build");

namespace
{
const wchar_t kTaskbarClass[] = L"Shell_TrayWnd";
const wchar_t kToolbarClass[] = L"ToolbarWindow32";
// The taskbar's notification area.
const wchar_t kTrayClass[] = L"TrayNotifyWnd";

// A shell that does not answer a toolbar request within this time is taken for hung.
constexpr UINT kToolbarAnswerMilliseconds = 1000;

// What the search does in the shell's process: allocate, let the toolbar write, read.
constexpr DWORD kShellAccess =
    PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_LIMITED_INFORMATION;

constexpr std::size_t kLargestButtonRecord = 32;
constexpr std::size_t kLargestIconData = 12;

template <typename Value> Value ReadLittleEndian(std::span<const std::uint8_t> bytes)
{
    Value value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        value |= static_cast<Value>(bytes[i]) << (8 * i);
    return value;
}

// How many of `size` bytes at `address` in `process` arrived in `destination`; a partial
// copy still reports its count.
std::size_t ReadRemote(HANDLE process, std::uint64_t address, void* destination, std::size_t size)
{
    SIZE_T read = 0;
    ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), destination, size, &read);
    return read;
}

// A read/write block committed in another process and released with it.
class RemoteBuffer
{
  public:
    RemoteBuffer(HANDLE process, std::size_t size)
        : m_hProcess(process),
          m_pAddress(
              ::VirtualAllocEx(process, nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
    {
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    ~RemoteBuffer()
    {
        if (m_pAddress)
            ::VirtualFreeEx(m_hProcess, m_pAddress, 0, MEM_RELEASE);
    }

    explicit operator bool() const { return m_pAddress != nullptr; }
    LPARAM Address() const { return reinterpret_cast<LPARAM>(m_pAddress); }

    std::size_t Read(void* destination, std::size_t size) const
    {
        return ReadRemote(m_hProcess, reinterpret_cast<std::uint64_t>(m_pAddress), destination,
                          size);
    }

  private:
    HANDLE m_hProcess;
    void* m_pAddress;
};

std::optional<TrayRecordLayout> LayoutOfProcess(HANDLE process)
{
    BOOL bWow64 = FALSE;
    if (!::IsWow64Process(process, &bWow64))
        return std::nullopt;
    return bWow64 ? TrayRecordLayout::Bits32 : TrayRecordLayout::Bits64;
}

enum class ToolbarSearch
{
    Found,
    NotHere,
    // The toolbar did not answer in time: the shell is hung or busy, and asking its other
    // toolbars would only wait again.
    NoAnswer,
};

// A toolbar request that waits at most a second, and not at all for a window the system
// already takes for hung.
std::optional<LRESULT> AskToolbar(HWND toolbar, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(toolbar, message, wParam, lParam, SMTO_ABORTIFHUNG,
                               kToolbarAnswerMilliseconds, &result))
        return std::nullopt;
    return static_cast<LRESULT>(result);
}

std::optional<RECT> WindowRectOf(HWND window)
{
    RECT rect = {};
    if (window == nullptr || !::GetWindowRect(window, &rect))
        return std::nullopt;
    return rect;
}

// Looks for the icon among the buttons of one toolbar. Every failure but a request left
// unanswered means "not in this toolbar", so the caller goes on with the next one.
ToolbarSearch FindIconInToolbar(HWND toolbar, HWND owner, int id, RECT& out)
{
    DWORD processId = static_cast<DWORD>(-1);
    ::GetWindowThreadProcessId(toolbar, &processId);
    if (processId == 0)
        return ToolbarSearch::NotHere;
    const unique_handle process(::OpenProcess(kShellAccess, FALSE, processId));
    if (!process)
        return ToolbarSearch::NotHere;
    const std::optional<TrayRecordLayout> layout = LayoutOfProcess(process.get());
    if (!layout)
        return ToolbarSearch::NotHere;

    const std::optional<LRESULT> count = AskToolbar(toolbar, TB_BUTTONCOUNT, 0, 0);
    if (!count)
        return ToolbarSearch::NoAnswer;
    const RemoteBuffer buffer(process.get(), TrayButtonRecordSize(*layout));
    if (!buffer)
        return ToolbarSearch::NotHere;
    for (int index = 0; index < static_cast<int>(*count); ++index)
    {
        std::array<std::uint8_t, kLargestButtonRecord> recordBytes = {};
        if (!AskToolbar(toolbar, TB_GETBUTTON, static_cast<WPARAM>(index), buffer.Address()))
            return ToolbarSearch::NoAnswer;
        const std::optional<TrayButtonRecord> record = DecodeTrayButtonRecord(
            *layout, std::span(recordBytes.data(),
                               buffer.Read(recordBytes.data(), TrayButtonRecordSize(*layout))));
        if (!record)
            continue;

        std::array<std::uint8_t, kLargestIconData> dataBytes = {};
        const std::optional<TrayIconIdentity> icon = DecodeTrayIconData(
            *layout,
            std::span(dataBytes.data(), ReadRemote(process.get(), record->nDataAddress,
                                                   dataBytes.data(), TrayIconDataSize(*layout))));
        if (!icon || icon->hwndOwner != owner || icon->nIconId != id)
            continue;
        if (record->bHidden)
            return ToolbarSearch::NotHere;

        RECT rect = {};
        if (!AskToolbar(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), buffer.Address()))
            return ToolbarSearch::NoAnswer;
        if (buffer.Read(&rect, sizeof(rect)) < sizeof(rect))
            continue;
        ::MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        out = rect;
        return ToolbarSearch::Found;
    }
    return ToolbarSearch::NotHere;
}
} // namespace

std::size_t TrayButtonRecordSize(TrayRecordLayout layout)
{
    return layout == TrayRecordLayout::Bits64 ? 32 : 20;
}

std::size_t TrayIconDataSize(TrayRecordLayout layout)
{
    return layout == TrayRecordLayout::Bits64 ? 12 : 8;
}

std::optional<TrayButtonRecord> DecodeTrayButtonRecord(TrayRecordLayout layout,
                                                       std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < TrayButtonRecordSize(layout))
        return std::nullopt;
    TrayButtonRecord record;
    record.bHidden = (bytes[8] & TBSTATE_HIDDEN) != 0;
    record.nDataAddress = layout == TrayRecordLayout::Bits64
                              ? ReadLittleEndian<std::uint64_t>(bytes.subspan(16))
                              : ReadLittleEndian<std::uint32_t>(bytes.subspan(12));
    return record;
}

std::optional<TrayIconIdentity> DecodeTrayIconData(TrayRecordLayout layout,
                                                   std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < TrayIconDataSize(layout))
        return std::nullopt;
    TrayIconIdentity icon;
    if (layout == TrayRecordLayout::Bits64)
    {
        icon.hwndOwner = reinterpret_cast<HWND>(ReadLittleEndian<std::uint64_t>(bytes));
        icon.nIconId = static_cast<int>(ReadLittleEndian<std::uint32_t>(bytes.subspan(8)));
    }
    else
    {
        // A 32-bit process's window handle widens with its sign, as the platform widens it.
        const auto handle = static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(bytes));
        icon.hwndOwner = reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
        icon.nIconId = static_cast<int>(ReadLittleEndian<std::uint32_t>(bytes.subspan(4)));
    }
    return icon;
}

RECT ScreenCornerRect(int screenWidth, int screenHeight)
{
    return {screenWidth - 40, screenHeight - 20, screenWidth, screenHeight};
}

RECT TaskbarTrayEnd(const RECT& taskbar)
{
    const LONG width = taskbar.right - taskbar.left;
    const LONG height = taskbar.bottom - taskbar.top;
    if (width >= height)
        return {taskbar.right - height, taskbar.top, taskbar.right, taskbar.bottom};
    return {taskbar.left, taskbar.bottom - width, taskbar.right, taskbar.bottom};
}

bool ShellIconRectCounts(const RECT& icon, const std::optional<RECT>& taskbar)
{
    if (::IsRectEmpty(&icon) || !taskbar)
        return false;
    const POINT centre = {icon.left + (icon.right - icon.left) / 2,
                          icon.top + (icon.bottom - icon.top) / 2};
    return ::PtInRect(&*taskbar, centre) != FALSE;
}

POINT IconAnchor(const RECT& button)
{
    return {button.left + 4, button.top + 6};
}

POINT EstimateAnchor(const RECT& estimate, const std::optional<RECT>& taskbar)
{
    RECT moved = estimate;
    ::OffsetRect(&moved, -16, 0);
    POINT anchor = IconAnchor(moved);
    if (taskbar && !::IsRectEmpty(&*taskbar))
    {
        anchor.x = std::clamp(anchor.x, taskbar->left, taskbar->right - 1);
        anchor.y = std::clamp(anchor.y, taskbar->top, taskbar->bottom - 1);
    }
    return anchor;
}

int CTrayIconPosition::GetIconAnchor(POINT& point) const
{
    if (!m_hwndOwner || m_nIconId == -1)
        return -1;
    const std::optional<RECT> taskbar = WindowRectOf(::FindWindowW(kTaskbarClass, nullptr));
    RECT rect = {};
    if (CNotifyIconShell::GetIconRect(m_hwndOwner, static_cast<UINT>(m_nIconId), rect) &&
        ShellIconRectCounts(rect, taskbar))
        point = IconAnchor(rect);
    else if (FindIconRect(m_hwndOwner, m_nIconId, rect))
        point = IconAnchor(rect);
    else
        point = EstimateAnchor(GetFallbackRect(), taskbar);
    return 1;
}

bool CTrayIconPosition::FindIconRect(HWND owner, int id, RECT& out)
{
    const HWND taskbar = ::FindWindowW(kTaskbarClass, nullptr);
    if (!taskbar)
        return false;
    // Only toolbar controls understand toolbar requests: to any other window (the taskbar
    // itself on a shell without toolbars) they are messages of the shell's own.
    TrayToolbarList list;
    CollectToolbars(::GetWindow(taskbar, GW_CHILD), list);
    for (int i = 0; i < list.nCount; ++i)
    {
        switch (FindIconInToolbar(list.ahwnd[i], owner, id, out))
        {
        case ToolbarSearch::Found:
            return true;
        case ToolbarSearch::NoAnswer:
            return false;
        case ToolbarSearch::NotHere:
            break;
        }
    }
    return false;
}

RECT CTrayIconPosition::GetFallbackRect()
{
    const HWND taskbar = ::FindWindowW(kTaskbarClass, nullptr);
    if (!taskbar)
        return ScreenCornerRect(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    TrayToolbarList list;
    CollectToolbars(::GetWindow(taskbar, GW_CHILD), list);
    if (list.nCount > 0)
        return WindowRectOf(list.ahwnd[0]).value_or(RECT{});
    // Never the taskbar as a whole: the estimate would lie left of its start, the end away
    // from the notification area, and on a monitor to the left when there is one.
    if (const std::optional<RECT> tray =
            WindowRectOf(::FindWindowExW(taskbar, nullptr, kTrayClass, nullptr));
        tray && !::IsRectEmpty(&*tray))
        return *tray;
    return TaskbarTrayEnd(WindowRectOf(taskbar).value_or(RECT{}));
}

void CTrayIconPosition::CollectToolbars(HWND first, TrayToolbarList& list)
{
    for (HWND window = first; window; window = ::GetWindow(window, GW_HWNDNEXT))
    {
        if (const HWND child = ::GetWindow(window, GW_CHILD))
            CollectToolbars(child, list);
        wchar_t className[256] = L"";
        ::GetClassNameW(window, className, 256);
        if (std::wcscmp(className, kToolbarClass) == 0 && list.nCount < TrayToolbarList::kCapacity)
            list.ahwnd[list.nCount++] = window;
    }
}
