/*
 * Reads the process token's user and owner into buffers that CTokenSids keeps, so the SIDs its
 * accessors return stay valid while the object lives.
 */
#include "TokenSids.h"

#include "ErrorHandling.h"
#include "UniqueResource.h"

namespace
{
HRESULT ReadInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& buffer)
{
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    // The sizing call is expected to fail. A size of 0 means it failed for another reason.
    if (size == 0)
        return HResultFromLastError();
    buffer.resize(size);
    if (!::GetTokenInformation(token, kind, buffer.data(), size, &size))
        return HResultFromLastError();
    return S_OK;
}
} // namespace

HRESULT CTokenSids::Read()
{
    unique_handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return HResultFromLastError();
    RETURN_IF_FAILED(ReadInformation(token.get(), TokenUser, m_user));
    RETURN_IF_FAILED(ReadInformation(token.get(), TokenOwner, m_owner));
    return S_OK;
}
