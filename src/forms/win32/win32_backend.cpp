// Project headers first: their Win32-named constants must not meet the SDK's macros.
#include "forms/win32/win32_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/tree_view.h"
#include "winapi/win32/real_window_manager.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include "res/resource_ids.h"

namespace veilon::forms {

namespace {

constexpr UINT kTrayMessage = Win32Backend::kTrayCallbackMessage;
static_assert(kTrayMessage == WM_APP + 1);
constexpr UINT kTrayId = 1;
constexpr UINT kFirstMenuId = 1000;
constexpr const char* kAppClass = "VeilonApplication";
constexpr const char* kPanelClass = "VeilonPanel";

HINSTANCE instance() {
    return GetModuleHandleA(nullptr);
}

COLORREF toColorRef(Color c) {
    // System colours carry their index in the low byte under a marker in the top byte.
    std::uint32_t top = c >> 24;
    if (top == 0x80 || top == 0xFF) return GetSysColor(static_cast<int>(c & 0xFF));
    return static_cast<COLORREF>(c & 0x00FFFFFF);
}

} // namespace

// Mirror of one control: its native window(s) and the reactions to input.
class NativePeer : public ControlPeer {
public:
    NativePeer(Win32Backend::Impl& impl, Control& control, HWND hwnd)
        : impl_(impl), control_(control), hwnd_(hwnd) {}
    ~NativePeer() override;
    void changed(Change what) override;
    void treeNodeAdded(TreeNode& node) override;
    void treeNodeChanged(TreeNode& node) override;
    void treeCleared() override;

    Control& control() { return control_; }
    HWND hwnd() const { return hwnd_; }
    std::vector<HWND> radios; // the items of a radio group

    void command(HWND from, WORD code);
    LRESULT notify(NMHDR* header);
    void scrolled();

private:
    void setBoundsNative();
    std::string nativeText() const;
    void syncItems();
    void syncPage();
    Win32Backend::Impl& impl_;
    Control& control_;
    HWND hwnd_;
};

struct Win32Backend::Impl {
    Application* app = nullptr;
    winapi::RealWindowManager wm;
    HWND appWindow = nullptr;
    UINT taskbarCreated = 0;
    bool quitting = false;
    int muted = 0; // >0 while the program itself changes native controls

    std::unordered_map<HWND, NativePeer*> peers;
    std::unordered_map<HWND, Form*> forms;
    std::vector<std::pair<Font, HFONT>> fonts;
    std::map<Color, HBRUSH> brushes;
    HIMAGELIST treeImages = nullptr;
    std::vector<HIMAGELIST> buttonImages;

    std::map<Timer*, UINT_PTR> timerIds;
    std::map<UINT_PTR, Timer*> timersById;
    UINT_PTR nextTimerId = 1;

    // Menus: each command id maps to its item while the native menu exists.
    std::map<UINT, MenuItem*> menuItems;
    UINT nextMenuId = kFirstMenuId;
    std::map<Form*, HMENU> formMenus;

    // Tray icon and its animation thread, which touches nothing but the icon.
    TrayIcon* tray = nullptr;
    bool trayAdded = false;
    HICON trayIcon = nullptr;
    std::vector<HICON> frames;
    std::thread animation;
    std::mutex animationMutex;
    std::condition_variable animationWake;
    bool animationStop = false;
    std::atomic<int> framesShown{0};

    Impl() = default;

