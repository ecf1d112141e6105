// Menus: the form menu bars, the popup menu, and their commands.
#include "forms/win32/win32_impl.h"

#include <cstring>

namespace veilon::forms {

using win32::shownText;

namespace {
// The caption, with the keys that run the item after a tab: the menu shows
// them in a column of their own.
std::wstring menuText(const MenuItem& item) {
    std::string text = item.caption();
    if (!item.shortCut().empty()) text += "\t" + item.shortCut();
    return shownText(text);
}
} // namespace

HMENU Win32Backend::Impl::buildMenu(MenuItem& menu, bool popup) {
    HMENU h = popup ? CreatePopupMenu() : CreateMenu();
    for (const auto& item : menu.items()) {
        if (item->isSeparator()) {
            AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        } else if (item->count() > 0) {
            HMENU sub = buildMenu(*item, true);
            submenus[sub] = item.get();
            AppendMenuW(h, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub),
                        menuText(*item).c_str());
        } else {
            UINT id = nextMenuId++;
            menuItems[id] = item.get();
            AppendMenuW(h, MF_STRING | (item->checked() ? MF_CHECKED : 0), id,
                        menuText(*item).c_str());
        }
    }
    return h;
}

void Win32Backend::Impl::initMenuPopup(HMENU menu) {
    auto found = submenus.find(menu);
    if (found == submenus.end() || !app) return;
    MenuItem& owner = *found->second;
    owner.userOpen(*app);
    for (const auto& [id, item] : menuItems) {
        if (item->parent() != &owner) continue;
        std::wstring text = menuText(*item);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_STATE;
        info.dwTypeData = text.data();
        info.fState = item->checked() ? MFS_CHECKED : MFS_UNCHECKED;
        SetMenuItemInfoW(menu, id, FALSE, &info);
    }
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
    std::erase_if(impl_->submenus, [&](const auto& entry) { return !IsMenu(entry.first); });
    MenuItem* chosen = nullptr;
    if (auto it = impl_->menuItems.find(id); id && it != impl_->menuItems.end())
        chosen = it->second;
    // The popup's items live until the next rescan: forget their ids now.
    impl_->menuItems.erase(impl_->menuItems.lower_bound(firstId), impl_->menuItems.end());
    impl_->nextMenuId = firstId;
    if (chosen && impl_->app) chosen->userClick(*impl_->app);
}

} // namespace veilon::forms

namespace veilon::forms {

winapi::StartupRegistry& Win32Backend::startupRegistry() {
    if (!impl_->startupRegistry) impl_->startupRegistry = winapi::makeRealStartupRegistry();
    return *impl_->startupRegistry;
}

// The clipboard takes wide text, so every script survives the copy.
bool Win32Backend::setClipboardText(const std::string& text) {
    std::wstring wide = win32::shownText(text);
    if (!OpenClipboard(impl_->appWindow)) return false;
    bool done = false;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        if (void* at = GlobalLock(memory)) {
            std::memcpy(at, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(memory);
            done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!done) GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

} // namespace veilon::forms
