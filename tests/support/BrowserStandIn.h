#pragma once

#include "support/RegistryView.h"

#include <optional>
#include <string>

// The program that stands in for the browser in whole runs (url_recorder.exe beside the
// test program), and the record of the addresses it was given (url-record.txt beside it).
std::wstring RecorderPath();
std::wstring UrlRecordPath();

// The shell's command for web addresses points at the recorder for the object's life, and
// is put back afterwards.
class BrowserStandIn
{
  public:
    BrowserStandIn();
    ~BrowserStandIn();
    BrowserStandIn(const BrowserStandIn&) = delete;
    BrowserStandIn& operator=(const BrowserStandIn&) = delete;

  private:
    RegistryView m_classes{HKEY_CLASSES_ROOT};
    std::optional<RegistryView::Value> m_saved;
};
