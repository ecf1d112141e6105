// A rule's changes and the user's click that follows them reach the window's
// program in the order they were made, whatever work the program has queued:
// the click's later change stays, and the boxes read back what the window has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/apply.h"
#include "rules/enforcement.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {
namespace {

using namespace winapi;

// The program has just shown its window and has work of its own queued when
// the rule comes; the user then clears "Stay on the top" (or sets
// "Invisible") at once. The window ends as the click says, and with the
// rule's place, which came first.
TEST(RuleThenClick, TheUsersLaterChangeStaysOverTheRulesEarlierOne) {
    struct Case {
        const char* name;
        int box;
        bool topmost, visible;
    };
    for (const Case& c : {Case{"\"Stay on the top\" cleared", 2, false, true},
                          Case{"\"Invisible\" set", 8, true, false}}) {
        SCOPED_TRACE(c.name);
        SimDesktop desktop;
        SimWindowSpec main;
        main.className = "TForm1";
        main.thread = SimDesktop::kProgramThread;
        main.ownThread = true;
        const WindowHandle m = desktop.create(main);
        const rules::WalkScope scope{m, {m}, SimDesktop::kSetLayeredProc};
        rules::TSavedWindow rule;
        rule.ClassName = "Ruled";
        rule.ExStyle = 0x100;
        rule.Style = WS_VISIBLE | 0x00CF0000;
        rule.Bounds = {10, 20, 210, 170};
        rule.StayOnTop = true;
        const std::vector<rules::TSavedWindow> rules{rule};
        SimWindowSpec s;
        s.className = "Ruled";
        s.style = 0x00CF0000; // as the rule has it but for its place
        s.exStyle = 0x100;
        s.rect = {300, 300, 400, 400};
        const WindowHandle w = desktop.create(s);
        desktop.setQueuedWork(w, 15);

        rules::Enforcer enforcer(desktop);
        enforcer.tick(scope, rules);
        desktop.retrieveMessages();
        enforcer.onAnnouncements(scope, rules);
        ASSERT_TRUE(enforcer.applied().contains(w));

        forms::CheckBox topmost("CheckBox2", nullptr), invisible("CheckBox8", nullptr);
        topmost.setChecked(c.topmost);
        invisible.setChecked(!c.visible);
        editor::BoxControls boxes{};
        boxes[2] = &topmost;
        boxes[8] = &invisible;
        std::vector<std::string> told;
        EXPECT_TRUE(editor::applyPropertyClick(desktop, w, c.box, boxes, {},
                                               [&](const std::string& t) { told.push_back(t); }));
        EXPECT_TRUE(told.empty());
        desktop.advanceClock(100);
        desktop.retrieveMessages();
        EXPECT_EQ((desktop.GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topmost);
        EXPECT_EQ(desktop.IsWindowVisible(w), c.visible);
        EXPECT_EQ(desktop.rectOf(w), (Rect{10, 20, 210, 170}));
        EXPECT_EQ(desktop.heldMs(), 0u);
    }
}

} // namespace
} // namespace veilon::test
