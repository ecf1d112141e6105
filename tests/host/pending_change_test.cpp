// A change to the selected window that lands only after its wait: the boxes
// and the four position fields are loaded once it has landed, and then left
// to the user; what they type is not overwritten by later readings.
#include <functional>

#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

class PendingChangeTest : public ProgramTest {
protected:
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
    // Readings of the window's rectangle: every load of the boxes and
    // fields makes one.
    std::size_t countRectReads(WindowHandle w) {
        const std::string call = "GetWindowRect(" + std::to_string(w) + ")";
        std::size_t n = 0;
        for (const std::string& c : desktop.callTexts({"GetWindowRect"}))
            n += c == call;
        return n;
    }
};

TEST_F(PendingChangeTest, OnceALateChangeHasLandedWhatTheUserTypesStays) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a move from the fields",
         [this] {
             type("30", "40", "300", "200");
             form1().BitBtn2->userClick();
         }},
        {"a click on a box", [this] { form1().CheckBox(3).userClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        backend.clearDialogs();
        WindowHandle w = window(std::string("Busy ") + c.name);
        startAndScan();
        select(w);
        desktop.setWorkAfterMessages(w, 2000); // answers the check, then works
        c.change();
        ASSERT_EQ(shown(forms::DialogKind::Message).size(), 1u) << "told it may still come";
        advance(3000);
        const std::vector<std::string> landed = fields();
        ASSERT_NE(landed, (std::vector<std::string>{"", "", "", ""}));

        // The user starts on the next move; the window is moved meanwhile by
        // its own program, which the fields are not asked to follow.
        type("55", "66", "77", "88");
        desktop.clearCalls();
        desktop.setRect(w, {100, 100, 200, 200});
        advance(1000);
        EXPECT_EQ(fields(), (std::vector<std::string>{"55", "66", "77", "88"}));
        EXPECT_EQ(countRectReads(w), 0u) << "nothing read again after the change had landed";
    }
}

} // namespace
} // namespace veilon::test
