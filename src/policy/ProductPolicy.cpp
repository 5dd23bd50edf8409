/*
 * Names an update mode for the run log; any mode but off and ask first reads as the manifest's.
 */
#include "ProductPolicy.h"

const wchar_t* UpdateModeName(UpdateMode mode)
{
    switch (mode)
    {
    case UPDATE_MODE_OFF:
        return L"off";
    case UPDATE_MODE_ASK_FIRST:
        return L"ask first";
    default:
        return L"as the manifest says";
    }
}
