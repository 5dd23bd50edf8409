#include "InstallerFile.h"

// Only reading is shared: process creation opens the image for reading and execution
// alone (under Wine too), which this sharing admits, while writers and deleters are refused.
CInstallerFile::CInstallerFile(const std::wstring& path)
    : m_strPath(path), m_hFile(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
}
