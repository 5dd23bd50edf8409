#include "LocalTime.h"

FILETIME CurrentLocalFileTime() noexcept
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    FILETIME result = {};
    ::SystemTimeToFileTime(&now, &result);
    return result;
}
