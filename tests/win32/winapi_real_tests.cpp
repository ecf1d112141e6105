// The real window-manager layer against real windows that the tests create.
#include "winapi/win32/real_window_manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// After the project's headers: the SDK's macros share their names.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

using veilon::winapi::Color;
using veilon::winapi::ModuleHandle;
using veilon::winapi::Point;
using veilon::winapi::ProcAddress;
using veilon::winapi::RealWindowManager;
using veilon::winapi::Rect;
using veilon::winapi::toNativeWindow;
using veilon::winapi::toWindowHandle;
using veilon::winapi::WindowHandle;

constexpr char kClassName[] = "VeilonTestWindow";
constexpr char kRedClassName[] = "VeilonRedWindow";
// Longer than the 127 characters that a 128-byte buffer can hold, so a class name reader has to
// cut it, yet within the system's limit of 256 for a class name.
const std::string kLongClassName = "VeilonLongClass" + std::string(185, 'c'); // 200 characters

// Empties the calling thread's queue and returns as soon as nothing is left, without waiting for
// more. PeekMessageA also lets messages sent by other threads be handled, which the tests with a
// second thread need while they wait for answers.
void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Registers a class whose windows do nothing but the system's default handling. A name that is
// already registered stays as it was, because RegisterClassA refuses it and the result is not
// looked at.
void registerClass(const char* name, HBRUSH background) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // The class owns the brush from here on. With null, as for the long class name, the default
    // handling erases no background.
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// Full path of the running executable, in the ANSI code page. The buffer starts zeroed, so a
// failed call gives an empty string.
std::string moduleFileName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The windows of `mine` in the order in which they appear in `walk`; the Wine
// desktop has windows of its own, which are left out.
std::vector<WindowHandle> orderAmong(const std::vector<WindowHandle>& walk,
                                     const std::vector<WindowHandle>& mine) {
    // The order comes from `walk` and the membership from `mine`: a walk of 9, 3, 7, 1 with mine
    // 1, 3 gives 3, 1. A window of `mine` that the walk missed is absent from the result, so a
    // comparison with the full list fails.
    std::vector<WindowHandle> out;
    for (WindowHandle h : walk)
        if (std::find(mine.begin(), mine.end(), h) != mine.end()) out.push_back(h);
    return out;
}

