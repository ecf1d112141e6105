// NativePeer: model changes mirrored onto a native control, and user input on it
// turned into the same model call a test makes.
#include "forms/win32/win32_impl.h"

#include <algorithm>

#include "forms/scaling.h"

namespace veilon::forms {

using namespace win32;

namespace {

// Gives back the model node behind a native tree item: treeNodeAdded stored the node's address in
// the item's lParam, and this reads it out again. A null item, or one the control no longer
// answers for, gives nullptr.
TreeNode* nodeOf(HWND tree, HTREEITEM item) {
    if (!item) return nullptr;
    TVITEMA tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
    return reinterpret_cast<TreeNode*>(tv.lParam);
}

// The click notifications name no item, so the item is found by hit-testing the tree at the
// cursor's current position, turned from screen to client coordinates. Callers get nullptr for a
// click on blank space and pass it on to the model.
TreeNode* nodeUnderCursor(HWND tree) {
    TVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(tree, &hit.pt);
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The hit test can return an item for a point in its row but beside it, such as the indent or
    // the space to the right. Only the icon, the label and the state icon count as the node here.
    if (!(hit.flags & TVHT_ONITEM)) return nullptr;
    return nodeOf(tree, item);
}

} // namespace

// Only the lookup entries go here; no window is destroyed. Each radio button has its own entry
// pointing at this peer, so these must go along with the main one or a later lookup would reach a
// dead object.
NativePeer::~NativePeer() {
    impl_.peers.erase(hwnd_);
    for (HWND r : radios)
        impl_.peers.erase(r);
}

// Places the control from the model's bounds. A control without radio buttons, which includes a
// group with no items, is one window and is done after the first move; a radio group also has its
// buttons laid out in columns inside the frame.
void NativePeer::setBoundsNative() {
    if (radios.empty()) {
        MoveWindow(hwnd_, control_.left(), control_.top(), control_.width(), nativeHeight(control_),
                   TRUE);
        return;
    }
    // The cast needs no check: syncItems fills radios only for a RadioGroup.
    auto* group = static_cast<RadioGroup*>(&control_);
    auto s = [this](int designPixels) { return scaleToDpi(designPixels, control_.dpi()); };
    MoveWindow(hwnd_, control_.left(), control_.top(), control_.width(), control_.height(), TRUE);
    int columns = std::max(1, group->columns);
    int count = static_cast<int>(radios.size());
    // Rounded up, so a last, partly filled column still fits. Items run down each column first: 5
    // items in 2 columns give (5 + 1) / 2 = 3 rows, and item 3 lands in row 0 of column 1.
    int rows = (count + columns - 1) / columns;
    int innerTop = control_.top() + s(14), innerHeight = control_.height() - s(18);
    int columnWidth = (control_.width() - s(16)) / columns;
    for (int i = 0; i < count; ++i) {
        int row = i % rows, column = i / rows;
        // The rows share the inner height but never get closer than 17 design pixels, so in a very
        // short group the last ones run past the frame. With 82 pixels for 3 rows each row is 27
        // high, while the button itself is capped at 20 design pixels.
        int itemHeight = std::max(s(17), innerHeight / std::max(1, rows));
        MoveWindow(radios[static_cast<std::size_t>(i)],
                   control_.left() + s(8) + column * columnWidth, innerTop + row * itemHeight,
                   columnWidth - s(4), std::min(itemHeight, s(20)), TRUE);
    }
}

// Rebuilds the native contents from the model instead of patching them. Emptying a list also drops
// its selection, so the selected index is sent last, after the items exist.
void NativePeer::syncItems() {
    if (auto* status = dynamic_cast<StatusBar*>(&control_)) {
        std::vector<int> edges;
        int x = 0;
        for (const auto& p : status->panels())
            edges.push_back(x += scaleToDpi(p.width, control_.dpi()));
        // The status bar wants the right edge of each part, not its width, so the scaled widths
        // are summed: panels of 100 and 50 become edges at 100 and 150.
        SendMessageA(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        for (std::size_t i = 0; i < status->panels().size(); ++i) {
            std::wstring text = shownText(status->panels()[i].text);
            SendMessageW(hwnd_, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(text.c_str()));
        }
    } else if (auto* combo = dynamic_cast<ComboBox*>(&control_)) {
        SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : combo->items())
            SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo->itemIndex()), 0);
    } else if (auto* list = dynamic_cast<ListBox*>(&control_)) {
        SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
        for (const std::string& item : list->items()) {
            if (control_.wideText) {
                std::wstring wide = shownText(item);
                SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            } else {
                SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
            }
        }
        SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(list->itemIndex()), 0);
    } else if (auto* group = dynamic_cast<RadioGroup*>(&control_)) {
        // Each old button leaves the lookup before its window is destroyed, so messages sent
        // during the destruction find no peer for it.
        for (HWND r : radios) {
            impl_.peers.erase(r);
            DestroyWindow(r);
        }
        radios.clear();
        HWND parent = GetParent(hwnd_);
        // Items set again after creation, once the frame lies at the bottom, go on top.
        const bool frameAtBottom = control_.peer() == this;
        for (std::size_t i = 0; i < group->items().size(); ++i) {
            // Only the first button opens a group and is a tab stop: Tab enters the set once and
            // the arrow keys move within it. The 10 by 10 size is a placeholder until
            // setBoundsNative runs.
            DWORD style =
                WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
            HWND r = CreateWindowExA(0, "BUTTON", group->items()[i].c_str(), style, 0, 0, 10, 10,
                                     parent, nullptr, instance(), nullptr);
            SendMessageA(r, WM_SETFONT, reinterpret_cast<WPARAM>(impl_.fontOf(control_)), FALSE);
            // Right after the group box in z-order, so the keyboard reaches them in
            // the group's place of the tab order; the frame goes under them.
            SetWindowPos(r,
                         frameAtBottom    ? HWND_TOP
                         : radios.empty() ? hwnd_
                                          : radios.back(),
                         0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            radios.push_back(r);
            impl_.peers[r] = this;
        }
        // The layout depends on the number of buttons, so it waits until all of them are in
        // radios.
        setBoundsNative();
        for (std::size_t i = 0; i < radios.size(); ++i)
            SendMessageA(radios[i], BM_SETCHECK,
                         static_cast<int>(i) == group->itemIndex() ? BST_CHECKED : BST_UNCHECKED,
                         0);
    }
}

