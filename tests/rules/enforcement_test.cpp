// Enforcement of saved rules on the simulated desktop: the order of the calls
// that apply a rule, the matching, what is treated once, guarded steps, hung
// windows, what a tick reads, and memory.
#include "rules/enforcement.h"
#include "rules/reference_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rules/enforcement_calls.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::Rect;
using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

TSavedWindow classRule(std::string cls) {
    TSavedWindow r;
    r.ClassName = std::move(cls);
    r.ExStyle = 0x100;
    r.Style = winapi::WS_VISIBLE | 0x00CF0000;
    r.Bounds = {10, 20, 210, 170};
    return r;
}

// Gives the handle of a window that is gone to a new window of class `cls`,
// as the window manager may.
WindowHandle recreate(SimDesktop& d, WindowHandle old, std::string cls) {
    SimWindowSpec again;
    again.className = std::move(cls);
    again.reuseHandle = old;
    return d.create(again);
}

// Raises `window` to the top as the walk steps on from `after`, so that the
// walk, below it by then, misses it. The flag tells whether it happened.
std::shared_ptr<bool> raiseWhenTheWalkLeaves(SimDesktop& d, WindowHandle after,
                                             WindowHandle window) {
    auto raised = std::make_shared<bool>(false);
    d.setCallHook([&d, after, window, raised](const winapi::SimCall& c) {
        if (!*raised && c.name == "GetWindow" && c.args[0] == after &&
            c.args[1] == winapi::GW_HWNDNEXT) {
            *raised = true;
            d.bringToTop(window);
        }
    });
    return raised;
}

// A tick, and what the loop does right after it: it takes its messages (the
// threads asked in the tick answer unless busy) and their windows are treated.
void tickAndAnswer(SimDesktop& d, Enforcer& e, const WalkScope& s,
                   std::span<const TSavedWindow> r) {
    e.tick(s, r);
    d.retrieveMessages();
    e.onAnnouncements(s, r);
}

class EnforcementTest : public ::testing::Test {
protected:
    SimDesktop desktop;
    WalkScope scope;
    std::vector<TSavedWindow> rules;
    WindowHandle anchor; // stands for the main window: the walk starts at its level

    void SetUp() override {
        anchor = make("Veilon", "TForm1");
        scope.levelOf = anchor;
        scope.own = {anchor};
        scope.setLayered = SimDesktop::kSetLayeredProc;
    }
    WindowHandle make(std::string caption, std::string cls, WindowHandle parent = 0,
                      Rect rect = {10, 20, 210, 170}, bool visible = true) {
        SimWindowSpec d;
        d.caption = std::move(caption);
        d.className = std::move(cls);
        d.parent = parent;
        d.rect = rect;
        d.visible = visible;
        return desktop.create(d);
    }
    // A tick, and what the loop does right after it: the threads asked in it
    // answer at once unless hung, and their windows are treated.
    std::vector<std::string> tick(Enforcer& e) {
        desktop.clearCalls();
        tickAndAnswer(desktop, e, scope, rules);
        return desktop.callTexts(CHANGES);
    }
    static std::string h(WindowHandle w) { return std::to_string(w); }
    // A desktop of its own for one case of a table, with the main window's stand-in.
    static WalkScope scopeOn(SimDesktop& d) {
        SimWindowSpec main;
        main.className = "TForm1";
        WindowHandle m = d.create(main);
        return {m, {m}, SimDesktop::kSetLayeredProc};
    }
};

// The applying steps, for a visible window of another program and a rule with
// every option set: no fade (only a window's own thread can fade it), and the
// last changes handed to the window's program without waiting.
TEST_F(EnforcementTest, AppliesTheStepsOfARuleInOrder) {
    WindowHandle w = make("Notepad", "Edit");
    TSavedWindow r = classRule("Edit");
    r.Layered = true;
    r.KeyColor = 0x123456;
    r.Alpha = 0x1C8; // only the low 8 bits count
    r.LayeredFlags = 2;
    r.StayOnTop = true;
    r.SaveVisibility = true;
    r.Disabled = true;
    r.Style = 0x00CF0000; // without WS_VISIBLE: the window is hidden until step 6
    rules = {r};
    Enforcer e(desktop);
    std::string W = h(w);
    EXPECT_EQ(tick(e), (std::vector<std::string>{
                           "AskThread(" + W + ")",
                           "SetWindowLongA(" + W + ",-20,256)",
                           "SetWindowLongA(" + W + ",-16," + std::to_string(r.Style) + ")",
                           "SetLayeredWindowAttributes(" + W + ",1193046,200,2)",
                           "SetWindowPos(" + W + ",-1,10,20,200,150,0)",
                           // the style hid it: it was to be visible, so it is shown
                           "ShowWindow(" + W + ",5)",
                           "EnableWindow(" + W + ",0)",
                           "SetWindowPos(" + W + ",0,10,20,200,150,39)",
                           "ShowWindow(" + W + ",0)",
                           "ShowWindow(" + W + ",5)",
                           "PostMessageA(" + W + ",15,0,0)",
                       }));
    EXPECT_TRUE(e.applied().contains(w));
    // A treated window is not compared again, even after it is changed back.
    desktop.setStyle(w, 0);
    EXPECT_TRUE(tick(e).empty());
}

