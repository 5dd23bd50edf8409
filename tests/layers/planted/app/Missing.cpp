// Planted for the layer check's own test: a header moved away, no longer beside the file.
#include "framework/Wnd.h"
#include "InstallerFile.h"
