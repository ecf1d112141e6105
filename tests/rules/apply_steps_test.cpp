// A rule's steps as a treatment makes them on another program's window: no
// call that would change nothing, every change sent so that the program
// receives them first and in order, and the same end as the steps made
// literally, also while the window's program changes the window in the
// middle of the treatment.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "rules/enforcement_calls.h"
#include "rules/literal_apply.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

constexpr std::int32_t kFrameStyle = 0x00CF0000; // WS_OVERLAPPEDWINDOW
constexpr std::uint32_t kFrameChange =
    winapi::SWP_NOSIZE | winapi::SWP_NOMOVE | winapi::SWP_NOZORDER | winapi::SWP_FRAMECHANGED;

TSavedWindow topmostRule() {
    TSavedWindow r;
    r.ClassName = "Ruled";
    r.ExStyle = 0x100 | winapi::WS_EX_LAYERED;
    r.Style = winapi::WS_VISIBLE | kFrameStyle;
    r.Bounds = {10, 20, 210, 170};
    r.StayOnTop = true;
    r.Layered = true;
    r.KeyColor = 0x123456;
    r.Alpha = 200;
    r.LayeredFlags = winapi::LWA_ALPHA;
    return r;
}

// The main window's stand-in, of the program's own thread.
WalkScope scopeOn(SimDesktop& d) {
    SimWindowSpec main;
    main.className = "TForm1";
    main.thread = SimDesktop::kProgramThread;
    main.ownThread = true;
    WindowHandle m = d.create(main);
    return {m, {m}, SimDesktop::kSetLayeredProc};
}

// Treats every window that matches, as the loop does: the calls that change
// a window after the question.
std::vector<std::string> treatOn(SimDesktop& d, const WalkScope& scope,
                                 const std::vector<TSavedWindow>& rules) {
    Enforcer e(d);
    e.tick(scope, rules);
    d.clearCalls();
    d.retrieveMessages();
    e.onAnnouncements(scope, rules);
    return d.callTexts(CHANGES);
}

class ApplyStepsTest : public ::testing::Test {
protected:
    SimDesktop desktop;
    WalkScope scope = scopeOn(desktop);

    std::vector<std::string> treat(const std::vector<TSavedWindow>& rules) {
        return treatOn(desktop, scope, rules);
    }
};

// Each value the window has already costs no call; the placement, the frame
// change and the showing are made whatever the window has.
TEST_F(ApplyStepsTest, AWindowInTheRulesStateGetsNoCallThatWouldChangeNothing) {
    struct Case {
        const char* name;
        std::int32_t style, exStyle;
        bool layeredAsRuled;
        std::vector<std::string> changing; // the calls that change something, {W} for the window
    };
    const std::int32_t ruled = winapi::WS_VISIBLE | kFrameStyle;
    const std::int32_t layered = 0x100 | winapi::WS_EX_LAYERED;
    const std::int32_t disabled = ruled | winapi::WS_DISABLED;
    for (const Case& c : {
             Case{"all as ruled", ruled, layered, true, {}},
             // The topmost bit is SetWindowPos's to change, never the style word's.
             Case{"on top already", ruled, layered | winapi::WS_EX_TOPMOST, true, {}},
             Case{"another style",
                  ruled | winapi::WS_CLIPSIBLINGS,
                  layered,
                  true,
                  {"SetWindowLongA({W},-16," + std::to_string(ruled) + ")"}},
             Case{"another extended style",
                  ruled,
                  layered | 0x200,
                  true,
                  {"SetWindowLongA({W},-20," + std::to_string(layered) + ")"}},
             Case{"other layered attributes",
                  ruled,
                  layered,
                  false,
                  {"SetLayeredWindowAttributes({W},1193046,200,2)"}},
             Case{"disabled",
                  disabled,
                  layered,
                  true,
                  {"SetWindowLongA({W},-16," + std::to_string(ruled) + ")"}},
         }) {
        SCOPED_TRACE(c.name);
        SimDesktop desktop;
        const WalkScope scope = scopeOn(desktop);
        SimWindowSpec s;
        s.className = "Ruled";
        s.style = c.style & ~(winapi::WS_VISIBLE | winapi::WS_DISABLED);
        s.visible = (c.style & winapi::WS_VISIBLE) != 0;
        s.enabled = (c.style & winapi::WS_DISABLED) == 0;
        s.exStyle = c.exStyle;
        s.rect = {10, 20, 210, 170};
        WindowHandle w = desktop.create(s);
        const TSavedWindow rule = topmostRule();
        desktop.CallSetLayeredWindowAttributes(SimDesktop::kSetLayeredProc, w, 0x123456,
                                               c.layeredAsRuled ? 200 : 100, winapi::LWA_ALPHA);
        const std::string W = std::to_string(w);
        std::vector<std::string> expected;
        for (std::string call : c.changing)
            expected.push_back(call.replace(call.find("{W}"), 3, W));
        for (const std::string& call :
             {"SetWindowPos(" + W + ",-1,10,20,200,150,0)",
              "SetWindowPos(" + W + ",0,10,20,200,150," + std::to_string(kFrameChange) + ")",
              "ShowWindow(" + W + ",0)", "ShowWindow(" + W + ",5)",
              "PostMessageA(" + W + ",15,0,0)"})
            expected.push_back(call);
        EXPECT_EQ(treatOn(desktop, scope, {rule}), expected);
        EXPECT_EQ(desktop.GetWindowLongA(w, winapi::GWL_STYLE), ruled);
        EXPECT_EQ(desktop.layered(w).alpha, 200);
        EXPECT_NE(desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE) & winapi::WS_EX_TOPMOST, 0);
    }
}