TEST_F(EnforcementTest, VisibilityStepsFollowInvisibleAndSaveVisibility) {
    struct Case {
        bool visible, invisible, saveVisibility;
        bool endsVisible;
    };
    for (Case c : {Case{true, true, false, false}, Case{true, true, true, false},
                   Case{false, false, false, false}, Case{false, false, true, true},
                   // the fade hid it, and nothing shows it again: the style has no WS_VISIBLE
                   Case{true, false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.visible << c.invisible << c.saveVisibility);
        SimDesktop d;
        WalkScope s = scopeOn(d);
        SimWindowSpec desc;
        desc.visible = c.visible;
        WindowHandle w = d.create(desc);
        TSavedWindow r = classRule("SimWindow");
        r.Style = 0; // the style step itself neither shows nor hides
        r.Invisible = c.invisible;
        r.SaveVisibility = c.saveVisibility;
        Enforcer e(d);
        tickAndAnswer(d, e, s, std::vector<TSavedWindow>{r});
        EXPECT_EQ(d.IsWindowVisible(w), c.endsVisible);
    }
}

TEST_F(EnforcementTest, MatchesByTheTableOfCriteria) {
    WindowHandle w = make("Untitled - Notepad", "Notepad", 0, {5, 6, 105, 106});
    struct Case {
        bool byCaption, byPosition;
        std::string caption, cls;
        TRect bounds;
        bool matches;
    };
    const std::string cap = "Untitled - Notepad";
    const TRect at{5, 6, 105, 106};
    for (const Case& c : {
             Case{false, false, "other", "Notepad", {0, 0, 1, 1}, true},
             Case{false, false, cap, "notepad", at, false}, // class is case-sensitive
             Case{true, false, cap, "Notepad", {0, 0, 1, 1}, true},
             Case{true, false, "untitled - Notepad", "Notepad", at, false},
             Case{true, false, cap + " ", "Notepad", at, false},
             Case{false, true, "other", "Notepad", at, true},
             Case{false, true, cap, "Notepad", {5, 6, 105, 107}, false},
             Case{false, true, cap, "Notepad", {6, 6, 106, 106}, false},
             Case{true, true, cap, "Notepad", at, true},
             Case{true, true, "x", "Notepad", at, false},
             Case{true, true, cap, "Notepad", {5, 6, 104, 106}, false},
         }) {
        SCOPED_TRACE(c.caption + " / " + c.cls);
        TSavedWindow r = classRule(c.cls);
        r.ByCaption = c.byCaption;
        r.ByPosition = c.byPosition;
        r.Caption = c.caption;
        r.Bounds = c.bounds;
        // ByClass plays no part, nor Module while ByModule is clear.
        r.ByClass = !c.byCaption;
        r.Module = "elsewhere.exe";
        EXPECT_EQ(ruleMatches(r, cap, {5, 6, 105, 106}, "Notepad"), c.matches);
        rules = {r};
        Enforcer e(desktop);
        std::vector<std::string> calls = tick(e);
        EXPECT_EQ(e.applied().contains(w), c.matches);
        EXPECT_EQ(calls.empty(), !c.matches);
    }
}

TEST_F(EnforcementTest, AWindowMatchingTwoRulesGetsBothInRuleOrderChildrenToo) {
    WindowHandle top = make("Main", "Frame");
    WindowHandle child = make("OK", "Button", top);
    WindowHandle other = make("Other", "Frame");
    TSavedWindow first = classRule("Frame");
    first.ByCaption = true;
    first.Caption = "Main";
    first.ExStyle = 1;
    TSavedWindow button = classRule("Button");
    button.ExStyle = 3;
    TSavedWindow second = classRule("Frame");
    second.ExStyle = 2;
    rules = {first, button, second};
    Enforcer e(desktop);
    std::vector<std::string> ex;
    for (const std::string& c : tick(e))
        if (c.find(",-20,") != std::string::npos) ex.push_back(c);
    EXPECT_EQ(ex, (std::vector<std::string>{
                      "SetWindowLongA(" + h(top) + ",-20,1)",
                      "SetWindowLongA(" + h(top) + ",-20,2)",
                      "SetWindowLongA(" + h(child) + ",-20,3)",
                      "SetWindowLongA(" + h(other) + ",-20,2)",
                  }));
    EXPECT_EQ(desktop.GetWindowLongA(top, winapi::GWL_EXSTYLE), 2); // the later rule stays
    // The same with the literal walk, which lists a handle once per rule.
    ReferenceWalk ref(desktop);
    ref.tick(scope, rules);
    desktop.retrieveMessages();
    ref.tick(scope, rules); // treats what answered since the last
    EXPECT_EQ(ref.applied(), (std::vector<WindowHandle>{top, top, child, other}));
}

TEST_F(EnforcementTest, OwnWindowsAndEverythingBelowThemAreNeverTreated) {
    WindowHandle options = make("Veilon options...", "TForm2");
    WindowHandle ownChild = make("", "Button", options);
    WindowHandle mainChild = make("", "Button", anchor);
    WindowHandle foreign = make("", "Button");
    scope.own = {anchor, options};
    rules = {classRule("Button"), classRule("TForm1"), classRule("TForm2")};
    Enforcer e(desktop);
    tick(e);
    EXPECT_TRUE(e.applied().contains(foreign));
    // Own windows made later are announced like any other, and left alone too.
    WindowHandle laterChild = make("", "Button", options);
    WindowHandle laterGrandchild = make("", "Button", laterChild);
    for (int i = 0; i < 3; ++i)
        tick(e);
    for (WindowHandle w : {anchor, options, ownChild, mainChild, laterChild, laterGrandchild})
        EXPECT_FALSE(e.applied().contains(w));
    EXPECT_EQ(e.applied().size(), 1u);
}

TEST_F(EnforcementTest, WithNoRulesATickMakesNoCallAtAll) {
    make("a", "Edit");
    Enforcer e(desktop);
    desktop.clearCalls();
    tickAndAnswer(desktop, e, scope, rules);
    for (const auto& c : desktop.calls())
        EXPECT_TRUE(c.name == "WatchWindowEvents" || c.name == "SnapshotWindows") << c.name;
}

TEST_F(EnforcementTest, AFailureInAGroupEndsThatGroupOnly) {
    struct Case {
        const char* failing;
        int times;
        std::vector<std::string> missing;
    };
    // The first style read is the check whether the job needs a worker (the
    // window's extended style is not the rule's, so it does): a failure there
    // only leaves the job to the worker, whose first read fails next.
    for (const Case& c : {
             Case{"GetWindowLongA", 1, {}},
             Case{"GetWindowLongA", 2, {"SetWindowLongA", "SetWindowPos(x,-1"}},
             Case{"IsWindowVisible", 1, {"EnableWindow"}},
             Case{"SetWindowPos", 1, {}},
         }) {
        SCOPED_TRACE(std::string(c.failing) + " x" + std::to_string(c.times));
        SimDesktop d;
        WalkScope s = scopeOn(d);
        WindowHandle w = d.create({});
        TSavedWindow r = classRule("SimWindow");
        r.StayOnTop = true;
        r.SaveVisibility = true;
        d.failCall(c.failing, c.times);
        Enforcer e(d);
        tickAndAnswer(d, e, s, std::vector<TSavedWindow>{r});
        std::vector<std::string> calls = d.callTexts(CHANGES);
        auto has = [&](std::string prefix) {
            auto at = prefix.find("x");
            if (at != std::string::npos) prefix.replace(at, 1, std::to_string(w));
            for (const std::string& t : calls)
                if (t.rfind(prefix, 0) == 0) return true;
            return false;
        };
        for (const std::string& m : c.missing)
            EXPECT_FALSE(has(m)) << m;
        // The later groups and the last steps ran, and the window counts as treated.
        EXPECT_TRUE(has("SetWindowPos(x,0,10,20,200,150,39)") ||
                    std::string(c.failing) == "SetWindowPos");
        EXPECT_TRUE(has("PostMessageA(x,15"));
        EXPECT_TRUE(e.applied().contains(w));
    }
}

TEST_F(EnforcementTest, AChildIsPlacedInItsParentsClientCoordinates) {
    SimWindowSpec parent;
    parent.className = "Frame";
    parent.rect = {100, 200, 700, 600};
    parent.frame = {4, 23, 4, 4};
    WindowHandle p = desktop.create(parent);
    WindowHandle child = make("", "Button", p, {150, 250, 230, 280});
    TSavedWindow r = classRule("Button");
    r.StayOnTop = true;
    r.Bounds = {150, 250, 230, 280}; // screen coordinates at capture
    rules = {r};
    Enforcer e(desktop);
    std::vector<std::string> calls = tick(e);
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "SetWindowPos(" + h(child) + ",-1,46,27,80,30,0)"),
        calls.end());
    Rect now;
    desktop.GetWindowRect(child, now);
    EXPECT_EQ(now, (Rect{150, 250, 230, 280})); // where it was saved, not moved by the frame
}