// Reads the text as the user sees it in the control: UTF-8 for a wide field, otherwise the bytes
// of the system's code page.
std::string NativePeer::nativeText() const {
    if (control_.wideText) {
        int units = GetWindowTextLengthW(hwnd_);
        std::wstring wide(static_cast<std::size_t>(units) + 1, L'\0');
        units = GetWindowTextW(hwnd_, wide.data(), units + 1);
        // An empty text leaves here, because the conversion below treats a length of zero as an
        // error.
        if (units <= 0) return {};
        // The first call only measures. The length is given without the terminator, so the
        // converted size has none either.
        int size =
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), size, nullptr, nullptr);
        return text;
    }
    int length = GetWindowTextLengthA(hwnd_);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    length = GetWindowTextA(hwnd_, text.data(), length + 1);
    // The length asked for beforehand may be larger than the text really is; the count actually
    // copied decides.
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

void NativePeer::syncPage() {
    auto* pages = dynamic_cast<PageControl*>(&control_);
    if (!pages) return;
    // Selecting a tab by message sends no TCN_SELCHANGE, so the sheets are shown and hidden here.
    // An index that matches no sheet hides them all.
    SendMessageA(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(pages->activePageIndex()), 0);
    std::vector<TabSheet*> sheets = pages->pages();
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheets[i]->setVisible(static_cast<int>(i) == pages->activePageIndex());
}

