#include "RegistryFloor.h"

// The idle run's floor: the registry reads of every product and nothing else. A
// GUI-subsystem program like the updater, so that both start alike.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return ReadProductsOnce();
}
