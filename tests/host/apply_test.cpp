// Changing the selected window: a click on a property box, the bounds fields and
// "Apply new size", and a window whose thread does not answer.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

#include "editor/apply.h"
#include "editor/property_boxes.h"
#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using namespace winapi;
using forms::DialogKind;
using Log = std::vector<std::string>;

// One recorded call as the desktop writes it: "Name(a,b,...)".
std::string call(const char* name, std::initializer_list<std::int64_t> args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (std::int64_t a : args) {
        if (!first) s += ',';
        s += std::to_string(a);
        first = false;
    }
    return s + ")";
}

Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::int64_t kFade = 0x00090000;

class ApplyTest : public ProgramTest {
protected:
    // A user's click on a box, with the call log started afresh.
    void click(int code) {
        desktop.clearCalls();
        form1().CheckBox(code).userClick();
    }
    std::vector<std::string> fields() {
        ui::TForm1& f = form1();
        return {f.Edit1->text(), f.Edit2->text(), f.Edit3->text(), f.Edit4->text()};
    }
    void type(const char* x, const char* y, const char* w, const char* h) {
        ui::TForm1& f = form1();
        f.Edit1->userSetText(x);
        f.Edit2->userSetText(y);
        f.Edit3->userSetText(w);
        f.Edit4->userSetText(h);
    }
    std::int64_t style(WindowHandle w) {
        desktop.setRecording(false);
        std::int64_t s = static_cast<std::uint32_t>(desktop.GetWindowLongA(w, GWL_STYLE));
        desktop.setRecording(true);
        return s;
    }
    std::int64_t exStyle(WindowHandle w) {
        desktop.setRecording(false);
        std::int64_t s = static_cast<std::uint32_t>(desktop.GetWindowLongA(w, GWL_EXSTYLE));
        desktop.setRecording(true);
        return s;
    }
    // What the readout at the end of every change reads.
    static Log readout(std::int64_t w) {
        return {call("GetWindowLongA", {w, -20}), call("IsWindowVisible", {w}),
                call("IsWindowEnabled", {w}), call("GetWindowLongA", {w, -16}),
                call("GetWindowRect", {w})};
    }
    std::vector<forms::DialogRecord> messages() const { return shown(DialogKind::Message); }
};

// What is kept of a window before Veilon's first change to it, for the way back.
Log keeping(std::int64_t w) {
    return {call("IsWindow", {w}),          call("GetWindowThreadId", {w}),
            call("GetWindowProcessId", {w}), call("GetClassNameA", {w, 128}),
            call("GetWindowLongA", {w, -20}), call("GetWindowLongA", {w, -16}),
            call("GetWindowRect", {w}),      call("IsWindowVisible", {w}),
            call("IsWindowEnabled", {w})};
}

// The steps before the style writes: the refusal and answer checks, what is
// kept of the window (its first change), both reads, the fade.
Log opening(std::int64_t w) {
    return Log{call("RunsAtHigherIntegrity", {w}), call("RespondsWithin", {w, 200})} +
           keeping(w) +
           Log{call("GetWindowLongA", {w, -20}), call("GetWindowLongA", {w, -16}),
               call("AnimateWindow", {w, 200, kFade})};
}
// Stay-on-top and the enabled state (a top-level window), visibility, the repaint
// and the frame, for a window at r.
Log closing(std::int64_t w, Rect r, bool topmost, bool disabled, bool invisible) {
    Log log{call("GetWindowRect", {w}), call("GetParentWindow", {w}),
            call("SetWindowPos", {w, topmost ? -1 : -2, r.Left, r.Top, r.width(), r.height(), 0}),
            call("EnableWindow", {w, disabled ? 0 : 1})};
    if (invisible)
        log = log + Log{call("ShowWindow", {w, 0}), call("ShowWindow", {w, 0})};
    else
        log = log + Log{call("ShowWindow", {w, 5}), call("ShowWindow", {w, 0}),
                        call("ShowWindow", {w, 5})};
    return log + Log{call("PostMessageA", {w, 15, 0, 0}),
                     call("SetWindowPos", {w, 0, r.Left, r.Top, r.width(), r.height(), 0x27})};
}

