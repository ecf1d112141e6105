// Enforcement of saved rules on the simulated desktop: the order of the calls
// that apply a rule, the matching, what is treated once, guarded steps, hung
// windows, and the optimised walk against the literal one on random desktops.
#include "rules/enforcement.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::Rect;
using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

// The calls that change a window, and the wait on it before them.
#define CHANGES                                                                                    \
    {                                                                                              \
        "AnimateWindow", "SetWindowLongA", "SetLayeredWindowAttributes", "SetWindowPos",           \
            "ShowWindow", "EnableWindow", "PostMessageA", "RespondsWithin"                         \
    }

TSavedWindow classRule(std::string cls) {
    TSavedWindow r;
    r.ClassName = std::move(cls);
    r.ExStyle = 0x100;
    r.Style = winapi::WS_VISIBLE | 0x00CF0000;
    r.Bounds = {10, 20, 210, 170};
    return r;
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
    std::vector<std::string> tick(Enforcer& e) {
        desktop.clearCalls();
        e.tick(scope, rules);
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

// The applying steps, for a visible window and a rule with every option set.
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
    r.Style = 0x00CF0000; // without WS_VISIBLE: the faded window stays hidden until step 6
    rules = {r};
    Enforcer e(desktop);
    std::string W = h(w);
    EXPECT_EQ(tick(e), (std::vector<std::string>{
                           "RespondsWithin(" + W + ",200)",
                           "AnimateWindow(" + W + ",200,589824)",
                           "SetWindowLongA(" + W + ",-20,256)",
                           "SetWindowLongA(" + W + ",-16," + std::to_string(r.Style) + ")",
                           "SetLayeredWindowAttributes(" + W + ",1193046,200,2)",
                           "SetWindowPos(" + W + ",-1,10,20,200,150,0)",
                           // the fade hid it: it was to be visible, so it is shown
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
        e.tick(s, std::vector<TSavedWindow>{r});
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
        // ByClass, ByModule and Module play no part.
        r.ByClass = !c.byCaption;
        r.ByModule = true;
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
    desktop.clearCalls();
    ref.tick(scope, rules);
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
    for (WindowHandle w : {anchor, options, ownChild, mainChild})
        EXPECT_FALSE(e.applied().contains(w));
    EXPECT_EQ(e.applied().size(), 1u);
}

TEST_F(EnforcementTest, WithNoRulesATickMakesNoCallAtAll) {
    make("a", "Edit");
    Enforcer e(desktop);
    desktop.clearCalls();
    e.tick(scope, rules);
    for (const auto& c : desktop.calls())
        EXPECT_EQ(c.name, "WatchWindowCreation");
}

TEST_F(EnforcementTest, AFailureInAGroupEndsThatGroupOnly) {
    struct Case {
        const char* failing;
        std::vector<std::string> missing;
    };
    for (const Case& c : {
             Case{"AnimateWindow", {"SetWindowLongA", "SetWindowPos(x,-1"}},
             Case{"IsWindowVisible", {"EnableWindow"}},
             Case{"SetWindowPos", {}},
         }) {
        SCOPED_TRACE(c.failing);
        SimDesktop d;
        WalkScope s = scopeOn(d);
        WindowHandle w = d.create({});
        TSavedWindow r = classRule("SimWindow");
        r.StayOnTop = true;
        r.SaveVisibility = true;
        d.failCall(c.failing, 1);
        Enforcer e(d);
        e.tick(s, std::vector<TSavedWindow>{r});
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

TEST_F(EnforcementTest, AHungWindowIsLeftAloneAndTriedAgainLater) {
    WindowHandle hung = make("", "Edit");
    WindowHandle fine = make("", "Edit");
    desktop.setHung(hung, true);
    rules = {classRule("Edit")};
    Enforcer e(desktop);
    std::uint64_t before = desktop.now();
    std::vector<std::string> calls = tick(e);
    // One wait of 200 ms, then on with the next window, whose fade takes 200 ms.
    EXPECT_EQ(desktop.now() - before, 400u);
    EXPECT_EQ(calls.front(), "RespondsWithin(" + h(hung) + ",200)");
    for (const std::string& c : calls)
        if (c.rfind("RespondsWithin", 0) != 0) {
            EXPECT_EQ(c.find(h(hung)), std::string::npos) << c;
        }
    EXPECT_FALSE(e.applied().contains(hung));
    EXPECT_TRUE(e.applied().contains(fine));

    // A window met twice in one walk (the treated one came to the top) is waited on once.
    desktop.setHung(hung, false);
    EXPECT_EQ(tick(e).size(), 9u); // now it answers and is treated
    EXPECT_TRUE(e.applied().contains(hung));
}

TEST_F(EnforcementTest, AWalkThatMovesWindowsToTheTopWaitsOnAHungWindowOnce) {
    WindowHandle hung = make("", "Edit");
    make("", "Edit");
    make("", "Edit");
    desktop.setHung(hung, true);
    TSavedWindow r = classRule("Edit");
    r.StayOnTop = true; // each treated window jumps to the top, so the walk meets others again
    rules = {r};
    Enforcer e(desktop);
    std::vector<std::string> calls = tick(e);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RespondsWithin(" + h(hung) + ",200)"), 1);
    EXPECT_EQ(e.applied().size(), 2u);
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
    EXPECT_EQ(tick(e).size(), 9u + 8u); // only the new window: one wait, both rules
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
    SimWindowSpec again;
    again.className = "Edit";
    again.reuseHandle = old;
    desktop.create(again);
    std::vector<std::string> calls = tick(e);
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(calls[1], "AnimateWindow(" + h(old) + ",200,589824)");
}

TEST_F(EnforcementTest, AnUnchangedDesktopIsNotWalkedWhileNothingWaitsOnACaption) {
    WindowHandle edit = make("w", "Edit");
    for (int i = 0; i < 20; ++i)
        make("w", "Edit");
    rules = std::vector<TSavedWindow>(101, classRule("NoSuchClass"));
    Enforcer e(desktop);
    tick(e);
    EXPECT_TRUE(e.lastTickWalked());
    desktop.clearCalls();
    e.tick(scope, rules);
    EXPECT_FALSE(e.lastTickWalked());
    EXPECT_TRUE(desktop.calls().empty());
    // A new window is met at the next tick.
    WindowHandle late = make("", "NoSuchClass");
    tick(e);
    EXPECT_TRUE(e.applied().contains(late));
    // A rule that waits on a caption keeps the walk going: renames are not announced.
    TSavedWindow byCaption = classRule("Edit");
    byCaption.ByCaption = true;
    byCaption.Caption = "renamed";
    rules.push_back(byCaption);
    tick(e);
    tick(e);
    EXPECT_TRUE(e.lastTickWalked());
    desktop.setCaption(edit, "renamed");
    EXPECT_FALSE(tick(e).empty());
}

TEST_F(EnforcementTest, ClassesAreReadOnceAndTreatedWindowsCostOneLookup) {
    for (int i = 0; i < 10; ++i)
        make("w", i % 2 ? "Edit" : "Static");
    rules = {classRule("Edit")};
    desktop.setCreationEventsAvailable(false); // walk at every tick
    Enforcer e(desktop);
    tick(e);
    desktop.clearCalls();
    e.tick(scope, rules);
    EXPECT_TRUE(e.lastTickWalked());
    for (const auto& c : desktop.calls())
        EXPECT_EQ(c.name, "GetWindow") << c.toString(); // no class, text or rectangle read
}

// --- the optimised walk against the literal one

struct World {
    SimDesktop desktop;
    std::vector<WindowHandle> live;
};

class Differential {
public:
    explicit Differential(std::uint32_t seed, bool events) : rng_(seed) {
        for (World* w : {&a_, &b_})
            w->desktop.setCreationEventsAvailable(events);
    }

    void run(int ticks) {
        WalkScope scopeA = setUp(a_), scopeB = setUp(b_);
        Enforcer fast(a_.desktop);
        ReferenceWalk slow(b_.desktop);
        for (int i = 0; i < 12 + pick(30); ++i)
            createRandom();
        std::vector<TSavedWindow> rules = randomRules();
        for (int t = 0; t < ticks; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            a_.desktop.clearCalls();
            b_.desktop.clearCalls();
            fast.tick(scopeA, rules);
            slow.tick(scopeB, rules);
            ASSERT_EQ(a_.desktop.callTexts(CHANGES), b_.desktop.callTexts(CHANGES));
            if (pick(5) == 0) rules = randomRules();
            for (int n = pick(4); n > 0; --n)
                changeRandom();
        }
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    template <typename T> const T& any(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }

    WalkScope setUp(World& w) {
        SimWindowSpec own;
        own.className = "Edit"; // own windows of a ruled class stay untouched
        WindowHandle anchor = w.desktop.create(own);
        SimWindowSpec ownChild = own;
        ownChild.parent = anchor;
        w.desktop.create(ownChild);
        return {anchor, {anchor}, SimDesktop::kSetLayeredProc};
    }

    // The same random choice made on both desktops.
    template <typename F> void both(F f) {
        f(a_);
        f(b_);
    }

    void createRandom() {
        SimWindowSpec d;
        d.className = any(classes_);
        d.caption = any(captions_);
        d.rect = any(rects_);
        d.visible = pick(3) != 0;
        d.enabled = pick(4) != 0;
        if (!a_.live.empty() && pick(2)) d.parent = any(a_.live);
        bool hung = pick(12) == 0;
        both([&](World& w) {
            WindowHandle h = w.desktop.create(d);
            w.desktop.setHung(h, hung);
            w.live.push_back(h);
        });
    }

    void changeRandom() {
        if (a_.live.empty()) return createRandom();
        std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(a_.live.size())));
        switch (pick(6)) {
        case 0:
            return createRandom();
        case 1: {
            std::string caption = any(captions_);
            both([&](World& w) { w.desktop.setCaption(w.live[i], caption); });
            return;
        }
        case 2: {
            Rect r = any(rects_);
            both([&](World& w) { w.desktop.setRect(w.live[i], r); });
            return;
        }
        case 3:
            both([&](World& w) {
                w.desktop.destroy(w.live[i]);
                std::erase_if(w.live, [&](WindowHandle h) { return !w.desktop.exists(h); });
            });
            return;
        case 4:
            both([&](World& w) { w.desktop.bringToTop(w.live[i]); });
            return;
        default: {
            bool hung = pick(2) == 0;
            both([&](World& w) { w.desktop.setHung(w.live[i], hung); });
        }
        }
    }

    std::vector<TSavedWindow> randomRules() {
        std::vector<TSavedWindow> rules;
        for (int n = pick(6); n > 0; --n) {
            TSavedWindow r;
            r.ClassName = any(classes_);
            r.Caption = any(captions_);
            Rect b = any(rects_);
            r.Bounds = {b.Left, b.Top, b.Right, b.Bottom};
            r.ByCaption = pick(2);
            r.ByPosition = pick(3) == 0;
            r.ByClass = pick(2);
            r.Style = static_cast<std::int32_t>(rng_()) & ~winapi::WS_CHILD;
            r.ExStyle = static_cast<std::int32_t>(rng_() & 0xFFFF);
            r.Invisible = pick(3) == 0;
            r.SaveVisibility = pick(2);
            r.StayOnTop = pick(2);
            r.Disabled = pick(2);
            r.Layered = pick(2);
            r.Alpha = pick(256);
            r.LayeredFlags = 1 + pick(2);
            rules.push_back(r);
        }
        return rules;
    }

    std::mt19937 rng_;
    World a_, b_;
    const std::vector<std::string> classes_{"Edit", "Button", "Static", "Frame", "edit"};
    const std::vector<std::string> captions_{"", "OK", "Untitled", "ok", "Cancel"};
    const std::vector<Rect> rects_{{0, 0, 100, 100}, {10, 20, 210, 170}, {-5, -5, 50, 50}};
};

TEST(EnforcementDifferential, TheOptimisedWalkChangesWhatTheLiteralWalkChanges) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        for (bool events : {true, false}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (events ? " with" : " without") +
                         " creation events");
            Differential(seed, events).run(25);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

} // namespace
} // namespace veilon::rules
