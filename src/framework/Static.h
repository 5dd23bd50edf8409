#pragma once

#include "Wnd.h"

// A static control of a dialog, bound with CDialog::BindControl.
class CStatic : public CWnd
{
};
