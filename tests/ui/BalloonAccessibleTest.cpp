// The balloon as a screen reader reads it: a reader on a thread of its own, as a reader in
// another process is, walks the balloon's accessible object and presses its buttons.
#include "ui/BalloonAccessible.h"

#include "framework/ComApartment.h"
#include "framework/Wnd.h"
#include "support/MessagePump.h"
#include "support/NotifyRecorder.h"
#include "support/ScreenReader.h"
#include "support/TestFiles.h"
#include "support/TestIcons.h"
#include "ui/BalloonGeometry.h"
#include "ui/BalloonWnd.h"
#include "ui/UpdateTheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// The balloon is shown with these texts and found again by its title as window text. Its
// accessible object must report kTitle as its name, kMessage as its description and kAction as the
// action child's name.
constexpr wchar_t kTitle[] = L"Update ready";
constexpr wchar_t kMessage[] = L"A new version of the product is ready to install.";
constexpr wchar_t kAction[] = L"Download";

// Turns a rectangle into a tuple, so that EXPECT_EQ can compare it and print all four sides when
// they differ.
std::tuple<LONG, LONG, LONG, LONG> Corners(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Runs `read` on a reader thread with COM of its own while this thread, which owns the
// balloon, keeps dispatching its messages.
void ReadFromAnotherThread(const std::function<void()>& read)
{
    // Set by the reader once `read` returns. The owning thread pumps until then rather than
    // joining at once, since requests sent to the balloon's window are handled only while this
    // thread dispatches messages. After 60 seconds the expectation fails, but join still waits.
    std::atomic<bool> done = false;
    std::thread reader([&] {
        const ComApartment apartment;
        read();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
    reader.join();
}

// Maps both corners from client to screen coordinates, the coordinates accLocation reports in. For
// a client whose origin is at screen (800, 600), (0, 0, 64, 24) becomes (800, 600, 864, 624).
RECT ScreenRect(HWND window, RECT rect)
{
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// accLocation gives left, top, width and height, so x = 10 with cx = 5 becomes left 10 and right
// 15.
RECT ChildLocation(const AccessibleNode& node)
{
    long x = 0, y = 0, cx = 0, cy = 0;
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = node.nChild;
    EXPECT_EQ(node.pObject->accLocation(&x, &y, &cx, &cy, child), S_OK);
    return RECT{x, y, x + cx, y + cy};
}

// A hit on a child comes back as its id in a VT_I4. Any other answer becomes -1, which matches
// neither button, so a miss fails the comparison.
LONG HitTest(const AccessibleNode& root, POINT point)
{
    VARIANT hit;
    ::VariantInit(&hit);
    EXPECT_EQ(root.pObject->accHitTest(point.x, point.y, &hit), S_OK);
    return hit.vt == VT_I4 ? hit.lVal : -1;
}

// Integer halves truncate, so (0, 0, 5, 5) has its centre at (2, 2).
POINT Centre(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// A reader case: the theme with or without an action button, the child the reader presses, and the
// single result the notify window must record.
struct ReaderCase
{
    const char* name;
    bool bButtonTheme;
    // The child the reader presses: the action or the close button.
    LONG nPressed;
    // IDOK when the press accepts, IDCANCEL when it declines.
    WPARAM nResult;
};

class BalloonScreenReader : public ::testing::TestWithParam<ReaderCase>
{
  protected:
    // Both folders are written once for the suite. The icon sizes written here, 64 x 24 and 16 x
    // 16, are the ones the test passes to the geometry functions for the expected rectangles, so
    // they must change together.
    static void SetUpTestSuite()
    {
        s_pWithButton = std::make_unique<ThemeFolder>(BesideTestProgram(L"reader-with-button"));
        s_pWithoutButton =
            std::make_unique<ThemeFolder>(BesideTestProgram(L"reader-without-button"));
        for (ThemeFolder* folder : {s_pWithButton.get(), s_pWithoutButton.get()})
        {
            folder->WriteText(L"theme.ini", "[theme]\r\nbgcolor=#FFFFE0\r\n");
            folder->WriteIcon(L"msg.ico", 32, 32);
            folder->WriteIcon(L"close.ico", 16, 16);
        }
        s_pWithButton->WriteIcon(L"button.ico", 64, 24);
    }

    // Releases both theme folders after the suite's last test.
    static void TearDownTestSuite()
    {
        s_pWithButton.reset();
        s_pWithoutButton.reset();
    }

    static inline std::unique_ptr<ThemeFolder> s_pWithButton;
    static inline std::unique_ptr<ThemeFolder> s_pWithoutButton;
};

// Each theme paired with each child pressed. Without a button icon, the action child covers the
// balloon's whole client area and still accepts.
const ReaderCase kReaderCases[] = {
    {"ActionButtonAccepts", true, CBalloonAccessible::kActionChild, IDOK},
    {"CloseButtonDeclines", true, CBalloonAccessible::kCloseChild, IDCANCEL},
    {"BodyAcceptsWithoutAnActionButton", false, CBalloonAccessible::kActionChild, IDOK},
    {"CloseDeclinesWithoutAnActionButton", false, CBalloonAccessible::kCloseChild, IDCANCEL},
};
} // namespace

TEST_P(BalloonScreenReader, ReadsTitleMessageAndButtonsAndPressesThemAsAClickWould)
{
    const ReaderCase& c = GetParam();
    const CUpdateTheme theme(c.bButtonTheme ? L"reader-with-button" : L"reader-without-button");
    // Fails here, rather than later as wrong rectangles, when the theme's button icon doesn't
    // match the case.
    ASSERT_EQ(static_cast<bool>(theme.m_hButtonIcon), c.bButtonTheme);
    NotifyRecorder notify;
    ASSERT_NE(notify.m_hWnd, nullptr);
    // The balloon must raise an alert that this watch records.
    const AlertWatch alerts;
    ASSERT_TRUE(alerts.IsSet());

    RECT workArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    // The anchor is 100 pixels left of and 10 above the work area's lower right corner, which is
    // its lower right quadrant.
    ASSERT_TRUE(CBalloonWnd::ShowBalloon(kTitle, kMessage,
                                         POINT{workArea.right - 100, workArea.bottom - 10}, &theme,
                                         &notify, L"url", 0xFFFFFFFF, kAction));
    HWND balloon = nullptr;
    // The balloon may use the class with the drop shadow or the one without, so both are tried.
    ASSERT_TRUE(PumpUntil([&] {
        balloon = ::FindWindowW(L"BalloonWndClassDS", kTitle);
        if (balloon == nullptr)
            balloon = ::FindWindowW(L"BalloonWndClass", kTitle);
        return balloon != nullptr && ::IsWindowVisible(balloon);
    }));
    EXPECT_TRUE(PumpUntil([&] {
        return std::find(alerts.Windows().begin(), alerts.Windows().end(), balloon) !=
               alerts.Windows().end();
    })) << "no alert for the balloon";

    // Expected rectangles come from the geometry functions fed the balloon's own client size.
    // Without a button, the action is the whole client area.
    RECT client = {};
    ::GetClientRect(balloon, &client);
    const RECT expectedAction = ScreenRect(
        balloon, c.bButtonTheme
                     ? BalloonActionButtonRect(SIZE{client.right, client.bottom}, SIZE{64, 24})
                     : client);
    const RECT expectedClose =
        ScreenRect(balloon, BalloonCloseButtonRect(client.right, SIZE{16, 16}));

    // Runs on the reader thread. A failed ASSERT returns from this lambda only, and the checks
    // after it then fail because the balloon stays.
    ReadFromAnotherThread([&] {
        const std::optional<AccessibleNode> root = ReadAccessible(balloon, OBJID_CLIENT);
        ASSERT_TRUE(root.has_value()) << "the balloon gives no accessible object";
        EXPECT_EQ(root->strName, kTitle);
        EXPECT_EQ(root->strDescription, kMessage);
        EXPECT_EQ(root->nRole, ROLE_SYSTEM_ALERT);
        // The state carries the alert the balloon raised, with its weight.
        VARIANT self, state;
        ::VariantInit(&self);
        ::VariantInit(&state);
        // CHILDID_SELF asks about the balloon object, not a child.
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        ASSERT_EQ(root->pObject->get_accState(self, &state), S_OK);
        ASSERT_EQ(state.vt, VT_I4);
        // Masks out all but the three alert weights, so no other state bit affects the check, and
        // exactly the medium weight must be set.
        EXPECT_EQ(state.lVal & (STATE_SYSTEM_ALERT_LOW | STATE_SYSTEM_ALERT_MEDIUM |
                                STATE_SYSTEM_ALERT_HIGH),
                  STATE_SYSTEM_ALERT_MEDIUM);
        // Exactly two children, in child-id order: the action, then close.
        ASSERT_EQ(root->children.size(), 2u);
        const AccessibleNode& action = root->children[0];
        const AccessibleNode& close = root->children[1];
        EXPECT_EQ(action.strName, kAction);
        EXPECT_EQ(close.strName, L"Close");
        for (const AccessibleNode* button : {&action, &close})
        {
            EXPECT_EQ(button->nRole, ROLE_SYSTEM_PUSHBUTTON);
            EXPECT_EQ(button->strDefaultAction, L"Press");
        }
        EXPECT_EQ(Corners(ChildLocation(action)), Corners(expectedAction));
        EXPECT_EQ(Corners(ChildLocation(close)), Corners(expectedClose));
        // A reader following the pointer finds the button under it; the close button
        // also when the body around it is the action.
        EXPECT_EQ(HitTest(*root, Centre(expectedClose)), CBalloonAccessible::kCloseChild);
        // Without a button the expected action is the whole client, whose centre lies away from
        // the close button.
        EXPECT_EQ(HitTest(*root, Centre(expectedAction)), CBalloonAccessible::kActionChild);

        // Child ids start at one, so the pressed id minus one indexes the children checked above.
        EXPECT_EQ(root->children[static_cast<size_t>(c.nPressed - 1)].DoDefaultAction(), S_OK);
    });
    // Either press must close the balloon, which needs this thread to pump.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(balloon); })) << "the balloon stayed";
    EXPECT_TRUE(PumpUntil([&] { return !notify.m_results.empty(); }));
    // Exactly one result, so a press reports once, with the case's accept or decline.
    EXPECT_EQ(notify.m_results, std::vector<WPARAM>{c.nResult});
}

namespace
{
// A balloon that asks itself for its accessible object once its destruction has begun, as
// a reader's request arriving at that moment does; it keeps the answers, since it deletes
// itself.
class SelfReadingBalloon : public CBalloonWnd
{
  public:
    SelfReadingBalloon(const CUpdateTheme* pTheme, std::vector<std::pair<UINT, LRESULT>>* pAnswers)
        : CBalloonWnd(pTheme), m_pAnswers(pAnswers)
    {
    }

  protected:
    // The handle is copied before the base class handles the message, and the request below uses
    // that copy.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const HWND window = m_hWnd;
        const LRESULT result = CBalloonWnd::WindowProc(message, wParam, lParam);
        // Sent from within the handling of each destroy message, so the request arrives
        // synchronously mid-teardown, as a reader's would.
        if (message == WM_DESTROY || message == WM_NCDESTROY)
            m_pAnswers->emplace_back(message, ::SendMessageW(window, WM_GETOBJECT, 0,
                                                             static_cast<LPARAM>(OBJID_CLIENT)));
        return result;
    }

  private:
    // Owned by the test, which reads it after the window is gone.
    std::vector<std::pair<UINT, LRESULT>>* m_pAnswers;
};
} // namespace

TEST_F(BalloonScreenReader, NoObjectIsHandedOutOnceTheWindowIsBeingDestroyed)
{
    const CUpdateTheme theme(L"reader-with-button");
    NotifyRecorder notify;
    ASSERT_NE(notify.m_hWnd, nullptr);
    std::vector<std::pair<UINT, LRESULT>> answers;
    // ShowBalloon takes ownership, so the raw pointer is read only before the window is closed.
    auto owned = std::make_unique<SelfReadingBalloon>(&theme, &answers);
    const SelfReadingBalloon* pBalloon = owned.get();
    RECT workArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    ASSERT_TRUE(CBalloonWnd::ShowBalloon(std::move(owned), kTitle, kMessage,
                                         POINT{workArea.right - 100, workArea.bottom - 10}, &notify,
                                         L"url", 0xFFFFFFFF, kAction));
    const HWND balloon = pBalloon->m_hWnd;

    ::PostMessageW(balloon, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(balloon); }));
    // One answer per destroy message: WM_DESTROY, then WM_NCDESTROY.
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& [message, answer] : answers)
    {
        EXPECT_EQ(answer, 0) << "an object was handed out at message " << message;
        // An object handed out anyway is taken back, so the failure leaks nothing.
        Microsoft::WRL::ComPtr<IAccessible> leaked;
        // ObjectFromLresult takes the reference the answer carries, and the ComPtr releases it at
        // the end of the iteration.
        if (answer != 0)
            ::ObjectFromLresult(answer, __uuidof(IAccessible), 0,
                                reinterpret_cast<void**>(leaked.GetAddressOf()));
    }
}

