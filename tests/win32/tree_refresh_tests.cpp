// A refresh after the tree was used (items opened, one selected deep down,
// scrolled down) and the desktop changed: read back with TVM_GETNEXTITEM and
// TVM_GETITEM, the real tree control shows the nodes of the model, in their
// order, with their texts and pictures, every item closed and never opened,
// nothing selected by the scan itself, and its top in view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/tree_scan.h"
#include "ui/main.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"

#include <windows.h>
#include <commctrl.h>

namespace veilon::test {
namespace {

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// What the control shows, item by item in pre-order.
struct ShownItem {
    int depth;
    std::wstring text;
    int image;
    UINT state; // TVIS_EXPANDED, TVIS_EXPANDEDONCE, TVIS_SELECTED
    LPARAM node;
    bool operator==(const ShownItem&) const = default;
};

void PrintTo(const ShownItem& i, std::ostream* out) {
    std::string text(i.text.begin(), i.text.end()); // the tests' texts are ASCII
    *out << i.depth << " \"" << text << "\" #" << i.image << " state " << std::hex << i.state
         << std::dec;
}

// The view: the first item shown and the vertical scroll bar's place.
struct View {
    HTREEITEM firstVisible;
    int vertical;
};

HTREEITEM next(HWND tree, UINT how, HTREEITEM from = nullptr) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

std::vector<ShownItem> readBack(HWND tree) {
    std::vector<ShownItem> out;
    auto walk = [&](auto& self, HTREEITEM item, int depth) -> void {
        for (; item; item = next(tree, TVGN_NEXT, item)) {
            wchar_t text[300] = {};
            TVITEMW tv{};
            tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_STATE | TVIF_PARAM;
            tv.hItem = item;
            tv.pszText = text;
            tv.cchTextMax = 300;
            tv.stateMask = TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_SELECTED;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
            out.push_back({depth, text, tv.iImage, tv.state & tv.stateMask, tv.lParam});
            self(self, next(tree, TVGN_CHILD, item), depth + 1);
        }
    };
    walk(walk, next(tree, TVGN_ROOT), 0);
    return out;
}

// The model's nodes as the control should show them, none selected or open.
std::vector<ShownItem> expected(const forms::TreeView& model) {
    std::vector<ShownItem> out;
    auto walk = [&](auto& self, const forms::TreeNode* n, int depth) -> void {
        out.push_back({depth, wide(n->text()), n->imageIndex(), 0, reinterpret_cast<LPARAM>(n)});
        for (std::size_t i = 0; i < n->childCount(); ++i)
            self(self, n->child(i), depth + 1);
    };
    for (std::size_t i = 0; i < model.rootCount(); ++i)
        walk(walk, model.root(i), 0);
    return out;
}

View viewOf(HWND tree) {
    return {next(tree, TVGN_FIRSTVISIBLE), GetScrollPos(tree, SB_VERT)};
}

class TreeRefreshUnderWine : public ProgramUnderWine {
protected:
    HWND tree = nullptr;
    HWND appA = nullptr, childA1 = nullptr, childA2 = nullptr, grandchild = nullptr;
    HWND appB = nullptr, childB1 = nullptr, appC = nullptr;

