#pragma once

#include "decision/ProductDecision.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// What the updater's next run would do about one registered product now, and why.
struct CExplainedProduct
{
    std::wstring m_strName;
    // "CurrentVersion" as the run reads it; empty when there is none.
    std::wstring m_strVersion;
    ProductExplanation m_explanation;
    // When the product is due, as a local time; known unless the stored check time is beyond
    // what a time can be.
    std::optional<FILETIME> m_ftDueAt;
    // The product's entry, when its manifest was fetched and holds one.
    bool m_bEntry = false;
    std::wstring m_strOffered;
    UpdateType m_nKind = UPDATE_UNKNOWN;
    // The run log's words for what decides.
    std::wstring m_strReason;

    bool IsDue() const { return m_explanation.nCheck != CHECK_NOT_DUE; }
};

// Reads this machine's store and policies as the next run would, fetches each due product's
// manifest as it would (none with `bOffline`), and explains each registered product in the
// run's order. Writes nothing, downloads no installer and shows no window. None when the
// maker key cannot be read.
std::optional<std::vector<CExplainedProduct>> ExplainNextRun(bool bOffline);
