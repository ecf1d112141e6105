// "Put back as it was": what a window was before Veilon's first change to it
// (a box click, the position fields, a rule), put back through the same
// guarded path as every change; the tree's bold marks; letting go of windows
// that are gone.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "rules/saved_window.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using namespace winapi;
using forms::DialogKind;

constexpr const char* kNothing = "This window does not respond; nothing was changed.";
constexpr const char* kGone = "This window no longer exists; nothing was changed.";
constexpr const char* kPending =
    "This window stopped responding during the change; it may still change when it answers.";

// Everything put back, as the window manager reports it.
struct Seen {
    std::uint32_t exStyle = 0, style = 0;
    Rect rect;
    bool visible = false, enabled = false;
    LayeredAttributes layered;
    bool operator==(const Seen& o) const {
        return exStyle == o.exStyle && style == o.style && rect == o.rect && visible == o.visible &&
               enabled == o.enabled && layered.set == o.layered.set &&
               layered.alpha == o.layered.alpha && layered.key == o.layered.key &&
               layered.flags == o.layered.flags;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << std::hex << "ex " << s.exStyle << " style " << s.style << std::dec << " rect "
               << s.rect.Left << "," << s.rect.Top << "," << s.rect.Right << "," << s.rect.Bottom
               << " visible " << s.visible << " enabled " << s.enabled << " layered "
               << s.layered.set << "/" << int(s.layered.alpha);
}

class PutBackTest : public ProgramTest {
public: // the cases of a table reach these too
    using ProgramTest::form1;
    Seen seen(WindowHandle w) {
        desktop.setRecording(false);
        Seen s;
        s.exStyle = static_cast<std::uint32_t>(desktop.GetWindowLongA(w, GWL_EXSTYLE));
        s.style = static_cast<std::uint32_t>(desktop.GetWindowLongA(w, GWL_STYLE));
        s.rect = desktop.rectOf(w);
        s.visible = desktop.IsWindowVisible(w);
        s.enabled = desktop.IsWindowEnabled(w);
        s.layered = desktop.layered(w);
        desktop.setRecording(true);
        return s;
    }
    // A window with a frame, a system menu and layered attributes of its own.
    WindowHandle notes(const char* caption = "Notes") {
        SimWindowSpec d;
        d.caption = caption;
        d.className = "Notes";
        d.rect = {10, 20, 410, 320};
        d.style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        return desktop.create(d);
    }
    void click(int code) { form1().CheckBox(code).userClick(); }
    void move(const char* x, const char* y, const char* w, const char* h) {
        ui::TForm1& f = form1();
        f.Edit1->userSetText(x);
        f.Edit2->userSetText(y);
        f.Edit3->userSetText(w);
        f.Edit4->userSetText(h);
        f.BitBtn2->userClick();
    }
    void putBack() { form1().PutBack1->userClick(*app); }
    void putBackAll() { form1().PutBackAll1->userClick(*app); }
    // A rule for class Notes: on top, hidden, disabled, at other bounds.
    void ruleForNotes() {
        rules::TSavedWindow r;
        r.ClassName = "Notes";
        r.Style = WS_CAPTION | WS_SYSMENU;
        r.ExStyle = WS_EX_TOOLWINDOW;
        r.StayOnTop = true;
        r.Disabled = true;
        r.Invisible = true;
        r.SaveVisibility = true;
        r.Bounds = {200, 150, 640, 450};
        ui::Form4->Rules.SavedWindows[0] = r;
        ui::Form4->Rules.SavedCount = 1;
    }
    // Armed, and the rules have had their ticks.
    void arm() { advance(4000); }
    bool boldNode(WindowHandle w) {
        ui::TForm1& f = form1();
        for (std::size_t i = 0; i < f.WindowHandles.size(); ++i)
            if (f.WindowHandles[i] == w) return f.Tree->nodeAt(i)->bold();
        ADD_FAILURE() << "no node";
        return false;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& d : shown(DialogKind::Message))
            out.push_back(d.text);
        return out;
    }
};

