#include "InstallerFile.h"

#include "framework/SharedFileOpen.h"

// Only reading is shared: process creation opens the image for reading and execution
// alone (under Wine too), which this sharing admits, while writers and deleters are refused.
// A scanner that holds the fresh file for itself is waited for.
CInstallerFile::CInstallerFile(const std::wstring& path)
    : m_strPath(path), m_hFile(OpenExistingFile(path, GENERIC_READ, FILE_SHARE_READ))
{
}