    void SetUp() override {
        ProgramUnderWine::SetUp();
        // More rows than the tree shows: it can be scrolled down.
        for (int i = 0; i < 60; ++i)
            make(("Filler " + std::to_string(i)).c_str());
        appA = make("Refill A");
        childA1 = make("Child A1", appA, nullptr, WS_VISIBLE);
        childA2 = make("Child A2", appA, nullptr, WS_VISIBLE);
        grandchild = make("Grandchild A21", childA2, "Button", WS_VISIBLE);
        appB = make("Refill B");
        childB1 = make("Child B1", appB, nullptr, WS_VISIBLE);
        appC = make("Refill C");
        startProgram();
        backend->pump(400);
        tree = nativeOf(*f().Tree);
        // Hidden windows are listed too, so a window hidden keeps its node
        // and changes only its picture.
        ui::Form2->CheckBox4->setChecked(true);
        f().Button1->userClick();
        backend->pump(50);
    }
    forms::TreeNode* nodeNamed(const std::string& text) {
        for (std::size_t i = 0; i < f().Tree->count(); ++i)
            if (f().Tree->nodeAt(i)->text() == text) return f().Tree->nodeAt(i);
        return nullptr;
    }
    HTREEITEM itemOf(const std::string& text) {
        forms::TreeNode* node = nodeNamed(text);
        return node ? reinterpret_cast<HTREEITEM>(node->peerData) : nullptr;
    }
    // Opened, selected deep down and scrolled, as a user leaves it.
    void useTheTree() {
        ShowWindow(native(f().handle()), SW_SHOWNOACTIVATE);
        for (const char* text : {"Refill A", "Child A2", "Refill B"})
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(itemOf(text)));
        // Opened once and closed again: no longer open, but not as new either.
        SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(itemOf("Refill B")));
        f().Tree->userClickNode(nodeNamed("Grandchild A21"));
        SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE,
                     reinterpret_cast<LPARAM>(itemOf("Child A1")));
        backend->pump(50);
        ASSERT_NE(readBack(tree), expected(*f().Tree));
        ASSERT_GT(viewOf(tree).vertical, 0);
    }
    // Every kind of change a refresh meets.
    void changeTheDesktop() {
        SetWindowTextA(appB, "Refill B renamed");
        ShowWindow(childA1, SW_HIDE); // the same text, another picture
        DestroyWindow(grandchild);
        DestroyWindow(childB1);
        make("Child C1", appC, "Static", WS_VISIBLE);
    }
    // The tree filled again without selecting anything afterwards, as the scan alone leaves it.
    void scanOnly() {
        inventory::TreeScanner(app->windowManager(), *f().Tree,
                               {f().WindowHandles, f().WindowCount}, *ui::Form2,
                               f().ScannedOwnWindows())
            .scanAll(
                f().handle(), f().Popup, [](forms::MenuItem&) {}, [](forms::MenuItem&) {});
        backend->pump(50);
    }
};

TEST_F(TreeRefreshUnderWine, TheControlShowsTheModelsNodesClosedAndUnselectedFromTheTop) {
    useTheTree();
    if (HasFatalFailure()) return;
    changeTheDesktop();
    scanOnly();
    EXPECT_EQ(f().Tree->selected(), nullptr);
    EXPECT_EQ(next(tree, TVGN_CARET), nullptr);
    EXPECT_EQ(readBack(tree), expected(*f().Tree));
    EXPECT_EQ(static_cast<std::size_t>(SendMessageW(tree, TVM_GETCOUNT, 0, 0)), f().Tree->count());
    View view = viewOf(tree);
    ASSERT_GT(f().Tree->rootCount(), 0u);
    EXPECT_EQ(view.firstVisible, reinterpret_cast<HTREEITEM>(f().Tree->root(0)->peerData));
    EXPECT_EQ(view.vertical, 0);
    // The changes are shown.
    ASSERT_NE(nodeNamed("Child A1"), nullptr);
    EXPECT_EQ(nodeNamed("Child A1")->imageIndex(), inventory::picture::kInvisibleWithCaption);
    EXPECT_NE(nodeNamed("Refill B renamed"), nullptr);
    EXPECT_EQ(nodeNamed("Grandchild A21"), nullptr);
    EXPECT_EQ(nodeNamed("Child B1"), nullptr);
    EXPECT_NE(nodeNamed("Child C1"), nullptr);
}

TEST_F(TreeRefreshUnderWine, RefreshListOfWindowsThenSelectsOnlyTheFirstNode) {
    useTheTree();
    if (HasFatalFailure()) return;
    changeTheDesktop();
    f().Button1->userClick();
    backend->pump(50);
    ASSERT_GT(f().Tree->count(), 0u);
    forms::TreeNode* first = f().Tree->nodeAt(0);
    EXPECT_EQ(f().Tree->selected(), first);
    EXPECT_EQ(next(tree, TVGN_CARET), reinterpret_cast<HTREEITEM>(first->peerData));
    std::vector<ShownItem> shown = readBack(tree);
    std::vector<ShownItem> want = expected(*f().Tree);
    want.front().state = TVIS_SELECTED;
    EXPECT_EQ(shown, want);
    EXPECT_EQ(viewOf(tree).vertical, 0);
}

} // namespace
} // namespace veilon::test
