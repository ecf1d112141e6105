// A refresh fills the tree again over the nodes it has: it must end exactly as
// clearing the tree and filling it anew would (nodes, texts, pictures, the
// list of windows, the tray menu, the selection and its events), while the
// back end keeps the items of nodes that stay and is told only what differs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/components.h"
#include "forms/tree_view.h"
#include "inventory/tree_scan.h"
#include "program_fixture.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {
namespace {

using forms::TreeNode;
using forms::TreeView;

// The items a back end holds, made, changed and removed only as the tree view
// tells it, as a tree control's are.
struct ItemMirror : forms::ControlPeer {
    struct Item {
        std::string text;
        int image = 0;
        const TreeNode* node = nullptr;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
    };
    std::vector<std::unique_ptr<Item>> roots;
    int adds = 0, changes = 0, removes = 0, clears = 0;

    static Item* itemOf(const TreeNode* node) {
        return node ? reinterpret_cast<Item*>(node->peerData) : nullptr;
    }
    void changed(forms::Change) override {}
    void treeNodeAdded(TreeNode& node) override {
        ++adds;
        auto item = std::make_unique<Item>();
        item->text = node.text();
        item->image = node.imageIndex();
        item->node = &node;
        item->parent = itemOf(node.parent());
        node.peerData = reinterpret_cast<std::uintptr_t>(item.get());
        (item->parent ? item->parent->children : roots).push_back(std::move(item));
    }
    void treeNodeChanged(TreeNode& node, unsigned parts) override {
        ++changes;
        Item* item = itemOf(&node);
        if (parts & forms::kNodeText) item->text = node.text();
        if (parts & forms::kNodeImage) item->image = node.imageIndex();
    }
    void treeNodeRemoved(TreeNode& node) override {
        ++removes;
        Item* item = itemOf(&node);
        auto& siblings = item->parent ? item->parent->children : roots;
        std::erase_if(siblings, [&](const auto& i) { return i.get() == item; });
    }
    void treeCleared() override {
        ++clears;
        roots.clear();
    }
    void resetCounts() { adds = changes = removes = clears = 0; }
};

// Pre-order lines "depth text picture" of a model or a mirror, for comparing.
std::vector<std::string> lines(const TreeView& tree) {
    std::vector<std::string> out;
    std::function<void(const TreeNode*, int)> walk = [&](const TreeNode* n, int depth) {
        out.push_back(std::to_string(depth) + " " + n->text() + " #" +
                      std::to_string(n->imageIndex()));
        for (std::size_t i = 0; i < n->childCount(); ++i)
            walk(n->child(i), depth + 1);
    };
    for (std::size_t i = 0; i < tree.rootCount(); ++i)
        walk(tree.root(i), 0);
    return out;
}

// The mirror holds one item per node, in the nodes' order, each pointing at
// its own node, with the node's text and picture.
void expectMirrorMatches(const TreeView& tree, const ItemMirror& mirror) {
    std::function<void(const std::vector<std::unique_ptr<ItemMirror::Item>>&,
                       std::function<const TreeNode*(std::size_t)>, std::size_t)>
        compare = [&](const auto& items, auto nodeAt, std::size_t count) {
            ASSERT_EQ(items.size(), count);
            for (std::size_t i = 0; i < count; ++i) {
                const TreeNode* n = nodeAt(i);
                const ItemMirror::Item& item = *items[i];
                ASSERT_EQ(item.node, n) << n->text();
                EXPECT_EQ(item.text, n->text());
                EXPECT_EQ(item.image, n->imageIndex()) << n->text();
                compare(
                    item.children, [n](std::size_t j) { return n->child(j); }, n->childCount());
            }
        };
    compare(
        mirror.roots, [&](std::size_t i) { return tree.root(i); }, tree.rootCount());
}

struct Options : inventory::ScanOptions {
    bool child = true, self = false, captionless = true, invisible = false;
    bool ShowChildWindows() const override { return child; }
    bool ShowSelfWindows() const override { return self; }
    bool ShowCaptionlessWindows() const override { return captionless; }
    bool ShowInvisibleWindows() const override { return invisible; }
};

// One tree with its list, tray menu and a mirroring back end, scanned as the
// main window scans.
struct Scanned {
    TreeView tree{"Tree", nullptr};
    ItemMirror* mirror = nullptr;
    std::vector<WindowHandle> handles;
    std::int32_t count = 0;
    forms::PopupMenu tray{"Popup"};
    std::vector<std::string> events; // OnChange, with what was selected then

