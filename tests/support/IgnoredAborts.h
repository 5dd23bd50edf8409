#pragma once

#include "download/TransferCallback.h"

// For its lifetime, a transfer's request to abort its binding does nothing, as on a
// platform whose download service ignores the request or waits for the transfer's thread.
class IgnoredAborts
{
  public:
    IgnoredAborts()
    {
        SetBindingAbortFunction([](IBinding*) { return S_OK; });
    }
    ~IgnoredAborts() { SetBindingAbortFunction(nullptr); }
    IgnoredAborts(const IgnoredAborts&) = delete;
    IgnoredAborts& operator=(const IgnoredAborts&) = delete;
};
