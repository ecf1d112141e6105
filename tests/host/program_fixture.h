#pragma once
// A whole program on the simulated desktop: the four forms created in order,
// the loop on a virtual clock, dialogs answered by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/program.h"
#include "forms/application.h"
#include "forms/headless/headless_backend.h"
#include "ui/Unit1.h"
#include "ui/main.h"
#include "ui/nit3.h"
#include "ui/savewnd.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {

using winapi::Rect;
using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

// A fresh directory for the rule file, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veilon-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        path_ += '/';
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class ProgramTest : public ::testing::Test {
protected:
    SimDesktop desktop;
    forms::HeadlessBackend backend{desktop};
    TempDir store;
    std::unique_ptr<forms::Application> app;

    // Creates the forms as the entry point does and starts the loop.
    void start() {
        create();
        app->run();
    }
    void create() {
        app = std::make_unique<forms::Application>(backend);
        app::createForms(*app, store.path());
    }
    void advance(std::uint64_t ms) { backend.advance(ms); }
    // Start-up to the first scan.
    void startAndScan() {
        start();
        advance(20);
    }
    void TearDown() override { app.reset(); }

    ui::TForm1& form1() { return *ui::Form1; }
    WindowHandle own(const forms::Form& f) const { return f.handle(); }
    // A user's click on the tree node of window w.
    void select(WindowHandle w) {
        ui::TForm1& f = form1();
        auto at = std::find(f.WindowHandles.begin(), f.WindowHandles.end(), w);
        ASSERT_NE(at, f.WindowHandles.end());
        f.Tree->userClickNode(
            f.Tree->nodeAt(static_cast<std::size_t>(at - f.WindowHandles.begin())));
    }

    // The dialogs shown so far, of one kind.
    std::vector<forms::DialogRecord> shown(forms::DialogKind kind) const {
        std::vector<forms::DialogRecord> out;
        for (const auto& d : backend.dialogs())
            if (d.kind == kind) out.push_back(d);
        return out;
    }

    WindowHandle window(std::string caption, std::string cls = "Window", WindowHandle parent = 0,
                        bool visible = true) {
        SimWindowSpec desc;
        desc.caption = std::move(caption);
        desc.className = std::move(cls);
        desc.parent = parent;
        desc.visible = visible;
        desc.rect = {10, 20, 410, 320};
        return desktop.create(desc);
    }

    // Clicks the first node of this text.
    void selectNode(const std::string& text) {
        forms::TreeView& tree = *ui::Form1->Tree;
        for (std::size_t i = 0; i < tree.count(); ++i)
            if (tree.nodeAt(i)->text() == text) {
                tree.userClickNode(tree.nodeAt(i));
                return;
            }
        FAIL() << "no node " << text;
    }

    // Node texts of the tree in pre-order, each indented by its depth.
    std::vector<std::string> treeTexts() const {
        std::vector<std::string> out;
        const forms::TreeView& tree = *ui::Form1->Tree;
        for (std::size_t i = 0; i < tree.count(); ++i) {
            const forms::TreeNode* n = tree.nodeAt(i);
            int depth = 0;
            for (const forms::TreeNode* p = n->parent(); p; p = p->parent())
                ++depth;
            out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + n->text());
        }
        return out;
    }
};

} // namespace veilon::test
