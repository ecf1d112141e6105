// Chooses a command of Veilon's main menu from another program, as the user
// does with the mouse. Menus belong to their process under Wine, so the
// chooser (event_flood.exe) installs MenuCommandGetMessage as a WH_GETMESSAGE
// hook on the thread of Veilon's main window and posts it the registered
// message "VeilonMenuCommand" with lParam = a global atom holding the item's
// text; when Veilon's loop takes that message, the hook finds the item in the
// window's menu and posts the window the item's WM_COMMAND.
#include <windows.h>

#include <cstring>

namespace {

UINT findItem(HMENU menu, const char* text) {
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (UINT id = findItem(sub, text)) return id;
            continue;
        }
        char caption[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), caption, sizeof caption, MF_BYPOSITION);
        if (std::strcmp(caption, text) == 0) return GetMenuItemID(menu, i);
    }
    return 0;
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    MenuCommandGetMessage(int code, WPARAM removal, LPARAM message) {
    static const UINT command = RegisterWindowMessageA("VeilonMenuCommand");
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(message);
        char text[128] = {};
        if (command && m->message == command && m->hwnd &&
            GlobalGetAtomNameA(static_cast<ATOM>(m->lParam), text, sizeof text))
            if (UINT id = findItem(GetMenu(m->hwnd), text))
                PostMessageA(m->hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    return CallNextHookEx(nullptr, code, removal, message);
}
