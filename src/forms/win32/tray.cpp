// The tray icon (Shell_NotifyIcon), kept in the notification area by the
// keeper (forms/tray_keeper.h), and its animation thread.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using namespace win32;

bool Win32Backend::Impl::TrayShell::call(DWORD message, const TrayKeeper::Look* look) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = impl.appWindow;
    data.uID = kTrayId;
    if (look) {
        data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        data.uCallbackMessage = kTrayMessage;
        auto icon = impl.trayIcons.find(look->picture);
        data.hIcon = icon == impl.trayIcons.end() ? nullptr : icon->second;
        lstrcpynA(data.szTip, look->tip.c_str(), sizeof(data.szTip));
    }
    return Shell_NotifyIconA(message, &data) != FALSE;
}

// Version 4 brings the keyboard's notifications and the menu at the icon; a
// shell that refuses it reports as before.
bool Win32Backend::Impl::TrayShell::add(const TrayKeeper::Look& look) {
    if (!call(NIM_ADD, &look)) return false;
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = impl.appWindow;
    data.uID = kTrayId;
    data.uVersion = NOTIFYICON_VERSION_4;
    impl.trayVersion4 = Shell_NotifyIconA(NIM_SETVERSION, &data) != FALSE;
    return true;
}

bool Win32Backend::Impl::TrayShell::modify(const TrayKeeper::Look& look) {
    return call(NIM_MODIFY, &look);
}

bool Win32Backend::Impl::TrayShell::remove() {
    return call(NIM_DELETE, nullptr);
}

void Win32Backend::Impl::TrayShell::retryLater() {
    // A timer belongs to its window's thread: the animation's thread asks by message.
    if (GetWindowThreadProcessId(impl.appWindow, nullptr) == GetCurrentThreadId())
        SetTimer(impl.appWindow, kTrayRetryTimer, TrayKeeper::kRetryInterval, nullptr);
    else
        PostMessageA(impl.appWindow, kTrayRetryMessage, 0, 0);
}

void Win32Backend::Impl::allowTaskbarCreated() {
    // Windows 7 and later filter the broadcast of a less privileged shell out.
    using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto filter = user32 ? reinterpret_cast<Filter>(reinterpret_cast<void (*)()>(
                               GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                         : nullptr;
    constexpr DWORD kAllow = 1; // MSGFLT_ALLOW
    if (filter && taskbarCreated) filter(appWindow, taskbarCreated, kAllow, nullptr);
}

void Win32Backend::Impl::startAnimation() {
    if (animation.joinable() || !tray || tray->frameIds.empty()) return;
    animationStop = false;
    animation = std::thread([this, frameIds = tray->frameIds,
                             interval = std::chrono::milliseconds(tray->frameInterval)] {
        std::size_t frame = 0;
        std::unique_lock<std::mutex> lock(animationMutex);
        while (!animationStop) {
            trayKeeper.showPicture(frameIds[frame]);
            ++framesShown;
            frame = (frame + 1) % frameIds.size();
            animationWake.wait_for(lock, interval, [this] { return animationStop; });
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
}

int Win32Backend::trayFramesShown() const {
    return impl_->framesShown.load();
}

void Win32Backend::trayChanged(TrayIcon& tray) {
    impl_->tray = &tray;
    // The notification area's icon size at the screen's scale (16 at 96 dpi).
    const int size = GetSystemMetrics(SM_CXSMICON);
    auto load = [&](int id) {
        if (id && !impl_->trayIcons.count(id)) impl_->trayIcons[id] = impl_->loadIcon(id, size);
    };
    load(tray.iconId);
    for (int id : tray.frameIds)
        load(id);
    if (!tray.present()) {
        impl_->stopAnimation();
        impl_->trayKeeper.hide();
        return;
    }
    if (tray.animated()) {
        // A new tip goes with the frame of the moment.
        const bool running = impl_->animation.joinable();
        impl_->trayKeeper.show(
            {running ? impl_->trayKeeper.look().picture : tray.iconId, tray.hint()});
        impl_->startAnimation();
    } else {
        impl_->stopAnimation();
        impl_->trayKeeper.show({tray.iconId, tray.hint()});
    }
}

void Win32Backend::trayDestroyed(TrayIcon& tray) {
    if (impl_->tray != &tray) return;
    impl_->stopAnimation();
    impl_->trayKeeper.hide();
    impl_->tray = nullptr;
}

} // namespace veilon::forms
