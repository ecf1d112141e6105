// The back end object: set-up and tear-down, and what it tells about itself.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using namespace win32;

Win32Backend::Win32Backend() : impl_(std::make_unique<Impl>()) {
    // Set before the window exists, because appProc reaches appMessage through it even for the
    // messages sent during creation.
    g_impl = impl_.get();
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                              ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    registerClasses();
    // Never shown, yet a real top-level window: a message-only one would miss the TaskbarCreated
    // broadcast.
    impl_->appWindow =
        CreateWindowExA(0, kAppClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                        0, 0, nullptr, nullptr, instance(), nullptr);
    impl_->taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    // Needs both the window and the message number from the lines above.
    impl_->allowTaskbarCreated();
}

Win32Backend::~Win32Backend() {
    // The animation thread calls the keeper, so it is joined before the icon is hidden. The icon
    // and the timers belong to appWindow, so both go before that window does.
    impl_->stopAnimation();
    impl_->trayKeeper.hide();
    impl_->timers.disarmAll();
    KillTimer(impl_->appWindow, kTrayRetryTimer);
    DestroyWindow(impl_->appWindow);
    for (auto& [f, h] : impl_->fonts)
        DeleteObject(h);
    for (auto& [c, b] : impl_->brushes)
        DeleteObject(b);
    for (auto& [key, list] : impl_->pictureLists)
        if (list) ImageList_Destroy(list);
    for (auto& [id, bitmap] : impl_->decodedPictures)
        if (bitmap) DeleteObject(bitmap);
    for (auto& [id, icon] : impl_->trayIcons)
        if (icon) DestroyIcon(icon);
    // Cleared last, as DestroyWindow still sends messages through it.
    if (g_impl == impl_.get()) g_impl = nullptr;
}

void Win32Backend::attach(Application& app) {
    impl_->app = &app;
    // Holds the application by reference, so it must outlive the ticks.
    impl_->timers.onTick = [&app](Timer& timer) { app.dispatch([&timer] { timer.fire(); }); };
}

void* Win32Backend::nativeWindow(const Control& control) const {
    // A form gives its own handle; other controls go through their peer, and one without a peer
    // yields null.
    if (auto* form = dynamic_cast<const Form*>(&control))
        return winapi::toNativeWindow(form->handle());
    auto* peer = dynamic_cast<NativePeer*>(control.peer());
    return peer ? peer->hwnd() : nullptr;
}

void* Win32Backend::applicationNative() const {
    return impl_->appWindow;
}

winapi::WindowManager& Win32Backend::windowManager() {
    return impl_->wm;
}

winapi::WindowHandle Win32Backend::applicationWindow() {
    return winapi::toWindowHandle(impl_->appWindow);
}

} // namespace veilon::forms