    // --- resources
    HFONT font(const Font& f) {
        for (auto& [key, handle] : fonts)
            if (key == f) return handle;
        HFONT h =
            CreateFontA(-f.height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, f.underline,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, f.name.c_str());
        fonts.emplace_back(f, h);
        return h;
    }
    HBRUSH brush(Color c) {
        auto it = brushes.find(c);
        if (it != brushes.end()) return it->second;
        HBRUSH b = CreateSolidBrush(toColorRef(c));
        brushes[c] = b;
        return b;
    }
    HICON loadIcon(int id, int size) {
        return static_cast<HICON>(
            LoadImageA(instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    }

    NativePeer* peerOf(HWND h) {
        auto it = peers.find(h);
        return it == peers.end() ? nullptr : it->second;
    }

    // --- creation
    void createControl(Control& c, HWND parent);
    // The children of a container, in tab order so the native z-order gives the
    // same keyboard order; then the frames go under the rest.
    void createChildren(Control& container, HWND hwnd) {
        std::vector<Control*> children = container.children();
        std::stable_sort(children.begin(), children.end(), [](Control* a, Control* b) {
            int ta = a->tabOrder() < 0 ? 1 << 20 : a->tabOrder();
            int tb = b->tabOrder() < 0 ? 1 << 20 : b->tabOrder();
            return ta < tb;
        });
        for (Control* child : children)
            createControl(*child, hwnd);
        sendFramesToBottom(container);
    }
    // Frames (bevels, group boxes) lie under the controls they surround, as the
    // framework's graphic controls lie on their parent's face.
    void sendFramesToBottom(Control& container) {
        // In reverse, so a frame laid out earlier (an outer one) ends up below a later one.
        const std::vector<Control*>& children = container.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Control* child = *it;
            if (!dynamic_cast<Bevel*>(child) && !dynamic_cast<RadioGroup*>(child)) continue;
            if (auto* p = dynamic_cast<NativePeer*>(child->peer()))
                SetWindowPos(p->hwnd(), HWND_BOTTOM, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    HMENU buildMenu(MenuItem& menu, bool popup);

    // --- messages
    LRESULT formMessage(Form& form, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool commonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    LRESULT appMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void dispatchMenuCommand(UINT id);
    bool pumpOne(bool wait);

    // --- tray
    void trayAddOrModify(DWORD message, HICON icon);
    void startAnimation();
    void stopAnimation();
};

namespace {

Win32Backend::Impl* g_impl = nullptr; // the one back end of the process, for window procedures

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

// Keys the program wants from an edit field and a tree view.
LRESULT CALLBACK keySubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<NativePeer*>(data);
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
    if (msg == WM_KEYUP) {
        if (auto* tree = dynamic_cast<TreeView*>(&peer->control()))
            tree->userKey(static_cast<std::uint16_t>(wp), nullptr, 0);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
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

TreeNode* nodeOf(HWND tree, HTREEITEM item) {
    if (!item) return nullptr;
    TVITEMA tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
    return reinterpret_cast<TreeNode*>(tv.lParam);
}

TreeNode* nodeUnderCursor(HWND tree) {
    TVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(tree, &hit.pt);
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (!(hit.flags & TVHT_ONITEM)) return nullptr;
    return nodeOf(tree, item);
}

} // namespace

// ---------------------------------------------------------------- peers

NativePeer::~NativePeer() {
    impl_.peers.erase(hwnd_);
    for (HWND r : radios)
        impl_.peers.erase(r);
}

void NativePeer::setBoundsNative() {
    if (radios.empty()) {
        MoveWindow(hwnd_, control_.left(), control_.top(), control_.width(), control_.height(),
                   TRUE);
        return;
    }
    auto* group = static_cast<RadioGroup*>(&control_);
    MoveWindow(hwnd_, control_.left(), control_.top(), control_.width(), control_.height(), TRUE);
    int columns = std::max(1, group->columns);
    int count = static_cast<int>(radios.size());
    int rows = (count + columns - 1) / columns;
    int innerTop = control_.top() + 14, innerHeight = control_.height() - 18;
    int columnWidth = (control_.width() - 16) / columns;
    for (int i = 0; i < count; ++i) {
        int row = i % rows, column = i / rows;
        int itemHeight = std::max(17, innerHeight / std::max(1, rows));
        MoveWindow(radios[static_cast<std::size_t>(i)], control_.left() + 8 + column * columnWidth,
                   innerTop + row * itemHeight, columnWidth - 4, std::min(itemHeight, 20), TRUE);
    }
}

void NativePeer::syncItems() {
    if (auto* status = dynamic_cast<StatusBar*>(&control_)) {
        std::vector<int> edges;
        int x = 0;
        for (const auto& p : status->panels())
            edges.push_back(x += p.width);
        SendMessageA(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        for (std::size_t i = 0; i < status->panels().size(); ++i)
            SendMessageA(hwnd_, SB_SETTEXTA, i,
                         reinterpret_cast<LPARAM>(status->panels()[i].text.c_str()));
    } else if (auto* list = dynamic_cast<ListBox*>(&control_)) {
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        for (const std::string& item : list->items())
            SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(list->itemIndex()), 0);
    } else if (auto* group = dynamic_cast<RadioGroup*>(&control_)) {
        for (HWND r : radios) {
            impl_.peers.erase(r);
            DestroyWindow(r);
        }
        radios.clear();
        HWND parent = GetParent(hwnd_);
        for (std::size_t i = 0; i < group->items().size(); ++i) {
            DWORD style =
                WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
            HWND r = CreateWindowExA(0, "BUTTON", group->items()[i].c_str(), style, 0, 0, 10, 10,
                                     parent, nullptr, instance(), nullptr);
            SendMessageA(r, WM_SETFONT, reinterpret_cast<WPARAM>(impl_.font(control_.font())),
                         FALSE);
            // Above the group box in z-order, so they are drawn over its frame.
            SetWindowPos(r, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            radios.push_back(r);
            impl_.peers[r] = this;
        }
        setBoundsNative();
        for (std::size_t i = 0; i < radios.size(); ++i)
            SendMessageA(radios[i], BM_SETCHECK,
                         static_cast<int>(i) == group->itemIndex() ? BST_CHECKED : BST_UNCHECKED,
                         0);
    }
}

std::string NativePeer::nativeText() const {
    int length = GetWindowTextLengthA(hwnd_);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    length = GetWindowTextA(hwnd_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

void NativePeer::syncPage() {
    auto* pages = dynamic_cast<PageControl*>(&control_);
    if (!pages) return;
    SendMessageA(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(pages->activePageIndex()), 0);
    std::vector<TabSheet*> sheets = pages->pages();
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheets[i]->setVisible(static_cast<int>(i) == pages->activePageIndex());
}

void NativePeer::changed(Change what) {
    ++impl_.muted;
    switch (what) {
    case Change::Text:
        // Typing reaches the model through EN_CHANGE; writing the same text back
        // would move the caret to the start of the field.
        if (nativeText() != control_.caption()) SetWindowTextA(hwnd_, control_.caption().c_str());
        break;
    case Change::Bounds:
        if (!dynamic_cast<Form*>(&control_)) setBoundsNative();
        break;
    case Change::Visible:
        if (!dynamic_cast<Form*>(&control_)) {
            ShowWindow(hwnd_, control_.visible() ? SW_SHOW : SW_HIDE);
            for (HWND r : radios)
                ShowWindow(r, control_.visible() ? SW_SHOW : SW_HIDE);
        }
        break;
    case Change::Enabled:
        EnableWindow(hwnd_, control_.enabled());
        for (HWND r : radios)
            EnableWindow(r, control_.enabled());
        break;
    case Change::Checked:
        if (auto* box = dynamic_cast<CheckBox*>(&control_))
            SendMessageA(hwnd_, BM_SETCHECK, box->checked() ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case Change::Position:
        if (auto* bar = dynamic_cast<TrackBar*>(&control_)) {
            SendMessageA(hwnd_, TBM_SETRANGEMIN, FALSE, bar->min());
            SendMessageA(hwnd_, TBM_SETRANGEMAX, FALSE, bar->max());
            SendMessageA(hwnd_, TBM_SETPOS, TRUE, bar->position());
        }
        break;
    case Change::Items:
        syncItems();
        break;
    case Change::Selection:
        if (auto* group = dynamic_cast<RadioGroup*>(&control_)) {
            for (std::size_t i = 0; i < radios.size(); ++i)
                SendMessageA(
                    radios[i], BM_SETCHECK,
                    static_cast<int>(i) == group->itemIndex() ? BST_CHECKED : BST_UNCHECKED, 0);
        } else if (auto* list = dynamic_cast<ListBox*>(&control_)) {
            SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(list->itemIndex()), 0);
        } else if (auto* tree = dynamic_cast<TreeView*>(&control_)) {
            TreeNode* node = tree->selected();
            SendMessageA(hwnd_, TVM_SELECTITEM, TVGN_CARET,
                         node ? static_cast<LPARAM>(node->peerData) : 0);
        }
        break;
    case Change::Color:
    case Change::Font:
        SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(impl_.font(control_.font())),
                     TRUE);
        InvalidateRect(hwnd_, nullptr, TRUE);
        break;
    case Change::Hint:
        break;
    case Change::ActivePage:
        syncPage();
        break;
    }
    --impl_.muted;
}

void NativePeer::treeNodeAdded(TreeNode& node) {
    ++impl_.muted;
    TVINSERTSTRUCTA insert{};
    insert.hParent =
        node.parent() ? reinterpret_cast<HTREEITEM>(node.parent()->peerData) : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(node.text().c_str());
    insert.item.iImage = node.imageIndex();
    insert.item.iSelectedImage = static_cast<TreeView&>(control_).selectedImageIndex;
    insert.item.lParam = reinterpret_cast<LPARAM>(&node);
    node.peerData = static_cast<std::uintptr_t>(
        SendMessageA(hwnd_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    --impl_.muted;
}

void NativePeer::treeNodeChanged(TreeNode& node) {
    ++impl_.muted;
    TVITEMA item{};
    item.mask = TVIF_IMAGE;
    item.hItem = reinterpret_cast<HTREEITEM>(node.peerData);
    item.iImage = node.imageIndex();
    SendMessageA(hwnd_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    --impl_.muted;
}

void NativePeer::treeCleared() {
    ++impl_.muted;
    SendMessageA(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    --impl_.muted;
}

void NativePeer::command(HWND from, WORD code) {
    if (impl_.muted) return;
    if (auto* box = dynamic_cast<CheckBox*>(&control_)) {
        if (code == BN_CLICKED) box->userClick();
    } else if (auto* button = dynamic_cast<Button*>(&control_)) {
        if (code == BN_CLICKED) button->userClick();
    } else if (auto* group = dynamic_cast<RadioGroup*>(&control_)) {
        if (code == BN_CLICKED) {
            auto at = std::find(radios.begin(), radios.end(), from);
            if (at != radios.end()) group->userSelect(static_cast<int>(at - radios.begin()));
        }
    } else if (auto* edit = dynamic_cast<Edit*>(&control_)) {
        if (code == EN_CHANGE) {
            std::string text = nativeText();
            ++impl_.muted;
            edit->userSetText(text);
            --impl_.muted;
        }
    } else if (auto* list = dynamic_cast<ListBox*>(&control_)) {
        if (code == LBN_SELCHANGE)
            list->userSelect(static_cast<int>(SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)));
    } else if (auto* text = dynamic_cast<StaticText*>(&control_)) {
        if (code == STN_DBLCLK) text->userDblClick();
    } else if (auto* label = dynamic_cast<Label*>(&control_)) {
        if (code == STN_CLICKED) label->userClick();
    } else if (auto* image = dynamic_cast<Image*>(&control_)) {
        if (code == STN_CLICKED) image->userClick();
    }
}

LRESULT NativePeer::notify(NMHDR* header) {
    if (impl_.muted) return 0;
    if (auto* tree = dynamic_cast<TreeView*>(&control_)) {
        switch (header->code) {
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: {
            auto* change = reinterpret_cast<NMTREEVIEWA*>(header);
            tree->userSelect(reinterpret_cast<TreeNode*>(change->itemNew.lParam));
            return 0;
        }
        case NM_CLICK:
            tree->userClickNode(nodeUnderCursor(hwnd_));
            return 0;
        case NM_DBLCLK:
            tree->userDblClickNode(nodeUnderCursor(hwnd_));
            return 0;
        default:
            return 0;
        }
    }
    if (auto* pages = dynamic_cast<PageControl*>(&control_)) {
        if (header->code == TCN_SELCHANGE)
            pages->userSelectPage(static_cast<int>(SendMessageA(hwnd_, TCM_GETCURSEL, 0, 0)));
    }
    return 0;
}

void NativePeer::scrolled() {
    if (impl_.muted) return;
    if (auto* bar = dynamic_cast<TrackBar*>(&control_))
        bar->userSetPosition(static_cast<int>(SendMessageA(hwnd_, TBM_GETPOS, 0, 0)));
}

// ---------------------------------------------------------------- creation

void Win32Backend::Impl::createControl(Control& c, HWND parent) {
    const char* cls = "STATIC";
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    if (c.visible()) style |= WS_VISIBLE;
    if (!c.enabled()) style |= WS_DISABLED;
    if (c.tabStop()) style |= WS_TABSTOP;
    std::string caption = c.caption();

    if (dynamic_cast<TabSheet*>(&c) || dynamic_cast<Panel*>(&c)) {
        cls = kPanelClass;
        style |= WS_CLIPCHILDREN;
        ex |= WS_EX_CONTROLPARENT;
        caption.clear();
    } else if (dynamic_cast<Bevel*>(&c)) {
        // Drawn by us: the parent's face with an etched frame. Frames lie at the
        // bottom of the z-order, so the controls inside are not painted over.
        style |= SS_OWNERDRAW;
    } else if (auto* label = dynamic_cast<Label*>(&c)) {
        style |= (label->shadow || label->transparent) ? SS_OWNERDRAW
                                                       : (label->centered ? SS_CENTER : SS_LEFT);
        if (label->OnClick || label->handCursor) style |= SS_NOTIFY;
    } else if (dynamic_cast<Image*>(&c)) {
        style |= SS_OWNERDRAW | SS_NOTIFY;
    } else if (auto* text = dynamic_cast<StaticText*>(&c)) {
        style |= SS_NOTIFY | SS_CENTERIMAGE | (text->centered ? SS_CENTER : SS_LEFT);
        if (text->sunkenBorder) style |= SS_SUNKEN;
    } else if (dynamic_cast<Button*>(&c)) {
        cls = "BUTTON";
        style |= BS_PUSHBUTTON;
    } else if (dynamic_cast<CheckBox*>(&c)) {
        cls = "BUTTON";
        style |= BS_CHECKBOX;
    } else if (dynamic_cast<Edit*>(&c)) {
        cls = "EDIT";
        style |= ES_AUTOHSCROLL;
        ex |= WS_EX_CLIENTEDGE;
    } else if (auto* bar = dynamic_cast<TrackBar*>(&c)) {
        cls = TRACKBAR_CLASSA;
        style |= TBS_HORZ | TBS_AUTOTICKS | (bar->ticksBelow ? TBS_BOTTOM : TBS_TOP);
        caption.clear();
    } else if (dynamic_cast<StatusBar*>(&c)) {
        cls = STATUSCLASSNAMEA;
        style |= CCS_NOPARENTALIGN | CCS_NORESIZE | SBARS_SIZEGRIP;
        caption.clear();
    } else if (dynamic_cast<RadioGroup*>(&c)) {
        // The group's frame and caption; its items are radio buttons above it.
        style = (style & ~WS_TABSTOP) | SS_OWNERDRAW;
    } else if (dynamic_cast<ListBox*>(&c)) {
        cls = "LISTBOX";
        style |= LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
        ex |= WS_EX_CLIENTEDGE;
    } else if (auto* pages = dynamic_cast<PageControl*>(&c)) {
        cls = WC_TABCONTROLA;
        style |= WS_CLIPCHILDREN | (pages->hotTrack ? TCS_HOTTRACK : 0) |
                 (pages->multiLine ? TCS_MULTILINE : 0);
        ex |= WS_EX_CONTROLPARENT;
    } else if (auto* tree = dynamic_cast<TreeView*>(&c)) {
        cls = WC_TREEVIEWA;
        style |= TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                 (tree->hotTrack ? TVS_TRACKSELECT : 0) | (tree->readOnly ? 0 : TVS_EDITLABELS);
        ex |= WS_EX_CLIENTEDGE;
        caption.clear();
    }

    HWND hwnd = CreateWindowExA(ex, cls, caption.c_str(), style, c.left(), c.top(), c.width(),
                                c.height(), parent, nullptr, instance(), nullptr);
    auto peer = std::make_unique<NativePeer>(*this, c, hwnd);
    NativePeer* raw = peer.get();
    peers[hwnd] = raw;
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font(c.font())), FALSE);

    ++muted;
    if (auto* box = dynamic_cast<CheckBox*>(&c)) {
        SendMessageA(hwnd, BM_SETCHECK, box->checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (auto* button = dynamic_cast<Button*>(&c)) {
        if (button->pictureId) {
            HIMAGELIST list = ImageList_LoadImageA(
                instance(), MAKEINTRESOURCEA(button->pictureId), VEILON_BUTTON_PICTURE_WIDTH, 0,
                VEILON_MASK_COLOR, IMAGE_BITMAP, LR_CREATEDIBSECTION);
            if (list) {
                buttonImages.push_back(list);
                BUTTON_IMAGELIST bil{};
                bil.himl = list;
                bil.margin = {4, 0, 4, 0};
                bil.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
                SendMessageA(hwnd, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&bil));
            }
        }
    } else if (auto* bar = dynamic_cast<TrackBar*>(&c)) {
        SendMessageA(hwnd, TBM_SETRANGEMIN, FALSE, bar->min());
        SendMessageA(hwnd, TBM_SETRANGEMAX, FALSE, bar->max());
        SendMessageA(hwnd, TBM_SETTICFREQ, static_cast<WPARAM>(bar->frequency), 0);
        SendMessageA(hwnd, TBM_SETPOS, TRUE, bar->position());
    } else if (dynamic_cast<StatusBar*>(&c) || dynamic_cast<ListBox*>(&c) ||
               dynamic_cast<RadioGroup*>(&c)) {
        raw->changed(Change::Items);
        if (auto* list = dynamic_cast<ListBox*>(&c))
            SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, list->itemHeight);
    } else if (auto* pages = dynamic_cast<PageControl*>(&c)) {
        // Narrow tab padding, so short captions share one row as they were laid out for.
        SendMessageA(hwnd, TCM_SETPADDING, 0, MAKELPARAM(4, 3));
        int index = 0;
        for (TabSheet* sheet : pages->pages()) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(sheet->caption().c_str());
            SendMessageA(hwnd, TCM_INSERTITEMA, static_cast<WPARAM>(index++),
                         reinterpret_cast<LPARAM>(&item));
        }
        // The page area is what the native tabs leave free.
        RECT r{0, 0, c.width(), c.height()};
        SendMessageA(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
        pages->setPageArea({r.left, r.top, r.right - c.width(), r.bottom - c.height()});
        SendMessageA(hwnd, TCM_SETCURSEL, static_cast<WPARAM>(pages->activePageIndex()), 0);
        std::vector<TabSheet*> sheets = pages->pages();
        for (std::size_t i = 0; i < sheets.size(); ++i)
            sheets[i]->setVisible(static_cast<int>(i) == pages->activePageIndex());
    } else if (auto* tree = dynamic_cast<TreeView*>(&c)) {
        if (!treeImages && tree->imageListId) {
            treeImages = ImageList_LoadImageA(instance(), MAKEINTRESOURCEA(tree->imageListId),
                                              VEILON_TREE_PICTURE_SIZE, 0, VEILON_MASK_COLOR,
                                              IMAGE_BITMAP, LR_CREATEDIBSECTION);
        }
        if (treeImages)
            SendMessageA(hwnd, TVM_SETIMAGELIST, TVSIL_NORMAL,
                         reinterpret_cast<LPARAM>(treeImages));
        SendMessageA(hwnd, TVM_SETINDENT, static_cast<WPARAM>(tree->indent), 0);
        SetWindowSubclass(hwnd, keySubclass, 1, reinterpret_cast<DWORD_PTR>(raw));
    }
    if (dynamic_cast<Edit*>(&c))
        SetWindowSubclass(hwnd, keySubclass, 1, reinterpret_cast<DWORD_PTR>(raw));
    --muted;

    c.attachPeer(std::move(peer));
    if (dynamic_cast<TabSheet*>(&c)) ShowWindow(hwnd, c.visible() ? SW_SHOW : SW_HIDE);
    // Labels grow to fit their text in the font they got, as auto-sized labels do.
    if (auto* label = dynamic_cast<Label*>(&c); label && label->autoSize) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, font(c.font()));
        RECT need{0, 0, 0, 0};
        DrawTextA(dc, c.caption().c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        int w = std::max(c.width(), static_cast<int>(need.right) + 2);
        int h = std::max(c.height(), static_cast<int>(need.bottom));
        c.setBounds(c.left(), c.top(), w, h);
    }

    createChildren(c, hwnd);

    // Hints of the controls that show them.
    if (c.showHint() && !c.hint().empty()) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        HWND tip = reinterpret_cast<HWND>(GetPropA(top, "VeilonTip"));
        if (!tip) {
            tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, top, nullptr,
                                  instance(), nullptr);
            SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 420);
            SetPropA(top, "VeilonTip", tip);
        }
        TTTOOLINFOA info{};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = top;
        info.uId = reinterpret_cast<UINT_PTR>(hwnd);
        info.lpszText = const_cast<char*>(c.hint().c_str());
        SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

HMENU Win32Backend::Impl::buildMenu(MenuItem& menu, bool popup) {
    HMENU h = popup ? CreatePopupMenu() : CreateMenu();
    for (const auto& item : menu.items()) {
        if (item->isSeparator()) {
            AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        } else if (item->count() > 0) {
            AppendMenuA(h, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(buildMenu(*item, true)),
                        item->caption().c_str());
        } else {
            UINT id = nextMenuId++;
            menuItems[id] = item.get();
            AppendMenuA(h, MF_STRING, id, item->caption().c_str());
        }
    }
    return h;
}

// ---------------------------------------------------------------- messages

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
    case WM_HSCROLL:
        if (NativePeer* p = peerOf(reinterpret_cast<HWND>(lp))) p->scrolled();
        result = 0;
        return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        auto dc = reinterpret_cast<HDC>(wp);
        NativePeer* p = peerOf(reinterpret_cast<HWND>(lp));
        Color bg = kButtonFace;
        if (p) {
            if (dynamic_cast<StaticText*>(&p->control())) bg = p->control().color();
            SetTextColor(dc, toColorRef(p->control().font().color));
        }
        SetBkColor(dc, toColorRef(bg));
        result = reinterpret_cast<LRESULT>(brush(bg));
        return true;
    }
    case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        NativePeer* p = peerOf(draw->hwndItem);
        if (!p) return false;
        HDC dc = draw->hDC;
        RECT r = draw->rcItem;
        Control& c = p->control();
        if (auto* label = dynamic_cast<Label*>(&c)) {
            if (!label->transparent) FillRect(dc, &r, brush(kButtonFace));
            SetBkMode(dc, TRANSPARENT);
            HGDIOBJ old = SelectObject(dc, font(c.font()));
            UINT format = DT_NOPREFIX | (label->centered ? DT_CENTER : DT_LEFT);
            if (label->shadow) {
                // The shadow lies one pixel up and to the left.
                RECT s = r;
                OffsetRect(&s, -1, -1);
                SetTextColor(dc, toColorRef(label->shadowColor));
                DrawTextA(dc, c.caption().c_str(), -1, &s, format);
                OffsetRect(&r, 1, 1);
                r = draw->rcItem;
            }
            SetTextColor(dc, toColorRef(c.font().color));
            DrawTextA(dc, c.caption().c_str(), -1, &r, format);
            SelectObject(dc, old);
        } else if (dynamic_cast<Bevel*>(&c)) {
            FillRect(dc, &r, brush(kButtonFace));
            DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        } else if (dynamic_cast<RadioGroup*>(&c)) {
            FillRect(dc, &r, brush(kButtonFace));
            HGDIOBJ old = SelectObject(dc, font(c.font()));
            SIZE text{};
            GetTextExtentPoint32A(dc, c.caption().c_str(), static_cast<int>(c.caption().size()),
                                  &text);
            RECT frame = r;
            frame.top += text.cy / 2;
            DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
            if (!c.caption().empty()) {
                RECT label{r.left + 8, r.top, r.left + 12 + text.cx, r.top + text.cy};
                FillRect(dc, &label, brush(kButtonFace));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, toColorRef(c.font().color));
                TextOutA(dc, r.left + 10, r.top, c.caption().c_str(),
                         static_cast<int>(c.caption().size()));
            }
            SelectObject(dc, old);
        } else {
            FillRect(dc, &r, brush(kButtonFace));
        }
        result = TRUE;
        return true;
    }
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
    case WM_GETMINMAXINFO:
        if (form.OnGetMinMaxInfo) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            MinMaxInfo mm{{info->ptMinTrackSize.x, info->ptMinTrackSize.y},
                          {info->ptMaxTrackSize.x, info->ptMaxTrackSize.y}};
            form.OnGetMinMaxInfo(mm);
            info->ptMinTrackSize = {mm.minTrackSize.x, mm.minTrackSize.y};
            info->ptMaxTrackSize = {mm.maxTrackSize.x, mm.maxTrackSize.y};
            return 0;
        }
        break;
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) form.relayout(LOWORD(lp), HIWORD(lp));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void Win32Backend::Impl::dispatchMenuCommand(UINT id) {
    auto it = menuItems.find(id);
    if (it != menuItems.end() && app) it->second->userClick(*app);
}

LRESULT Win32Backend::Impl::appMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        auto it = timersById.find(static_cast<UINT_PTR>(wp));
        if (it != timersById.end() && app) {
            Timer* timer = it->second;
            app->dispatch([timer] { timer->fire(); });
        }
        return 0;
    }
    if (msg == kTrayMessage && tray) {
        switch (LOWORD(lp)) {
        case WM_LBUTTONUP:
            tray->userClick();
            break;
        case WM_LBUTTONDBLCLK:
            tray->userDoubleClickMessage();
            break;
        case WM_RBUTTONUP: {
            POINT p;
            GetCursorPos(&p);
            tray->userRightClick({p.x, p.y});
            break;
        }
        default:
            break;
        }
        return 0;
    }
    if (taskbarCreated && msg == taskbarCreated && tray && trayAdded) {
        // Explorer restarted: the icon must be added again.
        trayAdded = false;
        trayAddOrModify(NIM_ADD, trayIcon);
        return 0;
    }
    if (msg == WM_COMMAND && lp == 0) {
        dispatchMenuCommand(LOWORD(wp));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

bool Win32Backend::Impl::pumpOne(bool wait) {
    MSG m;
    if (wait) {
        if (GetMessageA(&m, nullptr, 0, 0) <= 0) {
            quitting = true;
            return false;
        }
    } else if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    if (m.message == WM_QUIT) {
        quitting = true;
        return false;
    }
    HWND top = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    if (top && forms.count(top) && IsDialogMessageA(top, &m)) return true;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    return true;
}

// ---------------------------------------------------------------- tray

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

// ---------------------------------------------------------------- Win32Backend

Win32Backend::Win32Backend() : impl_(std::make_unique<Impl>()) {
    g_impl = impl_.get();
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                              ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    registerClasses();
    impl_->appWindow =
        CreateWindowExA(0, kAppClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                        0, 0, nullptr, nullptr, instance(), nullptr);
    impl_->taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
}

Win32Backend::~Win32Backend() {
    impl_->stopAnimation();
    if (impl_->trayAdded) impl_->trayAddOrModify(NIM_DELETE, nullptr);
    for (auto& [id, timer] : impl_->timersById)
        KillTimer(impl_->appWindow, id);
    DestroyWindow(impl_->appWindow);
    for (auto& [f, h] : impl_->fonts)
        DeleteObject(h);
    for (auto& [c, b] : impl_->brushes)
        DeleteObject(b);
    for (HIMAGELIST l : impl_->buttonImages)
        ImageList_Destroy(l);
    if (impl_->treeImages) ImageList_Destroy(impl_->treeImages);
    for (HICON i : impl_->frames)
        DestroyIcon(i);
    if (impl_->trayIcon) DestroyIcon(impl_->trayIcon);
    if (g_impl == impl_.get()) g_impl = nullptr;
}

void Win32Backend::attach(Application& app) {
    impl_->app = &app;
}

void Win32Backend::pump(std::uint32_t ms) {
    DWORD end = GetTickCount() + ms;
    while (!(impl_->app && impl_->app->terminated()) && !impl_->quitting) {
        while (impl_->pumpOne(false)) {
            if (impl_->app && impl_->app->terminated()) return;
        }
        auto now = GetTickCount();
        if (static_cast<LONG>(end - now) <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    }
}

void* Win32Backend::nativeWindow(const Control& control) const {
    if (auto* form = dynamic_cast<const Form*>(&control))
        return winapi::toNativeWindow(form->handle());
    auto* peer = dynamic_cast<NativePeer*>(control.peer());
    return peer ? peer->hwnd() : nullptr;
}

void* Win32Backend::applicationNative() const {
    return impl_->appWindow;
}

int Win32Backend::trayFramesShown() const {
    return impl_->framesShown.load();
}

winapi::WindowManager& Win32Backend::windowManager() {
    return impl_->wm;
}

winapi::WindowHandle Win32Backend::applicationWindow() {
    return winapi::toWindowHandle(impl_->appWindow);
}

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
    int w = form.width(), h = form.height();
    if (form.sizedByClient()) {
        RECT r{0, 0, form.designClientWidth(), form.designClientHeight()};
        AdjustWindowRectEx(&r, style, menu != nullptr, ex);
        w = r.right - r.left;
        h = r.bottom - r.top;
        form.setBounds(form.left(), form.top(), w, h);
    }
    int x = form.left(), y = form.top();
    if (form.centered) {
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - w) / 2;
        y = work.top + (work.bottom - work.top - h) / 2;
    }
    HWND owner = impl_->appWindow;
    if (auto* ownerControl = form.owner()) {
        if (auto* ownerForm = dynamic_cast<Form*>(ownerControl))
            owner = static_cast<HWND>(winapi::toNativeWindow(ownerForm->handle()));
    }
    HWND hwnd = CreateWindowExA(ex, className.c_str(), form.caption().c_str(), style, x, y, w, h,
                                owner, menu, instance(), &form);
    impl_->forms[hwnd] = &form;
    form.setHandle(winapi::toWindowHandle(hwnd));
    form.attachPeer(std::make_unique<NativePeer>(*impl_, form, hwnd));
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(impl_->font(form.font())), FALSE);
    impl_->createChildren(form, hwnd);
}

void Win32Backend::destroyForm(Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    if (!hwnd) return;
    impl_->forms.erase(hwnd);
    auto menu = impl_->formMenus.find(&form);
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
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    form.setHandle(0);
}

bool Win32Backend::formVisible(const Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Backend::setFormVisible(Form& form, bool visible) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
}

void Win32Backend::bringToFront(Form& form) {
    HWND hwnd = static_cast<HWND>(winapi::toNativeWindow(form.handle()));
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
}

winapi::Point Win32Backend::clientSize(const Form& form) {
    RECT r{};
    GetClientRect(static_cast<HWND>(winapi::toNativeWindow(form.handle())), &r);
    return {r.right, r.bottom};
}

void Win32Backend::timerChanged(Timer& timer) {
    auto it = impl_->timerIds.find(&timer);
    if (!timer.running()) {
        if (it != impl_->timerIds.end()) KillTimer(impl_->appWindow, it->second);
        return;
    }
    UINT_PTR id;
    if (it == impl_->timerIds.end()) {
        id = impl_->nextTimerId++;
        impl_->timerIds[&timer] = id;
        impl_->timersById[id] = &timer;
    } else {
        id = it->second;
    }
    // Setting an existing timer again restarts its count.
    SetTimer(impl_->appWindow, id, timer.interval(), nullptr);
}

void Win32Backend::timerDestroyed(Timer& timer) {
    auto it = impl_->timerIds.find(&timer);
    if (it == impl_->timerIds.end()) return;
    KillTimer(impl_->appWindow, it->second);
    impl_->timersById.erase(it->second);
    impl_->timerIds.erase(it);
}

void Win32Backend::trayChanged(TrayIcon& tray) {
    impl_->tray = &tray;
    if (!impl_->trayIcon && tray.iconId) impl_->trayIcon = impl_->loadIcon(tray.iconId, 16);
    if (impl_->frames.empty())
        for (int id : tray.frameIds)
            impl_->frames.push_back(impl_->loadIcon(id, 16));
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

void Win32Backend::runLoop() {
    while (!(impl_->app && impl_->app->terminated()) && !impl_->quitting)
        impl_->pumpOne(true);
}

void Win32Backend::stopLoop() {
    PostMessageA(impl_->appWindow, WM_NULL, 0, 0);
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
    while (form.modalResult() == ModalResult::None && !(impl_->app && impl_->app->terminated()) &&
           !impl_->quitting)
        impl_->pumpOne(true);
    for (HWND h : disabled)
        EnableWindow(h, TRUE);
    SetWindowLongPtrA(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(previousOwner));
    if (impl_->quitting) PostQuitMessage(0);
}

void Win32Backend::messageBox(const std::string& title, const std::string& text, MessageKind kind) {
    HWND owner = GetActiveWindow();
    MessageBoxA(owner, text.c_str(), title.c_str(),
                MB_OK | (kind == MessageKind::Error ? MB_ICONERROR : 0) |
                    (owner ? 0 : MB_TASKMODAL));
}

bool Win32Backend::confirm(const std::string& title, const std::string& text) {
    HWND owner = GetActiveWindow();
    return MessageBoxA(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::optional<std::string> Win32Backend::inputBox(const std::string& caption,
                                                  const std::string& prompt,
                                                  const std::string& value) {
    if (!impl_->app) return std::nullopt;
    // A small form of the toolkit itself: prompt, field, OK and Cancel.
    struct InputForm : Form {
        InputForm(Application& a, const std::string& caption) : Form(a, "InputBox") {
            setCaption(caption);
            borderStyle = BorderStyle::ToolWindow;
            minimizeBox = maximizeBox = false;
            setClientSize(300, 96);
        }
    };
    Application& app = *impl_->app;
    auto form = std::make_unique<InputForm>(app, caption);
    auto& label = form->add<Label>("Prompt", nullptr);
    label.setBounds(8, 8, 284, 16);
    label.setCaption(prompt);
    auto& edit = form->add<Edit>("Value", nullptr);
    edit.setBounds(8, 28, 284, 21);
    edit.setText(value);
    edit.setTabOrder(0);
    auto& ok = form->add<Button>("OK", nullptr);
    ok.setBounds(136, 62, 75, 25);
    ok.setCaption("OK");
    ok.setTabOrder(1);
    auto& cancel = form->add<Button>("Cancel", nullptr);
    cancel.setBounds(217, 62, 75, 25);
    cancel.setCaption("Cancel");
    cancel.setTabOrder(2);
    InputForm* raw = form.get();
    ok.OnClick = [raw](Control&) { raw->setModalResult(ModalResult::Ok); };
    cancel.OnClick = [raw](Control&) { raw->setModalResult(ModalResult::Cancel); };
    edit.OnKeyDown = [raw](Control&, std::uint16_t& key, ShiftState) {
        if (key == VK_RETURN) raw->setModalResult(ModalResult::Ok);
        if (key == VK_ESCAPE) raw->setModalResult(ModalResult::Cancel);
    };
    for (Control* c : {static_cast<Control*>(&label), static_cast<Control*>(&edit),
                       static_cast<Control*>(&ok), static_cast<Control*>(&cancel)})
        c->setFont(form->font());
    realizeForm(*form);
    ModalResult result = form->ShowModal();
    std::string text = edit.text();
    destroyForm(*form);
    if (result != ModalResult::Ok) return std::nullopt;
    return text;
}

std::optional<Color> Win32Backend::colorDialog(const ColorDialog& dialog) {
    static COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = GetActiveWindow();
    cc.rgbResult = toColorRef(dialog.color);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | (dialog.fullOpen ? CC_FULLOPEN : 0);
    if (!ChooseColorA(&cc)) return std::nullopt;
    return static_cast<Color>(cc.rgbResult);
}

} // namespace veilon::forms
