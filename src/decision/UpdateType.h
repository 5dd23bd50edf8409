#pragma once

#include <cstdint>

// How an offered version reaches the user.
enum UpdateType : int32_t
{
    UPDATE_UNKNOWN = -1,
    UPDATE_SILENT = 0,       // download and run the installer without asking
    UPDATE_LINK = 1,         // notify; on consent open the download page
    UPDATE_DOWNLOADLINK = 2, // notify; on consent download with progress, then install
    UPDATE_PREDOWNLOAD = 3,  // download first; then notify; on consent install
};