TEST_F(ApplyTest, ClickOnEachKindOfBoxCallsTheWindowManagerInOrder) {
    const std::int64_t base = WS_CAPTION | WS_SYSMENU;
    const std::int64_t visible = WS_VISIBLE;
    struct Case {
        const char* name;
        int code;
        int alphaStyle;          // option at the click
        std::int64_t exAfter;    // extended style written, or -1 for none
        std::int64_t styleAfter; // style written, or -1 for none
        Log layered;             // calls of the transparency step
        bool disabled, invisible;
        std::vector<int> checkedAfter; // among 1, 3, 8, 11, 28
        bool ownThread;                // a window of Veilon's own thread: the fade works on it
    };
    const Rect r{10, 20, 410, 320};
    // The handle is filled in below; every case gets a fresh window. Another
    // program's window is not faded (only its own thread may animate it).
    const Case cases[] = {
        {"Tool window", 3, 1, WS_EX_TOOLWINDOW, -1, {}, false, false, {3}, false},
        {"Sizable", 28, 1, -1, base | visible | WS_THICKFRAME, {}, false, false, {28}, false},
        // Step 11 hides it twice.
        {"Invisible", 8, 1, -1, -1, {}, false, true, {8}, false},
        // The fade hid it and the style write puts WS_VISIBLE back; step 11 hides it twice.
        {"Invisible, own window", 8, 1, -1, base | visible, {}, false, true, {8}, true},
        {"Disabled", 11, 1, -1, -1, {}, true, false, {11}, false},
        {"Alpha, alpha style", 1, 1, WS_EX_LAYERED, -1, {}, false, false, {1}, false},
        {"Alpha, colour key", 1, 0, WS_EX_LAYERED, -1, {}, false, false, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        SimWindowSpec desc;
        desc.caption = c.name;
        desc.style = static_cast<std::int32_t>(base);
        desc.rect = r;
        desc.ownThread = c.ownThread;
        WindowHandle w = desktop.create(desc);
        startAndScan();
        ui::Form2->RadioGroup2->setItemIndex(c.alphaStyle);
        ui::Form2->ColorBox->setColor(0x00FF00FF);
        select(w);
        click(c.code);

        Log writes{call("GetWindowLongA", {w, -20})};
        if (c.exAfter >= 0) writes.push_back(call("SetWindowLongA", {w, -20, c.exAfter}));
        writes.push_back(call("GetWindowLongA", {w, -16}));
        if (c.styleAfter >= 0) writes.push_back(call("SetWindowLongA", {w, -16, c.styleAfter}));
        if (c.code == 1)
            writes = writes + Log{"GetProcAddress(\"SetLayeredWindowAttributes\"," +
                                      std::to_string(SimDesktop::kUser32) + ")",
                                  call("SetLayeredWindowAttributes",
                                       {w, 0x00FF00FF, 200, c.alphaStyle + 1})};
        EXPECT_EQ(desktop.callTexts(),
                  opening(w) + writes + closing(w, r, false, c.disabled, c.invisible) + readout(w));
        for (int code : {1, 3, 8, 11, 28})
            EXPECT_EQ(form1().CheckBox(code).checked(),
                      std::count(c.checkedAfter.begin(), c.checkedAfter.end(), code) == 1)
                << code;
        if (c.code == 1) {
            LayeredAttributes a = desktop.layered(w);
            EXPECT_TRUE(a.set);
            EXPECT_EQ(a.flags, static_cast<std::uint32_t>(c.alphaStyle + 1));
        }
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(ApplyTest, UncheckingAlphaClearsTheBitAndSetsNoAttributes) {
    SimWindowSpec desc;
    desc.caption = "Layered";
    desc.exStyle = WS_EX_LAYERED;
    WindowHandle w = desktop.create(desc);
    startAndScan();
    select(w);
    ASSERT_TRUE(form1().CheckBox(1).checked());
    click(1);
    EXPECT_EQ(exStyle(w) & WS_EX_LAYERED, 0);
    EXPECT_TRUE(desktop.callTexts({"GetProcAddress", "SetLayeredWindowAttributes"}).empty());
    EXPECT_FALSE(form1().CheckBox(1).checked());
}

TEST_F(ApplyTest, TheTrackBarReachesAWindowOnlyWhenAlphaIsCheckedAgain) {
    WindowHandle w = window("Fading");
    startAndScan();
    select(w);
    click(1);
    EXPECT_EQ(desktop.layered(w).alpha, 200);
    form1().TrackBar1->userSetPosition(90);
    click(3); // another box leaves the transparency alone
    EXPECT_EQ(desktop.layered(w).alpha, 200);
    EXPECT_TRUE(desktop.callTexts({"SetLayeredWindowAttributes"}).empty());
    click(1);
    click(1);
    EXPECT_EQ(desktop.layered(w).alpha, 90);
}

TEST_F(ApplyTest, EveryChangeableBoxFlipsItsOwnBitAloneBothWays) {
    SimWindowSpec desc;
    desc.caption = "Target";
    desc.style = WS_BORDER | WS_VSCROLL;
    desc.exStyle = WS_EX_CLIENTEDGE | WS_EX_RIGHT;
    WindowHandle w = desktop.create(desc);
    startAndScan();
    select(w);
    for (const editor::PropertyBox& box : editor::kPropertyBoxes) {
        if (editor::isReadOnlyBox(box.code) || box.bit == 0) continue;
        SCOPED_TRACE(box.control);
        const std::int64_t ex0 = exStyle(w), st0 = style(w);
        const bool was = form1().CheckBox(box.code).checked();
        click(box.code);
        const std::int64_t exDiff = exStyle(w) ^ ex0, stDiff = style(w) ^ st0;
        EXPECT_EQ(box.source == editor::BoxSource::ExStyle ? exDiff : stDiff, box.bit);
        EXPECT_EQ(box.source == editor::BoxSource::ExStyle ? stDiff : exDiff, 0);
        EXPECT_EQ(form1().CheckBox(box.code).checked(), !was) << "the readout shows it";
        click(box.code);
        EXPECT_EQ(exStyle(w), ex0);
        EXPECT_EQ(style(w), st0);
        EXPECT_EQ(form1().CheckBox(box.code).checked(), was);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(ApplyTest, StayOnTopMovesTheWindowIntoTheTopmostBandAndBack) {
    WindowHandle other = window("Other");
    WindowHandle w = window("Climber");
    startAndScan();
    select(w);
    click(2);
    EXPECT_EQ(desktop.callTexts({"SetWindowPos"}).front(),
              call("SetWindowPos", {w, -1, 10, 20, 400, 300, 0}));
    EXPECT_TRUE(exStyle(w) & WS_EX_TOPMOST);
    std::vector<WindowHandle> z = desktop.children(0);
    EXPECT_EQ(z.front(), w);
    click(2);
    EXPECT_EQ(desktop.callTexts({"SetWindowPos"}).front(),
              call("SetWindowPos", {w, -2, 10, 20, 400, 300, 0}));
    EXPECT_FALSE(exStyle(w) & WS_EX_TOPMOST);
    (void)other;
}

TEST_F(ApplyTest, ARefusedBitShowsAsTheWindowHasIt) {
    WindowHandle w = window("Stubborn");
    desktop.refuseStyleBits(w, WS_THICKFRAME, WS_EX_TOOLWINDOW);
    startAndScan();
    select(w);
    form1().Edit1->userSetText("999"); // typed, not applied: the readout puts the truth back
    click(3);
    EXPECT_FALSE(form1().CheckBox(3).checked());
    click(28);
    EXPECT_FALSE(form1().CheckBox(28).checked());
    EXPECT_EQ(fields(), (std::vector<std::string>{"10", "20", "400", "300"}));
}

TEST_F(ApplyTest, ALayeredBitTheWindowRefusesReportsNoAlphablendingAndGoesOn) {
    WindowHandle w = window("Opaque");
    desktop.refuseStyleBits(w, 0, WS_EX_LAYERED);
    startAndScan();
    select(w);
    std::size_t callsAtMessage = 0;
    backend.answer([&](const forms::DialogRecord&, forms::Form*) {
        callsAtMessage = desktop.calls().size();
        return forms::DialogAnswer{};
    });
    click(1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "This window does not support alphablending!");
    EXPECT_EQ(messages()[0].title, "Veilon");
    // Shown right after the refused call; stay-on-top, visibility and the readout follow.
    ASSERT_GT(callsAtMessage, 0u);
    EXPECT_EQ(desktop.calls()[callsAtMessage - 1].name, "SetLayeredWindowAttributes");
    EXPECT_EQ(desktop.calls()[callsAtMessage].name, "GetWindowRect");
    EXPECT_FALSE(form1().CheckBox(1).checked());
}

TEST_F(ApplyTest, AMissingLayeredFunctionSkipsTheTransparencyStep) {
    WindowHandle w = window("Plain");
    startAndScan();
    select(w);
    desktop.setLayeredFunctionMissing(true); // the lookup at the click finds nothing
    click(1);
    EXPECT_EQ(desktop.callTexts({"GetProcAddress", "SetLayeredWindowAttributes"}),
              (Log{"GetProcAddress(\"SetLayeredWindowAttributes\"," +
                   std::to_string(SimDesktop::kUser32) + ")"}));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(exStyle(w) & WS_EX_LAYERED);
}

TEST_F(ApplyTest, AnErrorInAGuardedStepEndsThatStepOnly) {
    // Calls by name from the fade to the enabled state; the steps after it always run.
    const Log styles{"GetWindowLongA", "SetWindowLongA", "GetWindowLongA", "SetWindowLongA"};
    const Log placing{"GetWindowRect", "GetParentWindow", "SetWindowPos", "EnableWindow"};
    const Log layered{"GetProcAddress", "SetLayeredWindowAttributes"};
    struct Case {
        const char* failing;
        int times;
        int code;
        Log middle;
        const char* message; // nullptr: none
    };
    const Case cases[] = {
        // Not hidden by the fade, so the style needs no write.
        {"AnimateWindow", 1, 3, Log{"GetWindowLongA", "SetWindowLongA", "GetWindowLongA"} + placing,
         nullptr},
        // The extended-style write fails; the style write still runs.
        {"SetWindowLongA", 1, 3, styles + placing, nullptr},
        {"GetProcAddress", 1, 1, styles + Log{"GetProcAddress"} + placing, nullptr},
        // The error keeps the refusal from being reported.
        {"SetLayeredWindowAttributes", 1, 1, styles + layered + placing, nullptr},
        {"GetWindowRect", 1, 3, styles + Log{"GetWindowRect"}, "This window is not suitable :("},
        {"SetWindowPos", 1, 3, styles + Log{"GetWindowRect", "GetParentWindow", "SetWindowPos"},
         "This window is not suitable :("},
        {"EnableWindow", 1, 3, styles + placing, "This window is not suitable :("},
        // The frame step fails too, without a message of its own.
        {"SetWindowPos", -1, 3, styles + Log{"GetWindowRect", "GetParentWindow", "SetWindowPos"},
         "This window is not suitable :("},
    };
    // The window was changed before: only its identity is asked again.
    const Log opening{"RunsAtHigherIntegrity", "RespondsWithin", "IsWindow", "GetWindowThreadId",
                      "GetWindowProcessId",    "GetClassNameA",  "GetWindowLongA", "GetWindowLongA",
                      "AnimateWindow"};
    const Log closing{"ShowWindow",     "ShowWindow",     "ShowWindow",      "PostMessageA",
                      "SetWindowPos",   "GetWindowLongA", "IsWindowVisible", "IsWindowEnabled",
                      "GetWindowLongA", "GetWindowRect"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " x" + std::to_string(c.times));
        app.reset();
        backend.clearDialogs();
        // A window of Veilon's own thread: the fade works on it and hides it,
        // so the style is written back too.
        SimWindowSpec desc;
        desc.caption = "Victim";
        desc.ownThread = true;
        WindowHandle w = desktop.create(desc);
        startAndScan();
        select(w);
        form1().Restore.keep(w);
        desktop.failCall(c.failing, c.times);
        click(c.code);
        desktop.clearFaults();
        Log names;
        for (const SimCall& sc : desktop.calls())
            names.emplace_back(sc.name);
        EXPECT_EQ(names, opening + c.middle + closing);
        if (c.message) {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].text, c.message);
        } else {
            EXPECT_TRUE(messages().empty()) << messages()[0].text;
        }
        EXPECT_TRUE(shown(DialogKind::Error).empty());
        EXPECT_FALSE(form1().CheckBox(8).checked()) << "shown again by step 11";
    }
}

TEST_F(ApplyTest, AnErrorWhileShowingEndsTheClickInTheErrorBox) {
    WindowHandle w = window("Victim");
    startAndScan();
    select(w);
    desktop.failCall("ShowWindow", 1);
    click(3);
    ASSERT_EQ(shown(DialogKind::Error).size(), 1u);
    EXPECT_EQ(shown(DialogKind::Error)[0].text, "ShowWindow failed.");
    EXPECT_TRUE(desktop.callTexts({"PostMessageA"}).empty());
}

// The boxes are read back after the click; an error there must not leave the
// boxes deaf to the user's next click.
TEST_F(ApplyTest, AnErrorWhileReadingTheBoxesBackLeavesTheNextClickWorking) {
    WindowHandle w = window("Victim");
    startAndScan();
    select(w);
    desktop.setCallHook([this](const winapi::SimCall& c) {
        if (c.name == "PostMessageA") desktop.failCall("GetWindowLongA", 1);
    });
    click(3);
    desktop.setCallHook(nullptr);
    ASSERT_EQ(shown(DialogKind::Error).size(), 1u);
    EXPECT_FALSE(form1().RefreshingBoxes);
    const std::int32_t before = desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE);
    click(3);
    EXPECT_NE(desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE), before) << "the click was applied";
}

