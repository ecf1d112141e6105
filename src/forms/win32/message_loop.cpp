// The message loop, the test pump and modal forms.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

// A key goes to its form first, before the dialog manager and the focused control.
bool Win32Backend::Impl::shortCut(Form& form, const MSG& m) {
    ShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= kShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= kCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= kAlt;
    NativePeer* focused = peerOf(GetFocus());
    return form.userShortCut(static_cast<std::uint16_t>(m.wParam), shift,
                             focused ? &focused->control() : nullptr);
}

// Messages are taken wide: a character typed into a wide field keeps its
// script, and an ANSI window still gets it in the system's code page.
bool Win32Backend::Impl::pumpOne(bool wait) {
    MSG m;
    if (wait) {
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
            quitting = true;
            return false;
        }
    } else if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    if (m.message == WM_QUIT) {
        quitting = true;
        return false;
    }
    HWND top = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    if (top && forms.count(top) && (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) &&
        shortCut(*forms[top], m))
        return true;
    if (top && forms.count(top) && IsDialogMessageW(top, &m)) return true;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    return true;
}

void Win32Backend::pump(std::uint32_t ms) {
    DWORD end = GetTickCount() + ms;
    impl_->tickDueTimers();
    while (!(impl_->app && impl_->app->terminated()) && !impl_->quitting) {
        while (impl_->pumpOne(false)) {
            if (impl_->app && impl_->app->terminated()) return;
        }
        auto now = GetTickCount();
        if (static_cast<LONG>(end - now) <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    }
}

// A posted message comes before timers, and before input that arrived after it.
void Win32Backend::post(std::function<void()> handler) {
    impl_->posted.push_back(std::move(handler));
    if (impl_->postedMessageOut || !impl_->appWindow) return;
    impl_->postedMessageOut = PostMessageA(impl_->appWindow, win32::kPostedMessage, 0, 0) != FALSE;
}

void Win32Backend::runLoop() {
    // Timers that fell due while the forms were created tick before anything
    // is painted: the first of them hides the main window the loop just showed.
    impl_->tickDueTimers();
    while (!(impl_->app && impl_->app->terminated()) && !impl_->quitting)
        impl_->pumpOne(true);
}

void Win32Backend::stopLoop() {
    PostMessageA(impl_->appWindow, WM_NULL, 0, 0);
}

// The loops the system runs (a message box's, a menu's, a common dialog's)
// end on WM_QUIT and post it again for the loop around them, down to ours.
void Win32Backend::endSession() {
    EndMenu();
    PostQuitMessage(0);
}

void Win32Backend::runModal(Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    // Owned by the form that was active (or the shown main form), so it stands
    // above it even when that one stays on top of all others.
    HWND owner = GetActiveWindow();
    if (!owner || owner == hwnd || !impl_->forms.count(owner)) {
        owner = nullptr;
        if (Form* main = impl_->app ? impl_->app->mainForm() : nullptr; main && main != &form) {
            HWND m = static_cast<HWND>(winapi::toNativeWindow(main->handle()));
            if (IsWindowVisible(m)) owner = m;
        }
    }
    HWND previousOwner = GetWindow(hwnd, GW_OWNER);
    if (owner) {
        SetWindowLongPtrA(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // The other forms wait while the modal one is up.
    std::vector<HWND> disabled;
    for (auto& [h, f] : impl_->forms)
        if (h != hwnd && IsWindowVisible(h) && IsWindowEnabled(h)) {
            EnableWindow(h, FALSE);
            disabled.push_back(h);
        }
    SetForegroundWindow(hwnd);
    impl_->modalForms.push_back(hwnd);
    while (form.modalResult() == ModalResult::None && !(impl_->app && impl_->app->terminated()) &&
           !impl_->quitting)
        impl_->pumpOne(true);
    impl_->modalForms.pop_back();
    for (HWND h : disabled)
        EnableWindow(h, TRUE);
    SetWindowLongPtrA(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(previousOwner));
    if (impl_->quitting) PostQuitMessage(0);
}

} // namespace veilon::forms
