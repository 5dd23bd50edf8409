#pragma once

#include "decision/UpdateMode.h"

// What the policy in force asks of one product's update.
struct CProductPolicy
{
    UpdateMode m_nMode = UPDATE_MODE_MANIFEST;
    // Only https addresses are used: manifests, installers, download pages, check URLs and
    // the final address of every transfer.
    bool m_bRequireHttps = false;
    // Downloads the user has not asked for go on over a metered connection.
    bool m_bAllowMeteredDownloads = false;
};

// The mode's name in the run log.
const wchar_t* UpdateModeName(UpdateMode mode);