TEST_F(ApplyTest, AChildControlKeepsItsPlaceAfterAClick) {
    SimWindowSpec parentSpec;
    parentSpec.caption = "Dialog";
    parentSpec.rect = {100, 50, 500, 450};
    parentSpec.frame = {4, 23, 4, 4}; // caption and border: client origin at 104,73
    WindowHandle parent = desktop.create(parentSpec);
    SimWindowSpec childSpec;
    childSpec.parent = parent;
    childSpec.caption = "OK";
    childSpec.className = "Button";
    childSpec.rect = {150, 120, 250, 150};
    WindowHandle child = desktop.create(childSpec);
    startAndScan();
    select(child);
    click(12);
    EXPECT_EQ(desktop.callTexts({"GetParentWindow", "MapScreenRectToClient", "SetWindowPos"}),
              (Log{call("GetParentWindow", {child}),
                   call("MapScreenRectToClient", {parent, 150, 120, 250, 150}),
                   call("SetWindowPos", {child, -2, 46, 47, 100, 30, 0}),
                   call("SetWindowPos", {child, 0, 150, 120, 100, 30, 0x27})}));
    EXPECT_EQ(desktop.rectOf(child), (Rect{150, 120, 250, 150}));
    EXPECT_EQ(fields(), (std::vector<std::string>{"150", "120", "100", "30"}));
}

