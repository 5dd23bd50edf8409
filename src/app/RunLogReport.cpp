/*
 * Turns each event of an update run into one line of the process's run log. Events about a product
 * go through Log, which puts the product's name in front, while run-wide events call
 * CRunLog::Write directly. Most of the wording comes from the report text helpers; the methods
 * here choose the case and join the pieces. RunNotStarted, RunEnded and BeforeWait also flush,
 * because the gathered lines would otherwise wait in memory behind an exit or a wait. Many methods
 * dereference product.m_pUpdate, and Recorded dereferences m_signedAccepted, so those events are
 * only valid once the product holds the matching value.
 */
#include "RunLogReport.h"

#include "decision/ManifestFreshness.h"
#include "decision/TargetVersionPrefix.h"
#include "decision/UtcTime.h"
#include "download/TransferBounds.h"
#include "download/TransferCallback.h"
#include "framework/RegistryTypeName.h"
#include "install/InstallerBinding.h"
#include "install/InstallerSignature.h"
#include "ProductInfo.h"
#include "report/CheckLogText.h"
#include "report/RunLogText.h"
#include "RunLog.h"
#include "UpdaterVersion.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// One line of the run log about the product.
void Log(const CProductInfo& product, const std::wstring& text)
{
    // Name, colon, then the event text, giving lines such as "Alpha: offer accepted".
    CRunLog::Write(product.m_strName + L": " + text);
}
} // namespace

void CRunLogReport::RunNotStarted()
{
    // Written and flushed at once: this run ends here, so no later line or Flush would carry it
    // out.
    CRunLog::Write(L"run not started: another run is going on");
    CRunLog::Flush();
}

void CRunLogReport::RunStarted(size_t products, size_t due)
{
    // The version literal joins the fixed text at compile time. The counts are appended in turn,
    // for example 12 products of which 3 are due give "..., 12 products, 3 due".
    CRunLog::Write(L"run start: updater " UPDATER_VERSION_WIDE L", " + std::to_wstring(products) +
                   L" products, " + std::to_wstring(due) + L" due");
}

namespace
{
// What became of a string value that could not be used: "is REG_DWORD, not a string".
std::wstring StringValueFault(const wchar_t* name, const StringValueReading& reading)
{
    const std::wstring quoted = L"\"" + std::wstring(name) + L"\"";
    // STRING_READ breaks out to the final return: a value read without fault is unusable here only
    // because it is empty. Any value not listed in the switch ends the same way.
    switch (reading.nState)
    {
    case STRING_MISSING:
        return L"no " + quoted;
    case STRING_WRONG_TYPE:
        return quoted + L" is " + RegistryTypeName(reading.dwType) + L", not a string";
    case STRING_TOO_LONG:
        return quoted + L" is too long";
    case STRING_NOT_TEXT:
        return quoted + L" is not a whole text";
    case STRING_UNREADABLE:
        return quoted + L" cannot be read";
    case STRING_READ:
        break;
    }
    return quoted + L" is empty";
}
} // namespace

void CRunLogReport::ProductLeftOut(const CProductInfo& product, HRESULT hr)
{
    // E_INVALIDARG is taken to mean the key was read but its UpdateURL value was unusable, so the
    // value's reading is named. Any other result means the key itself could not be read.
    if (hr == E_INVALIDARG)
        return Log(product, L"left out: " + StringValueFault(L"UpdateURL", product.m_urlReading));
    Log(product, L"left out: its key cannot be read, " + LoggedResult(hr));
}

void CRunLogReport::VersionUnreadable(const CProductInfo& product)
{
    Log(product, StringValueFault(L"CurrentVersion", product.m_versionReading) +
                     L": taken as no version installed");
}

void CRunLogReport::NotDue(const CProductInfo& product, const FILETIME& due)
{
    Log(product, NotDueText(due));
}

void CRunLogReport::RunEnded(ULONGLONG elapsed)
{
    wchar_t end[40] = {};
    // Milliseconds are shown as seconds with three decimals, for example 1234 gives "run end:
    // 1.234 s". Even the largest ULONGLONG, about 1.8e16 seconds, fits the 40-character buffer.
    std::swprintf(end, std::size(end), L"run end: %.3f s", static_cast<double>(elapsed) / 1000.0);
    CRunLog::Write(end);
    // The run ends after this line, so the gathered lines are written out now.
    CRunLog::Flush();
}

void CRunLogReport::Fetched(const CProductInfo& product, const ManifestFetch& fetch)
{
    Log(product, ManifestFetchText(product.m_strUpdateURL, fetch));
}