TEST_F(EnforcementTest, MoreThanAHundredAndOneWindowsAreTreatedAndForgottenWhenGone) {
    std::vector<WindowHandle> made;
    for (int i = 0; i < 150; ++i)
        made.push_back(make("", "Edit"));
    rules = {classRule("Edit"), classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    EXPECT_EQ(e.applied().size(), 150u);
    for (int i = 0; i < 100; ++i)
        desktop.destroy(made[static_cast<std::size_t>(i)]);
    WindowHandle late = make("", "Edit");
    // Only the new window: one question, both rules (the style words written
    // by the first; the frame change, hiding, showing and repaint by each).
    EXPECT_EQ(tick(e).size(), 1u + 6u + 4u);
    EXPECT_TRUE(e.applied().contains(late));
    EXPECT_EQ(e.applied().size(), 51u);
}

TEST_F(EnforcementTest, ANewWindowWithARecycledHandleGetsItsRules) {
    WindowHandle old = make("", "Edit");
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    ASSERT_TRUE(e.applied().contains(old));
    desktop.destroy(old);
    recreate(desktop, old, "Edit");
    std::vector<std::string> calls = tick(e);
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(calls[1], "SetWindowLongA(" + h(old) + ",-20,256)");
}

// --- windows that do not answer

// One program is busy for a while with thirty windows; another is idle.
TEST_F(EnforcementTest, ABusyThreadIsAskedOnceWithoutWaitingAndItsWindowsAreTreatedOnceItAnswers) {
    std::vector<WindowHandle> busy;
    for (int i = 0; i < 30; ++i) {
        SimWindowSpec d;
        d.className = "Edit";
        d.thread = 77;
        busy.push_back(desktop.create(d));
    }
    WindowHandle idle = make("", "Edit");
    desktop.setHung(busy[0], true);
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    int asked = 0, walks = 0;
    for (int t = 0; t < 40; ++t) {
        desktop.advanceClock(500);
        const std::uint64_t before = desktop.now();
        std::uint64_t fades = 0;
        for (const std::string& c : tick(e)) {
            asked += c.rfind("AskThread", 0) == 0 && c != "AskThread(" + h(idle) + ")";
            fades += c.rfind("AnimateWindow", 0) == 0; // only own windows fade
        }
        EXPECT_LE(desktop.now() - before, 200 * fades) << "no wait but the fades'";
        walks += e.lastTickWalked();
        if (t == 0) {
            EXPECT_TRUE(e.applied().contains(idle));
        }
    }
    // One question for as long as it hangs: its window is still there, so
    // the answer comes once the thread takes messages again.
    EXPECT_EQ(asked, 1);
    EXPECT_LE(walks, 3) << "the start walks, and the net at the 60th tick at most";
    for (WindowHandle w : busy)
        EXPECT_FALSE(e.applied().contains(w));
    EXPECT_EQ(e.answerWaits(), 30u);

    // It takes messages again: the answer comes, and the loop treats its
    // windows at once, each with its rule, without a tick.
    desktop.setHung(busy[0], false);
    desktop.clearCalls();
    desktop.retrieveMessages();
    e.onAnnouncements(scope, rules);
    for (WindowHandle w : busy)
        EXPECT_TRUE(e.applied().contains(w));
    EXPECT_EQ(treatments(desktop), 30u);
    EXPECT_EQ(e.answerWaits(), 0u);
}

// No worker can be made for the window's program (the system is out of
// threads): the window is not counted treated, and a later walk treats it
// once a worker can be made.
TEST_F(EnforcementTest, AWindowWhoseWorkerCannotBeMadeIsNotCountedTreated) {
    for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "the reference walk" : "enforcement");
        SimDesktop d;
        WalkScope on = scopeOn(d);
        SimWindowSpec desc;
        desc.className = "Edit";
        WindowHandle w = d.create(desc);
        std::vector<TSavedWindow> rs{classRule("Edit")};
        Enforcer e(d);
        ReferenceWalk ref(d);
        auto counted = [&] {
            return reference ? std::ranges::find(ref.applied(), w) != ref.applied().end()
                             : e.applied().contains(w);
        };
        auto tickOnce = [&] {
            if (reference) {
                ref.tick(on, rs);
                d.retrieveMessages();
            } else {
                tickAndAnswer(d, e, on, rs);
            }
            d.advanceClock(500);
        };
        int starts = 0;
        d.setChangeStartHook([&](WindowHandle h) { starts += h == w; });
        d.failWorkerStarts(1);
        for (int t = 0; t < 10 && starts == 0; ++t)
            tickOnce();
        ASSERT_EQ(starts, 1);
        EXPECT_FALSE(counted());
        EXPECT_NE(d.GetWindowLongA(w, winapi::GWL_EXSTYLE), 0x100);
        for (int t = 0; t < 80 && !counted(); ++t)
            tickOnce();
        EXPECT_TRUE(counted());
        EXPECT_EQ(starts, 2);
        EXPECT_EQ(d.GetWindowLongA(w, winapi::GWL_EXSTYLE), 0x100);
    }
}

