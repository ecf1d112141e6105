/*
 * Runs the dialog that finds windows in the main window's tree, either by typed text or by
 * dragging a target over the screen. Both ways end by selecting a tree node and calling the main
 * window's TreeClick, so the result looks like a click. A node's pre-order place is its window's
 * place in WindowHandles, and the searches depend on those two staying in step. During a drag,
 * pointed_ and pointedOwn_ carry what lies under the pointer from FinderDragStart through the
 * moves to the drop or cancel, and the facts panel follows the pointer instead of the selection.
 */
#include "ui/findwnd.h"

#include <algorithm>
#include <vector>

#include "forms/layout.h"
#include "forms/tree_view.h"
#include "inventory/window_facts.h"
#include "res/resource_ids.h"
#include "ui/Unit1.h"
#include "ui/main.h"
#include "winapi/constants.h"

namespace veilon::ui {

namespace {
using forms::Kind;
using inventory::SearchIn;
using inventory::WindowFacts;

// One row per control, kept unwrapped.
// clang-format off
const forms::ControlRow kLayout[] = {
    {"FindLabel", Kind::Label, nullptr, 8, 12, 30, 13, "Find:", nullptr, -1},
    {"SearchText", Kind::Edit, nullptr, 40, 8, 220, 21, "", nullptr, 0},
    {"FindNextButton", Kind::Button, nullptr, 268, 7, 77, 25, "Find next", nullptr, 2},
    {"LookIn", Kind::RadioGroup, nullptr, 8, 34, 252, 53, "Look in", nullptr, 1},
    {"CloseButton", Kind::Button, nullptr, 268, 40, 77, 25, "Close", nullptr, 3},
    {"ResultText", Kind::Label, nullptr, 8, 94, 337, 26, "", nullptr, -1},
    {"FactsBevel", Kind::Bevel, nullptr, 8, 124, 337, 128, nullptr, nullptr, -1},
    {"TitleLabel", Kind::Label, nullptr, 16, 132, 70, 13, "Title:", nullptr, -1},
    {"TitleValue", Kind::Label, nullptr, 90, 132, 247, 13, "", nullptr, -1},
    {"ClassLabel", Kind::Label, nullptr, 16, 148, 70, 13, "Class:", nullptr, -1},
    {"ClassValue", Kind::Label, nullptr, 90, 148, 247, 13, "", nullptr, -1},
    {"HandleLabel", Kind::Label, nullptr, 16, 164, 70, 13, "Handle:", nullptr, -1},
    {"HandleValue", Kind::Label, nullptr, 90, 164, 247, 13, "", nullptr, -1},
    {"ProgramLabel", Kind::Label, nullptr, 16, 180, 70, 13, "Program:", nullptr, -1},
    {"ProgramValue", Kind::Label, nullptr, 90, 180, 247, 13, "", nullptr, -1},
    {"ProcessLabel", Kind::Label, nullptr, 16, 196, 70, 13, "Process id:", nullptr, -1},
    {"ProcessValue", Kind::Label, nullptr, 90, 196, 247, 13, "", nullptr, -1},
    {"ThreadLabel", Kind::Label, nullptr, 16, 212, 70, 13, "Thread id:", nullptr, -1},
    {"ThreadValue", Kind::Label, nullptr, 90, 212, 247, 13, "", nullptr, -1},
    {"ChangesLabel", Kind::Label, nullptr, 16, 228, 70, 13, "Changes:", nullptr, -1},
    {"ChangesValue", Kind::Label, nullptr, 90, 228, 247, 13, "", nullptr, -1},
    {"Finder", Kind::DragPicture, nullptr, 8, 260, 40, 40, "", nullptr, -1},
    {"FinderHint", Kind::Label, nullptr, 56, 260, 289, 40, "Finder: drag the target onto any window to select it. Hold Shift as you let go for its top-level window; Esc cancels.", nullptr, -1},
};
// clang-format on

constexpr std::uint16_t kKeyF = 'F';
// How often a drag that rests asks whether the window pointed at still exists.
constexpr std::uint32_t kFinderCheckMs = 250;

// The tree's nodes in pre-order, so node i stands for the list's window i.
std::vector<forms::TreeNode*> nodesInOrder(const forms::TreeView& tree) {
    // The walk keeps its own stack instead of calling itself, so a deep tree costs heap memory and
    // not call depth.
    std::vector<forms::TreeNode*> out, stack;
    out.reserve(tree.count());
    // Pushed last to first, so that the first root is popped first. With roots A and B, where A
    // has children a1 and a2, the stack gives A, a1, a2, B. The test before the decrement also
    // ends the loop at once for an empty tree, where an unsigned index must not go below zero.
    for (std::size_t i = tree.rootCount(); i-- > 0;)
        stack.push_back(tree.root(i));
    while (!stack.empty()) {
        forms::TreeNode* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        for (std::size_t i = node->childCount(); i-- > 0;)
            stack.push_back(node->child(i));
    }
    return out;
}

// Joins the reasons with commas: invisible and children together give "invisible, child windows".
// With no flag set the text is empty, so callers ask hidden.any() before they put it in brackets.
std::string hiddenKinds(const inventory::HiddenMatches& hidden) {
    std::vector<std::string> kinds;
    if (hidden.invisible) kinds.push_back("invisible");
    if (hidden.own) kinds.push_back("Veilon's own");
    if (hidden.captionless) kinds.push_back("without caption");
    if (hidden.children) kinds.push_back("child windows");
    std::string text;
    for (const std::string& k : kinds)
        text += (text.empty() ? "" : ", ") + k;
    return text;
}
} // namespace

TFindForm::TFindForm(forms::Application& app, TForm1& main)
    : Form(app, "FindForm", &main), FinderCheck(app, "FinderCheck", kFinderCheckMs, false),
      main_(main) {
    setCaption("Find a window");
    borderStyle = forms::BorderStyle::ToolWindow;
    minimizeBox = maximizeBox = false;
    // Beside the main window, which stays on top of all others.
    stayOnTop = true;
    centered = false;
    setClientSize(353, 308);
    // Creates the controls that the lookups below find by name; a get before this line would have
    // nothing to find.
    forms::buildControls(*this, kLayout);
    FindLabel = &get<forms::Label>("FindLabel");
    SearchText = &get<forms::Edit>("SearchText");
    LookIn = &get<forms::RadioGroup>("LookIn");
    FindNextButton = &get<forms::Button>("FindNextButton");
    CloseButton = &get<forms::Button>("CloseButton");
    ResultText = &get<forms::Label>("ResultText");
    TitleValue = &get<forms::Label>("TitleValue");
    ClassValue = &get<forms::Label>("ClassValue");
    HandleValue = &get<forms::Label>("HandleValue");
    ProgramValue = &get<forms::Label>("ProgramValue");
    ProcessValue = &get<forms::Label>("ProcessValue");
    ThreadValue = &get<forms::Label>("ThreadValue");
    ChangesValue = &get<forms::Label>("ChangesValue");
    Finder = &get<forms::DragPicture>("Finder");
    FinderHint = &get<forms::Label>("FinderHint");

    // Typed and shown in every script.
    SearchText->wideText = true;
    for (forms::Label* value : {ResultText, TitleValue, ClassValue, HandleValue, ProgramValue,
                                ProcessValue, ThreadValue, ChangesValue}) {
        value->wideText = true;
        value->autoSize = false; // the values change; their room is fixed
    }
    FinderHint->autoSize = false;
    Finder->iconId = IDI_FINDER;
    Finder->draggedIconId = IDI_FINDER_EMPTY;
    Finder->OnDragStart = [this](forms::DragPicture& s, winapi::Point at, forms::ShiftState shift) {
        FinderDragStart(s, at, shift);
    };
    Finder->OnDragMove = [this](forms::DragPicture& s, winapi::Point at, forms::ShiftState shift) {
        FinderDragMove(s, at, shift);
    };
    Finder->OnDrop = [this](forms::DragPicture& s, winapi::Point at, forms::ShiftState shift) {
        FinderDrop(s, at, shift);
    };
    Finder->OnDragCancel = [this](forms::Control& s) { FinderDragCancel(s); };
    FinderCheck.OnTimer = [this](forms::Timer& s) { FinderCheckTimer(s); };
    LookIn->columns = 2;
    // query() casts the chosen index straight to SearchIn, so these texts must stay in the order
    // of that enum's values.
    LookIn->setItems({"Title", "Class", "Handle", "Program"});
    LookIn->setItemIndex(0);
    FindNextButton->isDefault = true;
    CloseButton->isCancel = true;
    FindNextButton->OnClick = [this](forms::Control&) { FindAgain(true); };
    CloseButton->OnClick = [this](forms::Control&) { Close(); };
    // Keys handled here work wherever the focus is in the dialog. For other keys handled is left
    // untouched, so that Esc without a drag can still reach the Close button. F3 may come with
    // Shift, which turns the direction round, while Ctrl+F must come with Ctrl alone.
    OnShortCut = [this](forms::Control&, std::uint16_t key, forms::ShiftState shift,
                        bool& handled) {
        if (key == winapi::VK_ESCAPE && Finder->dragging()) {
            // Ends the drag, not the dialog.
            Finder->userCancel();
            handled = true;
        } else if (key == winapi::VK_F3 && !(shift & (forms::kCtrl | forms::kAlt))) {
            FindAgain(!(shift & forms::kShift));
            handled = true;
        } else if (key == kKeyF && shift == forms::kCtrl) {
            Open();
            handled = true;
        }
    };
}

// The dialog is placed before it is shown, so it does not jump on the screen, and the facts are
// loaded after, because SelectionChanged does nothing while the dialog is invisible. When it is
// already open it keeps the place the user gave it. Selecting the old text lets new typing replace
// it.
void TFindForm::Open() {
    if (!visible()) {
        placeBesideMain();
        Show();
        SelectionChanged();
    } else {
        BringToFront();
    }
    focusControl(*SearchText);
    SearchText->selectAll();
}

// Any failed question to the system returns early and leaves the dialog where it is, since the
// place is only a convenience.
void TFindForm::placeBesideMain() {
    winapi::WindowManager& wm = app().windowManager();
    winapi::Rect mainRect, own;
    if (!wm.GetWindowRect(main_.handle(), mainRect) || !wm.GetWindowRect(handle(), own)) return;
    // An example with a work area from 0 to 1920 and a dialog 360 wide: a main window from 1000 to
    // 1700 leaves too little room on the right, as 2060 is past 1920, so x becomes 640. A main
    // window from 200 to 1700 has no room on either side; the right has 220 against 200, so x
    // stays 1700 and is then pulled back to 1560, over the main window's edge.
    int width = own.Right - own.Left, height = own.Bottom - own.Top;
    winapi::Rect work{0, 0, 0, 0};
    winapi::MonitorHandle monitor = wm.MonitorFromRect(mainRect, winapi::MONITOR_DEFAULTTONEAREST);
    if (!monitor || !wm.GetMonitorWorkArea(monitor, work)) return;
    // Right of the main window where it fits, else left of it, else on the
    // side with more room; always inside the work area.
    int x = mainRect.Right;
    if (x + width > work.Right) {
        if (mainRect.Left - width >= work.Left || mainRect.Left - work.Left > work.Right - x)
            x = mainRect.Left - width;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A dialog larger than the work area is therefore set at its left or top edge.
    x = std::clamp(x, work.Left, std::max(work.Left, work.Right - width));
    int y = std::clamp(mainRect.Top, work.Top, std::max(work.Top, work.Bottom - height));
    // The zero size and the zero window to insert after are ignored because of the flags; only the
    // position changes, and the focus stays where it is.
    wm.SetWindowPos(handle(), 0, x, y, 0, 0,
                    winapi::SWP_NOSIZE | winapi::SWP_NOZORDER | winapi::SWP_NOACTIVATE);
}

inventory::SearchQuery TFindForm::query() const {
    // A radio group with nothing chosen may give a negative index, which is read as the first
    // item, Title.
    int in = std::max(LookIn->itemIndex(), 0);
    return {SearchText->text(), static_cast<SearchIn>(in)};
}

// Asks the matcher itself, so the answer cannot differ from the test FindAgain makes before it
// searches.
bool TFindForm::HasQuery() const {
    return inventory::WindowMatcher(app().windowManager(), query()).usable();
}

// Searches the listed windows from the selected node in the given direction. Only when none
// matches does it look for windows the scanner options leave out, so that the message can tell the
// user why nothing was found. The dialog is opened for a failure but stays closed on success,
// where the selection itself is the answer.
void TFindForm::FindAgain(bool forward) {
    inventory::SearchQuery q = query();
    winapi::WindowManager& wm = app().windowManager();
    inventory::WindowMatcher matcher(wm, q);
    if (!matcher.usable()) {
        say(q.in == SearchIn::Handle ? "Type a handle in hexadecimal, as 0001002A."
                                     : "Type what to find.");
        // F3 after the dialog was closed: what it says must be seen.
        if (!visible()) Open();
        return;
    }
    forms::TreeView& tree = *main_.Tree;
    const std::vector<winapi::WindowHandle>& handles = main_.WindowHandles;
    const std::vector<forms::TreeNode*> nodes = nodesInOrder(tree);
    // Limits the index to what both lists hold, so a difference in length cannot lead to a read
    // past the end of either.
    std::size_t count = std::min(nodes.size(), handles.size());
    // Stays empty when no node is selected, which findNext must tell apart from a start at node 0.
    std::optional<std::size_t> from;
    if (const forms::TreeNode* selected = tree.selected()) from = tree.absoluteIndex(selected);
    std::optional<std::size_t> found =
        inventory::findNext(count, from, forward, [&](std::size_t i) {
            // The node's own text is passed along with the handle, so the matcher can use the
            // caption the user sees in the tree.
            return matcher.matches(handles[i], nodes[i]->text());
        });
    if (!found) {
        inventory::HiddenMatches hidden =
            inventory::findHiddenMatches(wm, q, *Form2, handles, main_.ScannedOwnWindows());
        std::string text = "No listed window matches.";
        if (hidden.any())
            text += " The scanner options hide windows that do (" + hiddenKinds(hidden) +
                    "): see Options.";
        say(text);
        if (!visible()) Open();
        return;
    }
    // Going forward from node 5, a match at 7 is plain progress, one at 2 has passed the end, and
    // one at 5 means the search came all the way round to where it began. Going back, the
    // comparison is reversed. Without a starting node nothing counts as wrapped. A plain find says
    // an empty text, which clears the message of the search before.
    bool wrapped = from && (forward ? *found <= *from : *found >= *from);
    say(!wrapped          ? ""
        : *found == *from ? "This is the only listed window that matches."
        : forward         ? "Passed the end of the list; went on from the top."
                          : "Passed the top of the list; went on from the end.");
    // Selected as a click selects: status bar, property boxes and the outline.
    tree.select(nodes[*found]);
    main_.TreeClick(tree);
}

void TFindForm::SelectionChanged() {
    // Nothing is read while the dialog is closed, nor while the finder shows
    // the window it points at.
    if (!visible() || Finder->dragging()) return;
    // With no node selected, 0 is passed on, and ShowFacts then empties the panel.
    ShowFacts(main_.Tree->selected() ? main_.SelectedWindow() : 0);
}

// Fills the panel for one window. The handle is written in every state, so a closed window can
// still be recognised, while the other values are cleared unless the window is present; otherwise
// they would go on describing the window shown before.
void TFindForm::ShowFacts(winapi::WindowHandle window) {
    WindowFacts facts = inventory::readWindowFacts(app().windowManager(), window);
    // An id of 0 stands for an unknown one and is shown as an empty text.
    auto number = [](std::uint32_t n) { return n ? std::to_string(n) : std::string(); };
    HandleValue->setCaption(facts.handle);
    if (facts.state != WindowFacts::State::Present) {
        TitleValue->setCaption(
            facts.state == WindowFacts::State::Gone ? "This window no longer exists." : "");
        for (forms::Label* value :
             {ClassValue, ProgramValue, ProcessValue, ThreadValue, ChangesValue})
            value->setCaption("");
        return;
    }
    TitleValue->setCaption(facts.title);
    ClassValue->setCaption(facts.className);
    ProgramValue->setCaption(facts.executable.empty()
                                 ? "Unknown: Windows does not let Veilon open this program."
                                 : facts.executable);
    ProcessValue->setCaption(number(facts.processId));
    ThreadValue->setCaption(number(facts.threadId));
    // Own is tested before refused, so one of Veilon's windows is named as such whatever the other
    // flag says.
    ChangesValue->setCaption(facts.own       ? "Veilon's own window."
                             : facts.refused ? "Refused: the program runs as administrator."
                                             : "Veilon can change it.");
}

// --- the finder

void TFindForm::FinderDragStart(forms::DragPicture&, winapi::Point at, forms::ShiftState) {
    // pointed_ has three meanings: empty when no drag has asked yet, 0 when the pointer is over
    // nothing that can be picked, and otherwise the window. Clearing it here keeps the last drag's
    // window out of this one.
    pointed_.reset();
    pointedOwn_ = false;
    say("Let go over the window to select it.");
    // Moves are reported only while the pointer moves, so the timer is what notices a window that
    // closes under a resting pointer. endPointing stops it again.
    FinderCheck.setEnabled(true);
    point(windowAt(at));
}

void TFindForm::FinderDragMove(forms::DragPicture&, winapi::Point at, forms::ShiftState) {
    // Both the window and the own flag are compared, because over Veilon's windows and over no
    // window at all the handle is 0 alike, and only the flag tells which message is due.
    inventory::PointedWindow pointed = windowAt(at);
    // Read only when another window comes under the pointer.
    if (pointed_ && *pointed_ == pointed.window && pointedOwn_ == pointed.own) return;
    point(pointed);
}

inventory::PointedWindow TFindForm::windowAt(winapi::Point at) {
    std::vector<winapi::WindowHandle> own = main_.ScannedOwnWindows();
    // The finder's own dialog was made after the last scan, perhaps.
    own.push_back(handle());
    // Only a help for the eye until the button is let go: a window that
    // cannot be told is none.
    try {
        return inventory::windowAtPoint(app().windowManager(), at, own);
    } catch (const winapi::WindowManagerError&) {
        return {};
    }
}

// Records the window first, so that the next move can be compared with it, then updates the facts,
// the outline and the message together.
void TFindForm::point(const inventory::PointedWindow& pointed) {
    pointed_ = pointed.window;
    pointedOwn_ = pointed.own;
    ShowFacts(pointed.window);
    if (!pointed.window) {
        main_.Outline.stop();
        say(pointed.own ? "Veilon's own windows are not picked." : "No window under the pointer.");
        return;
    }
    say("Let go over the window to select it.");
    // If the rectangle cannot be read it stays empty and the outline is taken away, instead of
    // being left around the window pointed at before.
    std::optional<winapi::Rect> rect;
    try {
        rect = inventory::outlineRect(app().windowManager(), pointed.window);
    } catch (const winapi::WindowManagerError&) {
    }
    if (rect)
        main_.Outline.hold(*rect);
    else
        main_.Outline.stop();
}

void TFindForm::FinderCheckTimer(forms::Timer&) {
    // Stops the timer if a drag has ended without passing through endPointing.
    if (!Finder->dragging()) {
        FinderCheck.setEnabled(false);
        return;
    }
    // Nothing is done while no window is held or while the held one still exists. In the other
    // case pointed_ keeps the closed window, which is how FinderDrop learns that it must ask the
    // point again.
    if (!pointed_ || !*pointed_ || app().windowManager().IsWindow(*pointed_)) return;
    // Gone under the resting pointer: its facts say so, and nothing is outlined.
    main_.Outline.stop();
    ShowFacts(*pointed_);
    say("The window under the pointer has closed.");
}

// Shared by drop and cancel. It does not clear pointed_, because FinderDrop still needs it after
// this call.
void TFindForm::endPointing() {
    FinderCheck.setEnabled(false);
    main_.Outline.stop();
}

void TFindForm::FinderDragCancel(forms::Control&) {
    endPointing();
    pointed_.reset();
    say("Pointing cancelled: nothing selected.");
    // Puts the selected node's facts back in place of those of the window last pointed at.
    // SelectionChanged does this only once the finder no longer reports a drag.
    SelectionChanged();
}

// Settles which window was meant, then leaves the selecting to selectPointed. The outline is
// removed first, so that it is gone on each way out.
void TFindForm::FinderDrop(forms::DragPicture& sender, winapi::Point at, forms::ShiftState shift) {
    endPointing();
    winapi::WindowManager& wm = app().windowManager();
    winapi::Rect own;
    // Letting go over this dialog counts as a change of mind and cancels. Right and bottom edges
    // lie outside the rectangle, as usual in Windows: with Left 100 and Right 460, x may be 100 to
    // 459.
    if (wm.GetWindowRect(handle(), own) && at.x >= own.Left && at.x < own.Right &&
        at.y >= own.Top && at.y < own.Bottom) {
        FinderDragCancel(sender);
        return;
    }
    // The window the user saw outlined and described is the one let go on;
    // the point is asked when the pointer never moved, and when that window
    // has closed since: another may have shown under the resting pointer.
    inventory::PointedWindow pointed{pointed_.value_or(0), pointedOwn_};
    if (!pointed_) {
        pointed = windowAt(at);
    } else if (pointed.window && !wm.IsWindow(pointed.window)) {
        inventory::PointedWindow now = windowAt(at);
        // If nothing can be picked there now, the closed window is kept, so that the user is told
        // it closed and not that the pointer was over nothing.
        if (now.window) pointed = now;
    }
    winapi::WindowHandle window = pointed.window;
    // Taken after the window is settled, so Shift works the same for a window remembered from the
    // drag and for one just asked for.
    if (window && (shift & forms::kShift)) window = inventory::topLevelOf(wm, window);
    // The panel already shows the window pointed at, so it is read again only when the choice
    // differs, as when Shift led from a child window to its top-level one.
    if (!pointed_ || *pointed_ != window) ShowFacts(window);
    pointed_.reset();
    if (!window) {
        say(pointed.own ? "Veilon's own windows are not picked: nothing selected."
                        : "No window under the pointer: nothing selected.");
        return;
    }
    selectPointed(window);
}

// Selects the window's node if it has one, and otherwise returns false with the selection
// untouched. Nodes and handles are gathered anew at each call, so selectPointed can call it again
// after a scan without using nodes from before it.
bool TFindForm::selectListed(winapi::WindowHandle window) {
    forms::TreeView& tree = *main_.Tree;
    const std::vector<forms::TreeNode*> nodes = nodesInOrder(tree);
    const std::vector<winapi::WindowHandle>& handles = main_.WindowHandles;
    std::size_t count = std::min(nodes.size(), handles.size());
    // The search stops at count, so a place that is found is valid in nodes as well.
    auto at =
        std::find(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(count), window);
    if (at == handles.begin() + static_cast<std::ptrdiff_t>(count)) return false;
    // Selected as a click selects: its parents open, the status bar, the
    // property boxes and the outline.
    tree.select(nodes[static_cast<std::size_t>(at - handles.begin())]);
    main_.TreeClick(tree);
    return true;
}

// Tries the list as it stands, then a fresh scan, and at last explains why the window is not
// there. The scan comes second because it rebuilds the whole list, which is needless when the
// window is already in it.
void TFindForm::selectPointed(winapi::WindowHandle window) {
    winapi::WindowManager& wm = app().windowManager();
    auto gone = [&] {
        ShowFacts(window);
        say("The window closed before it could be selected: nothing selected.");
    };
    if (!wm.IsWindow(window)) return gone();
    if (selectListed(window)) {
        // Clears the prompt left from the drag; the selected node is answer enough.
        say("");
        return;
    }
    // Not listed: new since the last scan, or hidden by the options.
    main_.ScanAll();
    if (selectListed(window)) {
        say("The list was refreshed to show this window.");
        return;
    }
    // Asked again because the window may have closed during the scan, and would then be reported
    // as hidden or unlisted.
    if (!wm.IsWindow(window)) return gone();
    // Searching for the window's own handle text turns the general search for hidden matches into
    // a question about this window alone.
    inventory::SearchQuery byHandle{inventory::handleText(window), SearchIn::Handle};
    inventory::HiddenMatches hidden = inventory::findHiddenMatches(
        wm, byHandle, *Form2, main_.WindowHandles, main_.ScannedOwnWindows());
    // The facts stay those of the window pointed at, not of the node the
    // scan selected.
    ShowFacts(window);
    if (hidden.any())
        say("Not listed: the scanner options hide this window (" + hiddenKinds(hidden) +
            "): see Options.");
    else
        say("This window is not in the list.");
}

} // namespace veilon::ui
