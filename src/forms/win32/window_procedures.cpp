// Window classes, window procedures and the dispatch of each message to its handler.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

namespace win32 {

Win32Backend::Impl* g_impl = nullptr;

namespace {

LRESULT CALLBACK appProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_impl) return g_impl->appMessage(hwnd, msg, wp, lp);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (form && g_impl) return g_impl->formMessage(*form, hwnd, msg, wp, lp);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK panelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (g_impl && g_impl->commonMessage(hwnd, msg, wp, lp, result)) return result;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace

namespace {

// Keys the program wants from an edit field and a tree view. The control's own
// procedure is kept in its GWLP_USERDATA: reading that costs nothing, whereas
// Wine keeps window properties, which SetWindowSubclass reads on every
// message, in its server, which made each message to the tree cost a round
// trip to it (a refresh sends one per node).
template <bool Wide> LRESULT CALLBACK keyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto controlProc = reinterpret_cast<WNDPROC>(Wide ? GetWindowLongPtrW(hwnd, GWLP_USERDATA)
                                                      : GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (NativePeer* peer = g_impl ? g_impl->peerOf(hwnd) : nullptr) {
        if (msg == WM_GETDLGCODE && lp) {
            auto* m = reinterpret_cast<MSG*>(lp);
            if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
                dynamic_cast<Edit*>(&peer->control()))
                return DLGC_WANTALLKEYS;
        }
        if (msg == WM_KEYDOWN) {
            if (auto* edit = dynamic_cast<Edit*>(&peer->control()))
                edit->userKeyDown(static_cast<std::uint16_t>(wp), 0);
        }
        // A key released as a system key (F10, Alt) is a key release all the same.
        if (msg == WM_KEYUP || msg == WM_SYSKEYUP) {
            if (auto* tree = dynamic_cast<TreeView*>(&peer->control()))
                tree->userKey(static_cast<std::uint16_t>(wp), nullptr, 0);
        }
    }
    return Wide ? CallWindowProcW(controlProc, hwnd, msg, wp, lp)
                : CallWindowProcA(controlProc, hwnd, msg, wp, lp);
}

} // namespace

// The window keeps its character set: an ANSI window is subclassed through
// the ANSI functions, a wide one through the wide ones.
void subclassForKeys(HWND hwnd) {
    if (IsWindowUnicode(hwnd)) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&keyProc<true>));
    } else {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&keyProc<false>));
    }
}

void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS; // the tray icon reports double clicks to this window
    wc.hInstance = instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = appProc;
    wc.lpszClassName = kAppClass;
    wc.hIcon = LoadIconA(instance(), MAKEINTRESOURCEA(IDI_VEILON));
    RegisterClassA(&wc);
    wc.style = 0;
    wc.lpfnWndProc = panelProc;
    wc.lpszClassName = kPanelClass;
    wc.hIcon = nullptr;
    RegisterClassA(&wc);
}

void registerFormClass(const std::string& name) {
    WNDCLASSA existing{};
    if (GetClassInfoA(instance(), name.c_str(), &existing)) return;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.hInstance = instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = formProc;
    wc.lpszClassName = name.c_str();
    wc.hIcon = LoadIconA(instance(), MAKEINTRESOURCEA(IDI_VEILON));
    RegisterClassA(&wc);
}

} // namespace win32

using namespace win32;

bool Win32Backend::Impl::commonMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_COMMAND:
        if (lp) {
            if (NativePeer* p = peerOf(reinterpret_cast<HWND>(lp)))
                p->command(reinterpret_cast<HWND>(lp), HIWORD(wp));
        } else if (HIWORD(wp) == 0) {
            dispatchMenuCommand(LOWORD(wp));
        }
        result = 0;
        return true;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lp);
        if (NativePeer* p = peerOf(header->hwndFrom)) {
            result = p->notify(header);
            return true;
        }
        return false;
    }
    case WM_INITMENUPOPUP:
        initMenuPopup(reinterpret_cast<HMENU>(wp));
        return false;
    case WM_CONTEXTMENU:
        // The menu key or Shift+F10 in the tree: the menu of its selected node.
        if (NativePeer* p = peerOf(reinterpret_cast<HWND>(wp))) {
            if (auto* tree = dynamic_cast<TreeView*>(&p->control())) {
                POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                if (lp == -1) {
                    RECT item{};
                    TreeNode* node = tree->selected();
                    *reinterpret_cast<HTREEITEM*>(&item) =
                        node ? reinterpret_cast<HTREEITEM>(node->peerData) : nullptr;
                    if (node && SendMessageA(p->hwnd(), TVM_GETITEMRECT, TRUE,
                                             reinterpret_cast<LPARAM>(&item)))
                        at = {item.left, item.bottom};
                    else
                        at = {0, 0};
                    ClientToScreen(p->hwnd(), &at);
                }
                tree->userContextMenu(nullptr, {at.x, at.y});
                result = 0;
                return true;
            }
        }
        return false;
    case WM_HSCROLL:
        if (NativePeer* p = peerOf(reinterpret_cast<HWND>(lp))) p->scrolled();
        result = 0;
        return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        result = reinterpret_cast<LRESULT>(
            controlColors(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)));
        return true;
    case WM_SETCURSOR:
        // Link labels show the hand over them.
        if (NativePeer* p = peerOf(reinterpret_cast<HWND>(wp))) {
            auto* label = dynamic_cast<Label*>(&p->control());
            if (label && label->handCursor && LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                result = TRUE;
                return true;
            }
        }
        return false;
    case WM_DRAWITEM:
        if (!drawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp))) return false;
        result = TRUE;
        return true;
    default:
        return false;
    }
}