// Veilon's own windows are changed on its own thread: faded out first, as
// only the window's own thread can.
TEST_F(ApplyStepsTest, AnOwnWindowIsFadedAndChangedInPlace) {
    SimWindowSpec s;
    s.className = "Ruled";
    s.thread = SimDesktop::kProgramThread;
    s.ownThread = true;
    WindowHandle w = desktop.create(s);
    TSavedWindow rule = topmostRule();
    rule.Layered = false;
    std::vector<std::string> calls = treat({rule});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "AnimateWindow(" + std::to_string(w) + ",200,589824)");
    EXPECT_TRUE(desktop.IsWindowVisible(w)); // hidden by the fade, shown by the rule's style
}

// The program stops taking messages in the middle of its window's
// treatment: only the worker waits, the loop's thread never does, and the
// rest of the changes land in order once the program takes messages again.
TEST_F(ApplyStepsTest, AProgramThatHangsMidTreatmentNeverHoldsTheLoop) {
    TSavedWindow rule = topmostRule();
    rule.Layered = false;
    rule.ExStyle = 0x100;
    SimWindowSpec s;
    s.className = "Ruled";
    s.style = kFrameStyle;
    s.exStyle = 0x100;
    WindowHandle w = desktop.create(s);
    const std::vector<TSavedWindow> rules{rule};
    Enforcer e(desktop);
    e.tick(scope, rules);
    desktop.retrieveMessages();
    bool hung = false;
    desktop.setCallHook([&](const winapi::SimCall& c) {
        if (hung || c.name != "SetWindowPos" || c.args[0] != w) return;
        hung = true;
        desktop.setHung(w, true);
    });
    e.onAnnouncements(scope, rules);
    desktop.setCallHook(nullptr);
    ASSERT_TRUE(hung);
    EXPECT_TRUE(e.applied().contains(w));
    EXPECT_TRUE(desktop.received(w).empty());
    desktop.advanceClock(5000);
    desktop.retrieveMessages();
    EXPECT_TRUE(desktop.received(w).empty());
    EXPECT_EQ(desktop.heldMs(), 0u);
    EXPECT_EQ(desktop.heldForever(), 0u);
    desktop.setHung(w, false);
    desktop.retrieveMessages();
    EXPECT_EQ(desktop.received(w),
              (std::vector<std::string>{"SetWindowPos(-1,10,20,200,150,0)",
                                        "SetWindowPos(0,10,20,200,150," +
                                            std::to_string(kFrameChange) + ")",
                                        "ShowWindow(0)", "ShowWindow(5)", "PostMessageA(15)"}));
    EXPECT_EQ(desktop.heldMs(), 0u);
}

