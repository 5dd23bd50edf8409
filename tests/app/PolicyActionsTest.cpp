// What the administrator's policy does to a product's update, one product at a time: ask first
// offers a silent update or a predownload before anything is downloaded, answered here with
// real clicks on the real windows; https only keeps every installer, page and check URL that
// is not https from being used.
#include "app/RunLogReport.h"
#include "app/UpdateActions.h"
#include "download/TransferCallback.h"
#include "manifest/UpdateInfo.h"
#include "res/resource.h"
#include "support/MessagePump.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;
// Long enough for a loaded machine to show and answer a window; a driver that fails ends
// the wait with the offer unanswered instead of holding the test for hours.
constexpr DWORD kAnswerTimeout = 60000;
// An offer left unanswered, yet read first: ample time for the driver to find it.
constexpr DWORD kUnansweredTimeout = 10000;

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// What the user does with the windows of one product's update, in order.
enum class Answer
{
    Accept,
    Decline,
    // Leaves the offer to close by itself.
    None,
};

// What the offer showed, read as the user saw it.
struct SeenOffer
{
    std::wstring strTitle;
    std::wstring strMessage;
    std::wstring strAction;
    // The server's requests when the offer was up.
    std::vector<std::string> requests;
    bool bShown = false;
};

// The run log's report, which also notes what a policy decided and how each download
// ended: this process's own log lines cannot be read back once a test has removed the log.
class RecordingReport : public CRunLogReport
{
  public:
    void PolicyApplied(const CProductInfo& product, PolicyDecision decision) override
    {
        m_decisions.push_back(decision);
        CRunLogReport::PolicyApplied(product, decision);
    }
    void Downloaded(const CProductInfo& product, HRESULT hr, DWORD httpStatus) override
    {
        m_downloads.push_back(hr);
        CRunLogReport::Downloaded(product, hr, httpStatus);
    }

    std::vector<PolicyDecision> m_decisions;
    std::vector<HRESULT> m_downloads;
};

class PolicyActions : public WholeRunTest
{
  protected:
    CUpdateInfo Entry(UpdateType type, const std::string& link)
    {
        CUpdateInfo entry;
        entry.m_nType = type;
        entry.m_strAppId = L"Alpha";
        entry.m_strVersion = L"2.0";
        entry.m_strDownloadLink = Wide(link);
        entry.m_strParameters = Wide(InstallerParameters(0));
        return entry;
    }

    // Alpha, registered at 1.0 with the entry as its match.
    CProductInfo Product(const CUpdateInfo& entry)
    {
        Register(L"Alpha", m_server.Url("/update.xml"));
        HRESULT hr = E_FAIL;
        CProductInfo product(L"Alpha", &hr);
        EXPECT_EQ(hr, S_OK);
        product.m_pUpdate = &entry;
        return product;
    }

    // Polls until this process shows a dialog holding the control, or `done` is set; null
    // then, or when the time ran out.
    static HWND WaitForDialog(int controlId, const std::atomic<bool>& done)
    {
        HWND window = nullptr;
        PumpUntil(
            [&] {
                window = FindProcessDialog(::GetCurrentProcessId(), controlId);
                return window != nullptr || done;
            },
            kAnswerTimeout);
        return window;
    }

    // Processes the product on this thread, whose modal loops show its windows, while a
    // driver thread answers them as the user does: the offer, then the download dialog's
    // "Install" once it is enabled. Returns what the offer showed.
    SeenOffer ProcessAnswered(CProductInfo& product, const CProductPolicy& policy, Answer answer,
                              DWORD answerTimeout = kAnswerTimeout)
    {
        SeenOffer seen;
        std::atomic<bool> done = false;
        std::thread driver([&] {
            const HWND offer = WaitForDialog(IDC_MESSAGE, done);
            if (offer == nullptr)
                return;
            seen.bShown = true;
            seen.requests = m_server.Requests();
            seen.strTitle = WindowText(offer);
            seen.strMessage = WindowText(::GetDlgItem(offer, IDC_MESSAGE));
            seen.strAction = WindowText(::GetDlgItem(offer, IDOK));
            if (answer == Answer::None)
                return;
            EXPECT_TRUE(ClickPointerAt(WindowCentre(
                ::GetDlgItem(offer, answer == Answer::Accept ? IDOK : IDC_CLOSE_ICON))));
            if (answer == Answer::Decline)
                return;
            const HWND dialog = WaitForDialog(IDC_PROGRESS, done);
            if (dialog == nullptr)
                return;
            const HWND install = ::GetDlgItem(dialog, IDOK);
            EXPECT_TRUE(
                PumpUntil([&] { return ::IsWindowEnabled(install) || done; }, kAnswerTimeout));
            EXPECT_TRUE(ClickPointerAt(WindowCentre(install)));
        });
        ProcessProduct(product, m_themes, m_report, answerTimeout, INSTALLER_WAIT_TIMEOUT, policy);
        done = true;
        driver.join();
        return seen;
    }

    CThemeCache m_themes;
    RecordingReport m_report;
};

