#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum class IconColors
{
    TrueColor,
    // Black and white: loads as an icon without a colour bitmap.
    Monochrome,
};

// Writes a loadable .ico file holding one image of the given size.
void WriteIconFile(const std::wstring& path, int width, int height,
                   IconColors colors = IconColors::TrueColor);

// Writes a loadable .ico file holding one true-colour image of each size, in that order.
void WriteIconFileWithImages(const std::wstring& path, const std::vector<SIZE>& sizes);

// A destroyed icon handle no longer gives its bitmaps.
bool IsIconAlive(HICON icon);

// The size of the icon's colour bitmap; 0 x 0 when it has none.
SIZE IconSize(HICON icon);

// A folder filled for one test. It creates what is missing along its path and removes
// again exactly the files it wrote and the folders it created, so it may also stand for
// a folder that already exists, such as the test program's own.
class ThemeFolder
{
  public:
    explicit ThemeFolder(const std::wstring& path);
    ~ThemeFolder();
    ThemeFolder(const ThemeFolder&) = delete;
    ThemeFolder& operator=(const ThemeFolder&) = delete;

    // With a trailing backslash.
    const std::wstring& Path() const { return m_strPath; }
    void WriteIcon(const std::wstring& fileName, int width, int height,
                   IconColors colors = IconColors::TrueColor);
    void WriteIconImages(const std::wstring& fileName, const std::vector<SIZE>& sizes);
    void WriteText(const std::wstring& fileName, const std::string& text);

  private:
    void Remove();

    std::wstring m_strPath;
    std::vector<std::wstring> m_createdFolders;
    std::vector<std::wstring> m_writtenFiles;
};
