#pragma once

#include "framework/Wnd.h"

#include <vector>

// A message-only window of the test's own that records the commands posted to it, as a
// balloon's notify window receives its answer.
class NotifyRecorder : public CWnd
{
  public:
    NotifyRecorder();

    std::vector<WPARAM> m_results;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
