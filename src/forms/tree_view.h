#pragma once
// A tree view whose nodes carry a text and a picture number. A node's absolute
// index is its place in a pre-order count of all nodes, from 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/components.h"
#include "forms/controls.h"

namespace veilon::forms {

class TreeView;

class TreeNode {
public:
    const std::string& text() const { return text_; }
    int imageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    // Drawn in bold: the window of the node was changed by the program.
    bool bold() const { return bold_; }
    void setBold(bool bold);
    TreeNode* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    TreeNode* child(std::size_t i) const { return children_[i].get(); }
    // Back ends keep their own item handle here.
    std::uintptr_t peerData = 0;

private:
    friend class TreeView;
    std::string text_;
    int imageIndex_ = 0;
    bool bold_ = false;
    TreeView* tree_ = nullptr;
    TreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children_;
};

class TreeView : public Control {
public:
    TreeView(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }

    void clear();
    // A node is added with its picture, so a back end makes it in one step.
    TreeNode* addRoot(std::string text, int imageIndex = 0); // after the last root
    TreeNode* addChild(TreeNode* parent, std::string text,
                       int imageIndex = 0); // after parent's last child
    // Between beginUpdate and endUpdate (nested calls count) a back end need not
    // show each change: the tree is painted once at the end, as it then stands.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return updateDepth_ > 0; }
    // Holds an update for the life of a scope.
    class Update {
    public:
        explicit Update(TreeView& tree) : tree_(tree) { tree_.beginUpdate(); }
        ~Update() { tree_.endUpdate(); }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        TreeView& tree_;
    };
    std::size_t count() const { return count_; }
    std::size_t rootCount() const { return roots_.size(); }
    TreeNode* root(std::size_t i) const { return roots_[i].get(); }
    TreeNode* nodeAt(std::size_t absoluteIndex) const;
    // Pre-order position of node, from 0.
    std::size_t absoluteIndex(const TreeNode* node) const;

    TreeNode* selected() const { return selected_; }
    // Selecting from the program raises no click.
    void select(TreeNode* node);
    // How often the selection has moved, by the user or the program: tells
    // whether a key moved it.
    std::uint64_t selectionMoves() const { return selectionMoves_; }

    // Picture shown for the selected node, whatever its own picture.
    int selectedImageIndex = 0;
    int indent = 19;
    bool readOnly = true;
    bool hotTrack = false;
    int imageListId = 0;

    Notify OnClick;
    Notify OnDblClick;
    KeyEvent OnKeyUp;
    // The selection moved, by the user or the program (also to none).
    Notify OnChange;
    // User input: a click on a node selects it, then raises OnClick.
    void userClickNode(TreeNode* node);
    void userDblClickNode(TreeNode* node);
    // A key press moves the selection (if it moves); its release raises OnKeyUp.
    void userKey(std::uint16_t key, TreeNode* newSelection = nullptr, ShiftState shift = 0);
    // A back end reports a selection made by native input without a click.
    void userSelect(TreeNode* node);
    // The menu a right click on a node (or the menu key) opens.
    PopupMenu* popupMenu = nullptr;
    // A right click on a node selects it as a click does, then opens the
    // menu at the point; on no node, or with the menu key (node null), the
    // menu is for the selected node.
    void userContextMenu(TreeNode* node, winapi::Point at);

private:
    TreeNode* add(TreeNode* parent, std::string text, int imageIndex);
    friend class TreeNode;

    int updateDepth_ = 0;
    std::vector<std::unique_ptr<TreeNode>> roots_;
    std::size_t count_ = 0;
    TreeNode* selected_ = nullptr;
    std::uint64_t selectionMoves_ = 0;
};

} // namespace veilon::forms
