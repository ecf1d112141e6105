// Changes that Windows refuses or undoes, against real windows: a window drawn
// with UpdateLayeredWindow, the fade that fails for another thread's window,
// and the calls that tell them.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "editor/apply.h"
#include "forms/controls.h"
#include "rules/enforcement.h"
#include "winapi/refused_changes.h"
#include "win32/wine_helpers.h"

#include <windows.h>

namespace veilon::test {
namespace {

using winapi::RealWindowManager;
using winapi::toWindowHandle;
using winapi::WindowHandle;

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The real window manager, except that AnimateWindow fails for a window of
// another thread as Windows documents (Wine animates any window), with the
// error left at ERROR_SUCCESS.
class AnimateLikeWindows : public RealWindowManager {
public:
    bool AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                       std::uint32_t flags) override {
        ++fades;
        if (GetWindowThreadProcessId(native(window), nullptr) != GetCurrentThreadId()) {
            ::SetLastError(ERROR_SUCCESS);
            return false;
        }
        return RealWindowManager::AnimateWindow(window, milliseconds, flags);
    }
    int fades = 0;
};

// A window made and served by a thread of its own, as another program's is.
class ForeignWindow {
public:
    ForeignWindow() {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, run, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
    }
    ~ForeignWindow() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    HWND hwnd() const { return hwnd_; }

private:
    static DWORD WINAPI run(void* self) {
        auto* me = static_cast<ForeignWindow*>(self);
        me->hwnd_ =
            CreateWindowExA(0, plainWindowClass(), "Foreign", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                            60, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists before it is posted to
        SetEvent(me->ready_);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        DestroyWindow(me->hwnd_);
        return 0;
    }
    HANDLE ready_ = nullptr, thread_ = nullptr;
    DWORD threadId_ = 0;
    HWND hwnd_ = nullptr;
};

// A layered popup that draws itself with UpdateLayeredWindow: a half
// transparent square from a 32-bit bitmap.
class PerPixelWindow {
public:
    PerPixelWindow() {
        hwnd_ = CreateWindowExA(WS_EX_LAYERED, plainWindowClass(), "Per-pixel",
                                WS_POPUP | WS_VISIBLE, 200, 200, kSize, kSize, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    }
    ~PerPixelWindow() { DestroyWindow(hwnd_); }
    HWND hwnd() const { return hwnd_; }
    // The program drawing itself: whether UpdateLayeredWindow took it.
    bool draw() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* pixels = static_cast<DWORD*>(bits);
        for (int i = 0; i < kSize * kSize; ++i)
            pixels[i] = 0x80400000; // premultiplied: alpha 128, red 64
        HGDIOBJ old = SelectObject(memory, bitmap);
        POINT at{200, 200}, origin{0, 0};
        SIZE size{kSize, kSize};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        BOOL done =
            UpdateLayeredWindow(hwnd_, screen, &at, &size, memory, &origin, 0, &blend, ULW_ALPHA);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return done != FALSE;
    }

private:
    static constexpr int kSize = 64;
    HWND hwnd_ = nullptr;
};

TEST(RefusedChangesUnderWine, AWindowDrawnWithUpdateLayeredWindowHasNoLayeredAttributesToRead) {
    RealWindowManager wm;
    PerPixelWindow perPixel;
    ASSERT_TRUE(perPixel.draw());
    WindowHandle w = toWindowHandle(perPixel.hwnd());
    winapi::Color key = 0;
    std::uint8_t alpha = 0;
    std::uint32_t flags = 0;
    EXPECT_FALSE(wm.GetLayeredWindowAttributes(w, key, alpha, flags));
    EXPECT_TRUE(winapi::drawsWithUpdateLayeredWindow(
        wm, w, static_cast<std::uint32_t>(wm.GetWindowLongA(w, GWL_EXSTYLE))));

    HWND attributed =
        CreateWindowExA(WS_EX_LAYERED, plainWindowClass(), "Attributes", WS_POPUP | WS_VISIBLE, 10,
                        10, 50, 50, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(SetLayeredWindowAttributes(attributed, RGB(1, 2, 3), 99, LWA_ALPHA));
    WindowHandle a = toWindowHandle(attributed);
    ASSERT_TRUE(wm.GetLayeredWindowAttributes(a, key, alpha, flags));
    EXPECT_EQ(alpha, 99);
    EXPECT_EQ(flags, static_cast<std::uint32_t>(LWA_ALPHA));
    EXPECT_FALSE(winapi::drawsWithUpdateLayeredWindow(
        wm, a, static_cast<std::uint32_t>(wm.GetWindowLongA(a, GWL_EXSTYLE))));
    DestroyWindow(attributed);
}

// A rule saved with Layered from such a window, applied to one: without its
// attributes touched the window's own drawing still works. The same rule on a
// window whose attributes were set once shows what it would do otherwise.
TEST(RefusedChangesUnderWine, ALayeredRuleLeavesAWindowDrawnWithUpdateLayeredWindowDrawing) {
    AnimateLikeWindows wm;
    winapi::ModuleHandle user32 = wm.LoadLibraryA("user32.dll");
    winapi::ProcAddress setLayered = wm.GetProcAddress(user32, "SetLayeredWindowAttributes");
    ASSERT_NE(setLayered, 0u);
    rules::TSavedWindow rule;
    rule.ClassName = plainWindowClass();
    rule.ExStyle = WS_EX_LAYERED;
    rule.Style = static_cast<std::int32_t>(WS_POPUP | WS_VISIBLE);
    rule.Layered = true;
    rule.Alpha = 180;
    rule.LayeredFlags = LWA_ALPHA;

    PerPixelWindow perPixel;
    ASSERT_TRUE(perPixel.draw());
    rules::applyRule(wm, toWindowHandle(perPixel.hwnd()), rule, {setLayered});
    pump();
    EXPECT_TRUE(IsWindowVisible(perPixel.hwnd()));
    EXPECT_TRUE(perPixel.draw()) << "it still draws itself";

    PerPixelWindow broken;
    ASSERT_TRUE(broken.draw());
    ASSERT_TRUE(SetLayeredWindowAttributes(broken.hwnd(), 0, 180, LWA_ALPHA));
    EXPECT_FALSE(broken.draw()) << "what the attributes would have done";
}

// On Windows the fade fails for another program's window: every change takes
// the hide-then-show path. A rule asks no fade of such a window at all; a
// click's worker tries the system's fade. Both
// end as they do after a fade: hidden where "Invisible" says so, shown with
// the new styles otherwise.
TEST(RefusedChangesUnderWine,
     WithTheFadeFailingForAnotherThreadsWindowRulesAndClicksStillEndRight) {
    AnimateLikeWindows wm;
    ForeignWindow foreign;
    HWND hwnd = foreign.hwnd();
    WindowHandle w = toWindowHandle(hwnd);
    ASSERT_TRUE(IsWindowVisible(hwnd));

    rules::TSavedWindow rule;
    rule.ClassName = plainWindowClass();
    rule.ExStyle = WS_EX_TOOLWINDOW;
    rule.Style = static_cast<std::int32_t>(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    rule.Disabled = true;
    // The repaint posted last is taken once the window's thread takes its messages.
    auto repaintTaken = [&] { SendMessageA(hwnd, WM_NULL, 0, 0); };
    const rules::ApplyWay otherThread{0, true};
    rules::applyRule(wm, w, rule, otherThread);
    repaintTaken();
    EXPECT_EQ(wm.fades, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    rule.Invisible = true;
    rule.Disabled = false;
    rules::applyRule(wm, w, rule, otherThread);
    repaintTaken();
    EXPECT_EQ(wm.fades, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindowEnabled(hwnd));

    // The click: "Invisible" unchecked shows the window again; checked hides it.
    forms::CheckBox invisible("CheckBox8", nullptr);
    editor::BoxControls boxes{};
    boxes[8] = &invisible;
    std::vector<std::string> told;
    auto tell = [&](const std::string& text) { told.push_back(text); };
    EXPECT_TRUE(editor::applyPropertyClick(wm, w, 8, boxes, {}, tell));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    invisible.setChecked(true);
    EXPECT_TRUE(editor::applyPropertyClick(wm, w, 8, boxes, {}, tell));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The click's parts run on a worker, which calls through a window manager
    // of its own: its fade is the system's, not this wrapper's.
    EXPECT_TRUE(told.empty());
}

// Nothing in this process runs above it, and a window of another of its
// threads is as changeable as its own.
TEST(RefusedChangesUnderWine, WindowsOfThisProcessAreNeverRefusedUpFront) {
    RealWindowManager wm;
    ForeignWindow foreign;
    HWND own = CreateWindowExA(0, plainWindowClass(), "Own", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_FALSE(wm.RunsAtHigherIntegrity(toWindowHandle(own)));
    EXPECT_FALSE(wm.RunsAtHigherIntegrity(toWindowHandle(foreign.hwnd())));
    EXPECT_FALSE(wm.RunsAtHigherIntegrity(0));
    EXPECT_EQ(winapi::reachOf(wm, toWindowHandle(foreign.hwnd())), winapi::Reach::Answers);
    DestroyWindow(own);
}

TEST(RefusedChangesUnderWine, TheMonitorsScaleIsTheScreensWhereThereIsOne) {
    RealWindowManager wm;
    winapi::MonitorHandle primary = wm.MonitorFromRect({0, 0, 1, 1}, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(primary, 0u);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(wm.GetDpiForMonitor(primary), static_cast<std::uint32_t>(dpi));
    // One scale: a move never counts as crossing one.
    HWND window = CreateWindowExA(0, plainWindowClass(), "Mover", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_FALSE(winapi::crossesScale(wm, toWindowHandle(window), {5000, 5000, 5100, 5100}));
    DestroyWindow(window);
}

} // namespace
} // namespace veilon::test