// Programs with a right-to-left interface mirror their windows: the client
// x-axis of the parent runs from its right edge.
TEST_F(ApplyTest, AChildOfAMirroredParentKeepsItsPlaceAndTakesTypedBoundsAsTyped) {
    SimWindowSpec parentSpec;
    parentSpec.caption = "Mirrored";
    parentSpec.rect = {100, 50, 500, 450};
    parentSpec.frame = {4, 23, 4, 4}; // client area 104,73 - 496,446
    parentSpec.exStyle = WS_EX_LAYOUTRTL;
    WindowHandle parent = desktop.create(parentSpec);
    SimWindowSpec childSpec;
    childSpec.parent = parent;
    childSpec.caption = "OK";
    childSpec.className = "Button";
    childSpec.rect = {244, 367, 364, 393};
    WindowHandle child = desktop.create(childSpec);
    startAndScan();
    select(child);

    click(12); // "Static Edge"
    EXPECT_TRUE(exStyle(child) & WS_EX_STATICEDGE);
    EXPECT_EQ(desktop.rectOf(child), (Rect{244, 367, 364, 393}));
    click(12);
    EXPECT_EQ(desktop.rectOf(child), (Rect{244, 367, 364, 393}));
    EXPECT_EQ(fields(), (std::vector<std::string>{"244", "367", "120", "26"}));

    form1().BitBtn2->userClick(); // unchanged
    EXPECT_EQ(desktop.rectOf(child), (Rect{244, 367, 364, 393}));

    type("150", "300", "40", "20");
    form1().Edit1->userKeyDown(VK_RETURN);
    EXPECT_EQ(desktop.rectOf(child), (Rect{150, 300, 190, 320}));
    EXPECT_TRUE(backend.dialogs().empty());
}

// Typed numbers are the user's own: no monitor decides where they land.
TEST_F(ApplyTest, TypedBoundsOffEveryMonitorAreAppliedAsTyped) {
    WindowHandle w = window("Far");
    startAndScan();
    select(w);
    type("3000", "-2000", "200", "100");
    form1().BitBtn2->userClick();
    EXPECT_EQ(desktop.rectOf(w), (Rect{3000, -2000, 3200, -1900}));
    click(3); // a click keeps the window where it is, too
    EXPECT_EQ(desktop.rectOf(w), (Rect{3000, -2000, 3200, -1900}));
    EXPECT_TRUE(desktop.callTexts({"MonitorFromRect", "GetMonitorWorkArea"}).empty());
}

// While "This window does not support alphablending!" is open a right click on
// the tray icon rescans and loads the boxes from the first node's window.
TEST_F(ApplyTest, AClickAppliesTheClickedWindowsOwnStatesThoughTheBoxesChangeDuringItsMessage) {
    SimWindowSpec bar;
    bar.caption = "Taskbar";
    bar.className = "Shell_TrayWnd";
    bar.exStyle = WS_EX_TOPMOST;
    WindowHandle taskbar = desktop.create(bar); // the first node of the tree
    SimWindowSpec desc;
    desc.caption = "Clicked";
    desc.rect = {10, 20, 410, 320};
    desc.enabled = false;
    WindowHandle clicked = desktop.create(desc);
    desktop.refuseStyleBits(clicked, 0, WS_EX_LAYERED);
    startAndScan();
    ASSERT_EQ(form1().WindowHandles.front(), taskbar);
    select(clicked);
    ASSERT_FALSE(form1().CheckBox(2).checked());
    ASSERT_TRUE(form1().CheckBox(11).checked());

    bool rescanned = false;
    backend.answer([&](const forms::DialogRecord& record, forms::Form*) {
        EXPECT_EQ(record.text, "This window does not support alphablending!");
        form1().RxTrayIcon1.userRightClick({1200, 1000});
        rescanned = form1().SelectedWindow() == taskbar && form1().CheckBox(2).checked() &&
                    !form1().CheckBox(11).checked();
        return forms::DialogAnswer{};
    });
    click(1);
    ASSERT_TRUE(rescanned) << "the boxes show the taskbar while the message is open";
    EXPECT_EQ(desktop.callTexts({"SetWindowPos", "EnableWindow"}),
              (Log{call("SetWindowPos", {clicked, -2, 10, 20, 400, 300, 0}),
                   call("EnableWindow", {clicked, 0}),
                   call("SetWindowPos", {clicked, 0, 10, 20, 400, 300, 0x27})}));
    EXPECT_FALSE(exStyle(clicked) & WS_EX_TOPMOST);
    EXPECT_TRUE(style(clicked) & WS_DISABLED);
    EXPECT_TRUE(style(clicked) & WS_VISIBLE);
}

