// The actions tell what happened, each step once and in the order it happened, and that a
// window or a wait comes before each: the run log's lines are only as true as these events,
// and only written in time where the waits are told.
#include "app/ProductInfo.h"
#include "app/UpdateActions.h"
#include "install/InstallerBinding.h"
#include "install/InstallerSignature.h"
#include "manifest/UpdateInfo.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Writes each event down as a short word list, with the product values the event names.
class RecordedReport : public IUpdateReport
{
  public:
    // Only the event's kind is kept; the reason and the policy setting are dropped, so two
    // different reasons give the same line.
    void NotChecked(const CProductInfo&, NotCheckedReason, const CPolicySetting&) override
    {
        Add("not checked");
    }
    void Fetched(const CProductInfo&, const ManifestFetch&) override { Add("fetched"); }
    void Matched(const CProductInfo&, std::optional<EntryFault>) override { Add("matched"); }
    void Compared(const CProductInfo&, bool newer) override
    {
        Add(newer ? "compared: newer" : "compared: not newer");
    }
    void TargetPrefixHeld(const CProductInfo&, const CPolicySetting&, bool) override
    {
        Add("held: target prefix");
    }
    // Of the weighed rollout only the final offered flag reaches the line; the share, the number
    // and the optional value are not written.
    void RolloutWeighed(const CProductInfo&, const CRolloutShare&, int64_t, std::optional<uint64_t>,
                        bool offered) override
    {
        Add(offered ? "rollout: offered" : "rollout: not yet");
    }
    void RolloutIgnored(const CProductInfo&, const CPolicySetting&) override
    {
        Add("rollout ignored");
    }
    // This event takes no product, and the change is written as its number, so an expected line
    // must name the enumerator's value, not its name.
    void InstallationIdChanged(InstallationIdChange change, DWORD, DWORD) override
    {
        Add("installation id " + std::to_string(change));
    }
    void Postponed(const CProductInfo&, bool offer) override
    {
        Add(offer ? "postponed: offer" : "postponed: elevation prompt");
    }
    void PolicyApplied(const CProductInfo&, PolicyDecision decision) override
    {
        Add("policy " + std::to_string(decision));
    }
    // Only a hold changes the steps; the tests' machine holds nothing.
    void DownloadWeighed(const CProductInfo&, const CDownloadConditions&, unsigned hold) override
    {
        if (hold != HOLD_NONE)
            Add("held " + std::to_string(hold));
    }
    void OfferAnswered(const CProductInfo&, OfferAnswer answer) override
    {
        // The answer indexes this list directly, so its order must follow the four OfferAnswer
        // values, and an answer outside them has no entry.
        static const char* const kAnswers[] = {"accepted", "declined", "unanswered", "no window"};
        Add(std::string("offer ") + kAnswers[answer]);
    }
    void Downloaded(const CProductInfo&, HRESULT hr, DWORD httpStatus) override
    {
        // Success comes from the HRESULT alone, and the HTTP status is appended either way; the
        // missing installer gives "download failed, HTTP 404".
        Add(std::string(SUCCEEDED(hr) ? "downloaded" : "download failed") + ", HTTP " +
            std::to_string(httpStatus));
    }
    void DownloadBounded(const CProductInfo&, HRESULT, ULONGLONG) override { Add("bounded"); }
    void BindingChecked(const CProductInfo&, const CInstallerBinding& binding) override
    {
        // The binding's verdict is written as its number.
        Add("binding " + std::to_string(binding.m_nVerdict));
    }
    void DownloadDialogEnded(const CProductInfo&, DownloadDialogEnd end) override
    {
        Add("dialog ended " + std::to_string(end));
    }
    void Verified(const CProductInfo&, const CInstallerSignature& signature, bool admitted) override
    {
        // Admission and trust are written side by side; the unsigned installer in the test gives
        // "refused, not trusted".
        Add(std::string(admitted ? "admitted" : "refused") +
            (signature.IsTrusted() ? ", trusted" : ", not trusted"));
    }
    void TimeLimitReached(const CProductInfo&, TransferTimeLimit which, DWORD) override
    {
        Add("time limit " + std::to_string(which));
    }
    void InstallerTypeRefused(const CProductInfo&, const std::wstring& suffix) override
    {
        Add("type refused " + Narrow(suffix));
    }
    void InstallerNotStarted(const CProductInfo&, HRESULT) override { Add("not started"); }
    void InstallerStillRunning(const CProductInfo&, DWORD) override { Add("still running"); }
    void InstallerExited(const CProductInfo&, DWORD exitCode, bool succeeded) override
    {
        // The exit code is written as the installer returned it, and the outcome comes from the
        // succeeded flag, so exit code 3 shows as failed when only 0 is expected.
        Add("exit code " + std::to_string(exitCode) + (succeeded ? ", installed" : ", failed"));
    }
    void PageOpened(const CProductInfo&, bool opened) override
    {
        Add(opened ? "page opened" : "page not opened");
    }
    void Recorded(const CProductInfo& product, RecordedValue value) override
    {
        // Each case returns Add's void result; there is no default, so a value not listed here
        // adds no line.
        switch (value)
        {
        case RECORDED_CURRENT_VERSION:
            // The version is read from the product at the time of the event, so after a successful
            // installation it shows the entry's "2.0".
            return Add("recorded CurrentVersion " + Narrow(product.m_strVersion));
        case RECORDED_UPDATE_URL:
            return Add("recorded UpdateURL " + Narrow(product.m_strUpdateURL));
        case RECORDED_LAST_UPDATE:
            return Add("recorded LastUpdate");
        case RECORDED_MANIFEST_SIGNED:
            return Add("recorded ManifestSigned");
        case RECORDED_NOTHING:
            return Add("recorded nothing");
        }
    }

