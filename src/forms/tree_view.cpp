/*
 * Keeps a tree of nodes, owned through the root list, and its selection, and passes changes on to
 * the native peer when there is one. The model changes first, then the peer is told, and the
 * program's handler runs last, so it sees the finished state. User input moves the selection
 * through the same select() that the program uses, before any event of its own is raised.
 */
#include "forms/tree_view.h"

#include <stdexcept>

#include "forms/application.h"

namespace veilon::forms {

void TreeNode::setImageIndex(int index) {
    if (index == imageIndex_) return;
    imageIndex_ = index;
    if (tree_ && tree_->peer()) tree_->peer()->treeNodeChanged(*this);
}

void TreeNode::setBold(bool bold) {
    if (bold == bold_) return;
    bold_ = bold;
    if (tree_ && tree_->peer()) tree_->peer()->treeNodeChanged(*this);
}

void TreeView::clear() {
    bool hadSelection = selected_ != nullptr;
    if (selected_) ++selectionMoves_;
    selected_ = nullptr;
    roots_.clear();
    count_ = 0;
    // By now the nodes are destroyed, so a peer must not follow node pointers it kept.
    if (peer()) peer()->treeCleared();
    if (hadSelection && OnChange) OnChange(*this);
}

TreeNode* TreeView::add(TreeNode* parent, std::string text, int imageIndex) {
    auto node = std::make_unique<TreeNode>();
    node->text_ = std::move(text);
    node->imageIndex_ = imageIndex;
    node->parent_ = parent;
    node->tree_ = this;
    TreeNode* raw = node.get();
    (parent ? parent->children_ : roots_).push_back(std::move(node));
    ++count_;
    if (peer()) peer()->treeNodeAdded(*raw);
    return raw;
}

TreeNode* TreeView::addRoot(std::string text, int imageIndex) {
    return add(nullptr, std::move(text), imageIndex);
}

TreeNode* TreeView::addChild(TreeNode* parent, std::string text, int imageIndex) {
    if (!parent) throw std::logic_error("TreeView::addChild without a parent");
    return add(parent, std::move(text), imageIndex);
}

void TreeView::beginUpdate() {
    if (updateDepth_++ == 0 && peer()) peer()->treeUpdating(true);
}

void TreeView::endUpdate() {
    // An end without a beginning is ignored, which keeps the depth from going below 0.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ == 0 && peer()) peer()->treeUpdating(false);
}

TreeNode* TreeView::nodeAt(std::size_t absoluteIndex) const {
    if (absoluteIndex >= count_) return nullptr;
    // Skip whole subtrees whose size lies before the index.
    std::size_t index = 0;
    std::vector<const TreeNode*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const TreeNode* n = stack.back();
        stack.pop_back();
        if (index == absoluteIndex) return const_cast<TreeNode*>(n);
        ++index;
        // Children go on the stack last to first, so the first is popped next. Root A with
        // children B and C, then root D, count as A 0, B 1, C 2, D 3.
        for (std::size_t i = n->childCount(); i-- > 0;)
            stack.push_back(n->child(i));
    }
    return nullptr;
}

std::size_t TreeView::absoluteIndex(const TreeNode* node) const {
    // Count the nodes before it in pre-order: for each ancestor level, every
    // earlier sibling with its whole subtree, plus the ancestor itself.
    auto subtreeSize = [](const TreeNode* n) {
        std::size_t size = 0;
        std::vector<const TreeNode*> stack{n};
        while (!stack.empty()) {
            const TreeNode* x = stack.back();
            stack.pop_back();
            ++size;
            for (std::size_t i = 0; i < x->childCount(); ++i)
                stack.push_back(x->child(i));
        }
        return size;
    };
    std::size_t index = 0;
    // For C, second child of the first root A, sibling B adds 1 and parent A adds 1, giving 2. A
    // null node gives 0, the same as the first root.
    for (const TreeNode* n = node; n; n = n->parent()) {
        const TreeNode* p = n->parent();
        std::size_t siblings = p ? p->childCount() : roots_.size();
        for (std::size_t i = 0; i < siblings; ++i) {
            const TreeNode* s = p ? p->child(i) : roots_[i].get();
            if (s == n) break;
            index += subtreeSize(s);
        }
        if (p) ++index; // the parent itself comes first
    }
    return index;
}

void TreeView::select(TreeNode* node) {
    // Selecting the same node again raises nothing; null is accepted and clears the selection.
    if (node == selected_) return;
    selected_ = node;
    ++selectionMoves_;
    notify(Change::Selection);
    if (OnChange) OnChange(*this);
}

void TreeView::userSelect(TreeNode* node) {
    select(node);
}

void TreeView::userClickNode(TreeNode* node) {
    if (node) select(node);
    if (OnClick) dispatch([&] { OnClick(*this); });
}

void TreeView::userDblClickNode(TreeNode* node) {
    if (node) select(node);
    if (OnDblClick) dispatch([&] { OnDblClick(*this); });
}

void TreeView::userContextMenu(TreeNode* node, winapi::Point at) {
    if (node) userClickNode(node);
    // Checked after the click, whose handlers may have changed the selection.
    if (!popupMenu || !selected_) return;
    PopupMenu& menu = *popupMenu;
    Application* app = application();
    if (!app) return;
    // OnPopup runs before the menu opens, so its handler can still adjust the menu.
    app->dispatch([&] {
        if (menu.OnPopup) menu.OnPopup(menu);
    });
    app->backend().popupMenu(menu, at);
}

void TreeView::userKey(std::uint16_t key, TreeNode* newSelection, ShiftState shift) {
    if (newSelection) select(newSelection);
    if (OnKeyUp) dispatch([&] { OnKeyUp(*this, key, shift); });
}

} // namespace veilon::forms
