#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

// Tells from what a transfer has brought so far whether it has stalled: nothing at all
// for a whole window before the body began, or fewer than the minimum of bytes in any
// window once it has begun. So a slow but moving download is never cut by this rule (only
// by its time limit, TransferTimeLimits.h), while a server that holds the connection
// without sending, or sends a byte now and then, is.
//
// Times are milliseconds on one steady clock. The rule allocates nothing, so a watch that
// uses it cannot run out of memory.
class CStallRule
{
  public:
    // A window of 0 turns the rule off.
    CStallRule(ULONGLONG windowMilliseconds, ULONGLONG minimumBytes, ULONGLONG start) noexcept;

    // Something arrived before the body: the connection, a redirect, the headers.
    void OnActivity(ULONGLONG now) noexcept;
    // The body so far, `total` bytes in all; the first call begins the body.
    void OnBody(ULONGLONG total, ULONGLONG now) noexcept;
    bool IsStalled(ULONGLONG now) const noexcept;

  private:
    struct Sample
    {
        ULONGLONG time;
        ULONGLONG bytes;
    };
    // Samples are kept at least a sixteenth of the window apart, so one more than
    // sixteen cover a whole window and the sample before it.
    static constexpr size_t kSamples = 18;

    void BeginBody(ULONGLONG total, ULONGLONG now) noexcept;
    const Sample& SampleAt(size_t index) const noexcept;
    void DropOldest() noexcept;

    ULONGLONG m_ullWindow;
    ULONGLONG m_ullMinimum;
    ULONGLONG m_ullSpacing;
    ULONGLONG m_ullLastActivity;
    bool m_bBody = false;
    ULONGLONG m_ullBytes = 0;
    std::array<Sample, kSamples> m_samples = {};
    size_t m_nFirst = 0;
    size_t m_nCount = 0;
};
