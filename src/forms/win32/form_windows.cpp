// Forms as top-level windows: creation, destruction, visibility, size.
#include "forms/win32/win32_impl.h"

#include "forms/scaling.h"

namespace veilon::forms {

using namespace win32;

// Creates, sizes, shows and destroys the native windows behind forms. realizeForm derives the
// styles, menu and size from the form's properties, creates the window, records it in the shared
// maps and only then builds the child controls; destroyForm undoes this in an order that keeps
// peers from outliving their windows. The other methods reach the window through the handle stored
// in the form, so they need a realized form, apart from focusChanged, which checks for a missing
// one.
void Win32Backend::setTitle(const std::string& title) {
    SetWindowTextA(impl_->appWindow, title.c_str());
}

void Win32Backend::realizeForm(Form& form) {
    std::string className = "T" + form.name();
    registerFormClass(className);
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD ex = WS_EX_CONTROLPARENT;
    if (form.borderStyle == BorderStyle::Sizeable)
        style |= WS_THICKFRAME;
    else
        ex |= WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;
    if (form.minimizeBox) style |= WS_MINIMIZEBOX;
    if (form.maximizeBox) style |= WS_MAXIMIZEBOX;
    if (form.stayOnTop) ex |= WS_EX_TOPMOST;
    HMENU menu = form.menu ? impl_->buildMenu(*form.menu, false) : nullptr;
    if (menu) impl_->formMenus[&form] = menu;
    // Placed at the dpi of the monitor it opens on, which it confirms once it exists.
    int dpi = screenDpi();
    form.setDpi(dpi);
    // The window size for a dpi. A form sized by its client area has that area scaled and the
    // frame added; otherwise the frame at design dpi is first taken off the design's outer size,
    // so that only the content is scaled.
    auto sizeAt = [&](int atDpi) {
        SIZE frame = frameAtDpi(style, ex, menu != nullptr, atDpi);
        if (form.sizedByClient())
            return SIZE{scaleToDpi(form.designClientWidth(), atDpi) + frame.cx,
                        scaleToDpi(form.designClientHeight(), atDpi) + frame.cy};
        SIZE frame96 = frameAtDpi(style, ex, menu != nullptr, kDesignDpi);
        return SIZE{scaleToDpi(form.designBounds().width() - frame96.cx, atDpi) + frame.cx,
                    scaleToDpi(form.designBounds().height() - frame96.cy, atDpi) + frame.cy};
    };
    SIZE size = sizeAt(dpi);
    int w = size.cx, h = size.cy;
    int x = form.left(), y = form.top();
    if (form.centered) {
        RECT work;
        // The work area leaves out the taskbar, so a centred form is not partly hidden behind it.
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - w) / 2;
        y = work.top + (work.bottom - work.top - h) / 2;
    }
    HWND owner = impl_->appWindow;
    // A form owned by another form gets that form's window as its native owner and so stays above
    // it; the others belong to the application window.
    if (auto* ownerControl = form.owner()) {
        if (auto* ownerForm = dynamic_cast<Form*>(ownerControl))
            owner = static_cast<HWND>(winapi::toNativeWindow(ownerForm->handle()));
    }
    HWND hwnd = CreateWindowExA(ex, className.c_str(), form.caption().c_str(), style, x, y, w, h,
                                owner, menu, instance(), &form);
    if (int actual = windowDpi(hwnd); actual != dpi) {
        // Another monitor than the primary one: place it again at that one's dpi.
        dpi = actual;
        form.setDpi(dpi);
        size = sizeAt(dpi);
        w = size.cx;
        h = size.cy;
        // Only the size changes; the position worked out before stays.
        SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    form.place(x, y, w, h);
    impl_->forms[hwnd] = &form;
    form.setHandle(winapi::toWindowHandle(hwnd));
    form.attachPeer(std::make_unique<NativePeer>(*impl_, form, hwnd));
    // Comes after the dpi is settled, since fontOf scales by it.
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(impl_->fontOf(form)), FALSE);
    impl_->createChildren(form, hwnd);
}

void Win32Backend::destroyForm(Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    // The handle is reset at the end, so a second call, or one for a form never realized, does
    // nothing.
    if (!hwnd) return;
    impl_->forms.erase(hwnd);
    auto menu = impl_->formMenus.find(&form);
    // Only the entry is dropped: DestroyWindow below frees the menu attached to the window.
    if (menu != impl_->formMenus.end()) impl_->formMenus.erase(menu);
    // Peers go first, while their windows still exist.
    std::vector<Control*> stack{&form};
    while (!stack.empty()) {
        Control* c = stack.back();
        stack.pop_back();
        c->detachPeer();
        for (Control* child : c->children())
            stack.push_back(child);
    }
    // DestroyWindow still sends messages to the window, and by then its user data must no longer
    // point to the form.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    form.setHandle(0);
}

bool Win32Backend::formVisible(const Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Backend::setFormVisible(Form& form, bool visible, bool activate) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    // SW_SHOWNA shows the window but leaves the active window as it is.
    ShowWindow(hwnd, !visible ? SW_HIDE : activate ? SW_SHOW : SW_SHOWNA);
}

void Win32Backend::bringToFront(Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
    // A modal form that is up stays in front of the form it waits above (a tray
    // click during the chooser must not bury the chooser under the main window).
    if (!impl_->modalForms.empty() && impl_->modalForms.back() != hwnd) {
        HWND modal = impl_->modalForms.back();
        SetWindowPos(modal, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(modal);
    }
}

// Does nothing if the form has no active control or that control has no native peer yet.
void Win32Backend::Impl::focusActiveControl(Form& form) {
    Control* control = form.activeControl();
    auto* peer = control ? dynamic_cast<NativePeer*>(control->peer()) : nullptr;
    if (peer) SetFocus(peer->hwnd());
}

void Win32Backend::focusChanged(Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    // SetFocus would activate the window that holds the control, so a form in the background is
    // left alone.
    if (hwnd && GetActiveWindow() == hwnd) impl_->focusActiveControl(form);
}

winapi::Point Win32Backend::clientSize(const Form& form) {
    RECT r{};
    GetClientRect(static_cast<HWND>(winapi::toNativeWindow(form.handle())), &r);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    return {r.right, r.bottom};
}

} // namespace veilon::forms
