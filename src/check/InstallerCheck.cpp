/*
 * Downloads one manifest entry's installer as the updater would and reports what it would make of
 * it. ReadHead takes the file's size and first bytes, and ClassifyInstallerFile sorts those bytes
 * into a compound file, a library image, a program image or anything else, with the image's
 * machine. Check then opens the file through CInstallerFile and tests it against the entry's size
 * and digest and its signature, and deletes the download. GetVerdict ranks these findings, testing
 * the publisher last.
 */
#include "InstallerCheck.h"

#include "download/Downloader.h"
#include "download/InstallerLimits.h"
#include "framework/AsciiCase.h"
#include "framework/UniqueResource.h"
#include "install/InstallerFile.h"

#include <cstring>

namespace
{
// Enough for the image headers' place and the headers themselves.
constexpr DWORD kHeadBytes = 4096;

template <typename T> bool ReadAt(std::string_view bytes, size_t offset, T& value)
{
    // Compared by subtraction so that offset plus sizeof(T) cannot overflow: with a 4096-byte
    // head, offset 4094 and a 4-byte T, 2 < 4 fails the read.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    // Copied rather than cast, since an offset taken from e_lfanew need not suit T's alignment.
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

// The file's size and its first bytes; the file is let go before the signature check holds it.
void ReadHead(const std::wstring& path, ULONGLONG& size, std::string& head)
{
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // When the open fails, size and head keep the caller's values, so Check keeps m_nSize at 0 and
    // the empty head classifies as other.
    if (!file)
        return;
    LARGE_INTEGER fileSize = {};
    if (::GetFileSizeEx(file.get(), &fileSize))
        size = static_cast<ULONGLONG>(fileSize.QuadPart);
    head.resize(kHeadBytes);
    DWORD read = 0;
    // A failed read counts as no bytes, which leaves head empty.
    if (!::ReadFile(file.get(), head.data(), kHeadBytes, &read, nullptr))
        read = 0;
    head.resize(read);
}
} // namespace

InstallerFileKind ClassifyInstallerFile(std::string_view head, WORD* machine)
{
    *machine = 0;
    static constexpr char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head.starts_with(std::string_view(kCompound, 8)))
        return INSTALLER_FILE_COMPOUND;
    IMAGE_DOS_HEADER dos;
    // A negative e_lfanew is refused before the cast to size_t, where it would become a huge
    // offset.
    if (!ReadAt(head, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
        return INSTALLER_FILE_OTHER;
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    const auto at = static_cast<size_t>(dos.e_lfanew);
    if (!ReadAt(head, at, signature) || signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(head, at + sizeof(signature), file))
        return INSTALLER_FILE_OTHER;
    *machine = file.Machine;
    return (file.Characteristics & IMAGE_FILE_DLL) != 0 ? INSTALLER_FILE_LIBRARY
                                                        : INSTALLER_FILE_PROGRAM;
}

CInstallerCheck CInstallerCheck::Check(const std::wstring& url, const CPublisherPin& pin,
                                       PublisherSource source, bool bHttpsOnly,
                                       const CInstallerBinding& binding)
{
    CInstallerCheck check;
    check.m_strURL = url;
    check.m_pin = pin;
    check.m_nPublisherSource = source;
    check.m_binding = binding;

    const CDownloader download(url, InstallerTransferLimits(bHttpsOnly, binding.m_ullSize));
    check.m_hrDownload = download.m_hr;
    check.m_dwHttpStatus = download.m_dwHttpStatus;
    check.m_strFileSuffix = SavedFileSuffix(download.m_strFile);
    if (SUCCEEDED(download.m_hr))
    {
        std::string head;
        ReadHead(download.m_strFile, check.m_nSize, head);
        check.m_nKind = ClassifyInstallerFile(head, &check.m_wMachine);
        // Checked as the updater checks it: held, so the file checked is the file read.
        const CInstallerFile installer(download.m_strFile);
        check.m_binding.Check(installer);
        check.m_signature = CInstallerSignature::Check(installer);
    }
    // A file the download left behind is deleted whether or not the download succeeded.
    if (!download.m_strFile.empty())
        ::DeleteFileW(download.m_strFile.c_str());
    return check;
}

CInstallerCheck::Verdict CInstallerCheck::GetVerdict() const
{
    if (FAILED(m_hrDownload) || m_binding.m_nVerdict != CInstallerBinding::BINDING_HOLDS ||
        !m_signature.IsTrusted())
        return REFUSED;
    // Before the publisher: held to any publisher, the file would never start.
    if (!IsStartedAsInstaller(m_strFileSuffix, m_nKind))
        return NOT_STARTED;
    return m_pin.Admits(m_signature.m_strSigner) ? RUNS : PUBLISHER_MISMATCH;
}
