#include "TransferBounds.h"

#include "framework/AsciiCase.h"
#include "framework/ErrorHandling.h"
#include "TransferCallback.h"

#include <algorithm>
#include <new>

bool ReadVolumeSpace(const std::wstring& folder, CVolumeSpace& space)
{
    ULARGE_INTEGER available = {};
    ULARGE_INTEGER total = {};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, nullptr))
        return false;
    space.m_ullFree = available.QuadPart;
    space.m_ullTotal = total.QuadPart;
    return true;
}

std::wstring KeptFreeSpaceText()
{
    return L"the smaller of " + std::to_wstring(kFreeSpaceKeptBytes >> 30) + L" GiB and " +
           std::to_wstring(kFreeSpaceKeptPercent) + L" % of its size";
}

ULONGLONG KeptFreeSpace(ULONGLONG totalBytes) noexcept
{
    return std::min(kFreeSpaceKeptBytes, totalBytes / 100 * kFreeSpaceKeptPercent +
                                             totalBytes % 100 * kFreeSpaceKeptPercent / 100);
}

bool LeavesFreeSpace(const CVolumeSpace& space, ULONGLONG aheadBytes) noexcept
{
    const ULONGLONG kept = KeptFreeSpace(space.m_ullTotal);
    return space.m_ullFree >= kept && space.m_ullFree - kept >= aheadBytes;
}

std::optional<ULONGLONG> AnnouncedLength(std::wstring_view headers)
{
    static constexpr std::wstring_view kName = L"content-length:";
    std::optional<ULONGLONG> largest;
    while (!headers.empty())
    {
        const size_t end = headers.find(L'\n');
        std::wstring_view line = headers.substr(0, end);
        headers.remove_prefix(end == std::wstring_view::npos ? headers.size() : end + 1);
        if (line.size() < kName.size() ||
            !EqualsIgnoringAsciiCase(line.substr(0, kName.size()), kName))
            continue;
        line.remove_prefix(kName.size());
        while (!line.empty() && (line.front() == L' ' || line.front() == L'\t'))
            line.remove_prefix(1);
        ULONGLONG length = 0;
        size_t digits = 0;
        for (; digits < line.size() && line[digits] >= L'0' && line[digits] <= L'9'; ++digits)
        {
            const auto digit = static_cast<ULONGLONG>(line[digits] - L'0');
            length = length > (~0ULL - digit) / 10 ? ~0ULL : length * 10 + digit;
        }
        if (digits > 0)
            largest = std::max(largest.value_or(0), length);
    }
    return largest;
}

CTransferBounds::CTransferBounds(ULONGLONG maxBytes, VolumeSpaceFunction volumeSpace) noexcept
    : m_ullMaxBytes(maxBytes), m_pVolumeSpace(volumeSpace)
{
}

HRESULT CTransferBounds::OnStart(const std::wstring& path)
{
    if (m_pVolumeSpace == nullptr)
        return S_OK;
    try
    {
        m_strFolder = path.substr(0, path.find_last_of(L'\\') + 1);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return LookAtFreeSpace();
}

HRESULT CTransferBounds::OnAnnounced(ULONGLONG length) noexcept
{
    m_ullAnnounced = std::max(m_ullAnnounced, length);
    return m_ullMaxBytes != 0 && length > m_ullMaxBytes ? kTransferTooLarge : S_OK;
}

HRESULT CTransferBounds::OnBody(ULONG count, ULONG announced) noexcept
{
    // The service's count is 32 bits, and what it reports beyond 4 GiB is not documented:
    // a count that goes back within one body is taken to have passed 4 GiB. The length the
    // headers announce is read in full apart from it.
    const auto low = static_cast<ULONG>(m_ullReceived);
    ULONGLONG received = (m_ullReceived & ~0xFFFFFFFFULL) | count;
    if (count < low)
        received += 1ULL << 32;
    m_ullReceived = received;
    if (announced != 0)
        RETURN_IF_FAILED(OnAnnounced(announced));
    if (m_ullMaxBytes != 0 && m_ullReceived > m_ullMaxBytes)
        return kTransferTooLarge;
    return m_pVolumeSpace != nullptr && m_ullReceived >= m_ullNextLook ? LookAtFreeSpace() : S_OK;
}

void CTransferBounds::OnRedirect() noexcept
{
    m_ullReceived = 0;
    m_ullAnnounced = 0;
    m_ullNextLook = 0;
}

HRESULT CTransferBounds::LookAtFreeSpace() noexcept
{
    m_ullNextLook = m_ullReceived + kFreeSpaceLookBytes;
    // Until the next look at most one step arrives, and no more than the cap or the
    // announced length leave: a small installer still fits on a volume nearly full.
    ULONGLONG ahead = kFreeSpaceLookBytes;
    if (m_ullMaxBytes != 0)
        ahead = std::min(ahead, m_ullMaxBytes - std::min(m_ullMaxBytes, m_ullReceived));
    if (m_ullAnnounced > m_ullReceived)
        ahead = std::min(ahead, m_ullAnnounced - m_ullReceived);
    // A volume whose space cannot be read is not held to the rule; the cap still ends the
    // transfer.
    CVolumeSpace space;
    if (!m_pVolumeSpace(m_strFolder, space))
        return S_OK;
    return LeavesFreeSpace(space, ahead) ? S_OK : kTransferDiskFull;
}
