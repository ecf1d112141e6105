// The forms as real windows at the common display scales: client areas scaled
// from the design, every control inside its parent, fonts and panels scaled;
// WM_DPICHANGED lays a shown form out again. The system dpi is fixed when a Wine
// process starts, so 144 and 192 dpi run in a child process started with the
// prefix's LogPixels set for it (and restored at once).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "forms/scaling.h"
#include "forms/win32/win32_backend.h"
#include "ui/Unit1.h"
#include "win32/wine_helpers.h"
#include "winapi/win32/real_window_manager.h"

#include <windows.h>
#include <commctrl.h>

namespace veilon::test {
namespace {

constexpr const char* kDpiVariable = "VEILON_TEST_DPI";

HWND native(winapi::WindowHandle h) {
    return static_cast<HWND>(winapi::toNativeWindow(h));
}

// Where each native child window lies in its parent's client area.
struct NativeRect {
    HWND hwnd;
    RECT inParent;
    RECT parentClient;
};

BOOL CALLBACK collectChild(HWND child, LPARAM data) {
    auto* out = reinterpret_cast<std::vector<NativeRect>*>(data);
    HWND parent = GetParent(child);
    NativeRect n{child, {}, {}};
    GetWindowRect(child, &n.inParent);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&n.inParent), 2);
    GetClientRect(parent, &n.parentClient);
    out->push_back(n);
    return TRUE;
}

std::vector<NativeRect> nativeLayout(HWND form) {
    std::vector<NativeRect> out;
    EnumChildWindows(form, collectChild, reinterpret_cast<LPARAM>(&out));
    return out;
}

int fontHeight(HWND hwnd) {
    auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    GetObjectA(font, sizeof(lf), &lf);
    return static_cast<int>(lf.lfHeight);
}

class ScaledUnderWine : public ::testing::Test {
protected:
    std::unique_ptr<forms::Win32Backend> backend;
    std::unique_ptr<forms::Application> app;
    std::string store;

    void SetUp() override {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        store = std::string(base) + "veilon-dpi-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(store.c_str(), nullptr);
        backend = std::make_unique<forms::Win32Backend>();
        app = std::make_unique<forms::Application>(*backend);
        app::createForms(*app, store);
        app->startLoop();
        backend->pump(100);
    }
    void TearDown() override {
        app.reset();
        backend.reset();
        RemoveDirectoryA(store.c_str());
    }
    ui::TForm1& f() { return *ui::Form1; }
    HWND nativeOf(const forms::Control& c) { return static_cast<HWND>(backend->nativeWindow(c)); }

    // Every form at dpi: its client area the design's scaled, every control inside its parent.
    void expectEveryFormAt(int dpi) {
        for (forms::Form* form : app->forms()) {
            HWND hwnd = native(form->handle());
            EXPECT_EQ(form->dpi(), dpi) << form->name();
            RECT client;
            GetClientRect(hwnd, &client);
            int designW = form == &f() ? 525 : form->designClientWidth();
            int designH = form == &f() ? 451 : form->designClientHeight();
            RECT outer;
            GetWindowRect(hwnd, &outer);
            // The window manager keeps a window within the screen's size; a form
            // larger than the screen at this dpi gets what fits.
            bool fits = outer.bottom - outer.top < GetSystemMetrics(SM_CYSCREEN) &&
                        outer.right - outer.left < GetSystemMetrics(SM_CXSCREEN);
            if (fits) {
                EXPECT_LE(std::abs(client.right - designW * dpi / 96.0), 1.0) << form->name();
                EXPECT_LE(std::abs(client.bottom - designH * dpi / 96.0), 1.0) << form->name();
            }
            for (const NativeRect& n : nativeLayout(hwnd)) {
                char cls[64];
                GetClassNameA(n.hwnd, cls, sizeof(cls));
                if (!IsWindowVisible(n.hwnd) || std::string(cls) == "tooltips_class32") continue;
                std::string what = form->name() + " " + cls;
                EXPECT_GE(n.inParent.left, 0) << what;
                EXPECT_GE(n.inParent.top, 0) << what;
                EXPECT_LE(n.inParent.right, n.parentClient.right) << what;
                EXPECT_LE(n.inParent.bottom, n.parentClient.bottom) << what;
            }
        }
    }
    // The main window's fonts, status panels and tree indent at dpi.
    void expectMainWindowDetailsAt(int dpi) {
        EXPECT_EQ(fontHeight(nativeOf(*f().Tree)), -forms::scaleToDpi(11, dpi));
        EXPECT_EQ(fontHeight(nativeOf(*f().CheckBoxes[1])), -forms::scaleToDpi(13, dpi));
        int edges[2] = {};
        SendMessageA(nativeOf(*f().StatusBar1), SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges));
        EXPECT_EQ(edges[0], forms::scaleToDpi(150, dpi));
        EXPECT_EQ(edges[1], 2 * forms::scaleToDpi(150, dpi));
        EXPECT_EQ(SendMessageA(nativeOf(*f().Tree), TVM_GETINDENT, 0, 0),
                  forms::scaleToDpi(19, dpi));
        RECT bar;
        GetWindowRect(nativeOf(*f().StatusBar1), &bar);
        EXPECT_EQ(bar.bottom - bar.top, forms::scaleToDpi(19, dpi));
    }
};

