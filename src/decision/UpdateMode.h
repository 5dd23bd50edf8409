#pragma once

// How a product's updates may go, as the administrator's policy sets it.
enum UpdateMode
{
    // The product is not checked: nothing is requested or written for it.
    UPDATE_MODE_OFF = 0,
    // As the product's manifest says.
    UPDATE_MODE_MANIFEST = 1,
    // Nothing is downloaded or installed without the user's consent.
    UPDATE_MODE_ASK_FIRST = 2,
};
