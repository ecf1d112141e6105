// The property readout: all 29 boxes and the four bounds fields from the
// selected window, one click notification per changed box, no window changed.
#include <set>

#include "editor/property_boxes.h"
#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using namespace winapi;

// Runs the whole program on the simulated desktop and checks what the form shows for the window
// chosen in the tree. Most tests create their windows first, start the program and let it scan,
// select a window, then compare the checked boxes and the bounds fields with values written out by
// hand. Others inspect the recorded desktop calls, the click notifications or the error dialogs.
// The helpers read the form as it stands, so they describe a window only after it has been
// selected.
class ReadoutTest : public ProgramTest {
protected:
    // The codes of the checked boxes, ascending.
    std::vector<int> checkedCodes() {
        std::vector<int> out;
        // The result follows the table's order, so it is ascending only while the table is; the
        // table test below checks that.
        for (const editor::PropertyBox& box : editor::kPropertyBoxes)
            if (form1().CheckBox(box.code).checked()) out.push_back(box.code);
        return out;
    }
    // The third and fourth fields hold width and height, not right and bottom: {10, 20, 410, 320}
    // reads "10", "20", "400", "300".
    std::vector<std::string> fields() {
        ui::TForm1& f = form1();
        return {f.Edit1->text(), f.Edit2->text(), f.Edit3->text(), f.Edit4->text()};
    }
};

TEST(PropertyBoxTable, CodesBitsAndNames) {
    // One set per style word, because the same bit may serve in both: 0x00080000 is box 1 in the
    // extended style and box 27 in the style.
    std::set<std::uint32_t> exBits, styleBits;
    int previous = 0;
    for (const editor::PropertyBox& box : editor::kPropertyBoxes) {
        // Strictly greater, so a duplicate code fails too, and starting from 0 demands that the
        // first code be positive.
        EXPECT_GT(box.code, previous) << "ascending codes";
        previous = box.code;
        EXPECT_EQ(std::string(box.control), "CheckBox" + std::to_string(box.code));
        EXPECT_EQ(editor::boxCodeFromName(box.control), box.code);
        if (box.source == editor::BoxSource::ExStyle) {
            // insert reports false for a bit already present, which means two boxes would show the
            // same fact.
            EXPECT_TRUE(exBits.insert(box.bit).second);
        }
        if (box.source == editor::BoxSource::Style) {
            EXPECT_TRUE(styleBits.insert(box.bit).second);
        }
        bool codeRange = box.code <= 13;
        // Codes up to 13 must not come from the style word and all later ones must.
        EXPECT_EQ(codeRange, box.source != editor::BoxSource::Style) << box.code;
    }
    // The lookup must match exactly: gaps in the numbering (22, 29, 30), numbers outside it, a
    // missing number, another letter case and trailing characters all give no code.
    for (const char* name : {"CheckBox22", "CheckBox29", "CheckBox30", "CheckBox0", "CheckBox33",
                             "CheckBox", "Checkbox1", "CheckBox1x", "Edit1"})
        EXPECT_FALSE(editor::boxCodeFromName(name).has_value()) << name;
    // The 2 stands for the boxes fed by neither style word: 8 and 11, answered by the visibility
    // and enabled questions. With 11 extended bits and 16 style bits that makes 29.
    EXPECT_EQ(exBits.size() + styleBits.size() + 2, 29u);
}

