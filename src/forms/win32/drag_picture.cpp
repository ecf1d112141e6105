// The drag picture's native side: a static control drawn by us with the icon
// of the moment, whose mouse messages start, follow and end the drag. While a
// drag runs the control holds the capture, so every move and the release
// come to it wherever the pointer is on the screen.
#include <map>
#include <utility>

#include "forms/scaling.h"
#include "forms/win32/win32_impl.h"

#include <windowsx.h>

namespace veilon::forms {

using namespace win32;

namespace {

ShiftState shiftOf(WPARAM keys) {
    ShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= kShift;
    if (keys & MK_CONTROL) shift |= kCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= kAlt;
    return shift;
}

// The point of a mouse message on the screen; a captured pointer may lie
// left of or above the control, so the coordinates are signed.
winapi::Point screenPoint(HWND hwnd, LPARAM lp) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(hwnd, &p);
    return {p.x, p.y};
}

HCURSOR crossHair() {
    static const HCURSOR cursor = LoadCursor(nullptr, IDC_CROSS);
    return cursor;
}

constexpr UINT_PTR kDragSubclassId = 2;

// The peer is looked up for each message, never kept: a form lets its peers
// go before it destroys their windows, and the control's last messages
// (WM_DESTROY, WM_NCDESTROY) still come through here.
LRESULT CALLBACK dragSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, dragSubclass, kDragSubclassId);
        return DefSubclassProc(hwnd, msg, wp, lp);
    }
    NativePeer* peer = g_impl ? g_impl->peerOf(hwnd) : nullptr;
    auto* picture = peer ? dynamic_cast<DragPicture*>(&peer->control()) : nullptr;
    if (!picture) return DefSubclassProc(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        picture->userPress(screenPoint(hwnd, lp), shiftOf(wp));
        return 0;
    case WM_MOUSEMOVE:
        if (picture->dragging()) {
            picture->userMove(screenPoint(hwnd, lp), shiftOf(wp));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (picture->dragging()) {
            picture->userRelease(screenPoint(hwnd, lp), shiftOf(wp));
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Taken by another window while the drag runs: it ends as cancelled.
        if (picture->dragging() && reinterpret_cast<HWND>(lp) != hwnd) picture->userCancel();
        break;
    case WM_CANCELMODE:
        picture->userCancel();
        break;
    case WM_SETCURSOR:
        if (picture->dragging()) {
            SetCursor(crossHair());
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

} // namespace

void Win32Backend::Impl::dragPictureCreated(HWND hwnd) {
    SetWindowSubclass(hwnd, dragSubclass, kDragSubclassId, 0);
}

void Win32Backend::Impl::dragCaptureChanged(HWND hwnd, const DragPicture& picture) {
    if (picture.dragging()) {
        SetCapture(hwnd);
        SetCursor(crossHair());
    } else {
        if (GetCapture() == hwnd) ReleaseCapture();
        // The pointer is back; the window under it sets its own at the next move.
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Win32Backend::Impl::drawDragPicture(HDC dc, const DragPicture& picture, const RECT& r) {
    FillRect(dc, &r, brush(kButtonFace));
    int id = picture.shownIconId();
    if (!id) return;
    // The icon's design size is 32 pixels at 96 dpi.
    const int size = scaleToDpi(32, picture.dpi());
    static std::map<std::pair<int, int>, HICON> icons;
    HICON& icon = icons[{id, size}];
    if (!icon)
        icon = static_cast<HICON>(
            LoadImageA(instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!icon) return;
    DrawIconEx(dc, r.left + (r.right - r.left - size) / 2, r.top + (r.bottom - r.top - size) / 2,
               icon, size, size, 0, nullptr, DI_NORMAL);
}

} // namespace veilon::forms
