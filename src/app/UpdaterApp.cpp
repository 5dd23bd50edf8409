#include "UpdaterApp.h"

#include "CrashEvidence.h"
#include "decision/CheckInterval.h"
#include "decision/ManifestAcceptance.h"
#include "decision/UtcTime.h"
#include "download/DownloadTarget.h"
#include "download/TransferCallback.h"
#include "framework/AsciiCase.h"
#include "framework/FileTimes.h"
#include "framework/MakerKey.h"
#include "framework/SingleRunLock.h"
#include "framework/StoreValues.h"
#include "ReleaseGate.h"
#include "UpdateActions.h"

#include <algorithm>
#include <new>

namespace
{
constexpr DWORD kProductNameUnits = 260;
// One run at a time in a logon session, whoever started it.
constexpr wchar_t kRunLockName[] = L"Local\\Quorvane.Updater";
} // namespace

BOOL CUpdaterApp::InitInstance()
{
    CCrashEvidence::Install();
    // A start while another run goes on ends here, before it reads or writes anything.
    const SingleRunLock runLock(kRunLockName);
    if (!runLock.IsHeld())
    {
        m_report.RunNotStarted();
        return FALSE;
    }
    const ULONGLONG start = ::GetTickCount64();
    CWinApp::InitInstance();
    SetRegistryKey(L"Quorvane");
    m_policy = CPolicyStore::Read();
    ReadInterval();
    LoadProducts();
    const auto due =
        std::count_if(m_aProducts.begin(), m_aProducts.end(),
                      [this](const CProductInfo& product) { return IsCounted(product); });
    m_report.RunStarted(m_aProducts.size(), static_cast<size_t>(due));
    ReportProducts();
    m_report.PolicyRead(m_policy);
    // Decided once, at the start: a run in the window checks nothing and writes nothing, so
    // every product stays due for the first run after it.
    if (!m_aProducts.empty() && !IsSuppressed())
    {
        CheckDueProducts();
        ProcessProducts();
        // Manifests that prescribe no interval leave the one read at the start.
        if (const DWORD interval = GetManifestInterval(m_manifests); interval != 0)
        {
            m_dwInterval = StoredInterval(interval);
            if (m_dwInterval != interval)
                m_report.IntervalShortened(interval, m_dwInterval);
        }
        WriteInterval();
    }
    m_transferThreads.reset();
    m_apartment.reset();
    m_report.RunEnded(::GetTickCount64() - start);
    // No message loop: the process ends here.
    return FALSE;
}

void CUpdaterApp::ReadInterval()
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return;
    m_dwInterval = ReadStoredInterval(makerKey.get());
}

void CUpdaterApp::WriteInterval() const
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return;
    // The result is not checked: a failed write keeps the stored interval.
    ::RegSetValueExW(makerKey.get(), L"Interval", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&m_dwInterval), sizeof(m_dwInterval));
}

void CUpdaterApp::LoadProducts()
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return;
    wchar_t name[kProductNameUnits];
    // Any enumeration error ends the list, like its normal end; products found so far stay.
    for (DWORD index = 0;
         ::RegEnumKeyW(makerKey.get(), index, name, kProductNameUnits) == ERROR_SUCCESS; ++index)
    {
        try
        {
            HRESULT hr = S_OK;
            // A product not due now needs none of the values only its check reads. Whether
            // it is due comes first in the check's decision, before the policy's part.
            CProductInfo product(name, &hr, [this](const CProductInfo& read) {
                return DecideCheck(ReadCheck(read, CProductPolicy())) != CHECK_NOT_DUE;
            });
            if (SUCCEEDED(hr))
            {
                ApplyPublisherPolicy(product);
                m_aProducts.push_back(product);
            }
            else
            {
                m_aLeftOut.emplace_back(product, hr);
            }
        }
        catch (const std::bad_alloc&)
        {
            // A product that cannot be read or appended for lack of memory is dropped like
            // one that cannot be read; the others are still loaded.
        }
    }
}

