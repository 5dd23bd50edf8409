#pragma once

#include <windows.h>

// The last error of the call just made, as an HRESULT; E_FAIL when the call left none.
inline HRESULT HResultFromLastError() noexcept
{
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

#define RETURN_IF_FAILED(expression)                                                               \
    do                                                                                             \
    {                                                                                              \
        const HRESULT hrReturnIfFailed = (expression);                                             \
        if (FAILED(hrReturnIfFailed))                                                              \
            return hrReturnIfFailed;                                                               \
    } while (false)
