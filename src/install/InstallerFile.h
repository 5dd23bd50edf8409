#pragma once

#include "framework/UniqueResource.h"

#include <string>

// A downloaded installer held open from its verification until its launch: others may
// read it but can neither write nor delete it, so the file that was verified is the
// file that runs.
class CInstallerFile
{
  public:
    explicit CInstallerFile(const std::wstring& path);

    const std::wstring& Path() const { return m_strPath; }
    HANDLE Handle() const { return m_hFile.get(); }
    bool IsOpen() const { return static_cast<bool>(m_hFile); }

  private:
    std::wstring m_strPath;
    unique_hfile m_hFile;
};