void CRunLogReport::ManifestRefused(const CProductInfo& product, ManifestVerdict verdict,
                                    const CManifestReadings& readings)
{
    Log(product, ManifestRefusedText(verdict, readings, product.m_strUpdateURL));
}

void CRunLogReport::Matched(const CProductInfo& product, std::optional<EntryFault> entry)
{
    Log(product, EntryMatchText(entry));
}

void CRunLogReport::EntryMissing(const CProductInfo& product, const CUpdateManifest& manifest)
{
    Log(product, EntryMissingText(manifest));
}

void CRunLogReport::Compared(const CProductInfo& product, bool newer)
{
    // Compares the installed version with the matched entry, so m_pUpdate must be set.
    Log(product, ComparedText(product.m_strVersion, *product.m_pUpdate, newer));
}

void CRunLogReport::Postponed(const CProductInfo& product, bool offer)
{
    Log(product, PostponedText(offer));
}

void CRunLogReport::PolicyApplied(const CProductInfo& product, PolicyDecision decision)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    // Each case returns its own line. A decision not listed here writes nothing.
    switch (decision)
    {
    case POLICY_ASK_FIRST:
        return Log(product, kAskFirstText);
    case POLICY_PAGE_NOT_HTTPS:
        return Log(product, PageNotHttpsText(update.m_strDownloadPage));
    case POLICY_CHECK_URL_NOT_HTTPS:
        return Log(product,
                   L"check URL not adopted: not https: " + LoggedUrl(update.m_strCheckURL));
    }
}

void CRunLogReport::DownloadWeighed(const CProductInfo& product,
                                    const CDownloadConditions& conditions, unsigned hold)
{
    // A failed cost reading gets its own line even when the download then goes ahead as unmetered.
    if (FAILED(conditions.m_hrCost))
        Log(product,
            L"network cost unknown, taken as not metered: " + LoggedResult(conditions.m_hrCost));
    // With nothing holding the download back, only a metered connection is worth a line; an
    // unmetered one writes nothing here.
    if (hold == HOLD_NONE)
    {
        if (conditions.m_bMetered)
            Log(product, L"metered connection: downloading, as the policy allows");
        return;
    }
    // The held-back line names the hold together with the entry's type, which the helper uses to
    // word it.
    Log(product, DownloadHeldText(hold, product.m_pUpdate->m_nType));
}

void CRunLogReport::OfferAnswered(const CProductInfo& product, OfferAnswer answer)
{
    switch (answer)
    {
    case OFFER_ACCEPTED:
        return Log(product, L"offer accepted");
    case OFFER_DECLINED:
        return Log(product, L"offer declined");
    case OFFER_UNANSWERED:
        return Log(product, L"offer postponed: not answered in time");
    case OFFER_NO_WINDOW:
        return Log(product, L"offer postponed: its window could not be made");
    }
}

void CRunLogReport::Downloaded(const CProductInfo& product, HRESULT hr, DWORD httpStatus)
{
    // A non-zero HTTP status is added to either outcome, for example a failure with 404 ends ",
    // HTTP 404". A zero status adds nothing.
    std::wstring text =
        SUCCEEDED(hr) ? L"download: complete" : L"download failed: " + LoggedResult(hr);
    if (httpStatus != 0)
        text += L", HTTP " + std::to_wstring(httpStatus);
    Log(product, text);
}

void CRunLogReport::DownloadBounded(const CProductInfo& product, HRESULT hr, ULONGLONG maxBytes)
{
    // A full disk is checked first, so it is reported even when a size limit also applies.
    if (hr == kTransferDiskFull)
        return Log(product, L"download stopped: the temporary folder's volume would keep less "
                            L"free space than " +
                                KeptFreeSpaceText());
    // A "size" of 0 caps the transfer at one byte; the entry's own figure is the one named.
    if (product.m_pUpdate != nullptr && product.m_pUpdate->m_ullSize)
        return Log(product, L"download stopped: more than " +
                                std::to_wstring(*product.m_pUpdate->m_ullSize) +
                                L" bytes, the entry's \"size\"");
    // This is the fallback: the entry gives no size, or there is no entry, so the general cap
    // passed in is named.
    Log(product, L"download stopped: more than " + std::to_wstring(maxBytes) +
                     L" bytes, the limit for an installer whose entry gives no \"size\"");
}