TEST_F(ReadoutTest, LoadsEveryBoxAndFieldFromChosenWindows) {
    struct Case {
        const char* name;
        std::int32_t style;
        std::int32_t exStyle;
        // Each flag reaches two boxes: a visible window checks 17 and a hidden one 8, while a
        // disabled window checks both 11 and 18.
        bool visible, enabled;
        Rect rect;
        std::vector<int> checked;
        std::vector<std::string> fields;
    };
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this one constant accounts for both 23
    // and 24 in the first case.
    const std::int32_t overlapped =
        WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPSIBLINGS;
    const Case cases[] = {
        {"framed top-level",
         overlapped,
         0,
         true,
         true,
         {10, 20, 410, 320},
         {17, 19, 23, 24, 27, 28, 31, 32},
         {"10", "20", "400", "300"}},
        {"topmost layered popup",
         WS_POPUP | WS_BORDER,
         WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_TOOLWINDOW,
         true,
         true,
         {-8, -30, 100, 0},
         {1, 2, 3, 15, 17, 23},
         {"-8", "-30", "108", "30"}},
        {"every extended bit",
         WS_MAXIMIZE | WS_CLIPCHILDREN,
         WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_APPWINDOW | WS_EX_LAYOUTRTL |
             WS_EX_TRANSPARENT | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR | WS_EX_STATICEDGE |
             WS_EX_CLIENTEDGE,
         true,
         true,
         {0, 0, 1, 1},
         {1, 3, 4, 5, 6, 7, 9, 10, 12, 13, 17, 20, 21},
         {"0", "0", "1", "1"}},
        {"hidden, disabled, minimised",
         WS_MINIMIZE | WS_VSCROLL | WS_HSCROLL | WS_DLGFRAME,
         0,
         false,
         false,
         {5, 5, 5, 5},
         {8, 11, 16, 18, 24, 25, 26},
         {"5", "5", "0", "0"}},
    };
    std::vector<WindowHandle> handles;
    for (const Case& c : cases) {
        SimWindowSpec desc;
        desc.caption = c.name;
        desc.style = c.style;
        desc.exStyle = c.exStyle;
        desc.visible = c.visible;
        desc.enabled = c.enabled;
        desc.rect = c.rect;
        handles.push_back(desktop.create(desc));
    }
    start();
    ui::Form2->CheckBox4->setChecked(true); // list the hidden one too
    advance(20);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The windows are selected one after another in the same form, so a box or field left over
        // from the previous window would fail here.
        select(handles[i]);
        EXPECT_EQ(checkedCodes(), cases[i].checked);
        EXPECT_EQ(fields(), cases[i].fields);
    }
}

TEST_F(ReadoutTest, EachBoxShowsItsOwnBitAlone) {
    // One window per box with only that fact set; the values are written out here,
    // not taken from the table under test. A visible enabled window also has box 17.
    struct Row {
        int code;
        std::uint32_t exStyle, style;
        bool visible, enabled;
        std::vector<int> checked;
    };
    // Boxes 14, 17 and 18 have no row of their own: 14 is covered by the child window test, 17
    // shows in every visible row and 18 comes with the disabled row of box 11.
    const Row rows[] = {
        {1, 0x00080000, 0, true, true, {1, 17}},   {2, 0x00000008, 0, true, true, {2, 17}},
        {3, 0x00000080, 0, true, true, {3, 17}},   {4, 0x08000000, 0, true, true, {4, 17}},
        {5, 0x00040000, 0, true, true, {5, 17}},   {6, 0x00400000, 0, true, true, {6, 17}},
        {7, 0x00000020, 0, true, true, {7, 17}},   {8, 0, 0, false, true, {8}},
        {9, 0x00001000, 0, true, true, {9, 17}},   {10, 0x00004000, 0, true, true, {10, 17}},
        {11, 0, 0, true, false, {11, 17, 18}},     {12, 0x00020000, 0, true, true, {12, 17}},
        {13, 0x00000200, 0, true, true, {13, 17}}, {15, 0, 0x80000000, true, true, {15, 17}},
        {16, 0, 0x20000000, true, true, {16, 17}}, {19, 0, 0x04000000, true, true, {17, 19}},
        {20, 0, 0x02000000, true, true, {17, 20}}, {21, 0, 0x01000000, true, true, {17, 21}},
        {23, 0, 0x00800000, true, true, {17, 23}}, {24, 0, 0x00400000, true, true, {17, 24}},
        {25, 0, 0x00200000, true, true, {17, 25}}, {26, 0, 0x00100000, true, true, {17, 26}},
        {27, 0, 0x00080000, true, true, {17, 27}}, {28, 0, 0x00040000, true, true, {17, 28}},
        {31, 0, 0x00020000, true, true, {17, 31}}, {32, 0, 0x00010000, true, true, {17, 32}},
    };
    std::vector<WindowHandle> handles;
    for (const Row& r : rows) {
        SimWindowSpec desc;
        desc.caption = "Box " + std::to_string(r.code);
        // The rows are unsigned because 0x80000000 (box 15) does not fit a signed 32-bit value;
        // the cast keeps the bit pattern.
        desc.exStyle = static_cast<std::int32_t>(r.exStyle);
        desc.style = static_cast<std::int32_t>(r.style);
        desc.visible = r.visible;
        desc.enabled = r.enabled;
        handles.push_back(desktop.create(desc));
    }
    start();
    ui::Form2->CheckBox4->setChecked(true);
    advance(20);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        select(handles[i]);
        EXPECT_EQ(checkedCodes(), rows[i].checked) << "box " << rows[i].code;
    }
}

