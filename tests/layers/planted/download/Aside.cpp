// Planted for the layer check's own test: the transfers reaching aside to the windows.
#include "Aside.h"
#include "ui/MessageDlg.h"
