#pragma once

#include "framework/Wnd.h"

// A message-only window of a thread that runs transfers, through which other threads ask
// that thread to abort the running transfer's binding. A binding belongs to the apartment of
// the thread that started it: COM allows its calls from that thread only. The download
// service serves the thread's messages while the transfer runs, so a posted request is
// handled there, between the service's own work.
//
// The window stays for the thread's life, one transfer after another (making and destroying
// a window is a round trip to the window server each). Each transfer has a serial of its
// own, and each request carries the serial of the transfer it is meant for: a request that
// arrives after its transfer has ended, while the next one runs, is dropped.
class CTransferStopWindow : public CWnd
{
  public:
    // Called on the window's thread for a request meant for the running transfer.
    using StopFunction = void (*)(void* context);

    // Makes the window on the calling thread; false when it cannot be made.
    bool Create();
    // The transfer that starts now on the window's thread: requests with the serial returned
    // call `function` with `context`, until End. Called on the window's thread.
    WPARAM Begin(StopFunction function, void* context) noexcept;
    // The transfer has ended: no request calls its function any more.
    void End() noexcept;
    // Asks for one call of the function of the transfer with `serial`, from any thread,
    // without waiting for it.
    static void Request(HWND window, WPARAM serial) noexcept;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static constexpr UINT WM_STOP_TRANSFER = WM_APP + 1;

    StopFunction m_pfnStop = nullptr;
    void* m_pContext = nullptr;
    // The running transfer's serial, 0 between transfers; the window's thread alone uses
    // them. 64 bits never come round again.
    WPARAM m_serial = 0;
    WPARAM m_lastSerial = 0;
};