TEST_F(ApplyTest, AClickWithNoSelectedNodeChangesNothing) {
    WindowHandle w = window("Alone");
    startAndScan();
    select(w);
    form1().Tree->select(nullptr);
    click(3);
    form1().Edit1->userSetText("5");
    form1().BitBtn2->userClick();
    form1().Edit4->userKeyDown(VK_RETURN);
    EXPECT_TRUE(desktop.calls().empty()) << desktop.callTexts().front();
    EXPECT_TRUE(backend.dialogs().empty());
}

// --- the bounds fields

TEST_F(ApplyTest, ApplyMovesAndResizesFromTheButtonOrEnterInXOrY) {
    WindowHandle w = window("Mover");
    startAndScan();
    select(w);
    struct Case {
        const char* origin;
        const char *x, *y, *width, *height;
        Log calls;
        Rect after;
    };
    const Case cases[] = {
        // Right after the readout: the window stays as it is.
        {"button",
         "10",
         "20",
         "400",
         "300",
         {call("SetWindowPos", {w, 0, 10, 20, 400, 300, 0x14})},
         {10, 20, 410, 320}},
        {"Edit1",
         "$64",
         "  -5",
         "+300",
         "0x20",
         {call("SetWindowPos", {w, 0, 100, -5, 300, 32, 0x14})},
         {100, -5, 400, 27}},
        {"Edit2",
         "7",
         "8",
         "0",
         "-3",
         {call("SetWindowPos", {w, 0, 7, 8, 0, -3, 0x14})},
         {7, 8, 7, 5}},
        // Width and height only, though X and Y were edited.
        {"Edit3",
         "500",
         "600",
         "50",
         "60",
         {call("SetWindowPos", {w, 0, 500, 600, 50, 60, 0x16})},
         {7, 8, 57, 68}},
        {"Edit4",
         "1",
         "2",
         "70",
         "80",
         {call("SetWindowPos", {w, 0, 1, 2, 70, 80, 0x16})},
         {7, 8, 77, 88}},
    };
    ui::TForm1& f = form1();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        type(c.x, c.y, c.width, c.height);
        desktop.clearCalls();
        std::string origin = c.origin;
        if (origin == "button")
            f.BitBtn2->userClick();
        else
            f.get<forms::Edit>(origin).userKeyDown(VK_RETURN, origin == "Edit1" ? 1u : 0u);
        EXPECT_EQ(desktop.callTexts({"SetWindowPos"}), c.calls);
        EXPECT_EQ(desktop.callTexts({"RespondsWithin"}), (Log{call("RespondsWithin", {w, 200})}));
        EXPECT_EQ(desktop.rectOf(w), c.after);
        // Nothing is loaded again: the fields keep what was typed.
        EXPECT_EQ(fields(), (std::vector<std::string>{c.x, c.y, c.width, c.height}));
    }
    EXPECT_TRUE(backend.dialogs().empty());
}

TEST_F(ApplyTest, OtherKeysInTheFieldsApplyNothing) {
    WindowHandle w = window("Still");
    startAndScan();
    select(w);
    desktop.clearCalls();
    for (std::uint16_t key : {0x41, 0x09, 0x1B, 0x0A})
        form1().Edit1->userKeyDown(key);
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(ApplyTest, AChildMovesInItsParentsClientCoordinates) {
    SimWindowSpec parentSpec;
    parentSpec.caption = "Dialog";
    parentSpec.rect = {100, 50, 500, 450};
    parentSpec.frame = {4, 23, 4, 4};
    WindowHandle parent = desktop.create(parentSpec);
    SimWindowSpec childSpec;
    childSpec.parent = parent;
    childSpec.caption = "OK";
    childSpec.rect = {150, 120, 250, 150};
    WindowHandle child = desktop.create(childSpec);
    startAndScan();
    select(child);

    desktop.clearCalls();
    form1().BitBtn2->userClick(); // unchanged: stays where it is
    EXPECT_EQ(desktop.callTexts({"GetParentWindow", "MapScreenRectToClient", "SetWindowPos"}),
              (Log{call("GetParentWindow", {child}),
                   call("MapScreenRectToClient", {parent, 150, 120, 250, 150}),
                   // a child crosses no scale of its own
                   call("GetParentWindow", {child}),
                   call("SetWindowPos", {child, 0, 46, 47, 100, 30, 0x14})}));
    EXPECT_EQ(desktop.rectOf(child), (Rect{150, 120, 250, 150}));

    type("200", "300", "40", "20"); // typed screen coordinates land where typed
    form1().Edit2->userKeyDown(VK_RETURN);
    EXPECT_EQ(desktop.rectOf(child), (Rect{200, 300, 240, 320}));

    // A top-level window takes screen coordinates as typed.
    select(parent);
    desktop.clearCalls();
    type("5", "6", "400", "400");
    form1().BitBtn2->userClick();
    EXPECT_EQ(desktop.callTexts({"MapScreenRectToClient", "SetWindowPos"}),
              (Log{call("SetWindowPos", {parent, 0, 5, 6, 400, 400, 0x14})}));
}

TEST_F(ApplyTest, TheFirstTextThatIsNotAnIntegerIsReportedAndNothingApplied) {
    WindowHandle w = window("Target");
    startAndScan();
    select(w);
    struct Case {
        const char *x, *y, *width, *height;
        const char* reported;
    };
    const Case cases[] = {
        {"10", "abc", "400", "x", "abc"}, // the first bad text only
        {"", "20", "400", "300", ""},
        {"10", "20", "400 ", "300", "400 "},
        {"10", "20", "400", "2147483648", "2147483648"},
    };
    for (const char* origin : {"BitBtn2", "Edit3"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(origin) + " " + c.reported);
            backend.clearDialogs();
            type(c.x, c.y, c.width, c.height);
            desktop.clearCalls();
            if (std::string(origin) == "BitBtn2")
                form1().BitBtn2->userClick();
            else
                form1().Edit3->userKeyDown(VK_RETURN);
            ASSERT_EQ(backend.dialogs().size(), 1u);
            EXPECT_EQ(backend.dialogs()[0].kind, DialogKind::Error);
            EXPECT_EQ(backend.dialogs()[0].text,
                      "'" + std::string(c.reported) + "' is not a valid integer value.");
            EXPECT_TRUE(desktop.calls().empty()) << desktop.callTexts().front();
            EXPECT_EQ(fields(), (std::vector<std::string>{c.x, c.y, c.width, c.height}));
        }
    }
    EXPECT_EQ(desktop.rectOf(w), (Rect{10, 20, 410, 320}));
}

