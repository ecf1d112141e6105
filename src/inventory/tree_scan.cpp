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

std::string TreeScanner::shownText(WindowHandle window, const std::string& caption,
                                   const std::string& className) {
    if (!caption.empty()) return displayCaption(wm_, window, caption);
    return nodeText(caption, wm_.AnsiToUtf8(className));
}

bool TreeScanner::passes(WindowHandle window, bool topLevel, Listed& out) {
    bool own = std::find(ownWindows_.begin(), ownWindows_.end(), window) != ownWindows_.end();
    if (own && !options_.ShowSelfWindows()) return false;
    out.visible = wm_.IsWindowVisible(window);
    if (out.visible) {
        out.cloaked = topLevel ? wm_.IsWindowCloaked(window) : cloakedAbove_;
        out.visible = !out.cloaked;
    }
    if (!out.visible && !options_.ShowInvisibleWindows()) return false;
    out.caption = GetWText(wm_, window);
    if (out.caption.empty() && !options_.ShowCaptionlessWindows()) return false;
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
        if (!passes(w, true, listed)) continue;
        listed.text = shownText(w, listed.caption,
                                listed.caption.empty() ? GetWClass(wm_, w) : std::string());
        append(w);
        int image = listed.caption.empty() ? picture::kNoCaption : picture::kTopLevelWithCaption;
        if (!listed.visible)
            image = listed.caption.empty() ? picture::kInvisibleNoCaption
                                           : picture::kInvisibleWithCaption;
        forms::TreeNode* node = tree_.addRoot(listed.text, image);
        if (options_.ShowChildWindows())
            scanChilds(wm_.GetWindow(w, winapi::GW_CHILD), node, listed.cloaked);
        tray.add("", listed.text, onWindowItem);
    }
    tray.add("N2", "-");
    tray.add("Exit2", "Exit", onExit);
    state_.WindowHandles.resize(static_cast<std::size_t>(state_.WindowCount));
}

void TreeScanner::scanChilds(WindowHandle first, forms::TreeNode* parent, bool cloakedAbove) {
    cloakedAbove_ = cloakedAbove;
    walkChilds(first, parent);
    cloakedAbove_ = false;
}

void TreeScanner::walkChilds(WindowHandle first, forms::TreeNode* parent) {
    if (!first) return;
    for (WindowHandle w = wm_.GetWindow(first, winapi::GW_HWNDFIRST); w;
         w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        Listed listed;
        if (!passes(w, false, listed)) continue;
        std::string className = GetWClass(wm_, w);
        listed.text = shownText(w, listed.caption, className);
        append(w);
        bool hasCaption = !listed.caption.empty();
        int image = hasCaption ? picture::kChildWithCaption : picture::kNoCaption;
        if (!listed.visible)
            image = hasCaption ? picture::kInvisibleWithCaption : picture::kInvisibleNoCaption;
        if (className == "Static" && hasCaption) image = picture::kStatic;
        if (className == "Button" && hasCaption) image = picture::kButton;
        if (className == "ComboBox") image = picture::kComboBox;
        forms::TreeNode* node = tree_.addChild(parent, listed.text, image);
        if (WindowHandle child = wm_.GetWindow(w, winapi::GW_CHILD)) walkChilds(child, node);
    }
}

} // namespace veilon::inventory