// Two windows of one thread answer at once: the first needs a style written,
// the second is in its rule's state. The worker, which starts 50 ms later,
// makes the second's changes after the first's, as started.
TEST_F(ApplyStepsTest, JobsForOneThreadsWindowsLandInTheOrderStarted) {
    TSavedWindow rule = topmostRule();
    rule.Layered = false;
    rule.ExStyle = 0x100;
    desktop.setWorkerStartDelay(50);
    SimWindowSpec s;
    s.className = "Ruled";
    s.style = kFrameStyle;
    s.exStyle = 0x300;
    WindowHandle first = desktop.create(s);
    s.exStyle = 0x100;
    s.thread = desktop.GetWindowThreadId(first);
    WindowHandle second = desktop.create(s);
    treatOn(desktop, scope, {rule});
    EXPECT_TRUE(desktop.received(second).empty()) << "before the worker started";
    desktop.advanceClock(50);
    desktop.retrieveMessages();
    std::vector<WindowHandle> order;
    for (const winapi::SimCall& c : desktop.calls())
        if (c.name == "SetWindowPos" && (order.empty() || order.back() != c.args[0]))
            order.push_back(c.args[0]);
    EXPECT_EQ(order, (std::vector<WindowHandle>{first, second}));
    for (WindowHandle w : {first, second}) {
        winapi::Rect r;
        desktop.GetWindowRect(w, r);
        EXPECT_EQ(r, (winapi::Rect{10, 20, 210, 170}));
    }
}

// --- the changes as the window's program receives them

// A program that has just shown its window has work of its own queued: the
// rule's changes reach it ahead of that work, every one in the order of the
// rule's steps; only the repaint, posted, comes after it.
TEST_F(ApplyStepsTest, TheProgramReceivesTheRulesChangesFirstAndInTheStepsOrder) {
    struct Case {
        const char* name;
        bool asRuled; // in its rule's state but for its place
    };
    for (const Case& c :
         {Case{"every step changes something", false}, Case{"only its place changes", true}}) {
        SCOPED_TRACE(c.name);
        SimDesktop desktop;
        const WalkScope scope = scopeOn(desktop);
        TSavedWindow rule = topmostRule();
        rule.Layered = false;
        rule.ExStyle = 0x100;
        // The style word disables the window, the enabled step enables it again.
        if (!c.asRuled) rule.Style |= winapi::WS_DISABLED;
        SimWindowSpec s;
        s.className = "Ruled";
        s.style = c.asRuled ? kFrameStyle : kFrameStyle | winapi::WS_CLIPSIBLINGS;
        s.exStyle = c.asRuled ? 0x100 : 0x300;
        WindowHandle w = desktop.create(s);
        desktop.setQueuedWork(w, 10);
        treatOn(desktop, scope, {rule});
        EXPECT_EQ(desktop.rectOf(w), (winapi::Rect{10, 20, 210, 170})) << "not ahead of its work";
        desktop.advanceClock(10);
        desktop.retrieveMessages();
        std::vector<std::string> expected;
        if (!c.asRuled)
            expected = {"SetWindowLongA(-20,256)",
                        "SetWindowLongA(-16," + std::to_string(rule.Style) + ")"};
        expected.push_back("SetWindowPos(-1,10,20,200,150,0)");
        if (!c.asRuled) expected.push_back("EnableWindow(1)");
        for (const char* last : {"SetWindowPos(0,10,20,200,150,39)", "ShowWindow(0)",
                                 "ShowWindow(5)", "own work", "PostMessageA(15)"})
            expected.push_back(last);
        EXPECT_EQ(desktop.received(w), expected);
        EXPECT_EQ(desktop.heldMs(), 0u);
    }
}

// --- the same end as the literal steps, while the window's program changes it

