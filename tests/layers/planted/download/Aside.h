// Planted for the layer check's own test: includes the check lets pass.
#pragma once
#include "framework/Wnd.h"
#include "res/resource.h"
#include <windows.h>