void CUpdaterApp::CheckDueProducts()
{
    for (CProductInfo& product : m_aProducts)
    {
        try
        {
            // The policy's decisions come before anything is fetched; a product kept from
            // its check gets no entry, so nothing is written for it.
            const CProductPolicy policy = m_policy.GetProductPolicy(product.m_strName);
            const CheckVerdict verdict = DecideCheck(ReadCheck(product, policy));
            if (verdict == CHECK_NOT_DUE)
                continue;
            if (verdict == CHECK_OFF)
            {
                m_report.NotChecked(product, NOT_CHECKED_OFF,
                                    *m_policy.GetModeSetting(product.m_strName));
                continue;
            }
            if (verdict == CHECK_MANIFEST_NOT_HTTPS)
            {
                m_report.NotChecked(product, NOT_CHECKED_MANIFEST_NOT_HTTPS,
                                    *m_policy.GetWinningSetting(POLICY_REQUIRE_HTTPS));
                continue;
            }
            if (!m_apartment)
            {
                m_apartment.emplace();
                m_transferThreads.emplace();
            }
            // A download is a wait: what the log was told goes out before it. Whether the
            // signature is wanted is asked of every product of the address once, at its fetch.
            SignatureWanted signature = SIGNATURE_NOT_WANTED;
            if (!HoldsManifest(m_manifests, product.m_strUpdateURL))
            {
                m_report.BeforeWait();
                signature = SignatureWantedFor(product.m_strUpdateURL);
            }
            ManifestFetch fetch;
            const bool held =
                FetchManifest(product.m_strUpdateURL, m_manifests, &fetch, policy.m_bRequireHttps,
                              m_timeLimits.m_dwManifest, signature);
            m_report.Fetched(product, fetch);
            if (fetch.hr == kTransferTimeLimit)
                m_report.TimeLimitReached(product, TIME_LIMIT_MANIFEST, m_timeLimits.m_dwManifest);
            if (!held)
                continue;
            // A refused manifest is as one that could not be fetched: no entry, nothing
            // written, and the product stays due.
            const bool taken =
                AcceptManifest(product, *FindManifest(m_manifests, product.m_strUpdateURL));
            m_manifests.NoteJudgement(ToLowerAscii(product.m_strUpdateURL), taken);
            if (!taken)
                continue;
            product.m_pUpdate = FindUpdate(m_manifests, product.m_strUpdateURL, product.m_strName);
            if (!SUCCEEDED(fetch.hr) || !fetch.bLoaded)
                continue;
            const std::optional<EntryFault> entry =
                product.m_pUpdate != nullptr
                    ? ENTRY_VALID
                    : FindDroppedEntry(m_manifests, product.m_strUpdateURL, product.m_strName);
            // A manifest without the product's id is named by the ids it does hold: a
            // misspelt id shows beside them.
            if (const CUpdateManifest* manifest =
                    m_manifests.Find(ToLowerAscii(product.m_strUpdateURL));
                !entry && manifest != nullptr)
                m_report.EntryMissing(product, *manifest);
            else
                m_report.Matched(product, entry);
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory ends this product's check only: it gets no entry, so nothing
            // is recorded for it, and the remaining products are still checked.
        }
    }
}

CheckReading CUpdaterApp::ReadCheck(const CProductInfo& product, const CProductPolicy& policy) const
{
    CheckReading reading;
    reading.ftLastUpdate = product.m_ftLastUpdate;
    reading.dwInterval = m_dwInterval;
    reading.dwMinimumInterval = m_policy.GetMinimumCheckInterval();
    reading.ftNow = CurrentLocalFileTime();
    reading.nMode = policy.m_nMode;
    reading.bRequireHttps = policy.m_bRequireHttps;
    reading.bManifestHttps = IsHttpsAddress(product.m_strUpdateURL);
    return reading;
}

