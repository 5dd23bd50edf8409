#pragma once

#include "UniqueResource.h"

// The device-context family. Each kind is released its own way, so each has its own type:
// a paint DC ends painting, a window's DC goes back to the window, a memory DC the code
// created is deleted.

// Painting in WM_PAINT: BeginPaint now, EndPaint on destruction.
class CPaintDC
{
  public:
    explicit CPaintDC(HWND window) noexcept : m_hWindow(window)
    {
        m_hDC = ::BeginPaint(window, &m_ps);
    }
    ~CPaintDC() { ::EndPaint(m_hWindow, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    operator HDC() const noexcept { return m_hDC; }

    PAINTSTRUCT m_ps = {};

  private:
    HWND m_hWindow;
    HDC m_hDC = nullptr;
};

struct ClientAreaTraits
{
    static HDC Get(HWND window) noexcept { return ::GetDC(window); }
};

struct WholeWindowTraits
{
    static HDC Get(HWND window) noexcept { return ::GetWindowDC(window); }
};

// A window's device context borrowed for the object's lifetime.
template <typename Traits> class WindowDeviceContext
{
  public:
    explicit WindowDeviceContext(HWND window) noexcept
        : m_hWindow(window), m_hDC(Traits::Get(window))
    {
    }
    ~WindowDeviceContext()
    {
        if (m_hDC != nullptr)
            ::ReleaseDC(m_hWindow, m_hDC);
    }
    WindowDeviceContext(const WindowDeviceContext&) = delete;
    WindowDeviceContext& operator=(const WindowDeviceContext&) = delete;

    operator HDC() const noexcept { return m_hDC; }

  private:
    HWND m_hWindow;
    HDC m_hDC;
};

// The client area, in client coordinates.
using CClientDC = WindowDeviceContext<ClientAreaTraits>;
// The whole window, frame included, in window coordinates.
using CWindowDC = WindowDeviceContext<WholeWindowTraits>;

// A memory device context compatible with another (the screen's when null), owned.
class CMemoryDC
{
  public:
    explicit CMemoryDC(HDC compatibleWith) noexcept : m_dc(::CreateCompatibleDC(compatibleWith)) {}

    operator HDC() const noexcept { return m_dc.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_dc); }

  private:
    unique_hdc m_dc;
};

// Selects a pen, brush, font or bitmap into a device context and puts the previous one
// back on destruction, before the caller's owner deletes the selected object.
class SelectGuard
{
  public:
    SelectGuard(HDC dc, HGDIOBJ object) noexcept
        : m_hDC(dc), m_hPrevious(::SelectObject(dc, object))
    {
    }
    ~SelectGuard()
    {
        if (m_hPrevious != nullptr && m_hPrevious != HGDI_ERROR)
            ::SelectObject(m_hDC, m_hPrevious);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

  private:
    HDC m_hDC;
    HGDIOBJ m_hPrevious;
};

// Fills a rectangle with one colour without a brush of the caller's.
inline void FillSolidRect(HDC dc, const RECT& rect, COLORREF color) noexcept
{
    const COLORREF previous = ::SetBkColor(dc, color);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, previous);
}