void CRunLogReport::BindingChecked(const CProductInfo& product, const CInstallerBinding& binding)
{
    // Formats a byte count, for example 1024 gives "1024 bytes".
    const auto bytes = [](ULONGLONG size) { return std::to_wstring(size) + L" bytes"; };
    switch (binding.m_nVerdict)
    {
    case CInstallerBinding::BINDING_HOLDS: {
        std::wstring text = L"installer: as its entry gives, ";
        // The comma goes in only when a digest follows the size, giving "1024 bytes, SHA-256 ...".
        // With neither value, the line ends at "gives, ".
        if (binding.m_ullSize)
            text += bytes(*binding.m_ullSize) + (binding.m_sha256 ? L", " : L"");
        if (binding.m_sha256)
            text += L"SHA-256 " + Sha256Text(*binding.m_sha256);
        return Log(product, text);
    }
    case CInstallerBinding::BINDING_UNREADABLE:
        return Log(product, L"installer refused: it cannot be read to hold it to its entry: " +
                                LoggedResult(binding.m_hrRead));
    case CInstallerBinding::BINDING_WRONG_SIZE:
        // value_or fills in a zero size or an all-zero digest, so the line can still be written
        // when a reading is absent.
        return Log(product, L"installer refused: " + bytes(binding.m_ullFoundSize.value_or(0)) +
                                L", not the " + bytes(binding.m_ullSize.value_or(0)) +
                                L" of its entry's \"size\"");
    case CInstallerBinding::BINDING_WRONG_SHA256:
        return Log(product, L"installer refused: SHA-256 " +
                                Sha256Text(binding.m_foundSha256.value_or(Sha256Digest{})) +
                                L", not its entry's \"sha256\" " +
                                Sha256Text(binding.m_sha256.value_or(Sha256Digest{})));
    }
}

void CRunLogReport::DownloadDialogEnded(const CProductInfo& product, DownloadDialogEnd end)
{
    switch (end)
    {
    case DIALOG_NO_WINDOW:
        return Log(product, L"download dialog postponed: its window could not be made");
    case DIALOG_INSTALL_UNANSWERED:
        return Log(product, L"download dialog postponed: \"Install\" not answered in time");
    case DIALOG_REPORT_UNANSWERED:
        return Log(product, L"download error report not answered in time");
    case DIALOG_CLOSED_WITHOUT_INSTALLING:
        return Log(product, L"download dialog closed without installing");
    }
}

void CRunLogReport::TimeLimitReached(const CProductInfo& product, TransferTimeLimit which,
                                     DWORD limit)
{
    // Milliseconds are cut to whole seconds, for example 90500 gives "90 s".
    const std::wstring seconds = std::to_wstring(limit / 1000) + L" s";
    switch (which)
    {
    case TIME_LIMIT_MANIFEST:
        return Log(product, L"manifest transfer given up: the manifest time limit, " + seconds +
                                L" from its request, was reached");
    case TIME_LIMIT_UNWATCHED_INSTALLER:
        return Log(product, L"installer transfer given up: the time limit of a download no one "
                            L"watches, " +
                                seconds + L" from its request, was reached");
    case TIME_LIMIT_DOWNLOAD_DIALOG:
        return Log(product, L"download dialog postponed: the transfer had not ended " + seconds +
                                L" after the dialog opened");
    }
}

void CRunLogReport::InstallerTypeRefused(const CProductInfo& product, const std::wstring& suffix)
{
    // An empty suffix is described in words. Any other suffix is quoted as it stands.
    Log(product,
        L"installer not started: it is saved as " +
            (suffix.empty() ? std::wstring(L"a file without a type") : L"\"" + suffix + L"\"") +
            L", and only a program saved as \".exe\" or an installer package saved "
            L"as \".msi\" is started");
}

void CRunLogReport::Verified(const CProductInfo& product, const CInstallerSignature& signature,
                             bool admitted)
{
    const std::wstring signer = signature.m_strSigner.empty()
                                    ? L"no signer named"
                                    : L"signed by \"" + signature.m_strSigner + L"\"";
    // The order of checks: an admitted signature first; then an untrusted one, named by its failed
    // verdict or else by its chain result; then a trusted signer that did not match the product's
    // publisher pin.
    if (admitted)
        return Log(product, L"signature: trusted, " + signer);
    if (!signature.IsTrusted())
        return Log(product, L"signature refused: " +
                                LoggedResult(FAILED(signature.m_hrVerdict) ? signature.m_hrVerdict
                                                                           : signature.m_hrChain) +
                                L", " + signer);
    // The pin is named by where it came from, so the reader knows whether to look in policy or in
    // the product's own value.
    const wchar_t* pin =
        product.m_bPublisherFromPolicy ? L"ProductPublisher policy" : L"Publisher value";
    // A pin that cannot be read refuses every signer, so the line names the unreadable pin instead
    // of a mismatch.
    if (product.m_publisher.m_nState == CPublisherPin::PIN_UNREADABLE)
        return Log(product, L"signature refused: the product's " + std::wstring(pin) +
                                L" cannot be read, " + signer);
    Log(product, L"signature refused: " + signer + L", not the pinned publisher \"" +
                     product.m_publisher.m_strName + L"\"" +
                     (product.m_bPublisherFromPolicy ? L" of the ProductPublisher policy" : L""));
}

