/*
 * Runs the manifestcheck command: it parses the arguments, then takes one of four paths (the usage
 * text, the version line, the next-run explanation, or the check of one manifest) and returns the
 * exit code that path yields. WriteOutput is the only way text leaves the program here. It turns
 * each line feed into CR LF and sends wide text to a console or UTF-8 bytes to anything else. The
 * manifest path runs CheckManifest, then CheckInstallers only on request, and derives both the
 * printed verdict and the exit code from the same CManifestCheck.
 */
#include "check/ManifestCheckCommand.h"

#include "check/CheckOptions.h"
#include "check/ManifestCheck.h"
#include "check/ManifestCheckText.h"
#include "check/NextRun.h"
#include "check/NextRunText.h"
#include "framework/ComApartment.h"
#include "UpdaterVersion.h"

#include <windows.h>

#include <string>
#include <vector>

namespace
{
// Lines end in CR LF; a console gets the text as it is, a file or pipe as UTF-8.
void WriteOutput(const std::wstring& text)
{
    // Each LF gets a CR put before it, so "a\nb" becomes "a\r\nb"; the texts built for this
    // program end their lines in a bare LF.
    std::wstring lines;
    for (const wchar_t c : text)
    {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only for a console handle; there WriteConsoleW takes the UTF-16 text
    // as it is, so no code page is involved.
    if (::GetConsoleMode(output, &mode))
    {
        ::WriteConsoleW(output, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        return;
    }
    // A pipe or file gets bytes instead: this first call only measures the UTF-8 length, and the
    // second fills a buffer of exactly that size.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()), bytes.data(),
                          size, nullptr, nullptr);
    ::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
} // namespace

int RunManifestCheck(const std::vector<std::wstring>& arguments)
{
    // Parse yields no value for a command line it does not accept, and that alone leads to the
    // usage text and the usage exit code.
    const std::optional<CCheckOptions> options = CCheckOptions::Parse(arguments);
    if (!options)
    {
        WriteOutput(
            L"Usage: manifestcheck [--installers [--publisher NAME]] <manifest file or http, "
            L"https or ftp URL>\n"
            L"       manifestcheck --explain [--json] [--offline]\n"
            L"       manifestcheck --version\n"
            L"Reads the manifest as the updater does and tells which \"app\" elements it keeps, "
            L"and why not the others, how far each staged rollout has come, and this "
            L"machine's target version prefixes and daily window without checks. With --installers "
            L"it also downloads the installer of "
            L"every kept entry as the updater does and tells whether the updater would run it, "
            L"holding its signer to NAME, or else to the administrator's \"ProductPublisher\" "
            L"policy or the product's \"Publisher\" value on this machine, and tells the "
            L"\"RequireHttps\" policy of this machine.\n"
            L"With --explain it reads this machine's products and policies and tells, for each "
            L"product, what the updater's next run would do now and why, fetching each due "
            L"product's manifest as the run would (none with --offline), in one JSON array with "
            L"--json; it writes nothing and downloads no installer, and exits with 0 when the "
            L"products were read, 3 when they could not be.\n"
            L"Exit codes: 0 every \"app\" element kept and found, 1 some not, or a version the "
            L"updater misreads, 2 the manifest "
            L"fails as a whole, 3 it cannot be fetched or opened, 4 a wrong command line, 5 an "
            L"installer would be refused for its download or signature, or would not run, 6 an "
            L"installer would be refused for its publisher, 7 the signature beside the manifest "
            L"does not hold.\n"
            L"The signature is looked for at the manifest's address with \".p7s\" added to its "
            L"path, or in the file F.p7s beside a file F; an expired manifest fails as a whole.\n");
        return CHECK_USAGE;
    }
    // --version is answered before any apartment is entered, and it exits as a full success.
    if (options->m_bVersion)
    {
        WriteOutput(L"manifestcheck " UPDATER_VERSION_WIDE L" (Quorvane Updater)\n");
        return CHECK_ALL_KEPT;
    }
    // The apartment lives until the function returns, so the explanation and the manifest check
    // below both run inside it.
    const ComApartment apartment;
    if (options->m_bExplain)
    {
        const std::optional<std::vector<CExplainedProduct>> products =
            ExplainNextRun(options->m_bOffline);
        // No value means this machine's products could not be read at all; on this path, that is
        // the only outcome that does not exit with success.
        if (!products)
        {
            WriteOutput(L"The updater's store HKEY_CURRENT_USER\\software\\Quorvane cannot be "
                        L"read.\n");
            return CHECK_STORE_NOT_READ;
        }
        WriteOutput(options->m_bJson ? FormatNextRunJson(*products) : FormatNextRun(*products));
        return CHECK_ALL_KEPT;
    }
    CManifestCheck check = CheckManifest(options->m_strSource);
    // Installers are checked only with --installers; the publisher option is passed along as it
    // is, unset when it was not given.
    if (options->m_bInstallers)
        CheckInstallers(check, options->m_strPublisher);
    WriteOutput(FormatManifestCheck(check));
    // The exit code is worked out from the same check that the text describes, so the printed
    // result and the exit code agree.
    return ManifestCheckExitCode(check);
}