// The state a user sees of the window, and its place among the top-level windows.
struct EndState {
    std::int32_t style = 0, exStyle = 0;
    bool visible = false, enabled = false;
    winapi::Rect rect;
    winapi::LayeredAttributes layered;
    std::vector<WindowHandle> zOrder;
    bool operator==(const EndState& o) const {
        return style == o.style && exStyle == o.exStyle && visible == o.visible &&
               enabled == o.enabled && rect == o.rect && layered.set == o.layered.set &&
               (!layered.set || (layered.key == o.layered.key && layered.alpha == o.layered.alpha &&
                                 layered.flags == o.layered.flags)) &&
               zOrder == o.zOrder;
    }
};

EndState endOf(SimDesktop& d, WindowHandle w, WindowHandle anchor) {
    EndState s;
    s.style = d.GetWindowLongA(w, winapi::GWL_STYLE);
    s.exStyle = d.GetWindowLongA(w, winapi::GWL_EXSTYLE);
    s.visible = d.IsWindowVisible(w);
    s.enabled = d.IsWindowEnabled(w);
    d.GetWindowRect(w, s.rect);
    s.layered = d.layered(w);
    for (WindowHandle h = d.GetWindow(anchor, winapi::GW_HWNDFIRST); h;
         h = d.GetWindow(h, winapi::GW_HWNDNEXT))
        s.zOrder.push_back(h);
    return s;
}

class ApplyDifferential {
public:
    explicit ApplyDifferential(std::uint32_t seed) : rng_(seed) {}

