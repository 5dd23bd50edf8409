/*
 * Turns a finished CManifestCheck into the text a maker reads and into the command's exit code.
 * FormatManifestCheck assembles the sections in a fixed order: the source, the interval and expiry
 * or the reason for the load failure, the signature, encoding warnings, this machine's policies,
 * one line per "app" element with its warnings and installers, and the result. ResultText takes
 * its case from ManifestCheckExitCode, so the closing words and the exit code follow the same
 * ranking. Everything that comes from the manifest, a server, a certificate or the registry passes
 * through EscapedLogText before it is printed.
 */
#include "ManifestCheckText.h"

#include "decision/CheckInterval.h"
#include "decision/ManifestExpiry.h"
#include "decision/ManifestFreshness.h"
#include "decision/RolloutShare.h"
#include "decision/SignatureVerdict.h"
#include "decision/SuppressionWindow.h"
#include "decision/UtcTime.h"
#include "decision/Version.h"
#include "download/DownloadTarget.h"
#include "download/TransferBounds.h"
#include "download/TransferErrorNames.h"
#include "framework/EscapedLogText.h"
#include "install/InstallerErrorNames.h"
#include "manifest/ManifestFaultReason.h"
#include "manifest/ManifestLimits.h"
#include "policy/PolicyStore.h"

#include <wintrust.h>

#include <cwchar>
#include <iterator>

namespace
{
using Child = CManifestReadReport::Child;

// Text from outside (the manifest, a server, a certificate, the registry) is escaped as the
// run log escapes it: no manifest can forge a line of the verdict or act on the terminal.
std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + EscapedLogText(text) + L"\"";
}

