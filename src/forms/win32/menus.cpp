// Menus: the form menu bars, the popup menu, and their commands.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

using win32::shownText;

HMENU Win32Backend::Impl::buildMenu(MenuItem& menu, bool popup) {
    HMENU h = popup ? CreatePopupMenu() : CreateMenu();
    for (const auto& item : menu.items()) {
        if (item->isSeparator()) {
            AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        } else if (item->count() > 0) {
            AppendMenuW(h, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(buildMenu(*item, true)),
                        shownText(item->caption()).c_str());
        } else {
            UINT id = nextMenuId++;
            menuItems[id] = item.get();
            AppendMenuW(h, MF_STRING, id, shownText(item->caption()).c_str());
        }
    }
    return h;
}

void Win32Backend::Impl::dispatchMenuCommand(UINT id) {
    auto it = menuItems.find(id);
    if (it != menuItems.end() && app) it->second->userClick(*app);
}

void Win32Backend::popupMenu(PopupMenu& menu, winapi::Point at) {
    UINT firstId = impl_->nextMenuId;
    HMENU h = impl_->buildMenu(menu, true);
    // The menu closes when the user clicks elsewhere only if our window is in front.
    SetForegroundWindow(impl_->appWindow);
    UINT id = static_cast<UINT>(TrackPopupMenu(h, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                               impl_->appWindow, nullptr));
    PostMessageA(impl_->appWindow, WM_NULL, 0, 0);
    DestroyMenu(h);
    MenuItem* chosen = nullptr;
    if (auto it = impl_->menuItems.find(id); id && it != impl_->menuItems.end())
        chosen = it->second;
    // The popup's items live until the next rescan: forget their ids now.
    impl_->menuItems.erase(impl_->menuItems.lower_bound(firstId), impl_->menuItems.end());
    impl_->nextMenuId = firstId;
    if (chosen && impl_->app) chosen->userClick(*impl_->app);
}

} // namespace veilon::forms
