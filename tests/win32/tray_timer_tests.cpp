// The tray icon kept in the real notification area (Wine's shell), and the
// beat of the real timers after the thread was blocked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "forms/win32/win32_backend.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"

#include <windows.h>
#include <shellapi.h>

namespace veilon::test {
namespace {

class TrayUnderWine : public ProgramUnderWine {
protected:
    HWND appWindow() { return static_cast<HWND>(backend->applicationNative()); }
    // Asks the shell about Veilon's icon (its window and id) from outside.
    BOOL shell(DWORD message) {
        NOTIFYICONDATAA data{};
        data.cbSize = NOTIFYICONDATAA_V2_SIZE;
        data.hWnd = appWindow();
        data.uID = 1;
        return Shell_NotifyIconA(message, &data);
    }
    // A change of nothing succeeds only for an icon the shell has.
    bool iconThere() { return shell(NIM_MODIFY) != FALSE; }
    void broadcastTaskbarCreated() {
        PostMessageA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    }
    // A left click on the first icon of the shell's notification area, which
    // Wine's taskbar lays out from its right end.
    void clickFirstIcon() {
        HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
        ASSERT_NE(tray, nullptr);
        RECT r;
        GetClientRect(tray, &r);
        LPARAM at = MAKELPARAM(r.right - GetSystemMetrics(SM_CXSMICON) / 2 - 2, r.bottom / 2);
        PostMessageA(tray, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(tray, WM_LBUTTONUP, 0, at);
    }
};

TEST_F(TrayUnderWine, IconRemovedFromOutsideComesBackOnTaskbarCreatedAndAClickStillShowsTheWindow) {
    startProgram();
    backend->pump(300);
    HWND main = native(f().handle());
    ASSERT_FALSE(IsWindowVisible(main));
    ASSERT_TRUE(iconThere());

    ASSERT_TRUE(shell(NIM_DELETE));
    EXPECT_FALSE(iconThere());
    broadcastTaskbarCreated();
    backend->pump(300);
    EXPECT_TRUE(iconThere());
    clickFirstIcon();
    backend->pump(300);
    EXPECT_TRUE(IsWindowVisible(main)) << "the shell's click reached Veilon";
    EXPECT_TRUE(app->running() && !app->terminated());
}

TEST_F(TrayUnderWine, TaskbarCreatedAfterARefusedFirstAddBringsTheIcon) {
    // Another icon of Veilon's window and id is there first: the shell refuses
    // Veilon's own add.
    NOTIFYICONDATAA other{};
    other.cbSize = NOTIFYICONDATAA_V2_SIZE;
    other.hWnd = appWindow();
    other.uID = 1;
    other.uFlags = NIF_TIP;
    lstrcpynA(other.szTip, "in the way", sizeof(other.szTip));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &other));
    startProgram();
    backend->pump(300);
    ASSERT_TRUE(shell(NIM_DELETE));
    EXPECT_FALSE(iconThere());

    broadcastTaskbarCreated();
    backend->pump(300);
    EXPECT_TRUE(iconThere());
    clickFirstIcon();
    backend->pump(300);
    EXPECT_TRUE(IsWindowVisible(native(f().handle())));
}

TEST_F(TrayUnderWine, IconRemovedWhileAnimatingComesBackAndTheAnimationGoesOn) {
    startProgram();
    backend->pump(300);
    f().RxTrayIcon1.setAnimated(true);
    backend->pump(200);

    // With the shell's word, at once.
    ASSERT_TRUE(shell(NIM_DELETE));
    broadcastTaskbarCreated();
    backend->pump(300);
    EXPECT_TRUE(iconThere());

    // Without it: the next frame finds the icon gone and the retry, 2 s later,
    // puts it back.
    ASSERT_TRUE(shell(NIM_DELETE));
    backend->pump(300);
    EXPECT_FALSE(iconThere());
    backend->pump(2500);
    EXPECT_TRUE(iconThere());
    int frames = backend->trayFramesShown();
    backend->pump(400);
    EXPECT_GT(backend->trayFramesShown(), frames);
    f().RxTrayIcon1.setAnimated(false);
    EXPECT_TRUE(iconThere());
}

// --- the beat of a timer after the thread was blocked

double nowMs() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::vector<double> g_systemTicks;
void CALLBACK systemTick(HWND, UINT, UINT_PTR, DWORD) {
    g_systemTicks.push_back(nowMs());
}

TEST_F(ProgramUnderWine, ATimerKeepsTheSystemsBeatAfterTheThreadWasBlockedAcrossItsExpiry) {
    app->startLoop();
    // A plain system timer armed with it gives the system's schedule; both
    // messages come through the same queue, so load delays both alike.
    g_systemTicks.clear();
    std::vector<double> ticks;
    forms::Timer beat(*app, "Beat", 500);
    UINT_PTR reference = SetTimer(nullptr, 0, 500, systemTick);
    const double start = nowMs();
    beat.OnTimer = [&](forms::Timer&) { ticks.push_back(nowMs()); };
    // A handler blocks the thread from 300 to 650 ms, across the first expiry.
    forms::Timer stall(*app, "Stall", 300);
    stall.OnTimer = [](forms::Timer& t) {
        t.setEnabled(false);
        Sleep(350);
    };
    // Ends between two expiries, so both timers have had the same ones.
    backend->pump(2750);
    KillTimer(nullptr, reference);

    std::string seen;
    for (std::size_t i = 0; i < std::max(ticks.size(), g_systemTicks.size()); ++i)
        seen += "\n  " + (i < ticks.size() ? std::to_string(int(ticks[i] - start)) : "-") + " / " +
                (i < g_systemTicks.size() ? std::to_string(int(g_systemTicks[i] - start)) : "-");
    SCOPED_TRACE("ticks / system's ticks, ms after arming:" + seen);
    ASSERT_GE(g_systemTicks.size(), 4u);
    // No tick lost, none doubled: one for each of the system's messages, at
    // the same moment (a lost one puts every later tick a whole period late).
    ASSERT_EQ(ticks.size(), g_systemTicks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_LT(std::abs(ticks[i] - g_systemTicks[i]), 250.0) << "tick " << i;
}

} // namespace
} // namespace veilon::test
