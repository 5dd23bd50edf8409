#pragma once

#include "Transfer.h"

#include <string>

// Fetches one URL into a new temporary file, blocking the calling thread without a
// window. Construction does the whole transfer (a CTransfer, with its checks and its
// limits); afterwards m_hr tells the outcome (negative: failure) and m_strFile names the
// file, which the caller owns.
class CDownloader
{
  public:
    explicit CDownloader(const std::wstring& url, const CTransferLimits& limits = {});

    std::wstring m_strURL;
    std::wstring m_strFile;
    HRESULT m_hr = E_ABORT;
    // The HTTP status of the server's last answer; 0 when none came.
    DWORD m_dwHttpStatus = 0;
};