    // Where the log writes out what it gathered.
    void BeforeWait() override { Add("wait"); }

    // Public so the test can compare the whole sequence at once.
    std::vector<std::string> m_events;

  private:
    void Add(const std::string& event) { m_events.push_back(event); }
    // Each wide character is cut to a char, so only plain ASCII text, like the URLs and versions
    // here, comes through unchanged.
    static std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }
};

using UpdateReport = WholeRunTest;
} // namespace

TEST_F(UpdateReport, EachKindTellsItsStepsInTheOrderTheyHappen)
{
    // Only these two paths are served, so "/missing.exe" answers 404.
    ServeInstaller("/signed.exe", L"signed.exe");
    ServeInstaller("/unsigned.exe", L"unsigned.exe");
    // The parameters are built once as narrow text and widened character by character for every
    // case.
    const std::wstring parameters = [this] {
        const std::string text = InstallerParameters(3);
        return std::wstring(text.begin(), text.end());
    }();
    const struct
    {
        const char* name;
        UpdateType type;
        const char* version;
        const char* link;
        // This single code becomes the entry's whole list of accepted exit codes, so an exit code
        // of 3 counts as installed only where this is 3.
        DWORD expectedExitCode;
        // The full expected sequence, "wait" markers included: a successful run has three waits,
        // before the download, the verification and the exit.
        std::vector<std::string> events;
    } cases[] = {
        {"an installation that succeeds",
         UPDATE_SILENT,
         "2.0",
         "/signed.exe",
         3,
         {"compared: newer", "wait", "downloaded, HTTP 200", "wait", "admitted, trusted", "wait",
          "exit code 3, installed", "recorded CurrentVersion 2.0", "recorded UpdateURL /v2.xml",
          "recorded LastUpdate"}},
        {"an installer that exits with another code",
         UPDATE_SILENT,
         "2.0",
         "/signed.exe",
         0,
         {"compared: newer", "wait", "downloaded, HTTP 200", "wait", "admitted, trusted", "wait",
          "exit code 3, failed", "recorded UpdateURL /v2.xml", "recorded LastUpdate"}},
        {"an unsigned installer",
         UPDATE_SILENT,
         "2.0",
         "/unsigned.exe",
         3,
         {"compared: newer", "wait", "downloaded, HTTP 200", "wait", "refused, not trusted",
          "recorded UpdateURL /v2.xml", "recorded LastUpdate"}},
        {"a predownload that fails asks nothing",
         UPDATE_PREDOWNLOAD,
         "2.0",
         "/missing.exe",
         3,
         {"compared: newer", "wait", "download failed, HTTP 404", "recorded UpdateURL /v2.xml",
          "recorded LastUpdate"}},
        {"an offer nobody answers records nothing",
         UPDATE_LINK,
         "2.0",
         "/signed.exe",
         3,
         {"compared: newer", "wait", "offer unanswered", "recorded nothing"}},
        {"an installed version",
         UPDATE_SILENT,
         "1.0",
         "/signed.exe",
         3,
         {"compared: not newer", "recorded UpdateURL /v2.xml", "recorded LastUpdate"}},
    };
    for (const auto& c : cases)
    {
        // Names the case in any failure message from this iteration.
        SCOPED_TRACE(c.name);
        // Registration is repeated each time, so every case starts from a freshly registered
        // Alpha.
        Register(L"Alpha", m_server.Url("/m.xml"));
        // Starts as a failure so the assertion fails unless the constructor sets hr to S_OK;
        // ASSERT_EQ then ends the whole test, skipping later cases.
        HRESULT hr = E_FAIL;
        CProductInfo product(L"Alpha", &hr);
        ASSERT_EQ(hr, S_OK);
        CUpdateInfo entry;
        entry.m_nType = c.type;
        entry.m_strAppId = L"Alpha";
        // Each char of the narrow version is copied into a wide character.
        entry.m_strVersion = std::wstring(c.version, c.version + std::strlen(c.version));
        entry.m_strDownloadLink = m_server.Url(c.link);
        entry.m_strDownloadPage = L"http://h/page.html";
        entry.m_strMessage = L"Version 2.0 is ready.";
        entry.m_strParameters = parameters;
        entry.m_bCheckExitCode = true;
        entry.m_exitCodes.m_aCodes = {c.expectedExitCode};
        // This value shows up as "recorded UpdateURL /v2.xml" in every case except the unanswered
        // offer, which records nothing.
        entry.m_strCheckURL = L"/v2.xml";
        // The product keeps only a pointer, so entry must outlive the call to ProcessProduct
        // below; both live in this iteration only.
        product.m_pUpdate = &entry;

        // A fresh report per case, so events never carry over between cases.
        RecordedReport report;
        CThemeCache themes;
        // The offer waits a moment only: nobody answers it.
        ProcessProduct(product, themes, report, 300);
        // Vectors compare element by element, so a missing, extra, repeated or reordered event
        // fails the case.
        EXPECT_EQ(report.m_events, c.events);
        // Runs at the end of each case, before the next one registers Alpha again; it is skipped
        // if the assertion above ended the test.
        RemoveMakerKeyAndRecord();
    }
}