// --- a window that does not answer

TEST_F(ApplyTest, AHungWindowIsLeftAloneAndTheBoxesAreLoadedAgain) {
    WindowHandle w = window("Hung");
    startAndScan();
    select(w);
    desktop.setHung(w, true);

    std::uint64_t before = desktop.now();
    click(3);
    EXPECT_EQ(
        desktop.callTexts(),
        (Log{call("RunsAtHigherIntegrity", {w}), call("RespondsWithin", {w, 200})} + readout(w)));
    EXPECT_EQ(desktop.now() - before, 200u) << "waited 200 ms, no more";
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "This window does not respond; nothing was changed.");
    EXPECT_FALSE(form1().CheckBox(3).checked()) << "the box shows the window unchanged";
    EXPECT_EQ(exStyle(w), 0);

    backend.clearDialogs();
    type("1", "2", "3", "4");
    desktop.clearCalls();
    form1().BitBtn2->userClick();
    EXPECT_EQ(
        desktop.callTexts(),
        (Log{call("RunsAtHigherIntegrity", {w}), call("RespondsWithin", {w, 200})} + readout(w)));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "This window does not respond; nothing was changed.");
    EXPECT_EQ(fields(), (std::vector<std::string>{"10", "20", "400", "300"}));

    // Once it answers again, the click goes through.
    desktop.setHung(w, false);
    click(3);
    EXPECT_TRUE(exStyle(w) & WS_EX_TOOLWINDOW);
}

// A move the program takes only after the wait: the user is told it may
// still come, the fields keep what the window had, and once the move lands
// they show where the window went.
TEST_F(ApplyTest, ALateMoveIsToldAsPendingAndTheFieldsFollowTheWindowOnceItLands) {
    WindowHandle w = window("Busy");
    startAndScan();
    select(w);
    desktop.setWorkAfterMessages(w, 2000); // answers the check, then works
    type("30", "40", "300", "200");
    form1().BitBtn2->userClick();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text,
              "This window stopped responding during the change; it may still change when it "
              "answers.");
    EXPECT_EQ(fields(), (std::vector<std::string>{"10", "20", "400", "300"}));
    advance(3000);
    EXPECT_EQ(desktop.rectOf(w), (Rect{30, 40, 330, 240}));
    EXPECT_EQ(fields(), (std::vector<std::string>{"30", "40", "300", "200"}));
}

// A program that stops taking messages somewhere in the click: the click
// ends in time, and what the user is told is what happened and what still
// may: a part not begun by its bound never begins; one inside a call when its
// bound passes makes that call only; the boxes show the window once it ends.
TEST_F(ApplyTest, AWindowWhoseProgramStopsAnsweringMidChangeIsToldAsItIs) {
    constexpr const char* kNothing = "This window does not respond; nothing was changed.";
    constexpr const char* kPartly =
        "This window stopped responding during the change; it was changed only in part.";
    constexpr const char* kPending =
        "This window stopped responding during the change; it may still change when it answers.";
    struct Case {
        const char* name;
        std::function<void(SimDesktop&, WindowHandle)> arrange;
        const char* message;  // nullptr: none
        bool changedAtTheEnd; // the tool-window bit, once everything has landed
        bool placedAtTheEnd;  // the second part (stay-on-top, enabled) ran
        // The changes still made after the click has ended: the rest of the
        // call under way, nothing after it.
        std::vector<std::string> lateCalls;
    };
    const Case cases[] = {
        {"answers in time",
         [](SimDesktop& d, WindowHandle w) { d.setWorkAfterMessages(w, 100); },
         nullptr,
         true,
         true,
         {}},
        {"answers the check, then works 5 s: the call under way lands, nothing after it",
         [](SimDesktop& d, WindowHandle w) { d.setWorkAfterMessages(w, 5000); },
         kPending,
         true,
         false,
         {}},
        {"its worker starts after the bound: nothing ever changes",
         [](SimDesktop& d, WindowHandle) { d.setWorkerStartDelay(1000); },
         kNothing,
         false,
         false,
         {}},
        {"the first part made, the second starts after its bound",
         [](SimDesktop& d, WindowHandle) {
             d.setCallHook([&d](const winapi::SimCall& c) {
                 if (c.name == "SetWindowLongA") d.setWorkerStartDelay(1000);
             });
         },
         kPartly,
         true,
         false,
         {}},
        {"the first part held before its first write until past its bound: it writes nothing",
         [](SimDesktop& d, WindowHandle w) {
             d.setCallHook([&d, w](const winapi::SimCall& c) {
                 if (c.name != "AnimateWindow") return;
                 d.setBusyFor(w, 2000);
                 d.RespondsWithin(w, 1000); // the worker is held here
             });
         },
         kPending,
         false,
         false,
         {}},
        {"the third part under way: the window is shown again, not repainted or framed",
         [](SimDesktop& d, WindowHandle w) {
             d.setCallHook([&d, w](const winapi::SimCall& c) {
                 if (c.name == "EnableWindow") d.setWorkAfterMessages(w, 2000);
             });
         },
         kPending,
         true,
         true,
         {"ShowWindow", "ShowWindow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WindowHandle w = window("Busy");
        startAndScan();
        select(w);
        desktop.setWorkerStartDelay(0);
        c.arrange(desktop, w);
        backend.clearDialogs();
        const std::uint64_t before = desktop.now();
        std::int64_t exAtMessage = -1;
        if (c.message)
            backend.answer([&](const forms::DialogRecord&, forms::Form*) {
                exAtMessage = exStyle(w);
                return forms::DialogAnswer{};
            });
        click(3);
        EXPECT_LE(desktop.now() - before, 200u + 3 * 750u);
        const bool placed = !desktop.callTexts({"SetWindowPos"}).empty();
        if (c.message) {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].text, c.message);
            if (std::string(c.message) == kNothing) {
                EXPECT_FALSE(exAtMessage & WS_EX_TOOLWINDOW) << "nothing, when told so";
            }
        } else {
            EXPECT_TRUE(messages().empty());
        }
        desktop.setCallHook(nullptr);
        desktop.setWorkerStartDelay(0);
        desktop.clearCalls();
        advance(6000);
        EXPECT_EQ((exStyle(w) & WS_EX_TOOLWINDOW) != 0, c.changedAtTheEnd);
        EXPECT_EQ(placed, c.placedAtTheEnd);
        std::vector<std::string> late;
        for (const std::string& text : desktop.callTexts(
                 {"SetWindowLongA", "SetWindowPos", "EnableWindow", "ShowWindow", "PostMessageA"}))
            late.push_back(text.substr(0, text.find('(')));
        EXPECT_EQ(late, c.lateCalls) << "no change after the click's bound but the call under way";
        EXPECT_EQ(form1().CheckBox(3).checked(), c.changedAtTheEnd)
            << "the boxes show the window as the change left it";
        EXPECT_EQ(desktop.heldForever(), 0u);
    }
}