// Where the system performs the fade, each treatment holds the loop 200 ms:
// between ticks one such treatment at a time, and the loop goes on between them.
TEST_F(EnforcementTest, BetweenTicksTheLoopGoesOnBetweenTreatmentsThatHoldIt) {
    std::vector<WindowHandle> faded;
    for (int i = 0; i < 3; ++i) {
        SimWindowSpec d;
        d.className = "Edit";
        d.thread = desktop.GetWindowThreadId(anchor); // the program's own: they fade
        d.ownThread = true;
        faded.push_back(desktop.create(d));
    }
    desktop.setHung(faded[0], true);
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    desktop.setHung(faded[0], false);
    desktop.retrieveMessages();
    std::vector<std::size_t> treatedPerTurn;
    for (int turn = 0; turn < 5 && e.applied().size() < 3; ++turn) {
        std::uint64_t before = desktop.now();
        const bool again = e.onAnnouncements(scope, rules);
        treatedPerTurn.push_back(e.applied().size());
        EXPECT_LE(desktop.now() - before, 200u) << "one fade a turn";
        EXPECT_EQ(again, e.applied().size() < 3);
    }
    EXPECT_EQ(treatedPerTurn, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(EnforcementTest, AWindowGivenTheHandleOfOneWaitingOnABusyThreadIsTreatedAtOnce) {
    WindowHandle hung = make("", "Edit");
    desktop.setHung(hung, true);
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    for (int i = 0; i < 4; ++i)
        tick(e);
    desktop.destroy(hung);
    recreate(desktop, hung, "Edit"); // a thread of its own, idle
    tick(e);
    EXPECT_TRUE(e.applied().contains(hung));
}

// A window that matched while its thread was busy no longer matches when the
// thread answers: it is compared again, as a walk at that moment would.
TEST_F(EnforcementTest, AWindowIsComparedAgainWhenItsThreadAnswers) {
    WindowHandle w = make("Wanted", "Edit");
    desktop.setHung(w, true);
    TSavedWindow r = classRule("Edit");
    r.ByCaption = true;
    r.Caption = "Wanted";
    rules = {r};
    Enforcer e(desktop);
    tick(e);
    desktop.setCaption(w, "Other");
    desktop.setHung(w, false);
    EXPECT_TRUE(tick(e).empty());
    EXPECT_FALSE(e.applied().contains(w));
    desktop.setCaption(w, "Wanted");
    tick(e);
    EXPECT_TRUE(e.applied().contains(w));
}

// --- each window treated once while it exists, whatever the desktop does

// The treated window is raised above the walk while the walk is below it.
TEST_F(EnforcementTest, ATreatedWindowThatAWalkMissesIsNotTreatedAgain) {
    for (bool events : {true, false}) {
        SCOPED_TRACE(events ? "with creation events" : "without creation events");
        SimDesktop d;
        d.setCreationEventsAvailable(events);
        WalkScope s = scopeOn(d);
        SimWindowSpec desc;
        desc.className = "Static";
        WindowHandle above = d.create(desc);
        desc.className = "Edit";
        WindowHandle treated = d.create(desc);
        desc.className = "Static";
        d.create(desc);
        std::vector<TSavedWindow> r{classRule("Edit")};
        Enforcer e(d);
        tickAndAnswer(d, e, s, r);
        tickAndAnswer(d, e, s, r);
        ASSERT_TRUE(e.applied().contains(treated));
        d.setStyle(treated, winapi::WS_VISIBLE); // the user sets it back

        std::shared_ptr<bool> raised = raiseWhenTheWalkLeaves(d, above, treated);
        desc.className = "Edit";
        WindowHandle late = d.create(desc); // something to walk for
        d.clearCalls();
        tickAndAnswer(d, e, s, r);
        ASSERT_TRUE(*raised);
        EXPECT_TRUE(e.applied().contains(late));
        EXPECT_TRUE(e.applied().contains(treated)) << "missed, not gone";
        d.setCallHook(nullptr);
        d.create(desc);
        for (int i = 0; i < 3; ++i) {
            d.clearCalls();
            tickAndAnswer(d, e, s, r);
            EXPECT_TRUE(treatments(d) <= 1u);
            for (const std::string& c : d.callTexts({"SetWindowPos"}))
                EXPECT_EQ(c.find("(" + h(treated) + ","), std::string::npos) << c;
        }
        EXPECT_EQ(d.GetWindowLongA(treated, winapi::GWL_STYLE), winapi::WS_VISIBLE);
    }
}

TEST_F(EnforcementTest, AWindowCreatedDuringAWalkAndTreatedByItIsNotTreatedAgain) {
    make("", "Static");
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    tick(e);
    WindowHandle born = 0;
    desktop.setCallHook([&](const winapi::SimCall& c) {
        if (born == 0 && c.name == "GetWindow") born = make("", "Edit"); // at the bottom: met later
    });
    make("", "Edit"); // makes the next tick walk
    std::vector<std::string> first = tick(e);
    desktop.setCallHook(nullptr);
    ASSERT_NE(born, 0u);
    EXPECT_TRUE(e.applied().contains(born));
    std::size_t fades = 0;
    for (int i = 0; i < 3; ++i) {
        make("", "Edit");
        for (const std::string& c : tick(e))
            fades += c.rfind("SetWindowPos(" + h(born) + ",0,", 0) == 0;
    }
    EXPECT_EQ(fades, 0u);
}

TEST_F(EnforcementTest, WindowsCreatedWhileNoRuleIsSavedGetTheSameRulesSavedAgain) {
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    tick(e);
    tick(e);
    EXPECT_FALSE(e.lastTickWalked());
    std::vector<TSavedWindow> saved = rules;
    rules.clear(); // the only rule deleted
    tick(e);
    WindowHandle opened = make("", "Edit");
    tick(e);
    rules = saved; // and saved again
    // Raised above the walk while it runs: only its announcement can bring it in.
    std::shared_ptr<bool> raised = raiseWhenTheWalkLeaves(desktop, anchor, opened);
    tick(e);
    desktop.setCallHook(nullptr);
    ASSERT_TRUE(*raised);
    EXPECT_TRUE(e.applied().contains(opened));
}

TEST_F(EnforcementTest, WithoutCreationEventsAHandleGivenAgainIsReadAsTheNewWindow) {
    desktop.setCreationEventsAvailable(false);
    WindowHandle w = make("", "Static");
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    desktop.destroy(w);
    recreate(desktop, w, "Edit");
    tick(e);
    EXPECT_TRUE(e.applied().contains(w));
}

// --- what real desktops have: message-only windows, windows that take
// messages while they are made, windows that change parents

TEST_F(EnforcementTest, AMessageOnlyWindowIsNeverTreatedAndMakesNoTickWalk) {
    for (bool creationOnly : {false, true}) { // as Windows announces, as Wine does
        SCOPED_TRACE(creationOnly ? "creations only" : "every kind");
        SimDesktop d;
        d.setCreationEventsOnly(creationOnly);
        WalkScope s = scopeOn(d);
        SimWindowSpec desc;
        desc.className = "Edit";
        desc.caption = "other";
        d.create(desc);
        TSavedWindow waits = classRule("Edit"); // a window waits on its caption
        waits.ByCaption = true;
        waits.Caption = "Wanted";
        std::vector<TSavedWindow> r{waits, classRule("Helper")};
        Enforcer e(d);
        for (int i = 0; i < 3; ++i)
            tickAndAnswer(d, e, s, r);
        desc.messageOnly = true;
        desc.className = "Helper";
        WindowHandle hidden = d.create(desc);
        desc.messageOnly = false;
        desc.parent = hidden;
        WindowHandle below = d.create(desc);
        int walks = 0;
        for (std::uint32_t i = 0; i < Enforcer::kSafetyWalkTicks; ++i) {
            tickAndAnswer(d, e, s, r);
            walks += e.lastTickWalked();
        }
        EXPECT_LE(walks, 2) << "the one its creation asks for, and the safety net";
        EXPECT_FALSE(e.applied().contains(hidden));
        EXPECT_FALSE(e.applied().contains(below));
    }
}

// Its WM_CREATE shows a dialog: a walk meets the window and treats it, and
// the system announces the window only afterwards.
TEST_F(EnforcementTest, AWindowTreatedBeforeItsCreationIsAnnouncedIsNotTreatedAgain) {
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    tick(e);
    SimWindowSpec desc;
    desc.className = "Edit";
    desc.announce = false;
    WindowHandle talking = desktop.create(desc);
    make("", "Edit"); // a window announced at once: the next tick walks
    tick(e);
    ASSERT_TRUE(e.applied().contains(talking));
    desktop.setStyle(talking, winapi::WS_VISIBLE); // the user sets it back
    desktop.announceCreation(talking);
    for (int i = 0; i < 3; ++i) {
        make("", "Edit");
        for (const std::string& c : tick(e))
            EXPECT_EQ(c.find("(" + h(talking) + ","), std::string::npos) << c;
    }
    EXPECT_EQ(desktop.GetWindowLongA(talking, winapi::GWL_STYLE), winapi::WS_VISIBLE);
}

TEST_F(EnforcementTest, AWindowMovedOutFromBelowAnOwnWindowIsTreatedAtTheNextTick) {
    for (bool creationOnly : {false, true}) {
        SCOPED_TRACE(creationOnly ? "creations only" : "every kind");
        SimDesktop d;
        d.setCreationEventsOnly(creationOnly);
        WalkScope s = scopeOn(d);
        SimWindowSpec desc;
        desc.className = "Edit";
        desc.parent = s.levelOf; // another program's window below the main window
        WindowHandle w = d.create(desc);
        std::vector<TSavedWindow> r{classRule("Edit")};
        Enforcer e(d);
        for (int i = 0; i < 4; ++i)
            tickAndAnswer(d, e, s, r);
        ASSERT_FALSE(e.applied().contains(w));
        d.setParent(w, 0);
        tickAndAnswer(d, e, s, r);
        EXPECT_TRUE(e.applied().contains(w));
    }
}

// --- what a tick reads

TEST_F(EnforcementTest, ClassesAreReadOnceAndTreatedWindowsCostOneLookup) {
    for (int i = 0; i < 10; ++i)
        make("w", i % 2 ? "Edit" : "Static");
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    desktop.clearCalls();
    tickAndAnswer(desktop, e, scope, rules); // the second walk at the start
    EXPECT_TRUE(e.lastTickWalked());
    for (const auto& c : desktop.calls())
        EXPECT_EQ(c.name, "GetWindow") << c.toString(); // no class, text or rectangle read
}

TEST_F(EnforcementTest, AnUnchangedDesktopIsNotWalkedAndOnlyWaitingWindowsAreRead) {
    std::vector<WindowHandle> edits;
    for (int i = 0; i < 20; ++i)
        edits.push_back(make("w", "Edit", i % 2 ? make("", "Frame") : 0));
    rules = std::vector<TSavedWindow>(101, classRule("NoSuchClass"));
    Enforcer e(desktop);
    tick(e);
    tick(e);
    desktop.clearCalls();
    tickAndAnswer(desktop, e, scope, rules);
    EXPECT_FALSE(e.lastTickWalked());
    EXPECT_TRUE(desktop.calls().empty());

    // A new window of a ruled class is met at the next tick; one of another
    // class costs the reading of its class only.
    WindowHandle late = make("", "NoSuchClass");
    tick(e);
    EXPECT_TRUE(e.applied().contains(late));
    WindowHandle other = make("", "Other");
    desktop.clearCalls();
    tickAndAnswer(desktop, e, scope, rules);
    EXPECT_FALSE(e.lastTickWalked());
    EXPECT_EQ(desktop.callTexts(), std::vector<std::string>{"GetClassNameA(" + h(other) + ",128)"});

    // Windows that wait on a caption: only their texts are read, until one matches.
    TSavedWindow byCaption = classRule("Edit");
    byCaption.ByCaption = true;
    byCaption.Caption = "renamed";
    rules.push_back(byCaption);
    tick(e);
    EXPECT_TRUE(e.lastTickWalked()); // the rules changed
    EXPECT_EQ(e.waitingWindows(), 20u);
    desktop.clearCalls();
    tickAndAnswer(desktop, e, scope, rules);
    EXPECT_FALSE(e.lastTickWalked());
    std::vector<std::string> expected;
    for (WindowHandle w : edits)
        expected.push_back("GetWindowTextA(" + h(w) + ",128)");
    EXPECT_EQ(desktop.callTexts(), expected);
    desktop.setCaption(edits[7], "renamed");
    std::vector<std::string> calls = tick(e);
    EXPECT_TRUE(e.lastTickWalked());
    EXPECT_TRUE(e.applied().contains(edits[7]));
    EXPECT_EQ(calls[1], "SetWindowLongA(" + h(edits[7]) + ",-20,256)");

    // A rule that waits on a position: rectangles only.
    TSavedWindow byPosition = classRule("Frame");
    byPosition.ByPosition = true;
    byPosition.Bounds = {1, 2, 3, 4};
    rules.push_back(byPosition);
    tick(e);
    desktop.clearCalls();
    tickAndAnswer(desktop, e, scope, rules);
    EXPECT_FALSE(e.lastTickWalked());
    for (const auto& c : desktop.calls())
        EXPECT_TRUE(c.name == "GetWindowTextA" || c.name == "GetWindowRect") << c.toString();

    // However quiet the desktop, it is walked again now and then.
    int walks = 0;
    for (std::uint32_t i = 0; i < 2 * Enforcer::kSafetyWalkTicks; ++i) {
        tickAndAnswer(desktop, e, scope, rules);
        walks += e.lastTickWalked();
    }
    EXPECT_EQ(walks, 2);
}

// --- memory

TEST_F(EnforcementTest, MemoryFollowsTheLiveWindowsNotEverythingEverCreated) {
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    tick(e);
    // The timer stopped (an interval of 0): nobody takes the creations. Past
    // the bound one event says that some were lost, and a walk is owed.
    for (int i = 0; i < 5000; ++i)
        desktop.destroy(make("", "Edit"));
    EXPECT_LE(desktop.pendingEvents(), winapi::EventIntake::kCap);
    tick(e);
    EXPECT_TRUE(e.lastTickWalked());

    // Classes of windows that are gone are let go.
    std::vector<WindowHandle> made;
    for (int i = 0; i < 300; ++i)
        made.push_back(make("", "Class" + std::to_string(i)));
    tick(e);
    tick(e);
    EXPECT_GE(e.internedClasses(), 300u);
    for (WindowHandle w : made)
        desktop.destroy(w);
    for (std::uint32_t i = 0; i <= Enforcer::kSafetyWalkTicks; ++i)
        tick(e);
    EXPECT_LE(e.internedClasses(), 2u); // the rule's class, and the one of the stand-in
    EXPECT_EQ(e.knownWindows(), 0u);

    // Without rules, creations are still taken and what is gone let go.
    rules.clear();
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 1000; ++i)
            desktop.destroy(make("", "Edit"));
        tick(e);
    }
    EXPECT_LE(e.pendingWindows(), 2048u);
}