// Each way Veilon changes a window, then "Put back as it was": the window
// is as it was before the first change, its node no longer bold.
TEST_F(PutBackTest, EveryKindOfChangeIsPutBack) {
    struct Case {
        const char* name;
        std::function<void(PutBackTest&, WindowHandle)> change;
    };
    const Case cases[] = {
        {"stay on top", [](PutBackTest& t, WindowHandle) { t.click(2); }},
        {"tool window", [](PutBackTest& t, WindowHandle) { t.click(3); }},
        {"hidden", [](PutBackTest& t, WindowHandle) { t.click(8); }},
        {"disabled", [](PutBackTest& t, WindowHandle) { t.click(11); }},
        {"no sizing frame", [](PutBackTest& t, WindowHandle) { t.click(28); }},
        {"made transparent", [](PutBackTest& t, WindowHandle) { t.click(1); }},
        {"moved and sized",
         [](PutBackTest& t, WindowHandle) { t.move("300", "200", "120", "90"); }},
        {"sized",
         [](PutBackTest& t, WindowHandle) {
             t.form1().Edit3->userSetText("50");
             t.form1().Edit3->userKeyDown(VK_RETURN, 0);
         }},
        {"several boxes, then moved",
         [](PutBackTest& t, WindowHandle) {
             t.click(2);
             t.click(1);
             t.click(11);
             t.move("5", "6", "70", "80");
         }},
        {"a rule",
         [](PutBackTest& t, WindowHandle) {
             t.ruleForNotes();
             t.arm();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        WindowHandle w = notes();
        startAndScan();
        select(w);
        const Seen before = seen(w);
        c.change(*this, w);
        ASSERT_FALSE(seen(w) == before) << "the change did nothing";
        EXPECT_TRUE(boldNode(w));
        select(w);
        putBack();
        EXPECT_EQ(seen(w), before);
        EXPECT_FALSE(boldNode(w));
        EXPECT_FALSE(form1().Restore.isKept(w));
        EXPECT_TRUE(messages().empty()) << messages()[0];
    }
}

// The state kept is the one before the first change: a second click, and a
// rule after it, change the window again but not what is kept.
TEST_F(PutBackTest, OnlyTheFirstChangeIsKept) {
    WindowHandle w = notes();
    startAndScan();
    select(w);
    const Seen before = seen(w);
    click(3);
    click(2);
    move("40", "50", "100", "100");
    const editor::KeptState* kept = form1().Restore.stateOf(w);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->exStyle, before.exStyle);
    EXPECT_EQ(kept->rect, before.rect);
    EXPECT_FALSE(kept->topmost);
    putBack();
    EXPECT_EQ(seen(w), before);
}

// A window a rule changed stays treated once put back: the rule does not
// come again, at ticks or when the window is shown.
TEST_F(PutBackTest, AWindowPutBackFromARuleStaysTreated) {
    WindowHandle w = notes();
    const Seen before = seen(w);
    startAndScan();
    ruleForNotes();
    arm();
    ASSERT_EQ(desktop.rectOf(w), (Rect{200, 150, 640, 450}));
    EXPECT_TRUE(boldNode(w)) << "marked at the tick that treated it";
    select(w);
    putBack();
    EXPECT_EQ(seen(w), before);
    advance(5000);
    EXPECT_EQ(seen(w), before);
    EXPECT_TRUE(form1().Enforcement.applied().contains(w));
}

// A layered window keeps its own transparency: a click that sets Veilon's
// alpha, put back, gives the window its own attributes again.
TEST_F(PutBackTest, ALayeredWindowGetsItsOwnAttributesBack) {
    WindowHandle w = notes();
    desktop.setExStyle(w, WS_EX_LAYERED);
    desktop.CallSetLayeredWindowAttributes(SimDesktop::kSetLayeredProc, w, 0, 90, LWA_ALPHA);
    startAndScan();
    select(w);
    const Seen before = seen(w);
    form1().CheckBox(1).userClick(); // off
    form1().CheckBox(1).userClick(); // on: alpha 200
    ASSERT_EQ(desktop.layered(w).alpha, 200);
    putBack();
    EXPECT_EQ(seen(w), before);
    EXPECT_EQ(desktop.layered(w).alpha, 90);
}

// A handle given again to a new window (of another program, or of the same
// thread but another class), and a window that is gone: nothing is changed
// on them, the user is told, and what was kept is let go.
TEST_F(PutBackTest, AGoneOrReusedHandleIsNeverPutBack) {
    enum Reuse { Gone, OtherProgram, SameThreadOtherClass };
    for (Reuse reuse : {Gone, OtherProgram, SameThreadOtherClass}) {
        SCOPED_TRACE(reuse == Gone           ? "gone"
                     : reuse == OtherProgram ? "other program"
                                             : "same thread");
        TearDown();
        WindowHandle w = notes();
        startAndScan();
        select(w);
        click(8); // hidden
        const std::uint32_t thread = desktop.GetWindowThreadId(w);
        const std::uint32_t process = desktop.GetWindowProcessId(w);
        desktop.destroy(w);
        if (reuse != Gone) {
            SimWindowSpec d;
            d.className = reuse == OtherProgram ? "Notes" : "NotesPopup";
            if (reuse == SameThreadOtherClass) {
                d.thread = thread;
                d.processId = process;
            }
            d.caption = "Notes";
            d.reuseHandle = w;
            d.rect = {1, 2, 3, 4};
            ASSERT_EQ(desktop.create(d), w);
        }
        const Seen newWindow = seen(w);
        desktop.clearCalls();
        backend.clearDialogs();
        putBack();
        EXPECT_EQ(messages(), std::vector<std::string>{kGone});
        EXPECT_TRUE(
            desktop.callTexts({"SetWindowLongA", "SetWindowPos", "ShowWindow", "EnableWindow"})
                .empty());
        if (reuse != Gone) {
            EXPECT_EQ(seen(w), newWindow);
        }
        EXPECT_FALSE(form1().Restore.isKept(w));
    }
}

// A window that the changes cannot reach: it is said as a click says it,
// nothing changes, and the way back stays open for later.
TEST_F(PutBackTest, AWindowThatCannotBeChangedNowIsToldAndKept) {
    struct Case {
        const char* name;
        std::function<void(SimDesktop&, WindowHandle)> block, unblock;
        const char* message;
    };
    const Case cases[] = {
        {"hung", [](SimDesktop& d, WindowHandle w) { d.setHung(w, true); },
         [](SimDesktop& d, WindowHandle w) { d.setHung(w, false); }, kNothing},
        {"elevated", [](SimDesktop& d, WindowHandle) { d.setRunningAsAdministrator(false); },
         [](SimDesktop& d, WindowHandle) { d.setRunningAsAdministrator(true); },
         "Windows does not let Veilon change windows of programs that run as administrator. Run "
         "Veilon as administrator to change them."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        desktop.setRunningAsAdministrator(true);
        SimWindowSpec d;
        d.className = "Notes";
        d.rect = {10, 20, 410, 320};
        d.elevated = true;
        WindowHandle w = desktop.create(d);
        startAndScan();
        select(w);
        const Seen before = seen(w);
        click(11);
        move("0", "0", "50", "50");
        const Seen changed = seen(w);
        c.block(desktop, w);
        backend.clearDialogs();
        putBack();
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(seen(w), changed);
        EXPECT_TRUE(form1().Restore.isKept(w));
        EXPECT_TRUE(boldNode(w));
        c.unblock(desktop, w);
        backend.clearDialogs();
        putBack();
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(seen(w), before);
    }
}

// A change still under way when put back is asked: it would land after the
// way back and undo it, so nothing is put back and the user is told; once
// it has landed, put back takes the window back past it.
TEST_F(PutBackTest, PutBackWhileAChangeIsPendingSaysSoAndWorksOnceItLanded) {
    constexpr const char* kUnderWay =
        "A change to this window is still under way; put it back once it has ended.";
    WindowHandle w = notes(), other = notes("Other");
    startAndScan();
    select(other);
    click(3);
    select(w);
    const Seen before = seen(w);
    desktop.setWorkAfterMessages(w, 2000);
    move("30", "40", "300", "200");
    ASSERT_EQ(messages(), std::vector<std::string>{kPending});
    backend.clearDialogs();
    desktop.clearCalls();
    putBack();
    EXPECT_EQ(messages(), std::vector<std::string>{kUnderWay});
    backend.clearDialogs();
    putBackAll();
    char handle[16];
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(w));
    EXPECT_EQ(messages(), std::vector<std::string>{"1 window was put back as it was.\r\n" +
                                                   std::string(handle) + ": " + kUnderWay});
    EXPECT_TRUE(desktop.callTexts({"SetWindowLongA", "SetWindowPos", "ShowWindow"}).size() > 0)
        << "the other window was put back";
    advance(5000);
    ASSERT_EQ(desktop.rectOf(w), (Rect{30, 40, 330, 240})) << "the move landed";
    desktop.setWorkAfterMessages(w, 0);
    backend.clearDialogs();
    putBack();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(seen(w), before);
}

// Bold marks follow what is kept: a click marks the node, a closed window
// is let go at the next tick, and a rescan marks the changed windows again.
TEST_F(PutBackTest, BoldMarksAppearAndClear) {
    WindowHandle a = notes("A"), b = notes("B");
    startAndScan();
    EXPECT_FALSE(boldNode(a));
    select(a);
    click(3);
    EXPECT_TRUE(boldNode(a));
    EXPECT_FALSE(boldNode(b));
    form1().Button1->userClick(); // rescan: new nodes
    EXPECT_TRUE(boldNode(a));
    EXPECT_FALSE(boldNode(b));
    desktop.destroy(a);
    advance(600);
    EXPECT_FALSE(form1().Restore.isKept(a));
    for (std::size_t i = 0; i < form1().Tree->count(); ++i)
        EXPECT_FALSE(form1().Tree->nodeAt(i)->bold()) << form1().Tree->nodeAt(i)->text();
}

// A day of churn: windows of a ruled class come and go all the time; what
// is kept for them goes with them.
TEST_F(PutBackTest, WhatIsKeptForClosedWindowsIsLetGo) {
    startAndScan();
    ruleForNotes();
    arm();
    std::size_t most = 0;
    for (int round = 0; round < 200; ++round) {
        WindowHandle w = notes();
        advance(510);
        ASSERT_TRUE(form1().Restore.isKept(w));
        desktop.destroy(w);
        advance(510);
        most = std::max(most, form1().Restore.size());
    }
    EXPECT_LE(most, 1u);
    EXPECT_EQ(form1().Restore.size(), 0u);
}

// "Put back every window Veilon changed", from the main menu and the tray
// menu: every window that can be is put back, and one message says what
// happened to each other one.
TEST_F(PutBackTest, EveryWindowIsPutBackAndTheOthersAreNamed) {
    WindowHandle a = notes("A"), b = notes("B"), hung = notes("Hung"), gone = notes("Gone");
    startAndScan();
    const Seen beforeA = seen(a), beforeB = seen(b);
    for (WindowHandle w : {a, b, hung, gone}) {
        select(w);
        click(3);
    }
    select(b);
    move("1", "1", "20", "20");
    desktop.setHung(hung, true);
    desktop.destroy(gone);
    const Seen hungNow = seen(hung);
    backend.clearDialogs();
    // The tray menu: after the window items, before "Exit".
    form1().Popup.OnPopup(form1().Popup);
    const std::size_t n = form1().Popup.count();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(form1().Popup.item(n - 2)->caption(), "Put back every window Veilon changed");
    EXPECT_EQ(form1().Popup.item(n - 3)->caption(), "-");
    EXPECT_EQ(form1().Popup.item(n - 1)->caption(), "Exit");
    form1().Popup.item(n - 2)->userClick(*app);
    EXPECT_EQ(seen(a), beforeA);
    EXPECT_EQ(seen(b), beforeB);
    EXPECT_EQ(seen(hung), hungNow);
    char handle[16];
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(hung));
    EXPECT_EQ(messages(), std::vector<std::string>{"2 windows were put back as they were.\r\n" +
                                                   std::string(handle) + ": " + kNothing});
    EXPECT_TRUE(form1().Restore.isKept(hung));
    EXPECT_EQ(form1().Restore.size(), 1u);

    backend.clearDialogs();
    desktop.setHung(hung, false);
    putBackAll();
    EXPECT_EQ(messages(), std::vector<std::string>{"1 window was put back as it was."});
    backend.clearDialogs();
    putBackAll();
    EXPECT_EQ(messages(), std::vector<std::string>{"Veilon has not changed any window."});
}

// Keeping is for the way back only: a read that fails there never stops
// the change the user asked for.
TEST_F(PutBackTest, AFailedReadOfTheStateBeforeDoesNotStopTheChange) {
    WindowHandle w = notes();
    startAndScan();
    select(w);
    desktop.failCall("GetClassNameA", 1);
    click(3);
    desktop.clearFaults();
    EXPECT_TRUE(seen(w).exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(form1().Restore.isKept(w));
}

TEST_F(PutBackTest, AWindowVeilonDidNotChangeIsLeftAlone) {
    WindowHandle w = notes();
    startAndScan();
    select(w);
    desktop.clearCalls();
    putBack();
    EXPECT_EQ(messages(), std::vector<std::string>{"Veilon has not changed this window."});
    EXPECT_TRUE(desktop.callTexts({"SetWindowLongA", "SetWindowPos", "ShowWindow"}).empty());
}

} // namespace
} // namespace veilon::test