// Each part reads what it changes when it runs: a rule's change queued on the
// same worker before the click is kept, but for the clicked bit.
TEST_F(ApplyTest, AClickComposesWithAChangeQueuedBeforeItOnTheSameWorker) {
    constexpr std::int32_t kContextHelp = 0x00000400; // WS_EX_CONTEXTHELP
    WindowHandle w = window("Busy");
    startAndScan();
    select(w);
    desktop.setBusyFor(w, 150); // answers the check; the queued change waits for it too
    desktop.StartChanges(w, [w](winapi::WindowManager& wm) {
        wm.SetWindowLongA(w, GWL_EXSTYLE, wm.GetWindowLongA(w, GWL_EXSTYLE) | kContextHelp);
    });
    click(3); // "Tool window"
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(exStyle(w) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle(w) & kContextHelp) << "the queued change is kept";
}

// The caller's wait may run out in the very moment its part ends, before
// the caller marks the part late: the part counts as made in time, and the
// parts after it are made in full.
TEST(ChangeParts, APartThatEndsJustAsItsWaitRunsOutCountsAsMadeInTime) {
    struct EndsAtTheBound : SimDesktop {
        bool first = true;
        bool WaitForChanges(std::uint32_t ticket, std::uint32_t milliseconds) override {
            const bool ended = SimDesktop::WaitForChanges(ticket, milliseconds);
            return std::exchange(first, false) ? false : ended;
        }
    } d;
    SimWindowSpec desc;
    desc.thread = 50;
    desc.visible = true;
    WindowHandle w = d.create(desc);
    editor::ChangeParts parts(d, w);
    auto change = [w](auto call) {
        return [w, call](WindowManager& wm, editor::ChangeParts::State& state) {
            if (!state.carryOn()) return;
            call(wm, w);
            ++state.made;
        };
    };
    EXPECT_TRUE(parts.run(change([](WindowManager& wm, WindowHandle h) {
        wm.SetWindowLongA(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    })));
    EXPECT_TRUE(
        parts.run(change([](WindowManager& wm, WindowHandle h) { wm.ShowWindow(h, SW_HIDE); })));
    EXPECT_EQ(d.GetWindowLongA(w, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
    EXPECT_FALSE(d.IsWindowVisible(w)) << "the second part was made";
    EXPECT_EQ(parts.pending(), nullptr);
}

// --- what Windows refuses or undoes

constexpr const char* kRefused =
    "Windows does not let Veilon change windows of programs that "
    "run as administrator. Run Veilon as administrator to change them.";

// The calls that change a window.
const std::initializer_list<std::string_view> kChanges{"SetWindowLongA",
                                                       "SetWindowPos",
                                                       "ShowWindow",
                                                       "EnableWindow",
                                                       "AnimateWindow",
                                                       "PostMessageA",
                                                       "SetLayeredWindowAttributes"};

// A window of a program that runs as administrator: the click, "Apply new
// size" and Enter in a field say why nothing changes, try no change, and load
// the window as it is. However the refusal shows: known up front from the
// integrity levels, from the probe Windows blocks, or only from the first
// change it refuses.
TEST_F(ApplyTest, AnElevatedProgramsWindowIsRefusedPlainlyAndLeftAsItIs) {
    struct Case {
        const char* name;
        bool integrityReadable, probeBlocked;
        Log clickCalls; // what a click on box 3 tries, before the readout
    };
    for (const Case& c : {
             Case{"known up front", true, true, {}},
             Case{"the probe is blocked", false, true, {"RespondsWithin"}},
             // What was kept before it is let go again: nothing changed.
             Case{"the first change is refused",
                  false,
                  false,
                  {"RespondsWithin", "IsWindow", "GetWindowThreadId", "GetWindowProcessId",
                   "GetClassNameA", "GetWindowLongA", "GetWindowLongA", "GetWindowRect",
                   "IsWindowVisible", "IsWindowEnabled", "GetWindowLongA", "GetWindowLongA",
                   "AnimateWindow", "GetWindowLongA", "SetWindowLongA", "GetWindowLongA",
                   "GetWindowLongA", "GetWindowRect", "IsWindowVisible", "IsWindowEnabled"}},
         }) {
        SCOPED_TRACE(c.name);
        app.reset();
        backend.clearDialogs();
        desktop.setIntegrityReadable(c.integrityReadable);
        desktop.setProbeOfRefusedBlocked(c.probeBlocked);
        SimWindowSpec desc;
        desc.caption = "Administrator: Registry Editor";
        desc.rect = {10, 20, 410, 320};
        desc.elevated = true;
        WindowHandle w = desktop.create(desc);
        startAndScan();
        select(w);

        for (int code : {3, 1, 11}) {
            SCOPED_TRACE(code);
            backend.clearDialogs();
            click(code);
            Log names;
            for (const SimCall& sc : desktop.calls())
                names.emplace_back(sc.name);
            if (code == 3) {
                EXPECT_EQ(names, (Log{"RunsAtHigherIntegrity"} + c.clickCalls +
                                  Log{"GetWindowLongA", "IsWindowVisible", "IsWindowEnabled",
                                      "GetWindowLongA", "GetWindowRect"}));
            }
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].text, kRefused);
            EXPECT_FALSE(form1().CheckBox(code).checked()) << "loaded as the window is";
        }
        EXPECT_EQ(exStyle(w), 0);
        EXPECT_TRUE(desktop.IsWindowEnabled(w));
        EXPECT_FALSE(form1().Restore.isKept(w)) << "nothing changed: nothing to put back";

        for (bool enter : {false, true}) {
            backend.clearDialogs();
            type("500", "400", "30", "40");
            desktop.clearCalls();
            if (enter)
                form1().Edit4->userKeyDown(VK_RETURN);
            else
                form1().BitBtn2->userClick();
            EXPECT_EQ(desktop.rectOf(w), (Rect{10, 20, 410, 320}));
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].text, kRefused);
            EXPECT_EQ(fields(), (std::vector<std::string>{"10", "20", "400", "300"}))
                << "the fields show where the window still is";
        }
    }
}

