#include "ui/findwnd.h"

#include <algorithm>
#include <vector>

#include "forms/layout.h"
#include "forms/tree_view.h"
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
    {"TitleLabel", Kind::Label, nullptr, 16, 132, 60, 13, "Title:", nullptr, -1},
    {"TitleValue", Kind::Label, nullptr, 80, 132, 257, 13, "", nullptr, -1},
    {"ClassLabel", Kind::Label, nullptr, 16, 148, 60, 13, "Class:", nullptr, -1},
    {"ClassValue", Kind::Label, nullptr, 80, 148, 257, 13, "", nullptr, -1},
    {"HandleLabel", Kind::Label, nullptr, 16, 164, 60, 13, "Handle:", nullptr, -1},
    {"HandleValue", Kind::Label, nullptr, 80, 164, 257, 13, "", nullptr, -1},
    {"ProgramLabel", Kind::Label, nullptr, 16, 180, 60, 13, "Program:", nullptr, -1},
    {"ProgramValue", Kind::Label, nullptr, 80, 180, 257, 13, "", nullptr, -1},
    {"ProcessLabel", Kind::Label, nullptr, 16, 196, 60, 13, "Process id:", nullptr, -1},
    {"ProcessValue", Kind::Label, nullptr, 80, 196, 257, 13, "", nullptr, -1},
    {"ThreadLabel", Kind::Label, nullptr, 16, 212, 60, 13, "Thread id:", nullptr, -1},
    {"ThreadValue", Kind::Label, nullptr, 80, 212, 257, 13, "", nullptr, -1},
    {"ChangesLabel", Kind::Label, nullptr, 16, 228, 60, 13, "Changes:", nullptr, -1},
    {"ChangesValue", Kind::Label, nullptr, 80, 228, 257, 13, "", nullptr, -1},
};
// clang-format on

constexpr std::uint16_t kKeyF = 'F';

// The tree's nodes in pre-order, so node i stands for the list's window i.
std::vector<forms::TreeNode*> nodesInOrder(const forms::TreeView& tree) {
    std::vector<forms::TreeNode*> out, stack;
    out.reserve(tree.count());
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
    : Form(app, "FindForm", &main), main_(main) {
    setCaption("Find a window");
    borderStyle = forms::BorderStyle::ToolWindow;
    minimizeBox = maximizeBox = false;
    // Beside the main window, which stays on top of all others.
    stayOnTop = true;
    centered = false;
    setClientSize(353, 260);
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

    // Typed and shown in every script.
    SearchText->wideText = true;
    for (forms::Label* value : {ResultText, TitleValue, ClassValue, HandleValue, ProgramValue,
                                ProcessValue, ThreadValue, ChangesValue}) {
        value->wideText = true;
        value->autoSize = false; // the values change; their room is fixed
    }
    LookIn->columns = 2;
    LookIn->setItems({"Title", "Class", "Handle", "Program"});
    LookIn->setItemIndex(0);
    FindNextButton->isDefault = true;
    CloseButton->isCancel = true;
    FindNextButton->OnClick = [this](forms::Control&) { FindAgain(true); };
    CloseButton->OnClick = [this](forms::Control&) { Close(); };
    OnShortCut = [this](forms::Control&, std::uint16_t key, forms::ShiftState shift,
                        bool& handled) {
        if (key == winapi::VK_F3 && !(shift & (forms::kCtrl | forms::kAlt))) {
            FindAgain(!(shift & forms::kShift));
            handled = true;
        } else if (key == kKeyF && shift == forms::kCtrl) {
            Open();
            handled = true;
        }
    };
}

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

void TFindForm::placeBesideMain() {
    winapi::WindowManager& wm = app().windowManager();
    winapi::Rect mainRect, own;
    if (!wm.GetWindowRect(main_.handle(), mainRect) || !wm.GetWindowRect(handle(), own)) return;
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
    x = std::clamp(x, work.Left, std::max(work.Left, work.Right - width));
    int y = std::clamp(mainRect.Top, work.Top, std::max(work.Top, work.Bottom - height));
    wm.SetWindowPos(handle(), 0, x, y, 0, 0,
                    winapi::SWP_NOSIZE | winapi::SWP_NOZORDER | winapi::SWP_NOACTIVATE);
}

inventory::SearchQuery TFindForm::query() const {
    int in = std::max(LookIn->itemIndex(), 0);
    return {SearchText->text(), static_cast<SearchIn>(in)};
}

bool TFindForm::HasQuery() const {
    return inventory::WindowMatcher(app().windowManager(), query()).usable();
}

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
    std::size_t count = std::min(nodes.size(), handles.size());
    std::optional<std::size_t> from;
    if (const forms::TreeNode* selected = tree.selected()) from = tree.absoluteIndex(selected);
    std::optional<std::size_t> found =
        inventory::findNext(count, from, forward, [&](std::size_t i) {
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
    // Nothing is read while the dialog is closed.
    if (!visible()) return;
    ShowFacts(main_.Tree->selected() ? main_.SelectedWindow() : 0);
}

void TFindForm::ShowFacts(winapi::WindowHandle window) {
    WindowFacts facts = inventory::readWindowFacts(app().windowManager(), window);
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
    ChangesValue->setCaption(facts.own       ? "Veilon's own window."
                             : facts.refused ? "Refused: the program runs as administrator."
                                             : "Veilon can change it.");
}

} // namespace veilon::ui