// The cast to unsigned long keeps the HRESULT's bits, so a failure code prints with its high bit
// set as eight padded hex digits; "0x" plus eight digits plus the terminator fits in 16.
std::wstring Hex(HRESULT hr)
{
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Milliseconds in days, hours, minutes, seconds and milliseconds, leaving out the zeros.
std::wstring Duration(DWORD milliseconds)
{
    constexpr struct
    {
        DWORD milliseconds;
        const wchar_t* unit;
    } units[] = {{86400000, L"d"}, {3600000, L"h"}, {60000, L"min"}, {1000, L"s"}, {1, L"ms"}};
    std::wstring text;
    for (const auto& unit : units)
    {
        const DWORD count = milliseconds / unit.milliseconds;
        milliseconds %= unit.milliseconds;
        // Units with a zero count are left out, so 0 ms yields empty text; IntervalText returns
        // before it calls this for 0.
        if (count == 0)
            continue;
        if (!text.empty())
            text += L' ';
        text += std::to_wstring(count) + L' ' + unit.unit;
    }
    return text;
}

std::wstring At(const CManifestEncoding::Position& position)
{
    return L"line " + std::to_wstring(position.m_nLine) + L", column " +
           std::to_wstring(position.m_nColumn);
}

// The updater takes every child of this name for an "app" element.
bool IsApp(const Child& child)
{
    return child.m_strName == L"app";
}

// A signature check's code, its name and what it means to a maker.
std::wstring TrustErrorText(HRESULT hr)
{
    std::wstring text = Hex(hr);
    // When FindTrustError has no entry for the code, the hex value stands alone.
    if (const TrustError* error = FindTrustError(hr))
        text += std::wstring(L" ") + error->pszName + L": " + error->pszMeaning;
    return text;
}

std::wstring DownloadFailureText(const CInstallerCheck& installer)
{
    std::wstring text = Hex(installer.m_hrDownload);
    if (const wchar_t* name = InternetErrorName(installer.m_hrDownload))
        text += L" " + std::wstring(name);
    // A status of 0 means no HTTP status was had, so no status is printed.
    if (installer.m_dwHttpStatus != 0)
        text += L", HTTP " + std::to_wstring(installer.m_dwHttpStatus);
    // The limit named is the entry's own "size" when it gives one; otherwise it is the general cap
    // for installers.
    if (installer.m_hrDownload == kTransferTooLarge)
    {
        const std::optional<ULONGLONG>& size = installer.m_binding.m_ullSize;
        text += size ? L": more than the " + std::to_wstring(*size) + L" bytes of its \"size\""
                     : L": more than " + std::to_wstring(kInstallerMaxBytes) +
                           L" bytes, the limit for an installer whose entry gives no \"size\"";
    }
    if (installer.m_hrDownload == kTransferDiskFull)
        text += L": the temporary folder's volume would keep less free space than " +
                KeptFreeSpaceText();
    return text;
}

// What the file was found to be against the size and digest its entry gives; empty when it
// gives neither.
std::wstring BindingLines(const CInstallerBinding& binding)
{
    // An entry that gives neither size nor digest adds no line at all.
    if (!binding.IsBound())
        return std::wstring();
    // An unreadable file gets this single line in place of the size and digest lines.
    if (binding.m_nVerdict == CInstallerBinding::BINDING_UNREADABLE)
        return L"    Entry: the file cannot be read to hold it to its \"size\" and \"sha256\" (" +
               Hex(binding.m_hrRead) + L")\n";
    std::wstring text;
    if (binding.m_ullSize)
    {
        // With no size found, 0 is printed.
        text += L"    Size: " + std::to_wstring(binding.m_ullFoundSize.value_or(0)) + L" bytes, " +
                (binding.m_nVerdict == CInstallerBinding::BINDING_WRONG_SIZE
                     ? L"not the " + std::to_wstring(*binding.m_ullSize) + L" of its \"size\""
                     : std::wstring(L"as its \"size\" gives")) +
                L"\n";
    }
    if (binding.m_sha256)
    {
        // An absent digest is reported as cut short by the size; the words take it that the digest
        // is read only after the size matches.
        if (!binding.m_foundSha256)
            text += L"    SHA-256: not read, for the size does not match\n";
        else if (binding.m_nVerdict == CInstallerBinding::BINDING_WRONG_SHA256)
            text += L"    SHA-256: " + Sha256Text(*binding.m_foundSha256) +
                    L", not its \"sha256\" " + Sha256Text(*binding.m_sha256) + L"\n";
        else
            text += L"    SHA-256: " + Sha256Text(*binding.m_foundSha256) +
                    L", as its \"sha256\" gives\n";
    }
    return text;
}

std::wstring MachineText(WORD machine)
{
    switch (machine)
    {
    case IMAGE_FILE_MACHINE_AMD64:
        return L"x64";
    case IMAGE_FILE_MACHINE_I386:
        return L"x86";
    case IMAGE_FILE_MACHINE_ARM64:
        return L"ARM64";
    default:
        break;
    }
    wchar_t text[16];
    // An unlisted machine type prints as its four hex digits, for example "machine 0x01C0".
    std::swprintf(text, std::size(text), L"machine 0x%04X", static_cast<unsigned>(machine));
    return text;
}

// The suffix the file was saved with, and what its first bytes make it.
std::wstring FileText(const CInstallerCheck& installer)
{
    std::wstring text = Quoted(installer.m_strFileSuffix);
    // The saved suffix did not come from the link's path here, so the line says so.
    if (DownloadFileSuffix(installer.m_strURL).empty())
        text += L" (the link names no file type)";
    text += L", ";
    // INSTALLER_FILE_OTHER, and any value not listed, falls through to the final return.
    switch (installer.m_nKind)
    {
    case INSTALLER_FILE_PROGRAM:
        return text + L"a Windows program for " + MachineText(installer.m_wMachine);
    case INSTALLER_FILE_LIBRARY:
        return text + L"a Windows library";
    case INSTALLER_FILE_COMPOUND:
        return text + L"a compound document, as Windows Installer packages are";
    case INSTALLER_FILE_OTHER:
        break;
    }
    return text + L"neither a Windows program nor an installer package";
}

// Why the launch would start nothing, for an installer whose signature holds.
std::wstring NotStartedText(const CInstallerCheck& installer)
{
    const std::wstring saved = L"it is saved as " + Quoted(installer.m_strFileSuffix);
    // A library is named first, whatever its suffix. After that, the suffix is tried as a
    // program's and then as a package's: an ".exe" holding a compound document reads "saved as
    // ".exe" but is no Windows program".
    if (installer.m_nKind == INSTALLER_FILE_LIBRARY)
        return L"it is a library, not a program: no launch starts it";
    if (IsStartedAsInstaller(installer.m_strFileSuffix, INSTALLER_FILE_PROGRAM))
        return saved + L" but is no Windows program";
    if (IsStartedAsInstaller(installer.m_strFileSuffix, INSTALLER_FILE_COMPOUND))
        return saved + L" but is no installer package";
    return saved + L", and the shell starts only a program saved as \".exe\" or an installer "
                   L"package saved as \".msi\"";
}

// A policy value named with the key it came from: `the machine policy "RequireHttps" on this
// machine`, `the user policy "ProductPublisher" for "ExampleApp" on this machine`.
std::wstring PolicyText(const CPolicySetting& setting)
{
    // Any source other than POLICY_FROM_MACHINE is worded as the user policy.
    std::wstring text =
        std::wstring(setting.m_nSource == POLICY_FROM_MACHINE ? L"the machine" : L"the user") +
        L" policy " + Quoted(setting.m_pPolicy->m_pszName);
    if (!setting.m_strEntry.empty())
        text += L" for " + Quoted(setting.m_strEntry);
    return text + L" on this machine";
}

std::wstring PublisherText(const CInstallerCheck& installer, const std::wstring& appId)
{
    const CPublisherPin& pin = installer.m_pin;
    // The match is worked out once, and the option, product and policy branches all use it.
    const bool matches = pin.Admits(installer.m_signature.m_strSigner);
    switch (installer.m_nPublisherSource)
    {
    case PUBLISHER_FROM_OPTION:
        return (matches ? L"matches " : L"does not match ") + Quoted(pin.m_strName) +
               L" (--publisher)";
    case PUBLISHER_FROM_PRODUCT:
        // An unreadable "Publisher" value leaves nothing to match, and the text states that every
        // installer is refused.
        if (pin.m_nState == CPublisherPin::PIN_UNREADABLE)
            return L"the product's \"Publisher\" value on this machine cannot be read, so the "
                   L"updater refuses every installer of it";
        return (matches ? L"matches " : L"does not match ") + Quoted(pin.m_strName) +
               L", the product's \"Publisher\" value on this machine";
    case PUBLISHER_FROM_POLICY: {
        const std::wstring policy = PolicyText(*installer.m_publisherPolicy);
        if (pin.m_nState == CPublisherPin::PIN_UNREADABLE)
            return policy + L" cannot be read (" +
                   PolicyDamageText(*installer.m_publisherPolicy->m_pPolicy,
                                    installer.m_publisherPolicy->m_value) +
                   L"), so the updater refuses every installer of it";
        return (matches ? L"matches " : L"does not match ") + Quoted(pin.m_strName) + L", " +
               policy;
    }
    case PUBLISHER_NOT_SET:
        return L"not pinned: the product on this machine has no \"Publisher\" value, so any "
               L"trusted signer will do";
    // PUBLISHER_NO_PRODUCT falls out of the switch to the final return, which points the maker to
    // --publisher.
    case PUBLISHER_NO_PRODUCT:
        break;
    }
    return L"not pinned: no product " + Quoted(appId) +
           L" is registered on this machine (name the publisher with --publisher)";
}

std::wstring VerdictText(const CInstallerCheck& installer)
{
    switch (installer.GetVerdict())
    {
    case CInstallerCheck::RUNS:
        return L"runs it";
    case CInstallerCheck::PUBLISHER_MISMATCH:
        return L"refuses it: it is not signed by the publisher it is held to";
    case CInstallerCheck::NOT_STARTED:
        return L"would not run it: " + NotStartedText(installer);
    case CInstallerCheck::REFUSED:
        break;
    }
    // For a refused installer the stages are tried in order (download, size and digest, signature)
    // and the first one that fails is named; when all three pass, the chain is what is left.
    if (FAILED(installer.m_hrDownload))
        return L"refuses it: the download fails";
    if (installer.m_binding.m_nVerdict != CInstallerBinding::BINDING_HOLDS)
        return L"refuses it: it is not the file its entry gives";
    if (installer.m_signature.m_hrVerdict != S_OK)
        return L"refuses it: its signature does not hold";
    return L"refuses it: its chain does not end at a root this machine trusts";
}

std::wstring InstallerLines(const CInstallerCheck& installer, const std::wstring& appId)
{
    std::wstring text = L"  Installer: " + EscapedLogText(installer.m_strURL) + L"\n";
    // After a failed download there is no file to describe, so the size, file, signature and
    // publisher lines are left out.
    if (FAILED(installer.m_hrDownload))
        return text + L"    Download: failed, " + DownloadFailureText(installer) +
               L"\n    Updater: " + VerdictText(installer) + L"\n";
    text += L"    Download: ";
    if (installer.m_dwHttpStatus != 0)
        text += L"HTTP " + std::to_wstring(installer.m_dwHttpStatus) + L", ";
    text += std::to_wstring(installer.m_nSize) + L" bytes\n";
    text += L"    File: " + FileText(installer) + L"\n";
    text += BindingLines(installer.m_binding);
    const CInstallerSignature& signature = installer.m_signature;
    text += L"    Signature: " +
            (signature.m_hrVerdict == S_OK ? L"valid" : TrustErrorText(signature.m_hrVerdict)) +
            L"\n";
    text +=
        L"    Signer: " +
        (signature.m_strSigner.empty() ? L"no single common name" : Quoted(signature.m_strSigner)) +
        L"\n";
    text += L"    Chain: " +
            (signature.m_hrChain == S_OK ? L"ends at a root this machine trusts"
                                         : L"does not end at a root this machine trusts (" +
                                               TrustErrorText(signature.m_hrChain) + L")") +
            L"\n";
    text += L"    Publisher: " + PublisherText(installer, appId) + L"\n";
    return text + L"    Updater: " + VerdictText(installer) + L"\n";
}

// The number, counted from 1 among the "app" elements, of the one stored as the entry.
size_t AppNumberOfEntry(const CManifestCheck& check, size_t entry)
{
    // Counts "app" elements up to and including the child stored as `entry`. If the third "app" is
    // the stored one, 3 is returned; 0 means no child is stored with that entry.
    size_t number = 0;
    for (const Child& child : check.m_read.m_children)
    {
        if (IsApp(child))
            ++number;
        if (child.m_outcome == CManifestReadReport::CHILD_STORED && child.m_nEntry == entry)
            return number;
    }
    return 0;
}

std::wstring Kind(UpdateType type)
{
    return Quoted(UpdateTypeKeyword(type));
}

std::wstring AppLabel(size_t number, const Child& child)
{
    // For example "app 2 "com.example.tool" 1.2, silent": the id is quoted, and the version and
    // type appear only when present.
    std::wstring label = L"app " + std::to_wstring(number);
    if (!child.m_strAppId.empty())
        label += L" " + Quoted(child.m_strAppId);
    if (!child.m_strVersion.empty())
        label += L" " + EscapedLogText(child.m_strVersion);
    if (child.m_nType != UPDATE_UNKNOWN)
        label += L", " + std::wstring(UpdateTypeKeyword(child.m_nType));
    return label;
}

std::wstring EntryFaultText(const Child& child)
{
    switch (child.m_fault)
    {
    case ENTRY_NO_APPID:
        return L"\"appid\" is missing or empty";
    case ENTRY_NO_VERSION:
        return L"\"ver\" is missing or empty";
    case ENTRY_VERSION_TOO_LONG:
        return L"\"ver\" is longer than 259 characters, more than the product's "
               L"\"CurrentVersion\" holds";
    case ENTRY_UNKNOWN_TYPE:
        return L"\"type\" is missing or names no kind (silent, link, downloadlink or predownload)";
    case ENTRY_NO_DOWNLOADLINK:
        return L"a " + Kind(child.m_nType) + L" entry needs \"downloadlink\"";
    case ENTRY_NO_DOWNLOADPAGE:
        return L"a " + Kind(child.m_nType) + L" entry needs \"downloadpage\"";
    case ENTRY_NO_MESSAGE:
        return L"a " + Kind(child.m_nType) + L" entry needs \"message\"";
    case ENTRY_ROLLOUT_INCOMPLETE:
        return L"a staged rollout needs both \"rolloutstart\" and \"rolloutdays\"; with one "
               L"alone the entry is dropped, so that a typo cannot release to everyone";
    case ENTRY_BAD_ROLLOUT_START:
        return L"\"rolloutstart\" is not a UTC time written YYYY-MM-DDThh:mm:ssZ, such as "
               L"2027-01-01T09:00:00Z";
    case ENTRY_BAD_ROLLOUT_DAYS:
        return L"\"rolloutdays\" is not a whole number of days from 1 to 365";
    case ENTRY_BAD_SHA256:
        return L"\"sha256\" is not 64 hexadecimal digits";
    case ENTRY_BAD_SIZE:
        return L"\"size\" is not a decimal number of bytes";
    case ENTRY_VALID:
        break;
    }
    // ENTRY_VALID, and any value not listed, gives empty text.
    return std::wstring();
}

std::wstring NodeText(const Child& child)
{
    switch (child.m_nNodeType)
    {
    case NODE_ELEMENT:
        return L"the <" + EscapedLogText(child.m_strName) + L"> element";
    case NODE_COMMENT:
        return L"a comment";
    case NODE_TEXT:
        return L"text";
    case NODE_CDATA_SECTION:
        return L"a CDATA section";
    case NODE_PROCESSING_INSTRUCTION:
        return L"the processing instruction <?" + EscapedLogText(child.m_strName) + L"?>";
    default:
        // Other node types show only their escaped name.
        return EscapedLogText(child.m_strName);
    }
}

std::wstring ManifestFaultText(const CManifestCheck& check)
{
    // Escaped as the rest of the check's output: the parser's reason quotes the manifest.
    // The reason's own words hold nothing that escaping changes.
    return EscapedLogText(ManifestFaultReason(check.m_read, check.m_hrLoad, check.m_nSize));
}

std::wstring EncodingWarnings(const CManifestEncoding& encoding)
{
    const std::wstring codePage = std::to_wstring(encoding.m_nCodePage);
    std::wstring text;
    // The checks are independent, so one file can draw several warnings; each position is given as
    // a line and column.
    if (encoding.m_mark == MARK_UTF8)
        text += L"Warning: " + ByteOrderMarkText(MARK_UTF8) + L"; save the manifest without it.\n";
    if (encoding.m_mark == MARK_UTF16)
        text += L"Warning: " + ByteOrderMarkText(MARK_UTF16) + L"; save the manifest in it.\n";
    if (encoding.m_zeroByte)
        text += L"Warning: the updater reads the file only up to its zero byte at " +
                At(*encoding.m_zeroByte) + L".\n";
    if (encoding.m_nonAscii)
    {
        text += L"Warning: " + At(*encoding.m_nonAscii) +
                L" holds a character outside ASCII: the updater decodes the file in the users' "
                L"ANSI code page, so such text reads as written only where that is the code page "
                L"it was saved in (here it is " +
                codePage + L")";
        // This extra clause is added only when the code page is not CP_UTF8, where the UTF-8 look
        // would not matter.
        if (encoding.m_bLooksUtf8 && encoding.m_nCodePage != CP_UTF8)
            text += L"; the file looks UTF-8 encoded, which the updater never decodes as UTF-8";
        text += L".\n";
    }
    if (encoding.m_undefined)
        text += L"Warning: line " + std::to_wstring(encoding.m_undefined->m_nLine) +
                L" holds bytes that are no character in code page " + codePage + L".\n";
    return text;
}

std::wstring IntervalText(const CManifestCheck& check)
{
    const std::wstring value = std::to_wstring(check.m_dwInterval);
    std::wstring text = L"Interval: ";
    // The raw text is shown only when it differs from the decimal form of what was read. A written
    // "060000" reads as 60000 and is shown with "reads as"; "60000" is shown once.
    if (check.m_read.m_strInterval != value)
        text += Quoted(check.m_read.m_strInterval) + L" reads as ";
    text += value + L" ms";
    // A zero interval gets its warning and no duration.
    if (check.m_dwInterval == 0)
        return text + L"\nWarning: an interval of 0 does not count: the updater keeps the "
                      L"interval it has.\n";
    text += L" (" + Duration(check.m_dwInterval) + L")\n";
    // When StoredInterval changes the value, the stored one is printed too: 3000000000 ms shows
    // "(34 d 17 h 20 min)" and then the warning with the stored figure.
    if (StoredInterval(check.m_dwInterval) != check.m_dwInterval)
        text += L"Warning: the updater stores an interval of at most 30 days: it checks again "
                L"after " +
                std::to_wstring(StoredInterval(check.m_dwInterval)) + L" ms (30 d).\n";
    return text;
}

// What follows from the updater's reading of a version that is none.
std::wstring VersionConsequence(const CVersionCheck& version, bool installed)
{
    switch (version.m_nFault)
    {
    case VERSION_NO_DIGITS:
        // Only the no-digits case reads differently for an installed version than for an offered
        // one; `installed` changes nothing else.
        return installed ? L"every offered version is newer"
                         : L"it is never newer than an installed version";
    case VERSION_TRAILING_TEXT:
        return L"a later " + version.m_strRead + L" is not newer";
    case VERSION_TOO_MANY_COMPONENTS:
        return L"the components after the fourth are ignored";
    case VERSION_COMPONENT_TOO_LARGE:
        return L"a component above 65535 carries into the one before it";
    case VERSION_NOT_DECIMAL:
        return L"signs, spaces and empty components are passed over";
    case VERSION_PLAIN:
        break;
    }
    return std::wstring();
}

// A warning line for a version text that is not a version; nothing for one that is.
std::wstring VersionWarning(const std::wstring& what, const std::wstring& text, bool installed)
{
    // The warning prints ParseVersion's reading, so the maker sees the value that is actually
    // compared.
    const CVersionCheck version = CheckVersion(text);
    if (version.m_nFault == VERSION_PLAIN)
        return std::wstring();
    return L"  Warning: " + what + L" " + Quoted(text) +
           L" is not a version of one to four dotted decimal components of 0 to 65535: the "
           L"updater reads it as " +
           VersionText(ParseVersion(text)) + L": " + VersionConsequence(version, installed) +
           L".\n";
}

bool IsVersionWarned(const Child& child)
{
    // A "ver" that is too long is left out, for its entry is already dropped for that reason; an
    // empty one is left out, as there is nothing to read.
    return IsApp(child) && !child.m_strVersion.empty() && child.m_fault != ENTRY_VERSION_TOO_LONG &&
           CheckVersion(child.m_strVersion).m_nFault != VERSION_PLAIN;
}

// How far a kept entry's staged rollout has come, and whether this machine's pilot policy
// takes it whole.
std::wstring RolloutLines(const CManifestCheck& check, const Child& child)
{
    // A rollout is described only when both its start and its length were read.
    if (!child.m_nRolloutStart || !child.m_nRolloutDays)
        return std::wstring();
    const CRolloutShare share =
        RolloutShare(*child.m_nRolloutStart, *child.m_nRolloutDays, check.m_nNow);
    const std::wstring end = UtcDateText(RolloutEnd(*child.m_nRolloutStart, *child.m_nRolloutDays));
    std::wstring text = L"  Staged rollout over " + std::to_wstring(*child.m_nRolloutDays) +
                        L" days from " + UtcDateText(*child.m_nRolloutStart) + L": ";
    // A whole share reports the end date as past; otherwise the current fraction and the end date
    // are given.
    if (share.IsWhole())
        text += L"everyone since " + end + L"\n";
    else
        text += ShareText(share.Fraction()) + L" of installations now, everyone on " + end +
                L"; an installation not yet reached checks again at its next interval\n";
    // The pilot policy read as the run reads it.
    if (check.m_pPolicy &&
        check.m_pPolicy->GetProductPolicy(child.m_strAppId).m_bIgnoreStagedRollouts &&
        !share.IsWhole())
        text += L"  Policy: " +
                PolicyText(*check.m_pPolicy->GetWinningSetting(POLICY_IGNORE_STAGED_ROLLOUTS)) +
                L" is 1: this machine takes it whole now\n";
    return text;
}

// Whether this machine's target version prefix for the product lets the offered version in.
std::wstring TargetPrefixLine(const CManifestCheck& check, const Child& child)
{
    const CPolicySetting* setting =
        check.m_pPolicy ? check.m_pPolicy->GetWinningSetting(POLICY_PRODUCT_TARGET_VERSION_PREFIX,
                                                             child.m_strAppId)
                        : nullptr;
    // Judged as the run judges it; only the words are this program's.
    const TargetPrefixReading judged = JudgeTargetPrefix(setting, child.m_strVersion);
    // Every line after this one dereferences `setting`, so they rely on any judgement other than
    // TARGET_PREFIX_NONE coming with a setting.
    if (judged == TARGET_PREFIX_NONE)
        return std::wstring();
    const std::wstring text = L"  Policy: " + PolicyText(*setting);
    // An unreadable value is reported before the damaged-prefix case, each one holding every
    // version back.
    if (!setting->m_value.IsValid())
        return text + L" cannot be read (" +
               PolicyDamageText(*setting->m_pPolicy, setting->m_value) +
               L"), so the updater holds every version back\n";
    const std::wstring& prefixText = setting->m_value.m_strText;
    if (judged == TARGET_PREFIX_DAMAGED)
        return text + L" is " + Quoted(prefixText) +
               L", no dotted version prefix, so the updater holds every version back\n";
    return text + L" is " + Quoted(prefixText) + L": " + EscapedLogText(child.m_strVersion) +
           (judged == TARGET_PREFIX_TAKES ? L" passes it\n"
                                          : L" is outside it, so the updater holds it back\n");
}

// The "exitcode" items that read as another code than a maker may mean.
std::wstring ExitCodeWarnings(const Child& child)
{
    std::wstring text;
    for (const std::wstring& item : child.m_aOddExitCodes)
    {
        // wcstoul saturates at ULONG_MAX, 4294967295 on Windows, on overflow. So "99999999999" is
        // taken as too large, and any other odd item, such as "abc", as one that reads as 0.
        const bool tooLarge = std::wcstoul(item.c_str(), nullptr, 10) == 4294967295UL;
        text += L"  Warning: the exit code " + Quoted(item) +
                (tooLarge ? L" is above 4294967295, so it reads as 4294967295\n"
                          : L" holds no digits where a code begins, so it reads as 0\n");
    }
    return text;
}

// One line for every "app" element, with the warnings about a kept one below it.
std::wstring EntryLines(const CManifestCheck& check)
{
    std::wstring text;
    // Records the first child that is no "app" element; an "app" after it that was neither stored
    // nor dropped is reported as never read, ending at that child.
    const Child* end = nullptr;
    size_t number = 0;
    for (const Child& child : check.m_read.m_children)
    {
        if (!IsApp(child))
        {
            if (end == nullptr)
                end = &child;
            continue;
        }
        text += AppLabel(++number, child) + L": ";
        if (IsKeptEntry(check, child))
            text += L"kept\n";
        else if (child.m_outcome == CManifestReadReport::CHILD_STORED)
            text += L"stored but never used: app " +
                    std::to_wstring(AppNumberOfEntry(check, check.m_foundEntries[child.m_nEntry])) +
                    L" has the same id, ASCII letter case ignored, and the updater finds that one "
                    L"first\n";
        else if (child.m_outcome == CManifestReadReport::CHILD_DROPPED)
            text += L"dropped: " + EntryFaultText(child) + L"\n";
        else
            text += L"never read: the entries end at " + NodeText(*end) + L" before it\n";

        // The child's position in the contiguous children vector; installed versions and
        // installers carry the same index in m_nChild.
        const auto index = static_cast<size_t>(&child - check.m_read.m_children.data());
        if (IsVersionWarned(child))
            text += VersionWarning(L"\"ver\"", child.m_strVersion, false);
        for (const CManifestCheck::InstalledVersion& installed : check.m_installedVersions)
        {
            if (installed.m_nChild == index)
                text += VersionWarning(L"the installed \"CurrentVersion\" on this machine",
                                       installed.m_strVersion, true);
        }
        // A "link" entry is left out of this warning, and so is any entry that is not kept.
        if (IsKeptEntry(check, child) && child.m_nType != UPDATE_LINK &&
            DownloadFileSuffix(child.m_strDownloadLink).empty())
            text += L"  Warning: the download link " + Quoted(child.m_strDownloadLink) +
                    L" names no file type, so the installer is saved as a \".tmp\" file, which "
                    L"the shell cannot start; end the link's path in the installer's suffix, "
                    L"such as \".exe\".\n";
        if (IsKeptEntry(check, child))
            text += RolloutLines(check, child) + TargetPrefixLine(check, child) +
                    ExitCodeWarnings(child);
        // Installers are matched to this element by its child index, so they print under the
        // element they came from.
        for (const CInstallerCheck& installer : check.m_installers)
        {
            if (installer.m_nChild == index)
                text += InstallerLines(installer, child.m_strAppId);
        }
    }
    return text;
}

std::wstring InstallersResultText(const CManifestCheck& check)
{
    // Empty when installers were not asked for; a check with no kept entry that has an installer
    // says so.
    if (!check.m_bInstallersChecked)
        return std::wstring();
    if (check.m_installers.empty())
        return L"Installers: no kept entry has one to download.\n";
    size_t runs = 0;
    size_t refused = 0;
    size_t notStarted = 0;
    size_t mismatched = 0;
    for (const CInstallerCheck& installer : check.m_installers)
    {
        // Each installer counts toward exactly one of the four verdicts.
        switch (installer.GetVerdict())
        {
        case CInstallerCheck::RUNS:
            ++runs;
            break;
        case CInstallerCheck::REFUSED:
            ++refused;
            break;
        case CInstallerCheck::NOT_STARTED:
            ++notStarted;
            break;
        case CInstallerCheck::PUBLISHER_MISMATCH:
            ++mismatched;
            break;
        }
    }
    std::wstring text = L"Installers: the updater runs " + std::to_wstring(runs) + L" of " +
                        std::to_wstring(check.m_installers.size());
    if (refused > 0)
        text += L"; " + std::to_wstring(refused) +
                L" refused for the download, the file its entry gives or the signature";
    if (notStarted > 0)
        text += L"; " + std::to_wstring(notStarted) + L" would not run";
    if (mismatched > 0)
        text += L"; " + std::to_wstring(mismatched) + L" refused for the publisher";
    return text + L".\n";
}

// The manifest's time of expiry, when it has one, and what it makes of the manifest now.
std::wstring ExpiryText(const CManifestCheck& check)
{
    switch (JudgeExpiry(check.m_bHasExpiry, check.m_strExpires, check.m_ullNow))
    {
    case EXPIRY_NONE:
        return std::wstring();
    case EXPIRY_VALID:
        // Before its time, the expiry is shown as it is; a malformed one is shown quoted, since it
        // can be any text.
        return L"Expires: " + check.m_strExpires + L" (not yet)\n";
    case EXPIRY_PASSED:
        return L"Expires: " + check.m_strExpires +
               L": expired: the updater refuses the manifest for every product it serves.\n";
    case EXPIRY_MALFORMED:
        return L"Expires: " + Quoted(check.m_strExpires) +
               L" is not a time of the form YYYY-MM-DDThh:mm:ssZ: the updater refuses the "
               L"manifest for every product it serves.\n";
    }
    return std::wstring();
}

bool Expired(const CManifestCheck& check)
{
    const Expiry expiry = JudgeExpiry(check.m_bHasExpiry, check.m_strExpires, check.m_ullNow);
    // A malformed expiry refuses the manifest just as a passed one does.
    return expiry == EXPIRY_PASSED || expiry == EXPIRY_MALFORMED;
}

// The signature beside the manifest: who signed it, when, with which digest, and whether it
// holds as the updater judges it. The signer is held to each product's pin and kept time by
// the updater alone.
std::wstring SignatureText(const CManifestCheck& check)
{
    const CSignatureReading& signature = check.m_signature;
    // Not looked for: the manifest itself could not be had whole.
    if (signature.m_strAddress.empty())
        return std::wstring();
    // An address is the maker's own, as the manifest's is; a file's path is printed as given.
    const std::wstring address =
        check.m_bUrl ? EscapedLogText(signature.m_strAddress) : signature.m_strAddress;
    if (!HasSignature(check))
    {
        // A refusal by HTTP status is shown by its status alone. Any other failure shows the hex
        // code, its name when one is known, and the status when it is nonzero.
        std::wstring why = L"HTTP " + std::to_wstring(signature.m_dwHttpStatus);
        if (!IsSignatureRefusedByStatus(signature))
        {
            const wchar_t* name = InternetErrorName(signature.m_hrFetch);
            why = Hex(signature.m_hrFetch) + (name != nullptr ? L" " + std::wstring(name) : L"") +
                  (signature.m_dwHttpStatus != 0 ? L", " + why : L"");
        }
        return L"Signature: none at " + address + L" (" + why +
               L"): a product that requires a signed manifest takes nothing from it.\n";
    }
    std::wstring text = L"Signature: " + address + L"\n";
    // Signer, signing time and digest are printed only when the signature was decoded and holds at
    // least one signer.
    if (signature.m_bDecoded && signature.m_dwSigners > 0)
    {
        text += L"  Signer: " +
                (signature.m_strSigner.empty() ? L"(no single common name)"
                                               : Quoted(signature.m_strSigner)) +
                L"\n  Signing time: " +
                (signature.m_bSigningTime ? UtcTimeText(signature.m_ullSigned) : L"(none)") +
                L"\n  Digest: " + DigestName(signature.m_strDigestOid) + L"\n";
    }
    const std::wstring refusal = SignatureRefusal(check);
    if (refusal.empty())
        return text + L"  It holds: a product pinned to this signer takes the manifest, unless it "
                      L"accepted one signed later.\n";
    // The refusal names the signer, whose name a certificate chooses.
    return text + L"  It does not hold: " + EscapedLogText(refusal) +
           L"; a product that requires a signed manifest takes nothing from it.\n";
}

std::wstring ResultText(const CManifestCheck& check)
{
    // An expired manifest is handled first: its exit code is the not-loaded one, and that case's
    // words would not name the expiry.
    if (SUCCEEDED(check.m_hrFetch) && check.m_read.m_fault == MANIFEST_LOADED && Expired(check))
        return L"Result: the manifest is refused for every product it serves: see \"Expires\".\n";
    // The exit code picks the case, so this text and the process exit code follow the same
    // ranking.
    switch (ManifestCheckExitCode(check))
    {
    case CHECK_NOT_FETCHED:
        return check.m_bUrl
                   ? L"Result: the download failed (" + Hex(check.m_hrFetch) +
                         L"); the updater stores nothing and tries again for the next "
                         L"product with this URL.\n"
                   : L"Result: the file cannot be opened (" + Hex(check.m_hrFetch) + L").\n";
    case CHECK_NOT_LOADED:
        return L"Result: the manifest fails as a whole: the updater stores it unloaded, so no "
               L"product finds an entry in it and its interval does not count.\n";
    default:
        break;
    }
    size_t apps = 0;
    size_t used = 0;
    for (const Child& child : check.m_read.m_children)
    {
        if (IsApp(child))
        {
            ++apps;
            // Elements that are stored but shadowed, dropped or never read are counted as apps,
            // not as used.
            used += IsKeptEntry(check, child) ? 1 : 0;
        }
    }
    if (apps == 0)
        return L"Result: the manifest has no \"app\" elements.\n";
    const std::wstring counts = std::to_wstring(used) + L" of " + std::to_wstring(apps);
    std::wstring text =
        used == apps
            ? L"Result: the updater keeps and finds every \"app\" element (" + counts + L").\n"
            : L"Result: the updater keeps and finds " + counts + L" \"app\" elements.\n";
    return text + InstallersResultText(check);
}
} // namespace

