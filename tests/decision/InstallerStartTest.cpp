/*
 * Checks how StartedInstallerKind sorts the suffix that SavedFileSuffix takes from a saved path.
 * Only a final ".exe" or ".msi", in any letter case, yields a program or a compound package. A
 * doubled suffix, a trailing space, a folder's dot or an empty path all fall to
 * INSTALLER_FILE_OTHER.
 */
#include "decision/InstallerStart.h"

#include <gtest/gtest.h>

TEST(InstallerStart, OnlyAProgramSavedAsExeAndAPackageSavedAsMsiStart)
{
    const struct
    {
        const wchar_t* path;
        InstallerFileKind started;
    } cases[] = {
        {L"C:\\Temp\\FH1A2.exe", INSTALLER_FILE_PROGRAM},
        {L"C:\\Temp\\FH1A2.EXE", INSTALLER_FILE_PROGRAM},
        {L"C:\\Temp\\FH1A2.msi", INSTALLER_FILE_COMPOUND},
        {L"C:\\Temp\\FH1A2.Msi", INSTALLER_FILE_COMPOUND},
        {L"C:\\Temp\\FH1A2.com", INSTALLER_FILE_OTHER},
        {L"C:\\Temp\\FH1A2.cpl", INSTALLER_FILE_OTHER},
        {L"C:\\Temp\\FH1A2.tmp", INSTALLER_FILE_OTHER},
        {L"C:\\Temp\\FH1A2.exe.com", INSTALLER_FILE_OTHER},
        {L"C:\\Temp\\FH1A2.msi.tmp", INSTALLER_FILE_OTHER},
        {L"C:\\Temp\\FH1A2.exe ", INSTALLER_FILE_OTHER},
        // A dot in a folder's name is no suffix of the file's.
        {L"C:\\setup.exe\\FH1A2", INSTALLER_FILE_OTHER},
        {L"", INSTALLER_FILE_OTHER},
    };
    // Each path goes through both functions, so the suffix reading and the kind lookup are tested
    // together. A failing row prints its path.
    for (const auto& c : cases)
        EXPECT_EQ(StartedInstallerKind(SavedFileSuffix(c.path)), c.started) << c.path;
}
