#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The byte bounds of an installer's transfer, all named here.
// An installer whose entry gives no "size" may bring at most 4 GiB.
inline constexpr ULONGLONG kInstallerMaxBytes = 4ULL << 30;
// The free space of the volume the file grows on is looked at before the transfer and each
// time this much more has arrived.
inline constexpr ULONGLONG kFreeSpaceLookBytes = 64ULL << 20;
// A transfer leaves the volume at least the smaller of 1 GiB and 5 % of its size free.
inline constexpr ULONGLONG kFreeSpaceKeptBytes = 1ULL << 30;
inline constexpr ULONGLONG kFreeSpaceKeptPercent = 5;

// The outcome of a transfer stopped for the free space of its volume
// (HRESULT_FROM_WIN32(ERROR_DISK_FULL)).
constexpr HRESULT kTransferDiskFull = static_cast<HRESULT>(0x80070070);

// The space of one volume, in bytes: what the caller may still use, and its size.
struct CVolumeSpace
{
    ULONGLONG m_ullFree = 0;
    ULONGLONG m_ullTotal = 0;
};

// Reads the space of the volume that holds `folder`; false when it cannot be read. It must
// not throw.
using VolumeSpaceFunction = bool (*)(const std::wstring& folder, CVolumeSpace& space);
// The platform's reading: the free space is what this user may still use (quotas count).
bool ReadVolumeSpace(const std::wstring& folder, CVolumeSpace& space);

// What a transfer leaves free, told from the figures above: "the smaller of 1 GiB and 5 % of
// its size".
std::wstring KeptFreeSpaceText();
// The free space a transfer leaves on a volume of `totalBytes`.
ULONGLONG KeptFreeSpace(ULONGLONG totalBytes) noexcept;
// Whether `aheadBytes` more may arrive on the volume without its free space falling below
// what a transfer leaves.
bool LeavesFreeSpace(const CVolumeSpace& space, ULONGLONG aheadBytes) noexcept;

// The largest "Content-Length" among raw response headers ("Name: value" lines), read in
// full 64 bits (the download service reports sizes in 32); none when no line gives one. A
// length too large to count reads as the largest count.
std::optional<ULONGLONG> AnnouncedLength(std::wstring_view headers);

// Holds one transfer to its byte bounds: a cap on the bytes announced or received, and the
// free space of the volume the file grows on. Used on the transfer's own thread only.
class CTransferBounds
{
  public:
    // `maxBytes` 0: no cap. `volumeSpace` null: the free space is not looked at.
    CTransferBounds(ULONGLONG maxBytes, VolumeSpaceFunction volumeSpace) noexcept;

    // Before anything is requested, for the file at `path`: S_OK, or kTransferDiskFull.
    HRESULT OnStart(const std::wstring& path);
    // The server announced a body of `length` bytes: S_OK, or kTransferTooLarge.
    HRESULT OnAnnounced(ULONGLONG length) noexcept;
    // The download service's count of the body's bytes so far, 32 bits that wrap past
    // 4 GiB, and its announced size (0: none): S_OK, kTransferTooLarge or kTransferDiskFull.
    HRESULT OnBody(ULONG count, ULONG announced) noexcept;
    // A redirect: the body that counts begins anew.
    void OnRedirect() noexcept;
    // The body's bytes so far, in full.
    ULONGLONG Received() const noexcept { return m_ullReceived; }

  private:
    HRESULT LookAtFreeSpace() noexcept;

    const ULONGLONG m_ullMaxBytes;
    const VolumeSpaceFunction m_pVolumeSpace;
    std::wstring m_strFolder;
    ULONGLONG m_ullReceived = 0;
    ULONGLONG m_ullAnnounced = 0;
    ULONGLONG m_ullNextLook = 0;
};