// Carries one model change to the native control. While muted is above zero, command, notify and
// scrolled ignore what the controls report, so the change does not come back as user input. It is
// a counter shared by all peers, because these calls nest; each case must therefore leave by
// break, never by return, to reach the decrement.
void NativePeer::changed(Change what) {
    ++impl_.muted;
    switch (what) {
    case Change::Text:
        // Typing reaches the model through EN_CHANGE; writing the same text back
        // would move the caret to the start of the field.
        if (nativeText() == control_.caption()) break;
        if (control_.wideText)
            SetWindowTextW(hwnd_, shownText(control_.caption()).c_str());
        else
            SetWindowTextA(hwnd_, control_.caption().c_str());
        break;
    case Change::Bounds:
        if (!dynamic_cast<Form*>(&control_)) {
            setBoundsNative();
            if (control_.parent()) impl_.clipOverlaps(*control_.parent());
        }
        break;
    case Change::Visible:
        if (!dynamic_cast<Form*>(&control_)) {
            ShowWindow(hwnd_, control_.visible() ? SW_SHOW : SW_HIDE);
            // The buttons are children of the frame's parent, not of the frame, so they do not
            // follow it when it is hidden. The same holds for enabling below.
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
            // The range goes first, since the control clamps a position to the range it has at
            // that moment. Only the last message asks for a redraw.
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
        } else if (auto* combo = dynamic_cast<ComboBox*>(&control_)) {
            SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo->itemIndex()), 0);
        } else if (dynamic_cast<Edit*>(&control_)) {
            // For an edit field this change means that the whole text gets selected.
            SendMessageA(hwnd_, EM_SETSEL, 0, -1);
        } else if (auto* tree = dynamic_cast<TreeView*>(&control_)) {
            TreeNode* node = tree->selected();
            // With no selected node the item is 0, which clears the tree's selection. The
            // notification this causes is dropped by notify while muted.
            SendMessageA(hwnd_, TVM_SELECTITEM, TVGN_CARET,
                         node ? static_cast<LPARAM>(node->peerData) : 0);
        }
        break;
    case Change::Color:
    case Change::Font:
        SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(impl_.fontOf(control_)), TRUE);
        InvalidateRect(hwnd_, nullptr, TRUE);
        break;
    case Change::Hint:
        impl_.applyHint(control_, hwnd_);
        break;
    case Change::ActivePage:
        syncPage();
        break;
    case Change::Capture:
        if (auto* picture = dynamic_cast<DragPicture*>(&control_))
            impl_.dragCaptureChanged(hwnd_, *picture);
        break;
    }
    --impl_.muted;
}

