#include "StallRule.h"

#include <algorithm>

CStallRule::CStallRule(ULONGLONG windowMilliseconds, ULONGLONG minimumBytes,
                       ULONGLONG start) noexcept
    : m_ullWindow(windowMilliseconds),
      // "Nothing arrived" is the least a minimum can ask for.
      m_ullMinimum(std::max<ULONGLONG>(minimumBytes, 1)),
      m_ullSpacing(std::max<ULONGLONG>((windowMilliseconds + 15) / 16, 1)), m_ullLastActivity(start)
{
}

void CStallRule::OnActivity(ULONGLONG now) noexcept
{
    m_ullLastActivity = std::max(m_ullLastActivity, now);
}

void CStallRule::OnBody(ULONGLONG total, ULONGLONG now) noexcept
{
    OnActivity(now);
    // A count that goes back belongs to a new body (a redirect, or a 32-bit count that
    // wrapped): it is judged from here on, as a new one.
    if (!m_bBody || total < m_ullBytes)
    {
        BeginBody(total, now);
        return;
    }
    m_ullBytes = total;
    // The sample before the window is the baseline; older ones are no longer needed.
    while (m_nCount >= 2 && SampleAt(1).time + m_ullWindow <= now)
        DropOldest();
    if (now - SampleAt(m_nCount - 1).time < m_ullSpacing)
        return;
    // The spacing keeps the samples of one window below the ring's size; should the
    // clock jump, losing the oldest only makes the rule more lenient.
    if (m_nCount == kSamples)
        DropOldest();
    m_samples[(m_nFirst + m_nCount) % kSamples] = {now, total};
    ++m_nCount;
}

bool CStallRule::IsStalled(ULONGLONG now) const noexcept
{
    if (m_ullWindow == 0)
        return false;
    if (!m_bBody)
        return now >= m_ullLastActivity && now - m_ullLastActivity >= m_ullWindow;
    // The bytes since the latest sample at least a window old; a sample lies at most one
    // spacing before the window, so the span judged is never shorter than the window.
    const Sample* baseline = nullptr;
    for (size_t index = 0; index < m_nCount && SampleAt(index).time + m_ullWindow <= now; ++index)
        baseline = &SampleAt(index);
    return baseline != nullptr && m_ullBytes - baseline->bytes < m_ullMinimum;
}

void CStallRule::BeginBody(ULONGLONG total, ULONGLONG now) noexcept
{
    m_bBody = true;
    m_ullBytes = total;
    m_samples[0] = {now, total};
    m_nFirst = 0;
    m_nCount = 1;
}

const CStallRule::Sample& CStallRule::SampleAt(size_t index) const noexcept
{
    return m_samples[(m_nFirst + index) % kSamples];
}

void CStallRule::DropOldest() noexcept
{
    m_nFirst = (m_nFirst + 1) % kSamples;
    --m_nCount;
}
