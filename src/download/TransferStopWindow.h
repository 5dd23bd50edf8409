#pragma once

#include "framework/Wnd.h"

// A message-only window on the thread that runs a transfer, through which other threads
// ask that thread to abort the transfer's binding. A binding belongs to the apartment of
// the thread that started it: COM allows its calls from that thread only. The download
// service serves the thread's messages while the transfer runs, so a posted request is
// handled there, between the service's own work.
class CTransferStopWindow : public CWnd
{
  public:
    // Called on the window's thread for each request.
    using StopFunction = void (*)(void* context);

    // Makes the window on the calling thread; false when it cannot be made.
    bool Create(StopFunction function, void* context);
    // Asks for one call of the function on the window's thread, from any thread, without
    // waiting for it.
    static void Request(HWND window) noexcept;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static constexpr UINT WM_STOP_TRANSFER = WM_APP + 1;

    StopFunction m_pfnStop = nullptr;
    void* m_pContext = nullptr;
};