TEST_F(ReadoutTest, VisibleChildOfAHiddenWindowIsBothVisibleAndInvisible) {
    // IsWindowVisible answers yes only if the window and all its parents have the visible bit, so
    // hiding the parent makes the two boxes of the child disagree.
    WindowHandle parent = window("Parent", "Window", 0, false);
    WindowHandle child = window("Child", "Button", parent);
    start();
    ui::Form2->CheckBox4->setChecked(true);
    advance(20);
    select(child);
    EXPECT_TRUE(form1().CheckBox(17).checked()); // "Visible": its own style bit
    EXPECT_TRUE(form1().CheckBox(8).checked());  // "Invisible": the window manager's answer
    EXPECT_TRUE(form1().CheckBox(14).checked()); // "Child"
}

TEST_F(ReadoutTest, ReadsInTheGivenOrderAndChangesNoWindow) {
    WindowHandle w = window("Alpha");
    startAndScan();
    // Drops the calls made by the start and the scan, so that the log holds only what the
    // selection causes.
    desktop.clearCalls();
    select(w);
    std::string h = std::to_string(w);
    // Status bar reads first, then the readout: one extended-style read, the
    // visibility and enabled questions in their boxes' turn, one style read, the rectangle.
    EXPECT_EQ(desktop.callTexts(
                  {"GetWindowLongA", "IsWindowVisible", "IsWindowEnabled", "GetWindowRect"}),
              (std::vector<std::string>{
                  "GetWindowLongA(" + h + ",-20)",
                  "IsWindowVisible(" + h + ")",
                  "IsWindowEnabled(" + h + ")",
                  "GetWindowLongA(" + h + ",-16)",
                  "GetWindowRect(" + h + ")",
              }));
    // rfind with position 0 tests for a prefix: a call whose name starts with neither Get nor Is,
    // such as a Set call, fails.
    for (const winapi::SimCall& call : desktop.calls())
        EXPECT_TRUE(call.name.rfind("Get", 0) == 0 || call.name.rfind("Is", 0) == 0)
            << call.toString();
}