    void run() {
        SimWindowSpec main;
        main.className = "TForm1";
        main.thread = SimDesktop::kProgramThread;
        main.ownThread = true;
        SimWindowSpec window;
        window.className = "Ruled";
        window.style = anyOf(styles_) & ~(winapi::WS_VISIBLE | winapi::WS_DISABLED);
        window.visible = pick(4) != 0;
        window.enabled = pick(4) != 0;
        window.exStyle = anyOf(exStyles_);
        window.rect = pick(2) ? winapi::Rect{10, 20, 210, 170} : winapi::Rect{0, 0, 100, 100};
        const bool attributes = pick(2), refusing = pick(6) == 0;
        const std::uint8_t alpha = pick(2) ? 200 : 90;
        std::vector<TSavedWindow> rules;
        for (int n = 1 + pick(3); n > 0; --n)
            rules.push_back(randomRule());
        if (pick(2) == 0) {
            // The window as a capture from it made the first rule: the rule's
            // steps then leave most calls out.
            const TSavedWindow& r = rules.front();
            window.style = r.Style & ~(winapi::WS_VISIBLE | winapi::WS_DISABLED);
            window.visible = (r.Style & winapi::WS_VISIBLE) != 0;
            window.enabled = (r.Style & winapi::WS_DISABLED) == 0;
            window.exStyle = r.ExStyle & ~winapi::WS_EX_TOPMOST;
        }
        // The program's own changes, each right before the n-th call of a
        // kind that both ways make alike.
        struct Change {
            const char* call;
            int nth;
            int what;
            std::int32_t value;
        };
        std::vector<Change> changes;
        for (int n = pick(4); n > 0; --n) {
            static const char* const kinds[] = {"SetWindowPos", "IsWindowVisible", "PostMessageA",
                                                "GetParentWindow"};
            changes.push_back(
                {kinds[pick(4)], pick(4), pick(5), pick(2) ? anyOf(styles_) : anyOf(exStyles_)});
        }
        SimWindowSpec other;
        other.className = "Other";
        other.exStyle = pick(2) ? winapi::WS_EX_TOPMOST : 0;
        EndState ends[2];
        for (int way = 0; way < 2; ++way) {
            SimDesktop d;
            WindowHandle anchor = d.create(main);
            d.create(other);
            WindowHandle w = d.create(window);
            d.create(other);
            if (refusing) d.refuseStyleBits(w, winapi::WS_CLIPSIBLINGS, 0x200);
            if (attributes && (window.exStyle & winapi::WS_EX_LAYERED))
                d.CallSetLayeredWindowAttributes(SimDesktop::kSetLayeredProc, w, 0x123456, alpha,
                                                 winapi::LWA_ALPHA);
            std::map<std::string, int> seen;
            bool inside = false;
            d.setCallHook([&](const winapi::SimCall& c) {
                if (inside) return;
                // Copied: the program's change records calls of its own, which
                // may move the record `c` lies in.
                const std::string name(c.name);
                const int nth = seen[name]++;
                for (const Change& ch : changes)
                    if (name == ch.call && nth == ch.nth) {
                        inside = true;
                        programChanges(d, w, ch.what, ch.value);
                        inside = false;
                    }
            });
            if (way == 0)
                d.StartChanges(w, [&](winapi::WindowManager& wm) {
                    applyRules(wm, w, rules, {SimDesktop::kSetLayeredProc, true});
                });
            else
                d.StartChanges(w, [&](winapi::WindowManager& wm) {
                    for (const TSavedWindow& r : rules)
                        applyRuleLiterally(wm, w, r, SimDesktop::kSetLayeredProc);
                });
            d.setCallHook(nullptr);
            ends[way] = endOf(d, w, anchor);
        }
        EXPECT_TRUE(ends[0] == ends[1])
            << "style " << ends[0].style << " vs " << ends[1].style << ", ex " << ends[0].exStyle
            << " vs " << ends[1].exStyle << ", visible " << ends[0].visible << " vs "
            << ends[1].visible << ", enabled " << ends[0].enabled << " vs " << ends[1].enabled
            << ", layered " << ends[0].layered.set << "/" << int(ends[0].layered.alpha) << " vs "
            << ends[1].layered.set << "/" << int(ends[1].layered.alpha) << ", z-order "
            << ::testing::PrintToString(ends[0].zOrder) << " vs "
            << ::testing::PrintToString(ends[1].zOrder);
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    std::int32_t anyOf(const std::vector<std::int32_t>& v) {
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }

    TSavedWindow randomRule() {
        TSavedWindow r;
        r.ClassName = "Ruled";
        r.Style = anyOf(styles_);
        r.ExStyle = anyOf(exStyles_);
        r.Bounds = pick(2) ? TRect{10, 20, 210, 170} : TRect{30, 40, 130, 90};
        r.StayOnTop = pick(3) != 0;
        r.Invisible = pick(4) == 0;
        r.SaveVisibility = pick(3) == 0;
        r.Disabled = pick(4) == 0;
        r.Layered = pick(2);
        r.KeyColor = 0x123456;
        r.Alpha = pick(2) ? 200 : 90;
        r.LayeredFlags = winapi::LWA_ALPHA;
        return r;
    }

    // What a program may do to its own window at any moment.
    static void programChanges(SimDesktop& d, WindowHandle w, int what, std::int32_t value) {
        switch (what) {
        case 0:
            d.setStyle(w, value);
            return;
        case 1: // as the program does it: clearing the layered bit discards the attributes
            d.SetWindowLongA(w, winapi::GWL_EXSTYLE, value);
            return;
        case 2:
            d.setVisible(w, !d.hasVisibleBit(w));
            return;
        case 3:
            d.setStyle(w, d.GetWindowLongA(w, winapi::GWL_STYLE) ^ winapi::WS_DISABLED);
            return;
        default:
            d.CallSetLayeredWindowAttributes(SimDesktop::kSetLayeredProc, w, 0x123456, 200,
                                             winapi::LWA_ALPHA);
        }
    }

    std::mt19937 rng_;
    const std::vector<std::int32_t> styles_{winapi::WS_VISIBLE | kFrameStyle, kFrameStyle,
                                            winapi::WS_VISIBLE | winapi::WS_DISABLED | kFrameStyle,
                                            winapi::WS_VISIBLE | kFrameStyle |
                                                winapi::WS_CLIPSIBLINGS};
    const std::vector<std::int32_t> exStyles_{0, 0x100, 0x100 | winapi::WS_EX_LAYERED,
                                              0x300 | winapi::WS_EX_LAYERED,
                                              0x100 | winapi::WS_EX_TOPMOST};
};

TEST(ApplyDifferentialTest, TheTreatmentEndsAsTheLiteralStepsEvenWhenTheProgramChangesTheWindow) {
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ApplyDifferential(seed).run();
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
} // namespace veilon::rules