// Adds the native item for a node and ties the two together: the item's lParam points to the node,
// and the node's peerData keeps the item's handle. The parent must have been added before, as its
// handle is read from its peerData, and the node must stay at its address as long as the item
// exists.
void NativePeer::treeNodeAdded(TreeNode& node) {
    ++impl_.muted;
    TVINSERTSTRUCTW insert{};
    std::wstring text = shownText(node.text());
    insert.hParent =
        node.parent() ? reinterpret_cast<HTREEITEM>(node.parent()->peerData) : TVI_ROOT;
    // Each item goes after its siblings, so the tree shows them in the order of the calls.
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    insert.item.stateMask = TVIS_BOLD;
    insert.item.state = node.bold() ? TVIS_BOLD : 0;
    insert.item.pszText = text.data();
    insert.item.iImage = node.imageIndex();
    insert.item.iSelectedImage = static_cast<TreeView&>(control_).selectedImageIndex;
    insert.item.lParam = reinterpret_cast<LPARAM>(&node);
    node.peerData = static_cast<std::uintptr_t>(
        SendMessageW(hwnd_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    --impl_.muted;
}

// Updates the image and the bold state only; a changed text is not sent.
void NativePeer::treeNodeChanged(TreeNode& node) {
    ++impl_.muted;
    TVITEMA item{};
    item.mask = TVIF_IMAGE | TVIF_STATE;
    item.hItem = reinterpret_cast<HTREEITEM>(node.peerData);
    item.iImage = node.imageIndex();
    // The mask limits the write to the bold bit, so whether the item is expanded or selected stays
    // as it was.
    item.stateMask = TVIS_BOLD;
    item.state = node.bold() ? TVIS_BOLD : 0;
    SendMessageA(hwnd_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    --impl_.muted;
}

// Deleting the root removes every item. The tree may report selection changes while it does so,
// and muting keeps those from reaching userSelect.
void NativePeer::treeCleared() {
    ++impl_.muted;
    SendMessageA(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    --impl_.muted;
}

// Redraw stays off while a batch of items goes in; the tree is painted once,
// as it then stands, when the batch ends.
void NativePeer::treeUpdating(bool on) {
    SendMessageA(hwnd_, WM_SETREDRAW, on ? FALSE : TRUE, 0);
    if (!on) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Turns a control's notification into the model's user call. The first cast that fits wins, so a
// type must be tested before any type it derives from. The sending window matters only for a radio
// group, where several windows share one peer.
void NativePeer::command(HWND from, WORD code) {
    if (impl_.muted) return;
    if (auto* box = dynamic_cast<CheckBox*>(&control_)) {
        if (code == BN_CLICKED) box->userClick();
    } else if (auto* button = dynamic_cast<Button*>(&control_)) {
        if (code == BN_CLICKED) button->userClick();
    } else if (auto* group = dynamic_cast<RadioGroup*>(&control_)) {
        if (code == BN_CLICKED) {
            auto at = std::find(radios.begin(), radios.end(), from);
            // Buttons stand in radios in item order, so the position is the item index: the third
            // button gives userSelect(2).
            if (at != radios.end()) group->userSelect(static_cast<int>(at - radios.begin()));
        }
    } else if (auto* edit = dynamic_cast<Edit*>(&control_)) {
        if (code == EN_CHANGE) {
            std::string text = nativeText();
            // Whatever the model's handlers write to other controls during this call must not
            // count as user input either.
            ++impl_.muted;
            edit->userSetText(text);
            --impl_.muted;
        }
    } else if (auto* combo = dynamic_cast<ComboBox*>(&control_)) {
        if (code == CBN_SELCHANGE)
            combo->userSelect(static_cast<int>(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)));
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

// Handles tree and tab notifications; the result goes back to the control, where 0 leaves it to
// its default handling.
LRESULT NativePeer::notify(NMHDR* header) {
    if (impl_.muted) return 0;
    if (auto* tree = dynamic_cast<TreeView*>(&control_)) {
        switch (header->code) {
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: {
            // The ANSI and wide structures differ only in the type of their text pointers, and
            // only lParam is read, so one cast serves both codes.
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
        case NM_RCLICK: {
            // Taken here, so the tree sends no WM_CONTEXTMENU after it.
            POINT at;
            GetCursorPos(&at);
            tree->userContextMenu(nodeUnderCursor(hwnd_), {at.x, at.y});
            return 1;
        }
        default:
            return 0;
        }
    }
    if (auto* pages = dynamic_cast<PageControl*>(&control_)) {
        // This code arrives after the tab has changed, so the control already answers with the new
        // index.
        if (header->code == TCN_SELCHANGE)
            pages->userSelectPage(static_cast<int>(SendMessageA(hwnd_, TCM_GETCURSEL, 0, 0)));
    }
    return 0;
}

// The position is read from the control itself, so it does not matter which kind of scrolling
// moved it.
void NativePeer::scrolled() {
    if (impl_.muted) return;
    if (auto* bar = dynamic_cast<TrackBar*>(&control_))
        bar->userSetPosition(static_cast<int>(SendMessageA(hwnd_, TBM_GETPOS, 0, 0)));
}

} // namespace veilon::forms
