// Creation of the native control for each kind of control, with its hint.
#include "forms/win32/win32_impl.h"

#include <algorithm>

#include "forms/scaling.h"

namespace veilon::forms {

using namespace win32;

void Win32Backend::Impl::createChildren(Control& container, HWND hwnd) {
    std::vector<Control*> children = container.children();
    std::stable_sort(children.begin(), children.end(), [](Control* a, Control* b) {
        int ta = a->tabOrder() < 0 ? 1 << 20 : a->tabOrder();
        int tb = b->tabOrder() < 0 ? 1 << 20 : b->tabOrder();
        return ta < tb;
    });
    for (Control* child : children)
        createControl(*child, hwnd);
    sendFramesToBottom(container);
    clipOverlaps(container);
}

// Frames and pictures lie on the face, under the controls laid over them.
bool Win32Backend::Impl::liesOnFace(const Control& c) {
    return dynamic_cast<const Bevel*>(&c) || dynamic_cast<const RadioGroup*>(&c) ||
           dynamic_cast<const Image*>(&c);
}

void Win32Backend::Impl::clipOverlaps(Control& container) {
    // Where two controls overlap, the later one in the layout lies on top, as
    // the framework draws them (a criterion check box runs on under its edit
    // field). The native z-order follows the tab order instead, so the earlier
    // control is cut back to what the later ones leave of it.
    const std::vector<Control*>& children = container.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        Control& c = *children[i];
        auto* peer = dynamic_cast<NativePeer*>(c.peer());
        // Containers are left whole: the pages of a page control share one place.
        if (!peer || liesOnFace(c) || !c.children().empty()) continue;
        HRGN region = nullptr;
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            const Control& later = *children[j];
            if (liesOnFace(later) || !later.peer() || !later.children().empty()) continue;
            RECT a{c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
            RECT b{later.left(), later.top(), later.left() + later.width(),
                   later.top() + later.height()};
            RECT overlap;
            if (!IntersectRect(&overlap, &a, &b)) continue;
            if (!region) region = CreateRectRgn(0, 0, c.width(), c.height());
            HRGN cut = CreateRectRgn(overlap.left - a.left, overlap.top - a.top,
                                     overlap.right - a.left, overlap.bottom - a.top);
            CombineRgn(region, region, cut, RGN_DIFF);
            DeleteObject(cut);
        }
        // The window owns a region once it is set; none clears an earlier cut.
        if (region || peer->clipped) SetWindowRgn(peer->hwnd(), region, TRUE);
        peer->clipped = region != nullptr;
    }
}

