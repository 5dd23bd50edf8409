#pragma once

#include <windows.h>

// The names of the errors an installer's signature check and launch end with, for whatever
// tells of them: the run log and the manifest check.

// A signature check's failure: its code's name and what it means to a maker.
struct TrustError
{
    const wchar_t* pszName;
    const wchar_t* pszMeaning;
};

// The signature check's failure of the code; null for a code without a name.
const TrustError* FindTrustError(HRESULT hr);

// The name of an error an installer's launch fails with ("ERROR_CANCELLED"); null for a
// code without one.
const wchar_t* LaunchErrorName(HRESULT hr);