TEST_F(ReadoutTest, ClickNotificationRunsOncePerChangedBoxAndOnlyRecords) {
    SimWindowSpec plain;
    plain.caption = "Plain";
    WindowHandle a = desktop.create(plain);
    SimWindowSpec rich;
    rich.caption = "Rich";
    rich.style = WS_BORDER | WS_SYSMENU;
    rich.exStyle = WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE;
    rich.enabled = false;
    WindowHandle b = desktop.create(rich);
    startAndScan();
    // Loaded before the handlers are wrapped, so the changes of this first readout are not
    // counted.
    select(a);

    // Count the notifications by wrapping the shared handler.
    std::vector<int> notified;
    for (const editor::PropertyBox& box : editor::kPropertyBoxes) {
        forms::CheckBox& c = form1().CheckBox(box.code);
        // The wrapper still calls Chb, so the form's own recording goes on. The code is copied
        // into each handler so that it reports its own box.
        c.OnClick = [&, code = box.code](forms::Control& s) {
            notified.push_back(code);
            form1().Chb(s);
        };
    }
    desktop.clearCalls();
    select(b);
    // Tool window gives 3, client edge 13, disabled 11 and 18, border 23 and system menu 27. Box
    // 17 is checked for both windows, so it does not notify.
    EXPECT_EQ(notified, (std::vector<int>{3, 11, 13, 18, 23, 27}));
    EXPECT_EQ(form1().LastStyleCode, 27); // the last box that changed
    // The flag has to drop when the readout ends normally; the way out through an error has its
    // own test below.
    EXPECT_FALSE(form1().RefreshingBoxes);
    for (const winapi::SimCall& call : desktop.calls())
        EXPECT_TRUE(call.name.rfind("Get", 0) == 0 || call.name.rfind("Is", 0) == 0)
            << call.toString();

    // The same node again, window unchanged: no notification at all.
    notified.clear();
    // Setting a box to the state it already has must not raise a click.
    select(b);
    EXPECT_TRUE(notified.empty());
    // Back to the plain window: the same six boxes change back.
    select(a);
    EXPECT_EQ(notified, (std::vector<int>{3, 11, 13, 18, 23, 27}));
}

TEST_F(ReadoutTest, DeadHandleLoadsAsTheWindowManagerAnswers) {
    SimWindowSpec desc;
    desc.caption = "Doomed";
    desc.style = WS_BORDER;
    desc.exStyle = WS_EX_TOPMOST;
    desc.rect = {1, 2, 30, 40};
    WindowHandle w = desktop.create(desc);
    startAndScan();
    // The first selection fills in real values, so stale ones would show after the window is gone.
    select(w);
    desktop.destroy(w);
    select(w);
    // A destroyed window is neither visible nor enabled, which checks 8 and 11. Its style words
    // read as 0, so 2, 17 and 23 clear, and 18 stays clear although 11 is set.
    EXPECT_EQ(checkedCodes(), (std::vector<int>{8, 11}));
    EXPECT_EQ(fields(), (std::vector<std::string>{"0", "0", "0", "0"}));
}

TEST_F(ReadoutTest, AnErrorInTheReadoutLeavesRefreshingBoxesFalse) {
    WindowHandle w = window("Alpha");
    startAndScan();
    // The failure strikes in the middle of the readout, after the extended style and visibility
    // were read and before the style and the rectangle.
    desktop.failCall("IsWindowEnabled", 1);
    select(w);
    EXPECT_FALSE(form1().RefreshingBoxes);
    std::vector<forms::DialogRecord> errors = shown(forms::DialogKind::Error);
    // Asserted rather than expected, since the next line would index an empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "IsWindowEnabled failed.");
}

TEST_F(ReadoutTest, EmptyTreeSelectsNothingAndLoadsNothing) {
    // Every top-level window filtered out.
    window("", "Bare");
    start();
    // With this box cleared, the only window created gets no node.
    ui::Form2->CheckBox3->setChecked(false);
    advance(20);
    EXPECT_EQ(form1().Tree->count(), 0u);
    EXPECT_EQ(form1().Tree->selected(), nullptr);
    EXPECT_EQ(form1().SelectedWindow(), 0u);
    // Empty texts, unlike the zeros of a dead handle, show that no readout ran at all.
    EXPECT_EQ(fields(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_TRUE(backend.dialogs().empty());
    // Tray menu still offers "Exit".
    ASSERT_EQ(form1().Popup.count(), 3u);
    EXPECT_EQ(form1().Popup.item(2)->caption(), "Exit");
}

} // namespace
} // namespace veilon::test
