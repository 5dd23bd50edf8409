#pragma once

#include "framework/Static.h"

// The close glyph of the plain notification box: a static icon that takes mouse clicks
// and cancels its dialog on a press of the left button.
class CCloseIcon : public CStatic
{
  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