// --- what Windows refuses or undoes

// A window of an administrator's program matching a rule: Windows refuses
// every change, so it counts as treated at once, without the changes, and is
// neither waited for nor asked again; Enforcer and the plain walk agree.
TEST_F(EnforcementTest, AWindowWindowsRefusesCountsAsTreatedAndIsNotAskedAgain) {
    struct Case {
        const char* name;
        bool integrityReadable;
        std::vector<std::string> firstTick; // the changes and waits of the first tick
    };
    for (const Case& c : {Case{"known up front", true, {}},
                          Case{"the question is blocked", false, {"AskThread"}}}) {
        SCOPED_TRACE(c.name);
        SimDesktop d;
        d.setIntegrityReadable(c.integrityReadable);
        WalkScope on = scopeOn(d);
        SimWindowSpec desc;
        desc.className = "RegEdit_RegEdit";
        desc.elevated = true;
        WindowHandle w = d.create(desc);
        TSavedWindow r = classRule("RegEdit_RegEdit");
        r.Disabled = true;
        std::vector<TSavedWindow> rs{r};
        Enforcer e(d);
        ReferenceWalk ref(d);
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            d.clearCalls();
            tickAndAnswer(d, e, on, rs);
            std::vector<std::string> names;
            for (const std::string& call : d.callTexts(CHANGES))
                names.push_back(call.substr(0, call.find('(')));
            EXPECT_EQ(names, t == 0 ? c.firstTick : std::vector<std::string>{});
            if (t > 0) {
                EXPECT_TRUE(d.callTexts({"RunsAtHigherIntegrity"}).empty());
            }
            d.clearCalls();
            ref.tick(on, rs);
            EXPECT_EQ(d.callTexts(CHANGES).size(), t == 0 ? c.firstTick.size() : 0u);
            d.advanceClock(500);
        }
        EXPECT_TRUE(e.applied().contains(w));
        EXPECT_EQ(ref.applied(), std::vector<WindowHandle>{w});
        EXPECT_EQ(d.now(), 4u * 500u) << "no wait on it";
        EXPECT_TRUE(d.IsWindowEnabled(w));
    }
}