// Gives each test its own RealWindowManager and a list of the windows it made. Windows made
// through topLevel and child are destroyed when the test ends, also after a failed assertion; a
// window created directly has to be destroyed by the test.
class RealWindowManagerTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since window classes belong to the process and
    // not to one test.
    static void SetUpTestSuite() {
        registerClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        registerClass(kRedClassName, CreateSolidBrush(RGB(255, 0, 0)));
        registerClass(kLongClassName.c_str(), nullptr);
    }

    void TearDown() override {
        // Newest first, so children go before their parents. A test may have destroyed a window
        // itself, and a parent takes its children with it, hence the IsWindow check.
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (IsWindow(*it)) DestroyWindow(*it);
        // The tests share one thread and so one queue: what is left here would turn up in the next
        // test.
        pumpMessages();
    }

    // Creates a window without parent, notes it for TearDown and handles the messages its creation
    // left, so the test starts from a quiet queue. The defaults give a visible, framed window of
    // 300 by 200.
    HWND topLevel(const char* caption, int x = 100, int y = 100, int width = 300, int height = 200,
                  DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD exStyle = 0,
                  const char* className = kClassName) {
        HWND h = CreateWindowExA(exStyle, className, caption, style, x, y, width, height, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void. A null handle goes on to the caller, and TearDown passes over it.
        EXPECT_NE(h, nullptr) << "CreateWindowExA failed: " << GetLastError();
        windows_.push_back(h);
        pumpMessages();
        return h;
    }

    // As topLevel, but below `parent`, with x and y counted from the parent's client area.
    // WS_CHILD is added here, so callers pass only the other style bits.
    HWND child(HWND parent, const char* className, const char* caption, int x = 10, int y = 10,
               int width = 80, int height = 30, DWORD style = WS_VISIBLE) {
        HWND h = CreateWindowExA(0, className, caption, WS_CHILD | style, x, y, width, height,
                                 parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(h, nullptr) << "CreateWindowExA failed: " << GetLastError();
        windows_.push_back(h);
        pumpMessages();
        return h;
    }

    // Lists a window and its siblings from the top of the z-order down, through the layer under
    // test. For a top-level window that includes windows of other programs on the desktop, so
    // callers filter with orderAmong; for a child it is exactly the parent's children.
    std::vector<WindowHandle> siblingsFromTop(WindowHandle any) {
        std::vector<WindowHandle> out;
        for (WindowHandle h = wm.GetWindow(any, GW_HWNDFIRST); h; h = wm.GetWindow(h, GW_HWNDNEXT))
            out.push_back(h);
        return out;
    }

    static WindowHandle H(HWND h) { return toWindowHandle(h); }

    RealWindowManager wm;
    // In order of creation, which TearDown relies on.
    std::vector<HWND> windows_;
};

// --- handles

TEST(RealWindowHandles, KeepTheirMeaningIn32BitsAndSignExtendWhenCalling) {
    // The special handles are small negative numbers. In a 64-bit process 0xFFFFFFFF widened with
    // zeros would be 0x00000000FFFFFFFF, which is not HWND_TOPMOST, so the sign bit has to be
    // carried into the upper half; going back keeps the low 32 bits.
    EXPECT_EQ(toNativeWindow(0), nullptr);
    EXPECT_EQ(toNativeWindow(0xFFFFFFFFu), HWND_TOPMOST);
    EXPECT_EQ(toNativeWindow(0xFFFFFFFEu), HWND_NOTOPMOST);
    EXPECT_EQ(toWindowHandle(HWND_TOPMOST), 0xFFFFFFFFu);
    EXPECT_EQ(toWindowHandle(HWND_NOTOPMOST), 0xFFFFFFFEu);
    // A handle with the sign bit set comes back as it went in.
    EXPECT_EQ(toWindowHandle(toNativeWindow(0x80001234u)), 0x80001234u);
}

// --- texts

TEST_F(RealWindowManagerTest, ReadsCaptionClassAndModuleOfAWindowAndItsChild) {
    HWND window = topLevel("Veilon test caption");
    HWND button = child(window, "Button", "OK");
    char buffer[128];

    // The counts leave out the terminating null: 19 characters of caption, and 16 for the class
    // name below.
    EXPECT_EQ(wm.GetWindowTextA(H(window), buffer, 128), 19);
    EXPECT_STREQ(buffer, "Veilon test caption");
    EXPECT_EQ(wm.GetClassNameA(H(window), buffer, 128), 16);
    EXPECT_STREQ(buffer, kClassName);
    EXPECT_EQ(wm.GetWindowTextA(H(button), buffer, 128), 2);
    EXPECT_STREQ(buffer, "OK");
    wm.GetClassNameA(H(button), buffer, 128);
    EXPECT_STREQ(buffer, "Button");

    // The window was created with this executable's instance.
    std::string module = moduleFileName().substr(0, 127);
    // If the path could not be read, the expected text would be empty and the comparison below
    // would prove nothing. It was cut to 127 characters because a buffer of 128 keeps one place
    // for the null.
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(wm.GetWindowModuleFileNameA(H(window), buffer, 128), module.size());
    EXPECT_EQ(std::string(buffer), module);
}

TEST_F(RealWindowManagerTest, CaptionIsZeroWhenAbsentAndABlankIsACaption) {
    HWND untitled = topLevel("");
    HWND blank = topLevel(" ");
    char buffer[128];
    // Filled with something else first, so the empty string found below must have been written by
    // the call.
    std::memset(buffer, 'x', sizeof buffer);

    EXPECT_EQ(wm.GetWindowTextA(H(untitled), buffer, 128), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(wm.GetWindowTextA(H(blank), buffer, 128), 1);
    EXPECT_STREQ(buffer, " ");
}

// Runs the three text readers through the same sizes and compares each with its full text cut by
// hand. Caption and class name are 200 characters long, so both are cut even at the largest size.
TEST_F(RealWindowManagerTest, TextReadersCutAtTheBufferSizeAndTerminate) {
    const std::string caption = std::string(150, 'a') + std::string(50, 'b');
    HWND window = topLevel(caption.c_str(), 100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                           kLongClassName.c_str());
    WindowHandle h = H(window);
    ASSERT_EQ(caption.size(), 200u);

    // One function under test: the uncut text it should read, and a call that returns the number
    // of characters. The readers differ in their return and size types, so long long serves as the
    // common one.
    struct Reader {
        const char* name;
        std::string full;
        std::function<long long(char*, int)> read;
    };
    const std::vector<Reader> readers = {
        {"GetWindowTextA", caption,
         [&](char* b, int size) { return wm.GetWindowTextA(h, b, size); }},
        {"GetClassNameA", kLongClassName,
         [&](char* b, int size) { return wm.GetClassNameA(h, b, size); }},
        {"GetWindowModuleFileNameA", moduleFileName(),
         [&](char* b, int size) {
             return static_cast<long long>(
                 wm.GetWindowModuleFileNameA(h, b, static_cast<std::uint32_t>(size)));
         }},
    };
    for (const Reader& reader : readers) {
        // Size 128 leaves room for 127 characters and size 10 for 9. Size 1 has room for the null
        // alone: the count is 0 and the text empty.
        for (int size : {128, 10, 1}) {
            SCOPED_TRACE(std::string(reader.name) + " with size " + std::to_string(size));
            // Larger than the largest size passed, so that a write beyond `size` lands in memory
            // the test owns and shows as a changed 'x'.
            std::vector<char> buffer(256, 'x');
            // The smaller of the two, since the path of the executable may be shorter than the
            // buffer.
            std::size_t expected = std::min<std::size_t>(reader.full.size(), size - 1);
            EXPECT_EQ(reader.read(buffer.data(), size), static_cast<long long>(expected));
            EXPECT_EQ(std::string(buffer.data()), reader.full.substr(0, expected));
            EXPECT_EQ(buffer[size], 'x') << "wrote past the buffer";
        }
    }
}

// --- rectangles

TEST_F(RealWindowManagerTest, RectangleIsTheOuterRectangleInScreenPixels) {
    struct Case {
        int x, y, width, height;
    };
    // Includes origins left of and above the screen's corner, where the coordinates must stay
    // negative.
    for (Case c : {Case{10, 20, 400, 300}, Case{-4, -4, 1288, 1032}, Case{-300, 50, 200, 100}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        HWND window = topLevel("rect", c.x, c.y, c.width, c.height);
        Rect rect;
        ASSERT_TRUE(wm.GetWindowRect(H(window), rect));
        // Right and bottom are origin plus size, one past the last pixel: the second case gives
        // {-4, -4, 1284, 1028}.
        EXPECT_EQ(rect, (Rect{c.x, c.y, c.x + c.width, c.y + c.height}));
    }
}

TEST_F(RealWindowManagerTest, ChildRectangleIsInScreenPixelsFromTheParentsClientArea) {
    HWND parent = topLevel("parent", 100, 80, 400, 300);
    HWND button = child(parent, "Button", "child", 10, 20, 80, 30);
    // The widths of frame and caption depend on the system's settings, so the corner of the client
    // area is asked for and not assumed.
    POINT clientOrigin{0, 0};
    ClientToScreen(parent, &clientOrigin);

    Rect rect;
    ASSERT_TRUE(wm.GetWindowRect(H(button), rect));
    // Right is 10 + 80 and bottom 20 + 30, both from the corner of the client area.
    EXPECT_EQ(rect, (Rect{clientOrigin.x + 10, clientOrigin.y + 20, clientOrigin.x + 90,
                          clientOrigin.y + 50}));
    // The frame and caption put the client area inside the outer rectangle.
    EXPECT_GT(clientOrigin.y, 80);
}

// --- style words

TEST_F(RealWindowManagerTest, StyleWordsAreReadAndWrittenWithTheOldValueReturned) {
    HWND window = topLevel("styles");
    WindowHandle h = H(window);
    std::int32_t style = wm.GetWindowLongA(h, GWL_STYLE);
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), WS_OVERLAPPEDWINDOW | WS_VISIBLE);

    // The call answers the previous value, so the result is compared with the style read before
    // the change.
    EXPECT_EQ(wm.SetWindowLongA(h, GWL_STYLE, style & ~WS_SYSMENU), style);
    EXPECT_EQ(wm.GetWindowLongA(h, GWL_STYLE), style & ~WS_SYSMENU);
    // The system keeps frame data that a changed style word alone does not renew; SWP_FRAMECHANGED
    // makes it work them out again. The other flags have the zeros for place, size and order
    // ignored.
    EXPECT_TRUE(wm.SetWindowPos(h, 0, 0, 0, 0, 0,
                                SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED));

    std::int32_t exStyle = wm.GetWindowLongA(h, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(wm.SetWindowLongA(h, GWL_EXSTYLE, exStyle | WS_EX_TOOLWINDOW | WS_EX_LAYERED),
              exStyle);
    EXPECT_EQ(wm.GetWindowLongA(h, GWL_EXSTYLE), exStyle | WS_EX_TOOLWINDOW | WS_EX_LAYERED);
}

TEST_F(RealWindowManagerTest, StyleBitsAreTheTruthOfVisibilityAndEnabledState) {
    HWND window = topLevel("bits");
    WindowHandle h = H(window);
    std::int32_t style = wm.GetWindowLongA(h, GWL_STYLE);

    // The bits are written straight into the style word, without ShowWindow or EnableWindow, and
    // the two questions must follow them.
    wm.SetWindowLongA(h, GWL_STYLE, (style & ~WS_VISIBLE) | WS_DISABLED);
    EXPECT_FALSE(wm.IsWindowVisible(h));
    EXPECT_FALSE(wm.IsWindowEnabled(h));

    wm.SetWindowLongA(h, GWL_STYLE, style);
    EXPECT_TRUE(wm.IsWindowVisible(h));
    EXPECT_TRUE(wm.IsWindowEnabled(h));
}

// --- z-order

TEST_F(RealWindowManagerTest, WalksTopLevelWindowsAndChildrenInZOrder) {
    // Created in this order, so `third` ends on top. The three children go to `first`, leaving
    // `second` as a window without any.
    HWND first = topLevel("first");
    HWND second = topLevel("second");
    HWND third = topLevel("third");
    HWND a = child(first, "Button", "a");
    HWND b = child(first, "Button", "b");
    HWND c = child(first, "Static", "c");

    // A new top-level window goes to the top of the z-order.
    std::vector<WindowHandle> walk = siblingsFromTop(H(first));
    EXPECT_EQ(orderAmong(walk, {H(first), H(second), H(third)}),
              (std::vector<WindowHandle>{H(third), H(second), H(first)}));

    // The walk over the children starts at the first child and ends with 0.
    WindowHandle firstChild = wm.GetWindow(H(first), GW_CHILD);
    EXPECT_EQ(firstChild, H(a));
    std::vector<WindowHandle> children;
    for (WindowHandle h = firstChild; h; h = wm.GetWindow(h, GW_HWNDNEXT))
        children.push_back(h);
    EXPECT_EQ(children, (std::vector<WindowHandle>{H(a), H(b), H(c)}));
    // Starting from the last child gives the same list, because the walk first goes to the top
    // sibling.
    EXPECT_EQ(siblingsFromTop(H(c)), children);

    // A window without children answers 0, which ends a walk before its first step.
    EXPECT_EQ(wm.GetWindow(H(second), GW_CHILD), 0u);
    EXPECT_EQ(wm.GetWindow(H(a), GW_CHILD), 0u);
}

// Topmost windows form a band above all the normal ones. The test moves one window into that band
// and back, each time checking the style bit, the order among three windows and the rectangle.
TEST_F(RealWindowManagerTest, TopmostAndNotTopmostSetTheBitMoveTheBandAndPlaceTheWindow) {
    HWND pinned = topLevel("already topmost", 0, 0, 100, 100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST);
    HWND window = topLevel("window");
    HWND other = topLevel("other");
    WindowHandle h = H(window);
    // Walks anew on each call, so it shows the order after the latest change.
    auto order = [&] { return orderAmong(siblingsFromTop(h), {H(pinned), H(window), H(other)}); };
    // `pinned` was created first but stays above the later windows because it is in the topmost
    // band.
    ASSERT_EQ(order(), (std::vector<WindowHandle>{H(pinned), H(other), H(window)}));

    // With no flags the call applies order, place and size together: 30 + 250 gives right 280, and
    // -20 + 150 gives bottom 130.
    EXPECT_TRUE(wm.SetWindowPos(h, toWindowHandle(HWND_TOPMOST), 30, -20, 250, 150, 0));
    EXPECT_NE(wm.GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(order(), (std::vector<WindowHandle>{H(window), H(pinned), H(other)}));
    Rect rect;
    wm.GetWindowRect(h, rect);
    EXPECT_EQ(rect, (Rect{30, -20, 280, 130}));

    EXPECT_TRUE(wm.SetWindowPos(h, toWindowHandle(HWND_NOTOPMOST), 40, 50, 200, 100, 0));
    EXPECT_EQ(wm.GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Back in the normal band, at its top: below every topmost window.
    EXPECT_EQ(order(), (std::vector<WindowHandle>{H(pinned), H(window), H(other)}));
    wm.GetWindowRect(h, rect);
    EXPECT_EQ(rect, (Rect{40, 50, 240, 150}));
}

TEST_F(RealWindowManagerTest, MoveAndSizeFlagsKeepTheZOrder) {
    // Created before `other` and therefore below it: a call that raised this window would show in
    // the order checked at the end.
    HWND window = topLevel("window", 100, 100, 300, 200);
    HWND other = topLevel("other");
    WindowHandle h = H(window);
    Rect rect;

    // SWP_NOACTIVATE | SWP_NOZORDER: move and size.
    EXPECT_TRUE(wm.SetWindowPos(h, 0, -10, 20, 150, 120, SWP_NOACTIVATE | SWP_NOZORDER));
    // Moved to -10, 20 with size 150 by 120, so right and bottom are both 140. The 0 passed as the
    // window to follow means HWND_TOP, and only SWP_NOZORDER keeps it from raising the window.
    wm.GetWindowRect(h, rect);
    EXPECT_EQ(rect, (Rect{-10, 20, 140, 140}));

    // With SWP_NOMOVE as well: size only, the position passed is ignored.
    EXPECT_TRUE(
        wm.SetWindowPos(h, 0, 500, 500, 220, 90, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER));
    // The place is still -10, 20 and not 500, 500; the new size gives right 210 and bottom 110.
    wm.GetWindowRect(h, rect);
    EXPECT_EQ(rect, (Rect{-10, 20, 210, 110}));

    EXPECT_EQ(orderAmong(siblingsFromTop(h), {H(window), H(other)}),
              (std::vector<WindowHandle>{H(other), H(window)}));
}

// --- visibility, enabled state, fading

TEST_F(RealWindowManagerTest, ChildOfAHiddenParentIsNotVisibleThoughItsBitIsSet) {
    // The style is given without WS_VISIBLE, so the parent starts hidden while its child has the
    // bit set.
    HWND parent = topLevel("hidden parent", 100, 100, 300, 200, WS_OVERLAPPEDWINDOW);
    HWND button = child(parent, "Button", "child");
    WindowHandle h = H(button);

    EXPECT_NE(wm.GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_FALSE(wm.IsWindowVisible(H(parent)));
    EXPECT_FALSE(wm.IsWindowVisible(h));

    // ShowWindow answers whether the window was visible before, not whether the call worked. The
    // child appears with its parent, without a call of its own.
    EXPECT_FALSE(wm.ShowWindow(H(parent), SW_SHOW)); // was hidden
    EXPECT_TRUE(wm.IsWindowVisible(h));
    EXPECT_TRUE(wm.ShowWindow(h, SW_HIDE)); // was visible
    EXPECT_FALSE(wm.IsWindowVisible(h));
    EXPECT_EQ(wm.GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(RealWindowManagerTest, EnableWindowTogglesTheDisabledBitAndAnswersTheOldState) {
    HWND window = topLevel("enable");
    WindowHandle h = H(window);

    EXPECT_TRUE(wm.IsWindowEnabled(h));
    // The answer is whether the window was disabled before, so false here is not a failure.
    EXPECT_FALSE(wm.EnableWindow(h, false)); // was enabled
    EXPECT_FALSE(wm.IsWindowEnabled(h));
    EXPECT_NE(wm.GetWindowLongA(h, GWL_STYLE) & WS_DISABLED, 0);
    EXPECT_TRUE(wm.EnableWindow(h, true)); // was disabled
    EXPECT_TRUE(wm.IsWindowEnabled(h));
    EXPECT_EQ(wm.GetWindowLongA(h, GWL_STYLE) & WS_DISABLED, 0);
}

TEST_F(RealWindowManagerTest, AnimateWindowFadesOutAndHides) {
    HWND window = topLevel("fade");
    WindowHandle h = H(window);

    // The call returns only when the 200 ms fade is over, so the hidden state can be checked right
    // after it.
    EXPECT_TRUE(wm.AnimateWindow(h, 200, AW_BLEND | AW_HIDE));
    EXPECT_FALSE(wm.IsWindowVisible(h));
    EXPECT_EQ(wm.GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE, 0);
    // Hiding a hidden window fails.
    EXPECT_FALSE(wm.AnimateWindow(h, 200, AW_BLEND | AW_HIDE));
}

// --- layered windows through the looked-up function

TEST_F(RealWindowManagerTest, LooksUpSetLayeredWindowAttributesAndAppliesIt) {
    ModuleHandle user32 = wm.LoadLibraryA("user32.dll");
    ASSERT_NE(user32, 0u);
    // The library's name is compared without regard to case, and loading it again gives the same
    // module.
    EXPECT_EQ(wm.LoadLibraryA("USER32.DLL"), user32) << "one module, one handle";
    ProcAddress proc = wm.GetProcAddress(user32, "SetLayeredWindowAttributes");
    ASSERT_NE(proc, 0u);
    EXPECT_EQ(proc, reinterpret_cast<ProcAddress>(GetProcAddress(GetModuleHandleA("user32.dll"),
                                                                 "SetLayeredWindowAttributes")));

    HWND layered =
        topLevel("layered", 100, 100, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_LAYERED);
    // Only the parts named by the flags count: with LWA_ALPHA the colour is passed but ignored, so
    // the checks below look at alpha and flags and not at the key.
    EXPECT_TRUE(wm.CallSetLayeredWindowAttributes(proc, H(layered), RGB(1, 2, 3), 200, LWA_ALPHA));
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(layered, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 200);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

    // The other way round: LWA_COLORKEY uses the colour, and the alpha of 10 is ignored.
    EXPECT_TRUE(
        wm.CallSetLayeredWindowAttributes(proc, H(layered), RGB(0, 0, 0), 10, LWA_COLORKEY));
    ASSERT_TRUE(GetLayeredWindowAttributes(layered, &key, &alpha, &flags));
    EXPECT_EQ(key, RGB(0, 0, 0));
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
}

TEST_F(RealWindowManagerTest, LayeredAttributesFailOnAWindowThatIsNotLayered) {
    ModuleHandle user32 = wm.LoadLibraryA("user32.dll");
    ProcAddress proc = wm.GetProcAddress(user32, "SetLayeredWindowAttributes");
    HWND plain = topLevel("plain");

    // Cleared first, so that a code other than zero further down comes from the failed call and
    // not from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(wm.CallSetLayeredWindowAttributes(proc, H(plain), 0, 128, LWA_ALPHA));
    // The code differs between systems (Wine: ERROR_INVALID_WINDOW_HANDLE); the
    // logic looks only at the result.
    EXPECT_NE(wm.GetLastError(), 0u);
    // The null address of a missing function is answered, not called.
    EXPECT_FALSE(wm.CallSetLayeredWindowAttributes(0, H(plain), 0, 128, LWA_ALPHA));
}

TEST_F(RealWindowManagerTest, MissingLibrariesAndFunctionsAnswerZeroWithTheSystemsError) {
    EXPECT_EQ(wm.LoadLibraryA("no_such_library_veilon.dll"), 0u);
    // Read directly after the failing call, as a later call to the system may replace the code.
    EXPECT_EQ(wm.GetLastError(), static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));

    ModuleHandle user32 = wm.LoadLibraryA("user32.dll");
    EXPECT_EQ(wm.GetProcAddress(user32, "NoSuchFunctionInUser32"), 0u);
    EXPECT_EQ(wm.GetLastError(), static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));

    // An address inside the module and not its base, so it is no module handle.
    EXPECT_EQ(wm.GetProcAddress(user32 + 1000, "SetLayeredWindowAttributes"), 0u);
    EXPECT_EQ(wm.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
}

// --- destroyed windows

TEST_F(RealWindowManagerTest, ADestroyedWindowAndTheNullHandleAnswerZeroEmptyAndFalse) {
    HWND window = topLevel("doomed");
    child(window, "Button", "doomed child");
    // The value is kept before the window goes; DestroyWindow takes the child with it. Both stay
    // in windows_, where TearDown finds them gone.
    WindowHandle destroyed = H(window);
    DestroyWindow(window);
    pumpMessages();

    for (WindowHandle gone : {destroyed, WindowHandle{0}}) {
        SCOPED_TRACE(gone);
        char buffer[128];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(wm.GetWindowTextA(gone, buffer, 128), 0);
        EXPECT_STREQ(buffer, "");
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(wm.GetClassNameA(gone, buffer, 128), 0);
        EXPECT_STREQ(buffer, "");
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(wm.GetWindowModuleFileNameA(gone, buffer, 128), 0u);
        EXPECT_STREQ(buffer, "");

        // Recognisable values, to show that a failed call does not touch the caller's rectangle.
        Rect rect{1, 2, 3, 4};
        EXPECT_FALSE(wm.GetWindowRect(gone, rect));
        EXPECT_EQ(rect, (Rect{1, 2, 3, 4})) << "left as it was";
        EXPECT_EQ(wm.GetWindow(gone, GW_HWNDNEXT), 0u);
        EXPECT_EQ(wm.GetWindow(gone, GW_CHILD), 0u);
        EXPECT_FALSE(wm.IsWindowVisible(gone));
        EXPECT_FALSE(wm.IsWindowEnabled(gone));
        EXPECT_EQ(wm.GetWindowLongA(gone, GWL_STYLE), 0);
        EXPECT_EQ(wm.SetWindowLongA(gone, GWL_EXSTYLE, WS_EX_TOOLWINDOW), 0);
        EXPECT_FALSE(wm.SetWindowPos(gone, toWindowHandle(HWND_TOPMOST), 0, 0, 10, 10, 0));
        EXPECT_FALSE(wm.ShowWindow(gone, SW_SHOW));
        EXPECT_FALSE(wm.EnableWindow(gone, true));
        EXPECT_FALSE(wm.AnimateWindow(gone, 200, AW_BLEND | AW_HIDE));
    }
    // Outside the loop, for the destroyed window alone: posting to the null handle succeeds, as
    // the next test shows.
    EXPECT_FALSE(wm.PostMessageA(destroyed, WM_PAINT, 0, 0));
}

TEST_F(RealWindowManagerTest, PostingToTheNullHandleQueuesForThisThread) {
    ASSERT_TRUE(wm.PostMessageA(0, WM_PAINT, 0, 0));
    MSG msg;
    // (HWND)-1: only messages posted to the thread itself.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
}

// --- messages, pointer, screen, shell, time

TEST_F(RealWindowManagerTest, PostedPaintIsQueuedForTheWindow) {
    HWND window = topLevel("paint");
    // Painting still owed from the window's creation is done first. Otherwise the WM_PAINT found
    // below could be one the system makes for an invalid area and not the posted one.
    pumpMessages();
    ASSERT_TRUE(wm.PostMessageA(H(window), WM_PAINT, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
}

TEST_F(RealWindowManagerTest, CursorWindowUnderItAndForegroundWindow) {
    HWND window = topLevel("pointed", 200, 200, 300, 200);
    HWND button = child(window, "Button", "button", 20, 20, 100, 40);
    SetForegroundWindow(window);
    pumpMessages();

    // Taken from the system in screen pixels, so the points below do not depend on the width of
    // the frame.
    RECT buttonRect;
    GetWindowRect(button, &buttonRect);
    ASSERT_TRUE(SetCursorPos(buttonRect.left + 5, buttonRect.top + 5));
    EXPECT_EQ(wm.GetCursorPos(), (Point{buttonRect.left + 5, buttonRect.top + 5}));
    EXPECT_EQ(wm.WindowFromPoint(Point{buttonRect.left + 5, buttonRect.top + 5}), H(button));
    // 20 pixels below the button but still inside the window, so the parent is the answer.
    EXPECT_EQ(wm.WindowFromPoint(Point{buttonRect.left + 5, buttonRect.bottom + 20}), H(window));
    EXPECT_EQ(wm.GetForegroundWindow(), H(window));
}

TEST_F(RealWindowManagerTest, ScreenPixelIsReadFromTheScreen) {
    HWND red = topLevel("", 50, 60, 120, 100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, kRedClassName);
    // Paints at once, so the class's red background is on the screen before the pixel is read.
    UpdateWindow(red);
    pumpMessages();

    // The frameless popup covers x from 50 to 169 and y from 60 to 159, so the point lies inside
    // it, and being topmost keeps normal windows from covering it.
    EXPECT_EQ(wm.GetScreenPixel(100, 100), static_cast<Color>(RGB(255, 0, 0)));
    EXPECT_EQ(wm.GetScreenPixel(-5, -5), static_cast<Color>(CLR_INVALID));
}

TEST_F(RealWindowManagerTest, ShellExecuteAnswersAnErrorCodeForAMissingFile) {
    std::intptr_t result =
        wm.ShellExecuteA(0, "open", "C:\\veilon\\no\\such\\file.txt", nullptr, nullptr, 0);
    // ShellExecuteA reports success with a value above 32; up to 32 it is an error code.
    EXPECT_LE(result, 32);
}

TEST_F(RealWindowManagerTest, SleepBlocksForTheGivenTime) {
    auto start = std::chrono::steady_clock::now();
    wm.Sleep(60);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Ten milliseconds less than asked, because the system's timer works in steps and a sleep can
    // end slightly early. There is no upper limit, as a loaded machine may take longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
}

} // namespace

// Windows under HWND_MESSAGE are outside the desktop's tree. Both the question about one window
// and the full list must leave them out, with their children, and still include ordinary windows
// at every depth.
TEST_F(RealWindowManagerTest, MessageOnlyWindowsAreNotBelowTheDesktopNorInItsList) {
    HWND top = topLevel("listed");
    HWND inner = child(top, "BUTTON", "inner");
    HWND innermost = child(inner, "BUTTON", "innermost");
    // Created directly and so not in windows_: the test destroys it below, and `belowIt` goes with
    // it.
    HWND messageOnly = CreateWindowExA(0, "STATIC", "message only", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(messageOnly, nullptr);
    HWND belowIt = CreateWindowExA(0, "STATIC", "below", WS_CHILD, 0, 0, 1, 1, messageOnly, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(belowIt, nullptr);
    EXPECT_TRUE(wm.IsBelowDesktop(H(top)));
    EXPECT_TRUE(wm.IsBelowDesktop(H(innermost)));
    EXPECT_FALSE(wm.IsBelowDesktop(H(messageOnly)));
    EXPECT_FALSE(wm.IsBelowDesktop(H(belowIt)));
    std::vector<WindowHandle> all = wm.SnapshotWindows();
    auto has = [&](HWND h) { return std::find(all.begin(), all.end(), H(h)) != all.end(); };
    EXPECT_TRUE(has(top) && has(inner) && has(innermost));
    EXPECT_FALSE(has(messageOnly) || has(belowIt));
    DestroyWindow(messageOnly);
    EXPECT_FALSE(wm.IsBelowDesktop(H(messageOnly))) << "gone";
}

namespace {
// A thread with a window that is busy for a while before it takes messages.
struct BusyThread {
    // Written by the thread before it sets `ready`; read it only after waiting for that event.
    HWND window = nullptr;
    // Has to be set before the thread is started.
    DWORD busyMs = 0;
    // A manual-reset event: once set it stays set, so a wait that begins late still returns at
    // once.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The thread's function; `p` is the BusyThread itself. That object lives in the test's stack
    // frame, so the test has to wait for the thread to end before it returns.
    static DWORD WINAPI run(void* p) {
        auto* self = static_cast<BusyThread*>(p);
        self->window = CreateWindowExA(0, "STATIC", "busy", WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
        SetEvent(self->ready);
        // No messages are taken during this sleep, so whatever other threads send to the window
        // waits until it is over.
        Sleep(self->busyMs);
        MSG msg;
        // Takes messages for about 1.5 s, looking every 5 ms, and then ends by itself. With busyMs
        // at 400 the thread lives for about 1.9 s.
        for (DWORD end = GetTickCount() + 1500; GetTickCount() < end; Sleep(5))
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        // Only the thread that created a window can destroy it.
        DestroyWindow(self->window);
        return 0;
    }
};
} // namespace

TEST_F(RealWindowManagerTest, AThreadIsAskedWithoutWaitingAndItsAnswerComesWhenItTakesMessages) {
    BusyThread busy;
    busy.busyMs = 400;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, BusyThread::run, &busy, 0, &id);
    // The handle in busy.window is valid from here on.
    WaitForSingleObject(busy.ready, 5000);
    EXPECT_EQ(wm.GetWindowThreadId(H(busy.window)), id);
    int called = 0;
    wm.SetEventListener([&] { ++called; });
    const DWORD start = GetTickCount();
    ASSERT_TRUE(wm.AskThread(H(busy.window)));
    EXPECT_LT(GetTickCount() - start, 100u) << "no wait";
    std::vector<veilon::winapi::ThreadAnswer> answered;
    DWORD answeredAfter = 0;
    // Handles messages before each look for answers and gives up after 3 s, so a missing answer
    // fails the test and does not hang it.
    while (answered.empty() && GetTickCount() - start < 3000) {
        pumpMessages();
        answered = wm.TakeAnswers();
        answeredAfter = GetTickCount() - start;
        Sleep(5);
    }
    EXPECT_EQ(answered, (std::vector<veilon::winapi::ThreadAnswer>{
                            {static_cast<std::uint32_t>(id), H(busy.window)}}));
    // Not the full 400, because the thread's sleep began a little before `start` was taken.
    EXPECT_GE(answeredAfter, 350u) << "not before the thread took messages again";
    EXPECT_GE(called, 1);
    // A window of this thread answers at once.
    HWND mine = topLevel("mine");
    EXPECT_EQ(wm.GetWindowThreadId(H(mine)), GetCurrentThreadId());
    ASSERT_TRUE(wm.AskThread(H(mine)));
    pumpMessages();
    EXPECT_EQ(wm.TakeAnswers(), (std::vector<veilon::winapi::ThreadAnswer>{
                                    {static_cast<std::uint32_t>(GetCurrentThreadId()), H(mine)}}));
    EXPECT_FALSE(wm.AskThread(0)) << "no window, no question";
    // The thread still uses `busy`, which ends with this test.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(busy.ready);
    // The listener refers to the local `called`, while `wm` belongs to the fixture and outlives
    // it.
    wm.SetEventListener(nullptr);
}

// A change to a busy thread's window is made by a worker: the caller goes on
// at once, may wait a bounded time, and the change is made once the thread
// takes messages.
TEST_F(RealWindowManagerTest, AChangeToABusyThreadsWindowHoldsOnlyItsWorker) {
    BusyThread busy;
    busy.busyMs = 800;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, BusyThread::run, &busy, 0, &id);
    WaitForSingleObject(busy.ready, 5000);
    const WindowHandle w = H(busy.window);
    const DWORD start = GetTickCount();
    // `w` is captured by value because the change may run on another thread after this statement
    // has finished.
    const std::uint32_t ticket = wm.StartChanges(w, [w](veilon::winapi::WindowManager& m) {
        m.SetWindowPos(w, 0, 30, 40, 50, 60, SWP_NOZORDER);
    });
    EXPECT_LT(GetTickCount() - start, 100u) << "the caller did not wait";
    // The thread is busy for 800 ms, so a wait of 200 has to run out with the change still to be
    // made.
    EXPECT_FALSE(wm.WaitForChanges(ticket, 200));
    const DWORD waited = GetTickCount() - start;
    // 190 and not 200, since the tick count moves in coarse steps. The upper limit stays below the
    // 800 ms of the busy thread, so a wait for the thread itself would fail.
    EXPECT_GE(waited, 190u);
    EXPECT_LT(waited, 500u) << "a bounded wait";
    EXPECT_TRUE(wm.WaitForChanges(ticket, 3000)) << "made once the thread took messages";
    // Read while the window still exists: its thread destroys it about 1.5 s after the busy time.
    RECT r;
    GetWindowRect(busy.window, &r);
    EXPECT_EQ(r.left, 30);
    // Top 40 plus height 60.
    EXPECT_EQ(r.bottom, 100);
    // A window of this thread is changed inside the call.
    HWND mine = topLevel("mine");
    bool ran = false;
    wm.StartChanges(H(mine), [&](veilon::winapi::WindowManager&) { ran = true; });
    EXPECT_TRUE(ran);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(busy.ready);
}

// A window destroyed before its thread took the question: whatever the
// system calls back, no answer names a window that is still there.
TEST_F(RealWindowManagerTest, AQuestionToADestroyedWindowGivesNoAnswerFromALiveWindow) {
    BusyThread busy;
    busy.busyMs = 300;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, BusyThread::run, &busy, 0, &id);
    WaitForSingleObject(busy.ready, 5000);
    const WindowHandle w = H(busy.window);
    ASSERT_TRUE(wm.AskThread(w));
    // This wait handles no messages here. The thread ends after about 300 + 1500 ms, so the
    // answers are collected only when the window no longer exists.
    WaitForSingleObject(thread, 5000); // the thread destroys its window and ends
    std::vector<veilon::winapi::ThreadAnswer> answers;
    // Twenty rounds of 10 ms leave time for an answer that comes late. Having none at all is
    // accepted too, as the checks below apply to whatever arrived.
    for (int i = 0; i < 20; ++i) {
        pumpMessages();
        for (const auto& a : wm.TakeAnswers())
            answers.push_back(a);
        Sleep(10);
    }
    for (const auto& a : answers) {
        EXPECT_EQ(a.asked, w);
        EXPECT_FALSE(wm.IsWindow(a.asked)) << "an answer of a window that is gone";
    }
    CloseHandle(thread);
    CloseHandle(busy.ready);
}
