#pragma once

#include "Wnd.h"

// A push button of a dialog, bound with CDialog::BindControl.
class CButton : public CWnd
{
};