TEST_F(EnforcementTest, VeilonRunAsAdministratorAppliesRulesToElevatedProgramsWindows) {
    desktop.setRunningAsAdministrator(true);
    SimWindowSpec desc;
    desc.className = "TaskManagerWindow";
    desc.elevated = true;
    WindowHandle w = desktop.create(desc);
    TSavedWindow r = classRule("TaskManagerWindow");
    r.Disabled = true;
    rules = {r};
    Enforcer e(desktop);
    tick(e);
    EXPECT_TRUE(e.applied().contains(w));
    EXPECT_FALSE(desktop.IsWindowEnabled(w));
}

// A rule saved with Layered from a window drawn with UpdateLayeredWindow:
// applied to another such window it leaves the layered attributes alone (so
// the window keeps drawing itself); every other step runs. A layered window
// with attributes of its own still gets the rule's.
TEST_F(EnforcementTest, ALayeredRuleLeavesAWindowDrawnWithUpdateLayeredWindowDrawing) {
    SimWindowSpec desc;
    desc.className = "HwndWrapper[Launcher]";
    desc.exStyle = winapi::WS_EX_LAYERED;
    desc.drawsWithUpdateLayeredWindow = true;
    WindowHandle perPixel = desktop.create(desc);
    desc.drawsWithUpdateLayeredWindow = false;
    WindowHandle withAttributes = desktop.create(desc);
    desktop.CallSetLayeredWindowAttributes(SimDesktop::kSetLayeredProc, withAttributes, 0, 50,
                                           winapi::LWA_ALPHA);
    TSavedWindow r = classRule("HwndWrapper[Launcher]");
    r.ExStyle = winapi::WS_EX_LAYERED;
    r.Layered = true;
    r.Alpha = 180;
    r.LayeredFlags = winapi::LWA_ALPHA;
    r.Disabled = true;
    rules = {r};
    Enforcer e(desktop);
    tick(e);
    ASSERT_TRUE(e.applied().contains(perPixel));
    EXPECT_TRUE(desktop.updateLayeredWorks(perPixel));
    EXPECT_FALSE(desktop.IsWindowEnabled(perPixel)) << "the other steps ran";
    EXPECT_EQ(
        desktop.callTexts({"SetLayeredWindowAttributes"}),
        std::vector<std::string>{"SetLayeredWindowAttributes(" + h(withAttributes) + ",0,180,2)"});
    EXPECT_EQ(desktop.layered(withAttributes).alpha, 180);
}

