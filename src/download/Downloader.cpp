/*
 * Runs one CTransfer to its end inside the constructor, then keeps its outcome, HTTP status and
 * paths.
 */
#include "Downloader.h"

CDownloader::CDownloader(const std::wstring& url, const CTransferLimits& limits)
{
    CTransfer transfer(url, limits);
    m_hr = transfer.Run();
    m_dwHttpStatus = transfer.HttpStatus();
    // Moved only once Run has returned, since the transfer is not read again.
    m_strURL = std::move(transfer.m_strURL);
    m_strFile = std::move(transfer.m_strFile);
}
