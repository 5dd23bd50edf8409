#pragma once

#include <string_view>

// What a file's first bytes make it, as far as starting it goes.
enum InstallerFileKind
{
    INSTALLER_FILE_OTHER,    // neither a program nor an installer package
    INSTALLER_FILE_PROGRAM,  // a Windows program image
    INSTALLER_FILE_LIBRARY,  // a Windows library image, which no launch starts
    INSTALLER_FILE_COMPOUND, // a compound document, as Windows Installer packages are
};

// The file-type suffix (dot included) of a saved file's path, by which the shell starts
// it; empty when its name has none.
std::wstring_view SavedFileSuffix(std::wstring_view path);

// What the updater's launch starts a file saved with the file-type suffix `suffix` as. The
// shell starts a file by its suffix: an ".exe" is created as a process, which only a
// program image can be; an ".msi" is handed to Windows Installer, which opens only a
// compound document. Nothing else is an installer to the updater: a ".dll" has nothing to
// start, a ".tmp" (a link without a suffix) no program to open it with, and a ".com" or a
// ".cpl" would start as something the signature check never looked at. INSTALLER_FILE_OTHER
// for those: the updater refuses them before it verifies anything.
InstallerFileKind StartedInstallerKind(std::wstring_view suffix);

// Whether the updater's launch starts a file saved with `suffix` whose first bytes make it
// `kind`.
bool IsStartedAsInstaller(std::wstring_view suffix, InstallerFileKind kind);