void CUpdaterApp::ReportProducts()
{
    for (const auto& [product, hr] : m_aLeftOut)
        m_report.ProductLeftOut(product, hr);
    for (const CProductInfo& product : m_aProducts)
    {
        if (product.m_versionReading.nState != STRING_READ &&
            product.m_versionReading.nState != STRING_MISSING)
            m_report.VersionUnreadable(product);
        const CheckReading reading =
            ReadCheck(product, m_policy.GetProductPolicy(product.m_strName));
        if (DecideCheck(reading) == CHECK_NOT_DUE)
            m_report.NotDue(product, DueTime(reading));
    }
}

bool CUpdaterApp::IsCounted(const CProductInfo& product) const
{
    return ::IsCounted(
        DecideCheck(ReadCheck(product, m_policy.GetProductPolicy(product.m_strName))));
}

void CUpdaterApp::ApplyPublisherPolicy(CProductInfo& product) const
{
    const std::optional<CPublisherPin> pin =
        CPublisherPin::FromPolicy(m_policy.GetProductPublisher(product.m_strName));
    if (!pin)
        return;
    product.m_bPublisherFromPolicy = true;
    product.m_publisher = *pin;
}

CProductSigning CUpdaterApp::RequiredSigning(CProductInfo& product) const
{
    product.ReadCheckValues();
    CProductSigning signing;
    signing.m_bSignedManifest = product.m_bSignedManifest;
    signing.m_bPolicyRequires =
        m_policy.GetProductPolicy(product.m_strName).m_bRequireSignedManifests;
    return signing;
}

SignatureWanted CUpdaterApp::SignatureWantedFor(const std::wstring& url)
{
    size_t requiring = 0;
    size_t checked = 0;
    for (CProductInfo& product : m_aProducts)
    {
        // The address first: it is the cheap test, and most products have another.
        if (!EqualsIgnoringAsciiCase(product.m_strUpdateURL, url) || !IsCounted(product))
            continue;
        ++checked;
        requiring += RequiredSigning(product).IsRequired() ? 1 : 0;
    }
    return SignatureWantedBy(requiring, checked);
}

bool CUpdaterApp::AcceptManifest(CProductInfo& product, const CUpdateManifest& manifest)
{
    CProductSigning signing = RequiredSigning(product);
    if (signing.IsRequired())
    {
        // A product that asks for signed manifests read these with its other values.
        if (!product.m_bSignedManifest)
            product.ReadSigningValues();
        signing.m_pin = product.m_publisher;
        signing.m_kept = product.m_keptSigned;
    }
    const CManifestReadings readings =
        ManifestReadingsFor(manifest, signing, CurrentUtcFileTimeNumber());
    const ManifestVerdict verdict = JudgeManifest(readings);
    if (verdict != MANIFEST_ACCEPTED)
    {
        m_report.ManifestRefused(product, verdict, readings);
        return false;
    }
    if (readings.m_bSignatureRequired)
        product.m_signedAccepted = readings.m_pSignature->m_ullSigned;
    return true;
}

bool CUpdaterApp::IsSuppressed()
{
    const CPolicySuppression suppression = m_policy.GetSuppression();
    if (suppression.m_nState == CPolicySuppression::SUPPRESSION_IGNORED)
        m_report.SuppressionIgnored(suppression);
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const std::optional<CSuppressionWindow> window = SuppressingWindow(suppression, now);
    if (window)
        m_report.Suppressed(*window);
    return window.has_value();
}

void CUpdaterApp::ProcessProducts()
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    CReleaseGate gate(m_policy, UtcSecondsFromFileTime(now));
    for (CProductInfo& product : m_aProducts)
    {
        try
        {
            ProcessProduct(product, m_themes, m_report, m_dwAnswerTimeout, m_dwInstallerTimeout,
                           m_policy.GetProductPolicy(product.m_strName), &gate,
                           m_ullInstallerMaxBytes, m_timeLimits);
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory ends this product's update only; what it has recorded stays,
            // the remaining products are still handled and the interval is still written.
        }
    }
}
