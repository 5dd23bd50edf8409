/*
 * Gives the name of an error code, covering the platform's download-service (INET_E_) codes and
 * the transfer's own outcomes from TransferCallback.h, so a failure can be reported by name rather
 * than only by number.
 */
#include "TransferErrorNames.h"

#include "TransferCallback.h"

#include <urlmon.h>

#include <array>
#include <utility>

// Searches the table from start to end and returns the first match; the names are static literals,
// so the pointer stays valid for the life of the program. For example, kTransferTimeLimit gives
// L"TIME_LIMIT".
const wchar_t* InternetErrorName(HRESULT hr)
{
    // The count must match the entries: more entries fail to compile, and fewer leave zero-filled
    // pairs at the end whose name is null.
    static constexpr std::array<std::pair<HRESULT, const wchar_t*>, 30> names = {{
        {INET_E_INVALID_URL, L"INET_E_INVALID_URL"},
        {INET_E_NO_SESSION, L"INET_E_NO_SESSION"},
        {INET_E_CANNOT_CONNECT, L"INET_E_CANNOT_CONNECT"},
        {INET_E_RESOURCE_NOT_FOUND, L"INET_E_RESOURCE_NOT_FOUND"},
        {INET_E_OBJECT_NOT_FOUND, L"INET_E_OBJECT_NOT_FOUND"},
        {INET_E_DATA_NOT_AVAILABLE, L"INET_E_DATA_NOT_AVAILABLE"},
        {INET_E_DOWNLOAD_FAILURE, L"INET_E_DOWNLOAD_FAILURE"},
        {INET_E_AUTHENTICATION_REQUIRED, L"INET_E_AUTHENTICATION_REQUIRED"},
        {INET_E_NO_VALID_MEDIA, L"INET_E_NO_VALID_MEDIA"},
        {INET_E_CONNECTION_TIMEOUT, L"INET_E_CONNECTION_TIMEOUT"},
        {INET_E_INVALID_REQUEST, L"INET_E_INVALID_REQUEST"},
        {INET_E_UNKNOWN_PROTOCOL, L"INET_E_UNKNOWN_PROTOCOL"},
        {INET_E_SECURITY_PROBLEM, L"INET_E_SECURITY_PROBLEM"},
        {INET_E_CANNOT_LOAD_DATA, L"INET_E_CANNOT_LOAD_DATA"},
        {INET_E_CANNOT_INSTANTIATE_OBJECT, L"INET_E_CANNOT_INSTANTIATE_OBJECT"},
        {INET_E_REDIRECT_FAILED, L"INET_E_REDIRECT_FAILED"},
        {INET_E_REDIRECT_TO_DIR, L"INET_E_REDIRECT_TO_DIR"},
        {INET_E_CANNOT_LOCK_REQUEST, L"INET_E_CANNOT_LOCK_REQUEST"},
        {INET_E_USE_EXTEND_BINDING, L"INET_E_USE_EXTEND_BINDING"},
        {INET_E_TERMINATED_BIND, L"INET_E_TERMINATED_BIND"},
        {INET_E_INVALID_CERTIFICATE, L"INET_E_INVALID_CERTIFICATE"},
        {INET_E_CODE_DOWNLOAD_DECLINED, L"INET_E_CODE_DOWNLOAD_DECLINED"},
        {INET_E_RESULT_DISPATCHED, L"INET_E_RESULT_DISPATCHED"},
        {INET_E_CANNOT_REPLACE_SFP_FILE, L"INET_E_CANNOT_REPLACE_SFP_FILE"},
        {INET_E_CODE_INSTALL_SUPPRESSED, L"INET_E_CODE_INSTALL_SUPPRESSED"},
        {INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY, L"INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY"},
        // Ours: the policy allows https only.
        {kTransferNotHttps, L"HTTPS_REQUIRED"},
        // The byte bounds: the Win32 errors they are made of.
        {kTransferTooLarge, L"ERROR_FILE_TOO_LARGE"},
        {kTransferDiskFull, L"ERROR_DISK_FULL"},
        // Ours: the transfer took longer than its time limit.
        {kTransferTimeLimit, L"TIME_LIMIT"},
    }};
    for (const auto& [code, name] : names)
    {
        if (code == hr)
            return name;
    }
    // Null for any code not listed, S_OK included, so a caller must fall back on the number.
    return nullptr;
}