// The boxes on the page in front of the shown main window are what the pointer
// finds at their centres: nothing laid out with them covers them.
void expectBoxesInFront(int dpi) {
    for (int code : {1, 2, 8, 11}) {
        HWND box = static_cast<HWND>(static_cast<forms::Win32Backend&>(ui::Form1->app().backend())
                                         .nativeWindow(ui::Form1->CheckBox(code)));
        RECT r;
        GetWindowRect(box, &r);
        POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        EXPECT_EQ(WindowFromPoint(centre), box) << dpi << " box " << code;
        // Its page is whole: pages share one place and none cuts another back.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(GetParent(box), region), ERROR) << dpi << " page of box " << code;
        DeleteObject(region);
    }
}

TEST_F(ScaledUnderWine, DpiChangedLaysAShownFormOutAgainAndBack) {
    f().RxTrayIcon1.userClick();
    HWND main = native(f().handle());
    ASSERT_TRUE(IsWindowVisible(main));
    const int start = f().dpi();
    std::vector<NativeRect> before = nativeLayout(main);
    RECT frame;
    GetWindowRect(main, &frame);

    for (int dpi : {start * 3 / 2, start}) {
        // The size the window manager would ask for (and, on the way back, the
        // rectangle the window had), then the change itself.
        SIZE size{};
        EXPECT_TRUE(SendMessageA(main, 0x02E4 /* WM_GETDPISCALEDSIZE */, static_cast<WPARAM>(dpi),
                                 reinterpret_cast<LPARAM>(&size)));
        RECT suggested{frame.left, frame.top, frame.left + size.cx, frame.top + size.cy};
        if (dpi == start) suggested = frame;
        SendMessageA(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        backend->pump(50);
        RECT now;
        GetWindowRect(main, &now);
        EXPECT_TRUE(EqualRect(&now, &suggested)) << dpi;
        expectMainWindowDetailsAt(dpi);
        // Laid out again in the client area it now has (Wine keeps the frame at the
        // system's dpi, so that area is measured here rather than computed).
        RECT client, tree, status;
        GetClientRect(main, &client);
        GetWindowRect(nativeOf(*f().Tree), &tree);
        GetWindowRect(nativeOf(*f().StatusBar1), &status);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&tree), 2);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&status), 2);
        EXPECT_EQ(tree.right, client.right) << dpi;
        EXPECT_EQ(tree.left, forms::scaleToDpi(185, dpi)) << dpi;
        EXPECT_EQ(status.bottom, client.bottom) << dpi;
        expectBoxesInFront(dpi);
        for (const NativeRect& n : nativeLayout(main)) {
            if (!IsWindowVisible(n.hwnd)) continue;
            char cls[64], parentCls[64];
            GetClassNameA(n.hwnd, cls, sizeof(cls));
            GetClassNameA(GetParent(n.hwnd), parentCls, sizeof(parentCls));
            EXPECT_LE(n.inParent.right, n.parentClient.right)
                << dpi << " " << cls << " in " << parentCls;
            EXPECT_LE(n.inParent.bottom, n.parentClient.bottom)
                << dpi << " " << cls << " in " << parentCls;
        }
    }
    // Back at the dpi it started at, every control is where it was.
    std::vector<NativeRect> after = nativeLayout(main);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].hwnd, before[i].hwnd);
        EXPECT_TRUE(EqualRect(&after[i].inParent, &before[i].inParent)) << i;
    }
}

// Runs only in the child process the test below starts at a set dpi.
TEST_F(ScaledUnderWine, EveryFormAtTheDpiOfTheChildProcess) {
    const char* wanted = std::getenv(kDpiVariable);
    if (!wanted) GTEST_SKIP() << "runs in a child process at a set dpi";
    int dpi = std::atoi(wanted);
    ASSERT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), dpi);
    expectEveryFormAt(dpi);
    expectMainWindowDetailsAt(dpi);
    f().RxTrayIcon1.userClick();
    backend->pump(100);
    expectBoxesInFront(dpi);
    // The minimum tracking size is the design's, scaled, in the frame for this dpi.
    HWND main = native(f().handle());
    MINMAXINFO info{};
    SendMessageA(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT client;
    GetClientRect(main, &client);
    RECT outer;
    GetWindowRect(main, &outer);
    int frameH = (outer.bottom - outer.top) - client.bottom;
    EXPECT_EQ(info.ptMinTrackSize.y, forms::scaleToDpi(451, dpi) + frameH);
}

TEST(ScaledFormsUnderWine, EveryFormAt144And192Dpi) {
    for (int dpi : {144, 192})
        EXPECT_EQ(
            runTestAtDpi(dpi, "ScaledUnderWine.EveryFormAtTheDpiOfTheChildProcess", kDpiVariable),
            0)
            << "the forms at " << dpi << " dpi, above";
}

} // namespace
} // namespace veilon::test