// Each instance is named after its case's name rather than its index.
INSTANTIATE_TEST_SUITE_P(Cases, BalloonScreenReader, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BalloonAccessible, AnObjectOutlivingItsWindowAnswersThatItIsDisconnected)
{
    // A plain popup STATIC window serves as the object's window, with no balloon involved.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                          nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Microsoft::WRL::ComPtr<CBalloonAccessible> object;
    // Attach adopts the reference from new without adding one, so the ComPtr alone releases the
    // object.
    object.Attach(new CBalloonAccessible(window, BalloonAccessibleText{kTitle, kMessage, kAction},
                                         [] { return BalloonActionRects{}; }));
    // Before Disconnect the object still answers, with one child here.
    long count = 0;
    EXPECT_EQ(object->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // After Disconnect and the window's destruction, each call below must return
    // RPC_E_DISCONNECTED.
    object->Disconnect();
    ::DestroyWindow(window);

    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(object->get_accName(self, &name), RPC_E_DISCONNECTED);
    EXPECT_EQ(object->get_accChildCount(&count), RPC_E_DISCONNECTED);
    // The same VT_I4 variant, now holding the action child's id.
    VARIANT action = self;
    action.lVal = CBalloonAccessible::kActionChild;
    EXPECT_EQ(object->accDoDefaultAction(action), RPC_E_DISCONNECTED);
}
