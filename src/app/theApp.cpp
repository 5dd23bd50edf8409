#include "UpdaterApp.h"

// The program's one application object; the framework's entry point runs it.
CUpdaterApp theApp;
