#include "decision/SignatureAddress.h"

std::wstring SignatureAddress(std::wstring_view manifestUrl)
{
    // The path ends where the query or the fragment begins, whichever comes first.
    const size_t end = manifestUrl.find_first_of(L"?#");
    const size_t pathEnd = end == std::wstring_view::npos ? manifestUrl.size() : end;
    std::wstring address(manifestUrl.substr(0, pathEnd));
    address += L".p7s";
    address += manifestUrl.substr(pathEnd);
    return address;
}