CProductPolicy AskFirstPolicy()
{
    CProductPolicy policy;
    policy.m_nMode = UPDATE_MODE_ASK_FIRST;
    return policy;
}

CProductPolicy HttpsOnlyPolicy()
{
    CProductPolicy policy;
    policy.m_bRequireHttps = true;
    return policy;
}
} // namespace

// Ask first: a silent update and a predownload are offered with "Download" before anything is
// fetched; accepted, the installer comes behind the download dialog and "Install" runs it;
// declined, the check is recorded; unanswered, nothing is.
TEST_F(PolicyActions, AskFirstOffersBeforeAnythingIsDownloaded)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    const struct
    {
        const char* name;
        UpdateType type;
        const wchar_t* title;
        const wchar_t* message;
        Answer answer;
        // What the offer shows.
        const wchar_t* shownTitle;
        const wchar_t* shownMessage;
        bool installs;
        bool recorded;
    } cases[] = {
        {"silent, accepted", UPDATE_SILENT, L"", L"", Answer::Accept, L"Alpha",
         L"A new version of Alpha is ready to install.", true, true},
        {"silent, declined", UPDATE_SILENT, L"", L"", Answer::Decline, L"Alpha",
         L"A new version of Alpha is ready to install.", false, true},
        {"silent with texts, unanswered", UPDATE_SILENT, L"Alpha 2.0", L"Alpha 2.0 is here.",
         Answer::None, L"Alpha 2.0", L"Alpha 2.0 is here.", false, false},
        {"predownload, accepted", UPDATE_PREDOWNLOAD, L"Alpha 2.0", L"Version 2.0 is ready.",
         Answer::Accept, L"Alpha 2.0", L"Version 2.0 is ready.", true, true},
        {"predownload, declined", UPDATE_PREDOWNLOAD, L"Alpha 2.0", L"Version 2.0 is ready.",
         Answer::Decline, L"Alpha 2.0", L"Version 2.0 is ready.", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        m_report.m_decisions.clear();
        CUpdateInfo entry = Entry(c.type, Url("/setup.exe"));
        entry.m_strTitle = c.title;
        entry.m_strMessage = c.message;
        CProductInfo product = Product(entry);
        const size_t before = m_server.RequestCount("/setup.exe");

        const SeenOffer seen =
            ProcessAnswered(product, AskFirstPolicy(), c.answer,
                            c.answer == Answer::None ? kUnansweredTimeout : kAnswerTimeout);
        ASSERT_TRUE(seen.bShown) << "no offer";
        EXPECT_EQ(seen.strTitle, c.shownTitle);
        EXPECT_EQ(seen.strMessage, c.shownMessage);
        EXPECT_EQ(seen.strAction, L"Download");
        EXPECT_EQ(std::count(seen.requests.begin(), seen.requests.end(), "/setup.exe"),
                  static_cast<ptrdiff_t>(before))
            << "nothing is downloaded before the answer";
        EXPECT_EQ(m_server.RequestCount("/setup.exe") - before, c.installs ? 1u : 0u);
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.installs ? L"2.0" : L"1.0");
        EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), c.installs ? 1u : 0u);
        EXPECT_EQ(HasLastUpdate(L"Alpha"), c.recorded);
        EXPECT_EQ(m_report.m_decisions, std::vector<PolicyDecision>{POLICY_ASK_FIRST});
    }
}

// A product the policy turns off gets nothing done and nothing written, entry or not.
TEST_F(PolicyActions, OffDoesNothing)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    const CUpdateInfo entry = Entry(UPDATE_SILENT, Url("/setup.exe"));
    CProductInfo product = Product(entry);
    CProductPolicy off;
    off.m_nMode = UPDATE_MODE_OFF;
    const auto before = m_registry.Snapshot(kMaker);

    ProcessProduct(product, m_themes, m_report, kAnswerTimeout, INSTALLER_WAIT_TIMEOUT, off);
    EXPECT_EQ(m_registry.Snapshot(kMaker), before);
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
}

// Ask first changes nothing for the kinds that ask already.
TEST_F(PolicyActions, AskFirstLeavesALinkOfferAsItIs)
{
    CUpdateInfo entry = Entry(UPDATE_LINK, "");
    entry.m_strTitle = L"Alpha 2.0";
    entry.m_strMessage = L"Version 2.0 is ready.";
    entry.m_strDownloadPage = L"https://h/page.html";
    CProductInfo product = Product(entry);

    const SeenOffer seen = ProcessAnswered(product, AskFirstPolicy(), Answer::Decline);
    ASSERT_TRUE(seen.bShown);
    EXPECT_EQ(seen.strAction, L"Open");
    EXPECT_TRUE(m_report.m_decisions.empty());
}