    Scanned() {
        auto peer = std::make_unique<ItemMirror>();
        mirror = peer.get();
        tree.attachPeer(std::move(peer));
        tree.OnChange = [this](forms::Control&) {
            events.push_back(tree.selected() ? tree.selected()->text() : "none");
        };
    }
    void scan(SimDesktop& d, const Options& options, WindowHandle own) {
        inventory::TreeScanner(d, tree, {handles, count}, options, {own})
            .scanAll(
                own, tray, [](forms::MenuItem&) {}, [](forms::MenuItem&) {});
    }
    // How the tree was refreshed before: emptied, then filled anew.
    void clearAndScan(SimDesktop& d, const Options& options, WindowHandle own) {
        tree.clear();
        scan(d, options, own);
    }
    std::vector<std::string> trayCaptions() const {
        std::vector<std::string> out;
        for (const auto& item : tray.items())
            out.push_back(item->caption() + (item->OnClick ? " (click)" : ""));
        return out;
    }
    TreeNode* node(const std::string& text) const {
        for (std::size_t i = 0; i < tree.count(); ++i)
            if (tree.nodeAt(i)->text() == text) return tree.nodeAt(i);
        return nullptr;
    }
};

// Both ended alike, and each one's back end shows its tree.
void expectSameResult(const Scanned& refilled, const Scanned& fresh) {
    EXPECT_EQ(lines(refilled.tree), lines(fresh.tree));
    EXPECT_EQ(refilled.tree.count(), fresh.tree.count());
    EXPECT_EQ(refilled.handles, fresh.handles);
    EXPECT_EQ(refilled.count, fresh.count);
    EXPECT_EQ(refilled.trayCaptions(), fresh.trayCaptions());
    EXPECT_EQ(refilled.tree.selected(), nullptr);
    EXPECT_EQ(refilled.tree.selectionMoves(), fresh.tree.selectionMoves());
    EXPECT_EQ(refilled.events, fresh.events);
    expectMirrorMatches(refilled.tree, *refilled.mirror);
    expectMirrorMatches(fresh.tree, *fresh.mirror);
    // Absolute indexes count every node once, in pre-order.
    for (std::size_t i = 0; i < refilled.tree.count(); ++i)
        ASSERT_EQ(refilled.tree.absoluteIndex(refilled.tree.nodeAt(i)), i);
    EXPECT_EQ(refilled.tree.nodeAt(refilled.tree.count()), nullptr);
}

// A small desktop of three programs, one hidden one, and Veilon's own window.
struct Desktop {
    SimDesktop d;
    WindowHandle own, editor, edit, tools, ok, combo, browser, tab, hidden, inner, mail, inbox,
        ready;
    WindowHandle make(const std::string& caption, const std::string& cls, WindowHandle parent = 0,
                      bool visible = true) {
        SimWindowSpec spec;
        spec.caption = caption;
        spec.className = cls;
        spec.parent = parent;
        spec.visible = visible;
        return d.create(spec);
    }
    Desktop() {
        own = make("Veilon", "TForm1");
        editor = make("Editor", "Window");
        edit = make("", "Edit", editor);
        tools = make("Tools", "Panel", editor);
        ok = make("OK", "Button", tools);
        combo = make("", "ComboBox", editor);
        browser = make("Browser", "Window");
        tab = make("Tab 1", "Static", browser);
        hidden = make("Hidden", "Window", 0, false);
        inner = make("Inner", "Window", hidden);
        mail = make("Mail", "Window");
        inbox = make("Inbox", "Window", mail);
        ready = make("Ready", "Static", mail);
    }
};

struct Work {
    int adds, changes, removes;
};

struct Change {
    const char* what;
    std::function<void(Desktop&)> change;
    // What the back end is told at most, where it is plain; the tree control's
    // work is what a refresh in place saves.
    std::optional<Work> work = std::nullopt;
    bool invisibleListed = false;
};

void PrintTo(const Change& c, std::ostream* out) {
    *out << c.what;
}

class TreeRefill : public ::testing::TestWithParam<Change> {};

TEST_P(TreeRefill, EndsAsAFreshFillOfTheSameDesktop) {
    const Change& c = GetParam();
    Desktop desk;
    Options options;
    options.invisible = c.invisibleListed;
    Scanned refilled, fresh;
    refilled.scan(desk.d, options, desk.own);
    fresh.scan(desk.d, options, desk.own);
    // A node deep down is selected in both.
    refilled.tree.select(refilled.node("OK"));
    fresh.tree.select(fresh.node("OK"));
    refilled.events.clear();
    fresh.events.clear();

    c.change(desk);
    refilled.mirror->resetCounts();
    refilled.scan(desk.d, options, desk.own);
    fresh.clearAndScan(desk.d, options, desk.own);

    expectSameResult(refilled, fresh);
    EXPECT_EQ(refilled.events, std::vector<std::string>{"none"});
    EXPECT_EQ(refilled.mirror->clears, 0);
    if (c.work) {
        EXPECT_EQ(refilled.mirror->adds, c.work->adds);
        EXPECT_EQ(refilled.mirror->changes, c.work->changes);
        EXPECT_EQ(refilled.mirror->removes, c.work->removes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DesktopChanges, TreeRefill,
    ::testing::Values(
        Change{"nothing", [](Desktop&) {}, Work{0, 0, 0}},
        Change{"renamed", [](Desktop& k) { k.d.setCaption(k.browser, "Browser - news"); },
               Work{0, 1, 0}},
        // Its class becomes its text, and the picture of a window without one.
        Change{"caption gone", [](Desktop& k) { k.d.setCaption(k.tools, ""); }, Work{0, 1, 0}},
        // The same texts: only the pictures of the window and its child change.
        Change{"hidden, listed", [](Desktop& k) { k.d.setVisible(k.mail, false); }, Work{0, 2, 0},
               true},
        Change{"shown, listed", [](Desktop& k) { k.d.setVisible(k.hidden, true); }, Work{0, 2, 0},
               true},
        Change{"hidden", [](Desktop& k) { k.d.setVisible(k.mail, false); }, Work{0, 0, 1}},
        Change{"shown", [](Desktop& k) { k.d.setVisible(k.hidden, true); }},
        Change{"closed", [](Desktop& k) { k.d.destroy(k.browser); }},
        Change{"last closed", [](Desktop& k) { k.d.destroy(k.mail); }, Work{0, 0, 1}},
        Change{"opened at the bottom", [](Desktop& k) { k.make("Last", "Window"); }, Work{1, 0, 0}},
        Change{"opened at the top",
               [](Desktop& k) {
                   WindowHandle w = k.make("New", "Window");
                   k.make("New child", "Window", w);
                   k.d.bringToTop(w);
               }},
        Change{"raised", [](Desktop& k) { k.d.bringToTop(k.mail); }},
        Change{"children appear",
               [](Desktop& k) {
                   WindowHandle tab2 = k.make("Tab 2", "Static", k.browser);
                   k.make("Frame", "Window", tab2);
                   k.make("Cancel", "Button", k.tools);
               },
               Work{3, 0, 0}},
        Change{"children go",
               [](Desktop& k) {
                   k.d.destroy(k.edit);
                   k.d.destroy(k.inbox);
               }},
        Change{"every child goes",
               [](Desktop& k) {
                   for (WindowHandle w : {k.edit, k.tools, k.combo, k.tab, k.inbox, k.ready})
                       k.d.destroy(w);
               }},
        Change{"a child moves", [](Desktop& k) { k.d.setParent(k.ok, k.browser); }},
        Change{"every program closes",
               [](Desktop& k) {
                   for (WindowHandle w : {k.editor, k.browser, k.hidden, k.mail})
                       k.d.destroy(w);
               },
               Work{0, 0, 3}}),
    [](const ::testing::TestParamInfo<Change>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ' || ch == ',') ch = '_';
        return name;
    });

TEST(TreeRefillSelection, WithNothingSelectedNoEventIsRaisedAndTheSelectionDoesNotMove) {
    Desktop desk;
    Options options;
    Scanned refilled;
    refilled.scan(desk.d, options, desk.own);
    std::uint64_t moves = refilled.tree.selectionMoves();
    refilled.scan(desk.d, options, desk.own);
    EXPECT_TRUE(refilled.events.empty());
    EXPECT_EQ(refilled.tree.selectionMoves(), moves);
    EXPECT_EQ(refilled.tree.selected(), nullptr);
}

// The desktop changes while the walk runs: after each call in turn, a window
// closes, opens, is renamed or hidden. The tree filled in place must be the
// one a fresh fill makes from the same answers.
TEST(TreeRefillDuringTheWalk, EachChangeAtEachCallEndsAsAFreshFillFromTheSameAnswers) {
    const std::vector<std::pair<const char*, std::function<void(Desktop&)>>> changes{
        {"a program closes", [](Desktop& k) { k.d.destroy(k.editor); }},
        {"a child closes", [](Desktop& k) { k.d.destroy(k.tools); }},
        {"a program opens on top",
         [](Desktop& k) {
             WindowHandle w = k.make("New", "Window");
             k.make("New child", "Button", w);
             k.d.bringToTop(w);
         }},
        {"a child opens", [](Desktop& k) { k.make("Tab 2", "Static", k.browser); }},
        {"renamed", [](Desktop& k) { k.d.setCaption(k.tab, "Tab one"); }},
        {"hidden", [](Desktop& k) { k.d.setVisible(k.browser, false); }},
        {"raised", [](Desktop& k) { k.d.bringToTop(k.mail); }},
        // The scan ends there by the error: the nodes listed so far stay.
        {"a call fails", [](Desktop&) { throw winapi::WindowManagerError("refused"); }},
    };
    Options options;
    // How many calls one refresh makes on this desktop.
    std::size_t calls = 0;
    {
        Desktop desk;
        Scanned probe;
        desk.d.clearCalls();
        probe.scan(desk.d, options, desk.own);
        calls = desk.d.calls().size();
    }
    ASSERT_GT(calls, 20u);
    std::vector<std::string> unchanged;
    {
        Desktop desk;
        Scanned plain;
        plain.scan(desk.d, options, desk.own);
        unchanged = lines(plain.tree);
    }
    for (const auto& [what, change] : changes) {
        int differed = 0; // fills that met the change
        for (std::size_t at = 1; at <= calls; ++at) {
            SCOPED_TRACE(std::string(what) + " after call " + std::to_string(at));
            // Two alike desktops, each with a tree filled and a node selected.
            Desktop a, b;
            Scanned refilled, fresh;
            refilled.scan(a.d, options, a.own);
            fresh.scan(b.d, options, b.own);
            refilled.tree.select(refilled.node("Inbox"));
            fresh.tree.select(fresh.node("Inbox"));
            for (Desktop* k : {&a, &b}) {
                k->d.clearCalls();
                k->d.setCallHook([k, at, &change](const winapi::SimCall&) {
                    if (k->d.calls().size() == at) change(*k);
                });
            }
            bool refillFailed = false, freshFailed = false;
            try {
                refilled.scan(a.d, options, a.own);
            } catch (const winapi::WindowManagerError&) {
                refillFailed = true;
            }
            try {
                fresh.clearAndScan(b.d, options, b.own);
            } catch (const winapi::WindowManagerError&) {
                freshFailed = true;
            }
            EXPECT_EQ(refillFailed, freshFailed);
            a.d.setCallHook(nullptr);
            b.d.setCallHook(nullptr);
            ASSERT_EQ(a.d.callTexts(), b.d.callTexts());
            expectSameResult(refilled, fresh);
            if (HasFailure()) return;
            differed += lines(refilled.tree) != unchanged;
        }
        EXPECT_GT(differed, 0) << what;
    }
}

// Through the main window: "Refresh list of windows..." after the desktop
// changed gives what a fresh fill of the same desktop gives, and then selects
// the first node as before.
class RefreshInPlace : public ProgramTest {};

TEST_F(RefreshInPlace, TheMainWindowsTreeListAndTrayMenuAreThoseOfAFreshFill) {
    WindowHandle editor = window("Editor");
    window("", "Edit", editor);
    WindowHandle panel = window("Panel", "Panel", editor);
    WindowHandle ok = window("OK", "Button", panel);
    WindowHandle mail = window("Mail");
    window("Inbox", "Window", mail);
    startAndScan();
    ui::TForm1& f = form1();
    select(ok);
    std::vector<std::string> events;
    auto inner = f.Tree->OnChange;
    f.Tree->OnChange = [&](forms::Control& s) {
        events.push_back(f.Tree->selected() ? f.Tree->selected()->text() : "none");
        inner(s);
    };
    std::uint64_t moves = f.Tree->selectionMoves();

    desktop.destroy(panel);
    desktop.setCaption(mail, "Mail (2)");
    WindowHandle news = window("News");
    window("Headline", "Static", news);
    desktop.bringToTop(news);
    f.Button1->userClick();

    // The same desktop filled afresh, with the main window's options and own windows.
    TreeView freshTree("Fresh", nullptr);
    std::vector<WindowHandle> freshHandles;
    std::int32_t freshCount = 0;
    forms::PopupMenu freshTray("FreshPopup");
    inventory::TreeScanner(desktop, freshTree, {freshHandles, freshCount}, *ui::Form2,
                           f.ScannedOwnWindows())
        .scanAll(
            f.handle(), freshTray, [](forms::MenuItem&) {}, [](forms::MenuItem&) {});

    EXPECT_EQ(lines(*f.Tree), lines(freshTree));
    EXPECT_EQ(f.WindowHandles, freshHandles);
    EXPECT_EQ(f.WindowCount, freshCount);
    std::vector<std::string> tray, freshItems;
    for (const auto& item : f.Popup.items())
        tray.push_back(item->name() + ":" + item->caption());
    for (const auto& item : freshTray.items())
        freshItems.push_back(item->name() + ":" + item->caption());
    EXPECT_EQ(tray, freshItems);
    EXPECT_EQ(tray.front(), ":News");
    // Dropped first, as clearing drops it, then the first node.
    EXPECT_EQ(events, (std::vector<std::string>{"none", "News"}));
    EXPECT_EQ(f.Tree->selectionMoves(), moves + 2);
    EXPECT_EQ(f.Tree->selected(), f.Tree->nodeAt(0));
    EXPECT_EQ(f.SelectedWindow(), news);
}

} // namespace
} // namespace veilon::test
