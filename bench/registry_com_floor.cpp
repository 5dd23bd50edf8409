#include "framework/ComApartment.h"
#include "RegistryFloor.h"

// The idle run's floor with the one step the updater's design puts before reading the
// products: joining a single-threaded COM apartment, which under Wine creates the
// apartment's window and so starts the display driver. A diagnostic: it tells how much of
// the idle run the design prescribes beyond the registry.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const ComApartment apartment;
    return ReadProductsOnce();
}