// What the "RequireHttps" policy of this machine makes the updater do, when it is set.
std::wstring RequireHttpsText(const CManifestCheck& check)
{
    if (!check.m_requireHttps)
        return std::wstring();
    const CPolicySetting& setting = *check.m_requireHttps;
    std::wstring text = L"Policy: " + PolicyText(setting);
    // Only a readable 0 turns the policy off. Any other readable number is printed as "is 1", and
    // a damaged value counts as on.
    if (setting.m_value.IsValid() && setting.m_value.m_nNumber == 0)
        return text + L" is 0: the updater uses http, https and ftp addresses.\n";
    // A damaged guard counts as on.
    text += setting.m_value.IsValid()
                ? L" is 1"
                : L" cannot be read (" + PolicyDamageText(*setting.m_pPolicy, setting.m_value) +
                      L") and counts as 1";
    text += L": the updater uses https addresses only: it fetches no manifest, downloads no "
            L"installer and opens no download page at another address.\n";
    // The address warning applies only to a URL source; a local path is never fetched over the
    // network.
    if (check.m_bUrl && !IsHttpsAddress(check.m_strSource))
        text += L"Warning: the manifest's address is not https, so the updater on this machine "
                L"does not fetch it.\n";
    return text;
}

// The daily window without checks of this machine's policy, and whether it holds now.
std::wstring SuppressionText(const CManifestCheck& check)
{
    if (!check.m_pPolicy)
        return std::wstring();
    const CPolicySuppression suppression = check.m_pPolicy->GetSuppression();
    // A window set only partly is reported as ignored; states other than ignored and set print
    // nothing.
    if (suppression.m_nState == CPolicySuppression::SUPPRESSION_IGNORED)
        return L"Policy: the daily window without checks on this machine is ignored: it needs "
               L"\"UpdatesSuppressedStartHour\", \"UpdatesSuppressedStartMin\" and "
               L"\"UpdatesSuppressedDurationMin\", all three valid.\n";
    if (suppression.m_nState != CPolicySuppression::SUPPRESSION_SET)
        return std::wstring();
    const CSuppressionWindow window = suppression.Window();
    // A run now is held when the local second of the day falls inside the window, which is when
    // SecondsLeftInWindow has a value.
    const bool now = SecondsLeftInWindow(window, check.m_dwLocalSecondOfDay).has_value();
    return L"Policy: on this machine the updater checks nothing each day from " +
           ClockText(window.m_dwStartMinute) + L" for " +
           std::to_wstring(window.m_dwDurationMinutes) + L" min, until " +
           ClockText(WindowEndMinute(window)) +
           (now ? L"; a run now checks nothing.\n" : L"; a run now is not held.\n");
}