// https only: an installer link that is not https is a failed download, whose request never
// goes out; the predownload's then asks nothing.
TEST_F(PolicyActions, HttpsOnlyRefusesAnInstallerLinkThatIsNotHttps)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    for (const UpdateType type : {UPDATE_SILENT, UPDATE_PREDOWNLOAD})
    {
        SCOPED_TRACE(static_cast<int>(type));
        RemoveMakerKeyAndRecord();
        m_report.m_downloads.clear();
        CUpdateInfo entry = Entry(type, Url("/setup.exe"));
        entry.m_strMessage = L"Version 2.0 is ready.";
        CProductInfo product = Product(entry);

        // Were an offer shown, it would go unanswered and record nothing.
        const SeenOffer seen = ProcessAnswered(product, HttpsOnlyPolicy(), Answer::None, 1000);
        EXPECT_FALSE(seen.bShown);
        EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
        EXPECT_TRUE(HasLastUpdate(L"Alpha")) << "a failed download records the check";
        EXPECT_EQ(m_report.m_downloads, std::vector<HRESULT>{kTransferNotHttps});
    }
}

// Behind the download dialog the refusal is reported as any failed download is.
TEST_F(PolicyActions, HttpsOnlyReportsTheRefusalInTheDownloadDialog)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    CUpdateInfo entry = Entry(UPDATE_DOWNLOADLINK, Url("/setup.exe"));
    entry.m_strMessage = L"Version 2.0 is ready.";
    CProductInfo product = Product(entry);

    std::wstring reported;
    std::atomic<bool> done = false;
    std::thread driver([&] {
        const HWND offer = WaitForDialog(IDC_MESSAGE, done);
        if (offer == nullptr)
            return;
        EXPECT_TRUE(ClickPointerAt(WindowCentre(::GetDlgItem(offer, IDOK))));
        const HWND box = WaitForDialog(kMessageBoxTextId, done);
        if (box == nullptr)
            return;
        reported = WindowText(::GetDlgItem(box, kMessageBoxTextId));
        EXPECT_TRUE(ClickPointerAt(WindowCentre(::GetDlgItem(box, IDOK))));
    });
    ProcessProduct(product, m_themes, m_report, kAnswerTimeout, INSTALLER_WAIT_TIMEOUT,
                   HttpsOnlyPolicy());
    done = true;
    driver.join();
    EXPECT_NE(reported.find(L"Download error A00C0001h"), std::wstring::npos) << Narrow(reported);
    EXPECT_NE(reported.find(L"HTTPS_REQUIRED"), std::wstring::npos) << Narrow(reported);
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
}

// https only: a link whose page is not https is not offered at all, and the check is recorded
// as for an entry that offers nothing; an https page is offered.
TEST_F(PolicyActions, HttpsOnlyOffersNoPageThatIsNotHttps)
{
    const struct
    {
        const wchar_t* page;
        bool shown;
    } cases[] = {
        {L"http://h/page.html", false},
        {L"ftp://h/page.html", false},
        {L"h/page.html", false},
        {L"HTTPS://h/page.html", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.page));
        RemoveMakerKeyAndRecord();
        m_report.m_decisions.clear();
        CUpdateInfo entry = Entry(UPDATE_LINK, "");
        entry.m_strMessage = L"Version 2.0 is ready.";
        entry.m_strDownloadPage = c.page;
        CProductInfo product = Product(entry);

        const SeenOffer seen = ProcessAnswered(product, HttpsOnlyPolicy(), Answer::Decline);
        EXPECT_EQ(seen.bShown, c.shown);
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        EXPECT_EQ(m_report.m_decisions, c.shown
                                            ? std::vector<PolicyDecision>{}
                                            : std::vector<PolicyDecision>{POLICY_PAGE_NOT_HTTPS});
    }
}

// https only: a check URL that is not https is not adopted, while the check is recorded.
TEST_F(PolicyActions, HttpsOnlyAdoptsNoCheckUrlThatIsNotHttps)
{
    const struct
    {
        const char* checkUrl;
        bool httpsOnly;
        bool adopted;
    } cases[] = {
        {"http://h/v2.xml", true, false},
        {"ftp://h/v2.xml", true, false},
        {"https://h/v2.xml", true, true},
        {"http://h/v2.xml", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.checkUrl) + (c.httpsOnly ? ", https only" : ""));
        RemoveMakerKeyAndRecord();
        m_report.m_decisions.clear();
        // Not newer: only the check is recorded.
        CUpdateInfo entry = Entry(UPDATE_SILENT, Url("/setup.exe"));
        entry.m_strVersion = L"1.0";
        entry.m_strCheckURL = Wide(c.checkUrl);
        CProductInfo product = Product(entry);

        ProcessProduct(product, m_themes, m_report, kAnswerTimeout, INSTALLER_WAIT_TIMEOUT,
                       c.httpsOnly ? HttpsOnlyPolicy() : CProductPolicy());
        EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"),
                  c.adopted ? Wide(c.checkUrl) : m_server.Url("/update.xml"));
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        EXPECT_EQ(m_report.m_decisions,
                  c.adopted ? std::vector<PolicyDecision>{}
                            : std::vector<PolicyDecision>{POLICY_CHECK_URL_NOT_HTTPS});
    }
}