void CRunLogReport::InstallerNotStarted(const CProductInfo& product, HRESULT error)
{
    Log(product, L"installer not started: " + LaunchFailureText(error));
}

void CRunLogReport::InstallerStillRunning(const CProductInfo& product, DWORD waited)
{
    // Milliseconds waited, cut to whole seconds.
    Log(product, L"installer still running after " + std::to_wstring(waited / 1000) +
                     L" s: no longer waited for, not installed");
}

void CRunLogReport::InstallerExited(const CProductInfo& product, DWORD exitCode, bool succeeded)
{
    // The entry's accepted exit codes are read only on failure, so m_pUpdate is dereferenced only
    // then.
    Log(product, L"installer exit code " + std::to_wstring(exitCode) +
                     (succeeded ? L": installed"
                                : L": failed, expected " +
                                      ExitCodeListText(product.m_pUpdate->m_exitCodes)));
}

void CRunLogReport::PageOpened(const CProductInfo& product, bool opened)
{
    // Only a failure to open is reported without a URL; a page that did open is logged with its
    // address.
    if (!opened)
        return Log(product, L"download page not opened: no web address");
    Log(product, L"download page opened: " + LoggedUrl(product.m_pUpdate->m_strDownloadPage));
}

void CRunLogReport::Recorded(const CProductInfo& product, RecordedValue value)
{
    switch (value)
    {
    case RECORDED_CURRENT_VERSION:
        return Log(product, L"recorded: CurrentVersion " + product.m_strVersion);
    case RECORDED_UPDATE_URL:
        return Log(product, L"recorded: UpdateURL " + LoggedUrl(product.m_strUpdateURL));
    case RECORDED_LAST_UPDATE:
        return Log(product, L"recorded: LastUpdate");
    case RECORDED_MANIFEST_SIGNED:
        // ManifestSigned is recorded from m_signedAccepted, which must hold a value for this case.
        return Log(product, L"recorded: ManifestSigned " + UtcTimeText(*product.m_signedAccepted));
    case RECORDED_NOTHING:
        return Log(product, L"recorded nothing: the product stays due");
    }
}

void CRunLogReport::BeforeWait()
{
    // Flushed before any wait so that no line sits in memory while the run waits.
    CRunLog::Flush();
}

void CRunLogReport::IntervalShortened(DWORD prescribed, DWORD stored)
{
    // Both values are in milliseconds, for example a prescribed 40 days is stored as the shorter
    // value given in `stored`.
    CRunLog::Write(L"interval: the manifests' " + std::to_wstring(prescribed) +
                   L" ms is longer than 30 days: stored as " + std::to_wstring(stored) + L" ms");
}

void CRunLogReport::PolicyRead(const CPolicyStore& policy)
{
    std::vector<const CPolicySetting*> noPrefix;
    // Prefix settings that do not parse are gathered first and logged after the loop. That puts
    // every plain in-force line before the damaged-prefix lines.
    for (const CPolicySetting* setting : policy.GetSettingsInForce())
    {
        // A text that is no version prefix is damaged, and holds its product back.
        if (setting->m_pPolicy->m_nId == POLICY_PRODUCT_TARGET_VERSION_PREFIX &&
            !ParseTargetVersionPrefix(setting->m_value.m_strText))
            noPrefix.push_back(setting);
        else
            CRunLog::Write(L"policy in force: " + PolicySettingText(*setting));
    }
    // Each of these prefix settings holds back every version of the product named by its entry.
    for (const CPolicySetting* setting : noPrefix)
        CRunLog::Write(L"policy damaged: " + PolicySettingText(*setting) +
                       L" is no dotted version prefix; every version of " + setting->m_strEntry +
                       L" is held back");
    // Settings that could not be read at all. Each is worded by its policy and its stored value,
    // with the consequence depending on which policy it is.
    for (const CPolicySetting* setting : policy.GetDamagedSettings())
    {
        // An empty entry marks a machine-wide setting, so the consequence names every product
        // instead of one.
        const std::wstring damage = PolicySettingText(*setting) + L": " +
                                    PolicyDamageText(*setting->m_pPolicy, setting->m_value);
        // A target that cannot be read holds the product's versions back rather than letting
        // every version through.
        if (setting->m_pPolicy->m_nId == POLICY_PRODUCT_TARGET_VERSION_PREFIX)
            CRunLog::Write(L"policy damaged: " + damage +
                           (setting->m_strEntry.empty()
                                ? L"; every version of every product is held back"
                                : L"; every version of " + setting->m_strEntry + L" is held back"));
        // A publisher that cannot be read refuses the product's installers rather than
        // letting any signer through.
        else if (setting->m_pPolicy->m_nId == POLICY_PRODUCT_PUBLISHER)
            CRunLog::Write(L"policy damaged: " + damage +
                           (setting->m_strEntry.empty()
                                ? L"; no installer of any product runs"
                                : L"; no installer of " + setting->m_strEntry + L" runs"));
        else if (policy.CountsAsOn(*setting))
            CRunLog::Write(L"policy damaged: " + damage + L"; counts as 1");
        else
            CRunLog::Write(L"policy damaged, ignored: " + damage);
    }
}

