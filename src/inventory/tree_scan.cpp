#include "inventory/tree_scan.h"

#include <algorithm>

#include "inventory/window_facts.h"
#include "winapi/constants.h"

namespace veilon::inventory {

using winapi::WindowHandle;

std::string TreeScanner::nodeText(const std::string& caption, const std::string& className) {
    if (!caption.empty()) return caption;
    if (!className.empty()) return className;
    return "<..>";
}

void TreeScanner::append(WindowHandle window) {
    // The list grows past its room instead of writing beyond it.
    state_.WindowHandles.push_back(window);
    ++state_.WindowCount;
}

bool TreeScanner::passes(WindowHandle window, bool topLevel, bool cloakedAbove, Listed& out) {
    bool own = std::find(ownWindows_.begin(), ownWindows_.end(), window) != ownWindows_.end();
    if (own && !options_.ShowSelfWindows()) return false;
    out.visible = wm_.IsWindowVisible(window);
    if (out.visible) {
        out.cloaked = topLevel ? wm_.IsWindowCloaked(window) : cloakedAbove;
        out.visible = !out.cloaked;
    }
    if (!out.visible && !options_.ShowInvisibleWindows()) return false;
    // A window has an empty ANSI text exactly when its wide text is empty, so
    // the one read for display also decides the filter.
    out.title = wm_.GetWindowTextUtf8(window, kTextBufferSize);
    if (out.title.empty() && !options_.ShowCaptionlessWindows()) return false;
    return true;
}

void TreeScanner::scanAll(WindowHandle start, forms::PopupMenu& tray,
                          const forms::MenuNotify& onWindowItem, const forms::MenuNotify& onExit) {
    // The tree is filled unseen and painted once at the end.
    forms::TreeView::Update update(tree_);
    state_.WindowCount = 0;
    state_.WindowHandles.clear();
    state_.WindowHandles.reserve(kScanRoom);
    tree_.clear();
    tray.clear();

    for (WindowHandle w = wm_.GetWindow(start, winapi::GW_HWNDFIRST); w;
         w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        Listed listed;
        if (!passes(w, true, false, listed)) continue;
        bool hasCaption = !listed.title.empty();
        // A top-level window's class matters only as the text of one without caption.
        std::string text =
            nodeText(listed.title, hasCaption ? std::string() : wm_.AnsiToUtf8(GetWClass(wm_, w)));
        append(w);
        int image = hasCaption ? picture::kTopLevelWithCaption : picture::kNoCaption;
        if (!listed.visible)
            image = hasCaption ? picture::kInvisibleWithCaption : picture::kInvisibleNoCaption;
        forms::TreeNode* node = tree_.addRoot(text, image);
        if (options_.ShowChildWindows())
            scanChilds(wm_.GetWindow(w, winapi::GW_CHILD), node, listed.cloaked);
        tray.add("", text, onWindowItem);
    }
    tray.add("N2", "-");
    tray.add("Exit2", "Exit", onExit);
    state_.WindowHandles.resize(static_cast<std::size_t>(state_.WindowCount));
}

void TreeScanner::scanChilds(WindowHandle first, forms::TreeNode* parent, bool cloakedAbove) {
    if (!first) return;
    for (WindowHandle w = wm_.GetWindow(first, winapi::GW_HWNDFIRST); w;
         w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        Listed listed;
        if (!passes(w, false, cloakedAbove, listed)) continue;
        // The class decides a child's picture whether or not it has a caption.
        std::string className = GetWClass(wm_, w);
        bool hasCaption = !listed.title.empty();
        std::string text = hasCaption ? listed.title : nodeText("", wm_.AnsiToUtf8(className));
        append(w);
        int image = hasCaption ? picture::kChildWithCaption : picture::kNoCaption;
        if (!listed.visible)
            image = hasCaption ? picture::kInvisibleWithCaption : picture::kInvisibleNoCaption;
        if (className == "Static" && hasCaption) image = picture::kStatic;
        if (className == "Button" && hasCaption) image = picture::kButton;
        if (className == "ComboBox") image = picture::kComboBox;
        forms::TreeNode* node = tree_.addChild(parent, text, image);
        if (WindowHandle child = wm_.GetWindow(w, winapi::GW_CHILD))
            scanChilds(child, node, cloakedAbove);
    }
}

} // namespace veilon::inventory