// "Stay on the top" with bounds on a monitor of another scale: moved first,
// sized second, the window ends at the saved bounds; on the same scale one call.
TEST_F(EnforcementTest, StayOnTopBoundsOnAnotherScaleEndAtTheSavedSize) {
    struct Case {
        const char* name;
        std::uint32_t secondDpi;
        std::vector<std::string> flags; // of the topmost SetWindowPos calls
    };
    for (const Case& c : {Case{"same scale", 96, {"0"}},
                          Case{"another scale", 144, {"1", "2"}}}) { // SWP_NOSIZE, SWP_NOMOVE
        SCOPED_TRACE(c.name);
        SimDesktop d;
        d.setMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 984}, 96},
                       {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1040}, c.secondDpi}});
        WalkScope on = scopeOn(d);
        SimWindowSpec desc;
        desc.className = "Notes";
        desc.rect = {100, 100, 300, 250};
        WindowHandle w = d.create(desc);
        TSavedWindow r = classRule("Notes");
        r.StayOnTop = true;
        r.Bounds = {1500, 200, 1900, 500};
        std::vector<TSavedWindow> rs{r};
        Enforcer e(d);
        tickAndAnswer(d, e, on, rs);
        EXPECT_EQ(d.rectOf(w), (Rect{1500, 200, 1900, 500}));
        std::vector<std::string> expected;
        for (const std::string& f : c.flags)
            expected.push_back("SetWindowPos(" + h(w) + ",-1,1500,200,400,300," + f + ")");
        std::vector<std::string> topmost;
        for (const std::string& call : d.callTexts({"SetWindowPos"}))
            if (call.find(",-1,") != std::string::npos) topmost.push_back(call);
        EXPECT_EQ(topmost, expected);
    }
}

// Bounds that meet no monitor and are wider than the nearest one's work area
// start at its edge and reach over onto the next monitor, of another scale:
// the move and the size are still made apart, and the size stays.
TEST_F(EnforcementTest, BoundsOffEveryMonitorThatReachOntoAnotherScaleEndAtTheSavedSize) {
    SimDesktop d;
    d.setMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 984}, 96},
                   {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1040}, 144}});
    WalkScope on = scopeOn(d);
    SimWindowSpec desc;
    desc.className = "Notes";
    desc.rect = {-1700, 0, 1300, 900};
    WindowHandle w = d.create(desc);
    TSavedWindow r = classRule("Notes");
    r.StayOnTop = true;
    r.Bounds = {-3000, 2000, 0, 2900};
    std::vector<TSavedWindow> rs{r};
    Enforcer e(d);
    tickAndAnswer(d, e, on, rs);
    EXPECT_EQ(d.rectOf(w), (Rect{0, 84, 3000, 984}));
}

} // namespace
} // namespace veilon::rules