void Win32Backend::Impl::sendFramesToBottom(Control& container) {
    // In reverse, so a frame laid out earlier (an outer one) ends up below a later one.
    const std::vector<Control*>& children = container.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Control* child = *it;
        if (!liesOnFace(*child)) continue;
        if (auto* p = dynamic_cast<NativePeer*>(child->peer()))
            SetWindowPos(p->hwnd(), HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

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
    } else if (dynamic_cast<Image*>(&c) || dynamic_cast<DragPicture*>(&c)) {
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
    } else if (dynamic_cast<ComboBox*>(&c)) {
        cls = "COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        caption.clear();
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

    // A combo box's window reaches down over its list when dropped.
    const int height = nativeHeight(c);
    HWND hwnd = nullptr;
    if (c.wideText) {
        // A wide window takes and gives the text in every script.
        std::wstring wideClass(cls, cls + std::char_traits<char>::length(cls));
        hwnd = CreateWindowExW(ex, wideClass.c_str(), shownText(caption).c_str(), style, c.left(),
                               c.top(), c.width(), height, parent, nullptr, instance(), nullptr);
    } else {
        hwnd = CreateWindowExA(ex, cls, caption.c_str(), style, c.left(), c.top(), c.width(),
                               height, parent, nullptr, instance(), nullptr);
    }
    auto peer = std::make_unique<NativePeer>(*this, c, hwnd);
    NativePeer* raw = peer.get();
    peers[hwnd] = raw;
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(c)), FALSE);

    ++muted;
    if (auto* box = dynamic_cast<CheckBox*>(&c)) {
        SendMessageA(hwnd, BM_SETCHECK, box->checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (auto* button = dynamic_cast<Button*>(&c)) {
        if (button->pictureId) setButtonPicture(hwnd, *button);
    } else if (auto* bar = dynamic_cast<TrackBar*>(&c)) {
        SendMessageA(hwnd, TBM_SETRANGEMIN, FALSE, bar->min());
        SendMessageA(hwnd, TBM_SETRANGEMAX, FALSE, bar->max());
        SendMessageA(hwnd, TBM_SETTICFREQ, static_cast<WPARAM>(bar->frequency), 0);
        SendMessageA(hwnd, TBM_SETPOS, TRUE, bar->position());
        fitTrackBar(hwnd, *bar);
    } else if (dynamic_cast<StatusBar*>(&c) || dynamic_cast<ListBox*>(&c) ||
               dynamic_cast<ComboBox*>(&c) || dynamic_cast<RadioGroup*>(&c)) {
        raw->changed(Change::Items);
        if (auto* list = dynamic_cast<ListBox*>(&c))
            SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, scaleToDpi(list->itemHeight, c.dpi()));
    } else if (auto* pages = dynamic_cast<PageControl*>(&c)) {
        int index = 0;
        for (TabSheet* sheet : pages->pages()) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(sheet->caption().c_str());
            SendMessageA(hwnd, TCM_INSERTITEMA, static_cast<WPARAM>(index++),
                         reinterpret_cast<LPARAM>(&item));
        }
        fitPages(hwnd, *pages);
        SendMessageA(hwnd, TCM_SETCURSEL, static_cast<WPARAM>(pages->activePageIndex()), 0);
        std::vector<TabSheet*> sheets = pages->pages();
        for (std::size_t i = 0; i < sheets.size(); ++i)
            sheets[i]->setVisible(static_cast<int>(i) == pages->activePageIndex());
    } else if (auto* tree = dynamic_cast<TreeView*>(&c)) {
        setTreePictures(hwnd, *tree);
        subclassForKeys(hwnd);
    }
    if (dynamic_cast<Edit*>(&c)) subclassForKeys(hwnd);
    if (dynamic_cast<DragPicture*>(&c)) dragPictureCreated(hwnd);
    --muted;

    c.attachPeer(std::move(peer));
    if (dynamic_cast<TabSheet*>(&c)) ShowWindow(hwnd, c.visible() ? SW_SHOW : SW_HIDE);
    if (auto* label = dynamic_cast<Label*>(&c)) fitLabel(hwnd, *label);

    createChildren(c, hwnd);

    applyHint(c, hwnd);
}

// The hint of a control that shows one, as a tool of its form's tooltip; a
// changed hint replaces the tool, an empty one removes it.
void Win32Backend::Impl::applyHint(Control& c, HWND hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    HWND tip = reinterpret_cast<HWND>(GetPropA(top, "VeilonTip"));
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = top;
    info.uId = reinterpret_cast<UINT_PTR>(hwnd);
    if (tip) SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    if (!c.showHint() || c.hint().empty()) return;
    if (!tip) {
        tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, top, nullptr,
                              instance(), nullptr);
        SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, scaleToDpi(420, c.dpi()));
        SetPropA(top, "VeilonTip", tip);
    }
    std::wstring text = shownText(c.hint());
    info.lpszText = text.data();
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

} // namespace veilon::forms

namespace veilon::forms::win32 {

int nativeHeight(const Control& control) {
    if (auto* combo = dynamic_cast<const ComboBox*>(&control))
        return control.height() + scaleToDpi(combo->dropDownHeight, control.dpi());
    return control.height();
}

} // namespace veilon::forms::win32
