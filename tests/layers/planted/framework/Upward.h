// Planted for the layer check's own test: the framework reaching up to the program.
#pragma once
#include "app/UpdaterApp.h"