// Known up front, a refused window is not even asked whether it answers.
TEST_F(ApplyTest, AWindowKnownToBeRefusedIsNotProbedAndAnAdministratorsVeilonChangesIt) {
    SimWindowSpec desc;
    desc.caption = "Task Manager";
    desc.elevated = true;
    WindowHandle w = desktop.create(desc);
    startAndScan();
    select(w);
    click(3);
    EXPECT_TRUE(desktop.callTexts({"RespondsWithin"}).empty());
    EXPECT_TRUE(desktop.callTexts(kChanges).empty());

    desktop.setRunningAsAdministrator(true);
    backend.clearDialogs();
    click(3);
    EXPECT_TRUE(exStyle(w) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(messages().empty());
}

// Refused while the first writes went through unasked: a layered window of an
// administrator's program whose attributes were set before.
TEST_F(ApplyTest, ARefusedLayeredAttributeCallIsReportedAsARefusalNotAsNoAlphablending) {
    desktop.setIntegrityReadable(false);
    desktop.setProbeOfRefusedBlocked(false);
    SimWindowSpec desc;
    desc.caption = "Elevated overlay";
    desc.elevated = true;
    WindowHandle w = desktop.create(desc);
    startAndScan();
    select(w);
    // Its program makes it layered with attributes after the readout.
    desktop.setRunningAsAdministrator(true);
    desktop.SetWindowLongA(w, GWL_EXSTYLE, WS_EX_LAYERED);
    desktop.CallSetLayeredWindowAttributes(SimDesktop::kSetLayeredProc, w, 0, 77, LWA_ALPHA);
    desktop.setRunningAsAdministrator(false);
    click(1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, kRefused);
    EXPECT_EQ(desktop.callTexts({"SetWindowPos", "ShowWindow", "EnableWindow"}), Log{})
        << "nothing after the refused call";
    EXPECT_EQ(desktop.layered(w).alpha, 77);
}

// A window drawn with UpdateLayeredWindow that became layered after the
// readout: checking "Alpha / ColorKey" leaves its attributes alone (that would
// stop its drawing), says so with the alpha message, and does the rest.
TEST_F(ApplyTest, CheckingAlphaOnAWindowDrawnWithUpdateLayeredWindowKeepsItDrawing) {
    SimWindowSpec desc;
    desc.caption = "Launcher";
    desc.rect = {10, 20, 410, 320};
    desc.drawsWithUpdateLayeredWindow = true;
    WindowHandle w = desktop.create(desc);
    startAndScan();
    select(w);
    ASSERT_FALSE(form1().CheckBox(1).checked());
    desktop.setExStyle(w, WS_EX_LAYERED); // the program turns to per-pixel transparency
    ASSERT_TRUE(desktop.updateLayeredWorks(w));

    click(1);
    EXPECT_TRUE(desktop.callTexts({"SetLayeredWindowAttributes"}).empty());
    EXPECT_TRUE(desktop.updateLayeredWorks(w));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "This window does not support alphablending!");
    EXPECT_EQ(desktop.callTexts({"SetWindowPos"}),
              (Log{call("SetWindowPos", {w, -2, 10, 20, 400, 300, 0}),
                   call("SetWindowPos", {w, 0, 10, 20, 400, 300, 0x27})}))
        << "the rest of the click runs";
    EXPECT_TRUE(form1().CheckBox(1).checked());
}

// Typed bounds on a monitor of another scale: the window is moved first and
// sized second, so it ends at the size typed; on a monitor of the same scale
// one call does both, as before.
TEST_F(ApplyTest, TypedBoundsOnAMonitorOfAnotherScaleEndAtTheTypedSize) {
    struct Case {
        const char* name;
        std::uint32_t secondDpi;
        Log placing;
    };
    const Case cases[] = {
        {"same scale", 96, {call("SetWindowPos", {0, 0, 1400, 100, 400, 300, 0x14})}},
        {"another scale",
         144,
         {call("SetWindowPos", {0, 0, 1400, 100, 400, 300, 0x15}),
          call("SetWindowPos", {0, 0, 1400, 100, 400, 300, 0x16})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        desktop.setMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 984}, 96},
                             {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1040}, c.secondDpi}});
        WindowHandle w = window("Editor");
        startAndScan();
        select(w);
        type("1400", "100", "400", "300");
        desktop.clearCalls();
        form1().BitBtn2->userClick();
        EXPECT_EQ(desktop.rectOf(w), (Rect{1400, 100, 1800, 400}));
        Log expected = c.placing;
        for (std::string& e : expected)
            e.replace(e.find('(') + 1, 1, std::to_string(w));
        EXPECT_EQ(desktop.callTexts({"SetWindowPos"}), expected);
    }
}

} // namespace
} // namespace veilon::test