LRESULT Win32Backend::Impl::formMessage(Form& form, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (commonMessage(hwnd, msg, wp, lp, result)) return result;
    switch (msg) {
    case WM_CLOSE:
        form.userClose();
        return 0;
    case WM_QUERYENDSESSION: {
        // Log-off asks the same close rule.
        bool canClose = true;
        if (form.OnCloseQuery) app->dispatch([&] { form.OnCloseQuery(form, canClose); });
        return canClose ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
        // Granted: the work stops and every loop ends; the forms stay until
        // the loops under way have unwound, since this may come inside any
        // of them.
        if (wp && app->mainForm() == &form) {
            app->endSession();
            return 0;
        }
        break;
    case WM_GETMINMAXINFO:
        if (form.OnGetMinMaxInfo) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            MinMaxInfo mm{{info->ptMinTrackSize.x, info->ptMinTrackSize.y},
                          {info->ptMaxTrackSize.x, info->ptMaxTrackSize.y}};
            MinMaxInfo given = mm;
            form.OnGetMinMaxInfo(mm);
            // The handler speaks design pixels: what it set is scaled to the form's dpi.
            if (mm.minTrackSize != given.minTrackSize) {
                SIZE s = outerSize(hwnd, {mm.minTrackSize.x, mm.minTrackSize.y}, form.dpi());
                info->ptMinTrackSize = {s.cx, s.cy};
            }
            if (mm.maxTrackSize != given.maxTrackSize) {
                SIZE s = outerSize(hwnd, {mm.maxTrackSize.x, mm.maxTrackSize.y}, form.dpi());
                info->ptMaxTrackSize = {s.cx, s.cy};
            }
            return 0;
        }
        break;
    case WM_DPICHANGED:
        dpiChanged(form, hwnd, HIWORD(wp), *reinterpret_cast<RECT*>(lp));
        return 0;
    case kGetDpiScaledSize: {
        SIZE s = dpiScaledSize(form, hwnd, static_cast<int>(wp));
        *reinterpret_cast<SIZE*>(lp) = s;
        return TRUE;
    }
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) form.relayout(LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_ACTIVATE:
        // A form that names its active control keeps the focus where the
        // user left it, as a dialog does.
        if (!form.activeControl()) break;
        if (LOWORD(wp) == WA_INACTIVE) {
            NativePeer* focused = peerOf(GetFocus());
            if (focused && IsChild(hwnd, focused->hwnd())) form.rememberFocus(&focused->control());
        } else {
            focusActiveControl(form);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT Win32Backend::Impl::appMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        timerMessage(static_cast<UINT_PTR>(wp));
        return 0;
    }
    if (msg == kTrayMessage && tray) {
        const bool version4 = trayVersion4;
        switch (trayNotices.take(LOWORD(lp), version4)) {
        case TrayAction::Click:
            tray->userClick();
            break;
        case TrayAction::DoubleClick:
            tray->userDoubleClickMessage();
            break;
        case TrayAction::Menu: {
            // Version 4 gives where the menu belongs: the pointer, or the icon
            // for the keyboard.
            POINT p;
            if (version4)
                p = {static_cast<short>(LOWORD(wp)), static_cast<short>(HIWORD(wp))};
            else
                GetCursorPos(&p);
            tray->userRightClick({p.x, p.y});
            break;
        }
        case TrayAction::None:
            break;
        }
        return 0;
    }
    if (taskbarCreated && msg == taskbarCreated) {
        // The shell started (again), with an empty notification area; also the
        // first time, when it was not ready for the icon at our start.
        trayKeeper.shellStarted();
        return 0;
    }
    if (msg == kPostedMessage) {
        postedMessageOut = false;
        std::vector<std::function<void()>> handlers;
        handlers.swap(posted);
        for (const auto& handler : handlers)
            handler();
        return 0;
    }
    if (msg == kTrayRetryMessage) {
        trayShell.retryLater();
        return 0;
    }
    if (msg == WM_COMMAND && lp == 0) {
        dispatchMenuCommand(LOWORD(wp));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

} // namespace veilon::forms
