#pragma once

#include "ProductInfo.h"
#include "framework/WinApp.h"

#include <vector>

// The updater's application object: one update cycle over all registered products,
// run inside InitInstance, after which the process ends.
class CUpdaterApp : public CWinApp
{
  public:
    BOOL InitInstance() override;

    void ReadInterval();
    void WriteInterval() const;
    void LoadProducts();

    std::vector<CProductInfo> m_aProducts;
    DWORD m_dwInterval = 0;
};
