#pragma once

#include "ProductInfo.h"

// Compares a matched product's version with its manifest entry's, carries out the
// entry's update when it offers a newer one, and records the check: the new version
// after a successful installation, the manifest's check URL, and the check time.
// Does nothing for a product without an entry.
void ProcessProduct(CProductInfo& product);

// Carries out the entry's update kind for a product whose entry offers a newer version;
// records the version only when the installation succeeded.
void PerformUpdate(CProductInfo& product);
