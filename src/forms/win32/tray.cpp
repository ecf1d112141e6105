// The tray icon (Shell_NotifyIcon) and its animation thread.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using namespace win32;

void Win32Backend::Impl::trayAddOrModify(DWORD message, HICON icon) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = appWindow;
    data.uID = kTrayId;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon;
    if (tray) lstrcpynA(data.szTip, tray->hint().c_str(), sizeof(data.szTip));
    if (Shell_NotifyIconA(message, &data) && message == NIM_ADD) trayAdded = true;
}

void Win32Backend::Impl::startAnimation() {
    if (animation.joinable() || frames.empty()) return;
    animationStop = false;
    animation = std::thread([this] {
        std::size_t frame = 0;
        std::unique_lock<std::mutex> lock(animationMutex);
        while (!animationStop) {
            NOTIFYICONDATAA data{};
            data.cbSize = NOTIFYICONDATAA_V2_SIZE;
            data.hWnd = appWindow;
            data.uID = kTrayId;
            data.uFlags = NIF_ICON;
            data.hIcon = frames[frame];
            Shell_NotifyIconA(NIM_MODIFY, &data);
            ++framesShown;
            frame = (frame + 1) % frames.size();
            animationWake.wait_for(lock,
                                   std::chrono::milliseconds(tray ? tray->frameInterval : 150),
                                   [this] { return animationStop; });
        }
    });
}

void Win32Backend::Impl::stopAnimation() {
    if (!animation.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(animationMutex);
        animationStop = true;
    }
    animationWake.notify_all();
    animation.join();
    if (trayAdded) trayAddOrModify(NIM_MODIFY, trayIcon);
}

int Win32Backend::trayFramesShown() const {
    return impl_->framesShown.load();
}

void Win32Backend::trayChanged(TrayIcon& tray) {
    impl_->tray = &tray;
    // The notification area's icon size at the screen's scale (16 at 96 dpi).
    const int size = GetSystemMetrics(SM_CXSMICON);
    if (!impl_->trayIcon && tray.iconId) impl_->trayIcon = impl_->loadIcon(tray.iconId, size);
    if (impl_->frames.empty())
        for (int id : tray.frameIds)
            impl_->frames.push_back(impl_->loadIcon(id, size));
    if (!tray.present()) {
        impl_->stopAnimation();
        if (impl_->trayAdded) impl_->trayAddOrModify(NIM_DELETE, nullptr);
        impl_->trayAdded = false;
        return;
    }
    impl_->trayAddOrModify(impl_->trayAdded ? NIM_MODIFY : NIM_ADD, impl_->trayIcon);
    if (tray.animated())
        impl_->startAnimation();
    else
        impl_->stopAnimation();
}

void Win32Backend::trayDestroyed(TrayIcon& tray) {
    if (impl_->tray != &tray) return;
    impl_->stopAnimation();
    if (impl_->trayAdded) impl_->trayAddOrModify(NIM_DELETE, nullptr);
    impl_->trayAdded = false;
    impl_->tray = nullptr;
}

} // namespace veilon::forms
