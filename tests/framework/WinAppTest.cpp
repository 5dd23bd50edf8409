/*
 * Runs RunApplication with a CWinApp subclass that records whether InitInstance and Run were
 * called. FALSE from InitInstance returns 0 without Run, while TRUE returns Run's own result. The
 * base Run returns the exit code posted with WM_QUIT.
 */
#include "framework/WinApp.h"

#include <gtest/gtest.h>

namespace
{
class RecordingApp : public CWinApp
{
  public:
    explicit RecordingApp(BOOL answer) : m_answer(answer) {}
    BOOL InitInstance() override
    {
        m_bInitialised = true;
        return m_answer;
    }
    int Run() override
    {
        m_bRan = true;
        return 7;
    }

    BOOL m_answer;
    bool m_bInitialised = false;
    bool m_bRan = false;
};
} // namespace

TEST(WinApp, FalseFromInitInstanceEndsWithoutMessageLoop)
{
    RecordingApp app(FALSE);
    EXPECT_EQ(RunApplication(::GetModuleHandleW(nullptr)), 0);
    EXPECT_TRUE(app.m_bInitialised);
    EXPECT_FALSE(app.m_bRan);
    EXPECT_EQ(app.m_hInstance, ::GetModuleHandleW(nullptr));
}

TEST(WinApp, TrueFromInitInstanceRunsTheLoop)
{
    RecordingApp app(TRUE);
    EXPECT_EQ(RunApplication(::GetModuleHandleW(nullptr)), 7);
    EXPECT_TRUE(app.m_bRan);
}

TEST(WinApp, TheBaseLoopEndsOnQuit)
{
    CWinApp app;
    ::PostQuitMessage(3);
    EXPECT_EQ(app.Run(), 3);
}
