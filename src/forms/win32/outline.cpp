// The outline window: a top-most tool window shaped to the frame alone, so
// nothing inside the frame is covered; layered and transparent, so the pointer
// passes through the frame too; never activated. Made when first needed and
// again when something has destroyed it.
#include "forms/scaling.h"
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using namespace win32;

namespace {

constexpr const char* kOutlineClass = "VeilonOutline";
constexpr COLORREF kOutlineColour = RGB(255, 0, 0);

LRESULT CALLBACK outlineProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_NCDESTROY:
        if (g_impl && g_impl->outlineWindow == hwnd) g_impl->outlineWindow = nullptr;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

bool registerOutlineClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = outlineProc;
        wc.hInstance = instance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // The face is the frame's colour; the window's region leaves only the frame.
        wc.hbrBackground = CreateSolidBrush(kOutlineColour);
        wc.lpszClassName = kOutlineClass;
        return RegisterClassA(&wc) != 0;
    }();
    return registered;
}

// The dpi of the monitor a rectangle lies on (Windows 8.1's GetDpiForMonitor,
// looked up once); older systems have the screen's one dpi.
int monitorDpi(const RECT& rect) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const GetDpiForMonitorFn getDpi = [] {
        HMODULE shcore = LoadLibraryA("shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    if (getDpi) {
        UINT x = 0, y = 0;
        HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
        if (monitor && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
            return static_cast<int>(x);
    }
    return screenDpi();
}

} // namespace

void Win32Backend::Impl::showOutline(const WindowOutline& outline) {
    if (outlineWindow && !IsWindow(outlineWindow)) outlineWindow = nullptr;
    if (!outlineWindow) {
        if (!registerOutlineClass()) return;
        outlineWindow = CreateWindowExA(
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
            kOutlineClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance(), nullptr);
        // Without its window there is no outline; nothing else depends on it.
        if (!outlineWindow) return;
        SetLayeredWindowAttributes(outlineWindow, 0, 255, LWA_ALPHA);
    }
    const winapi::Rect& r = outline.rect();
    RECT rect{r.Left, r.Top, r.Right, r.Bottom};
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int thickness = scaleToDpi(WindowOutline::kDesignThickness, monitorDpi(rect));
    HRGN frame = CreateRectRgn(0, 0, width, height);
    HRGN inside = CreateRectRgn(thickness, thickness, width - thickness, height - thickness);
    CombineRgn(frame, frame, inside, RGN_DIFF);
    DeleteObject(inside);
    // The window owns the region from here on.
    if (!SetWindowRgn(outlineWindow, frame, FALSE)) DeleteObject(frame);
    SetWindowPos(outlineWindow, HWND_TOPMOST, rect.left, rect.top, width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(outlineWindow, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

void Win32Backend::Impl::hideOutline() {
    if (outlineWindow && IsWindow(outlineWindow))
        SetWindowPos(outlineWindow, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void Win32Backend::outlineChanged(WindowOutline& outline) {
    if (outline.frameShown())
        impl_->showOutline(outline);
    else
        impl_->hideOutline();
}

void Win32Backend::outlineDestroyed(WindowOutline&) {
    if (impl_->outlineWindow && IsWindow(impl_->outlineWindow)) DestroyWindow(impl_->outlineWindow);
    impl_->outlineWindow = nullptr;
}

winapi::WindowHandle Win32Backend::outlineWindow(const WindowOutline&) {
    HWND hwnd = impl_->outlineWindow;
    return hwnd && IsWindow(hwnd) ? winapi::toWindowHandle(hwnd) : 0;
}

} // namespace veilon::forms