void CRunLogReport::NotChecked(const CProductInfo& product, NotCheckedReason reason,
                               const CPolicySetting& setting)
{
    switch (reason)
    {
    case NOT_CHECKED_OFF:
        return Log(product, NotCheckedText(setting));
    case NOT_CHECKED_MANIFEST_NOT_HTTPS:
        return Log(product, ManifestNotHttpsText(product.m_strUpdateURL, setting));
    }
}

void CRunLogReport::TargetPrefixHeld(const CProductInfo& product, const CPolicySetting& setting,
                                     bool damaged)
{
    // Names the entry's offered version, so m_pUpdate must be set.
    Log(product, TargetPrefixHeldText(product.m_pUpdate->m_strVersion, setting, damaged));
}

void CRunLogReport::RolloutWeighed(const CProductInfo& product, const CRolloutShare& share,
                                   int64_t end, std::optional<uint64_t> position, bool offered)
{
    // The position is empty when none could be had for this installation. The helper shows the
    // share, the end and whether the version was offered.
    Log(product, RolloutText(product.m_pUpdate->m_strVersion, share, end, position, offered));
}

void CRunLogReport::RolloutIgnored(const CProductInfo& product, const CPolicySetting& setting)
{
    Log(product, RolloutIgnoredText(product.m_pUpdate->m_strVersion, setting));
}

void CRunLogReport::InstallationIdChanged(InstallationIdChange change, DWORD type, DWORD size)
{
    switch (change)
    {
    case INSTALLATION_ID_MADE:
        return CRunLog::Write(L"recorded: InstallationId, made for staged rollouts");
    case INSTALLATION_ID_REPLACED:
        // Names the registry type and size of the value that was overwritten.
        return CRunLog::Write(L"recorded: InstallationId, replacing one of registry type " +
                              std::to_wstring(type) + L" and " + std::to_wstring(size) +
                              L" bytes, not a REG_BINARY of 16");
    case INSTALLATION_ID_FAILED:
        // Without an id, no position exists, so rollouts are not offered to this installation
        // until they end.
        return CRunLog::Write(
            L"InstallationId cannot be made or recorded: no staged rollout reaches this "
            L"installation before it ends");
    }
}

void CRunLogReport::Suppressed(const CSuppressionWindow& window)
{
    CRunLog::Write(SuppressedText(window));
}

void CRunLogReport::SuppressionIgnored(const CPolicySuppression& suppression)
{
    constexpr PolicyId kValues[] = {POLICY_UPDATES_SUPPRESSED_START_HOUR,
                                    POLICY_UPDATES_SUPPRESSED_START_MIN,
                                    POLICY_UPDATES_SUPPRESSED_DURATION_MIN};
    std::wstring missing;
    // Walks kValues and m_apSettings by the same index. Each absent or invalid value adds its
    // policy name, separated by ", ", for example "... is not set, ... is damaged".
    for (size_t index = 0; index < std::size(kValues); ++index)
    {
        const CPolicySetting* setting = suppression.m_apSettings[index];
        if (setting == nullptr || !setting->m_value.IsValid())
            missing += (missing.empty() ? L"" : L", ") +
                       std::wstring(PolicyDefinition(kValues[index]).m_pszName) +
                       (setting == nullptr ? L" is not set" : L" is damaged");
    }
    // Logged because a partial window has no effect: the run goes on as if no suppression were
    // set.
    CRunLog::Write(L"policy ignored: the suppression window needs all three of its values: " +
                   missing);
}
