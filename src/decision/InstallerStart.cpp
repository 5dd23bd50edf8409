/*
 * Reads a saved file's suffix and matches the kind the shell starts it as against the kind its
 * first bytes show.
 */
#include "decision/InstallerStart.h"

#include "framework/AsciiCase.h"

std::wstring_view SavedFileSuffix(std::wstring_view path)
{
    const size_t dot = path.rfind(L'.');
    // A dot before a later backslash, as in "C:\a.b\setup", belongs to a folder, so the name has
    // no suffix.
    if (dot == std::wstring_view::npos || path.find(L'\\', dot) != std::wstring_view::npos)
        return {};
    return path.substr(dot);
}

InstallerFileKind StartedInstallerKind(std::wstring_view suffix)
{
    if (EqualsIgnoringAsciiCase(suffix, L".exe"))
        return INSTALLER_FILE_PROGRAM;
    if (EqualsIgnoringAsciiCase(suffix, L".msi"))
        return INSTALLER_FILE_COMPOUND;
    return INSTALLER_FILE_OTHER;
}

bool IsStartedAsInstaller(std::wstring_view suffix, InstallerFileKind kind)
{
    const InstallerFileKind started = StartedInstallerKind(suffix);
    return started != INSTALLER_FILE_OTHER && started == kind;
}