std::wstring FormatManifestCheck(const CManifestCheck& check)
{
    // A path is the maker's own and no file name holds a control character; escaped, it
    // would show every backslash doubled.
    std::wstring text = L"Manifest: " +
                        (check.m_bUrl ? EscapedLogText(check.m_strSource) : check.m_strSource) +
                        L"\n";
    // When the fetch failed, only the source and the result are printed, since nothing was read.
    if (FAILED(check.m_hrFetch))
        return text + ResultText(check);
    // Interval and expiry belong to a loaded manifest; otherwise the reason for the failure stands
    // in their place.
    if (check.m_read.m_fault == MANIFEST_LOADED)
        text += IntervalText(check) + ExpiryText(check);
    else
        text += L"Not loaded: " + ManifestFaultText(check) + L".\n";
    text += SignatureText(check) + EncodingWarnings(check.m_encoding);
    return text + RequireHttpsText(check) + SuppressionText(check) + EntryLines(check) +
           ResultText(check);
}

ManifestCheckExit ManifestCheckExitCode(const CManifestCheck& check)
{
    // Outcomes are ranked: not fetched, then not loaded or expired, then an installer refused or
    // not started, then a publisher mismatch, then a refused signature, then lost entries. One
    // mismatched installer and one refused installer give the refused-installer code.
    if (FAILED(check.m_hrFetch))
        return CHECK_NOT_FETCHED;
    if (check.m_read.m_fault != MANIFEST_LOADED || Expired(check))
        return CHECK_NOT_LOADED;
    // A refusal for the download or the signature, or a file that would not run, says more
    // than a refusal for the publisher.
    bool mismatched = false;
    for (const CInstallerCheck& installer : check.m_installers)
    {
        const CInstallerCheck::Verdict verdict = installer.GetVerdict();
        if (verdict == CInstallerCheck::REFUSED || verdict == CInstallerCheck::NOT_STARTED)
            return CHECK_INSTALLER_REFUSED;
        mismatched = mismatched || verdict == CInstallerCheck::PUBLISHER_MISMATCH;
    }
    if (mismatched)
        return CHECK_PUBLISHER_MISMATCH;
    // A missing signature is not a failure here; only a found one that does not hold is.
    if (HasSignature(check) && !SignatureRefusal(check).empty())
        return CHECK_SIGNATURE_REFUSED;
    for (const Child& child : check.m_read.m_children)
    {
        // An element that is kept but has a version warning still counts as lost, matching the
        // usage text's "a version the updater misreads".
        if (IsApp(child) && (!IsKeptEntry(check, child) || IsVersionWarned(child)))
            return CHECK_ENTRIES_LOST;
    }
    // An installed "CurrentVersion" that is no plain version gives the same code as a lost entry.
    for (const CManifestCheck::InstalledVersion& installed : check.m_installedVersions)
    {
        if (CheckVersion(installed.m_strVersion).m_nFault != VERSION_PLAIN)
            return CHECK_ENTRIES_LOST;
    }
    return CHECK_ALL_KEPT;
}
