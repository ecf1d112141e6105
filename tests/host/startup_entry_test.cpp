// "Start with Windows": the user's entry in Windows' list of programs to
// start, as the Options menu reads and writes it.
#include <string>
#include <vector>

#include "program_fixture.h"
#include "winapi/sim_startup_registry.h"
#include "winapi/startup_entry.h"

namespace veilon::test {
namespace {

using winapi::SimStartupRegistry;
using winapi::StartupState;

constexpr const char* kExe = "C:\\Tools\\Veilon\\veilon.exe";
// Both a missing approved value and this one leave an entry for the running exe reading as On; see
// the second and third rows of kStates.
const std::vector<std::uint8_t> kSwitchedOn{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<std::uint8_t> kSwitchedOff{0x03, 0, 0, 0, 0x10, 0x2e, 0x1f, 0x4a, 0, 0, 0, 0};

// One pair of stored values and what must come of it: the state read, and the item's check mark
// and caption. Only On is checked, and only TurnedOffInSettings changes the caption.
struct Stated {
    const char* name;
    std::optional<std::string> run;
    std::optional<std::vector<std::uint8_t>> approved;
    StartupState state;
    bool checked;
    const char* caption;
};

// Three tests share these rows, and each row sets both values, so none depends on the one before.
// The third row needs a comparison that ignores case, slash direction and outer spaces; the ".bak"
// row fails if only the start of the path is compared. In the last row the foreign path outranks
// the switched-off value.
const Stated kStates[] = {
    {"none", std::nullopt, std::nullopt, StartupState::Off, false, "Start with Windows"},
    {"this exe", "\"C:\\Tools\\Veilon\\veilon.exe\"", std::nullopt, StartupState::On, true,
     "Start with Windows"},
    {"this exe, another spelling", "  \"c:/tools/veilon/VEILON.EXE\" ", kSwitchedOn,
     StartupState::On, true, "Start with Windows"},
    {"this exe, unquoted with an argument", "C:\\Tools\\Veilon\\veilon.exe /tray", std::nullopt,
     StartupState::On, true, "Start with Windows"},
    {"another copy", "\"D:\\Old\\Veilon\\veilon.exe\"", std::nullopt, StartupState::OtherCopy,
     false, "Start with Windows"},
    {"a copy in a folder that starts alike", "\"C:\\Tools\\Veilon\\veilon.exe.bak\"", std::nullopt,
     StartupState::OtherCopy, false, "Start with Windows"},
    {"switched off in Settings", "\"C:\\Tools\\Veilon\\veilon.exe\"", kSwitchedOff,
     StartupState::TurnedOffInSettings, false, "Start with Windows (turned off in Settings)"},
    {"another copy, switched off", "\"D:\\Old\\veilon.exe\"", kSwitchedOff, StartupState::OtherCopy,
     false, "Start with Windows"},
};

TEST(StartupEntry, EachStateOfTheEntryIsRead) {
    for (const Stated& s : kStates) {
        SCOPED_TRACE(s.name);
        SimStartupRegistry registry;
        registry.executable = kExe;
        registry.run = s.run;
        registry.approved = s.approved;
        EXPECT_EQ(winapi::readStartupState(registry), s.state);
    }
}

// A list that cannot be read counts as no entry: the item is not checked.
TEST(StartupEntry, AnUnreadableListCountsAsNoEntry) {
    SimStartupRegistry registry;
    // The entry is present, so Off can come only from the refused read.
    registry.run = std::string("\"") + kExe + "\"";
    registry.refused = {"ReadRunValue"};
    EXPECT_EQ(winapi::readStartupState(registry), StartupState::Off);
}

// Changes the registry behind the running program and drives the menu as a user would.
class StartWithWindowsTest : public ProgramTest {
protected:
    SimStartupRegistry& registry() { return backend.startup(); }
    forms::MenuItem& item() { return *form1().StartWithWindows1; }
    // Found by position: a menu inserted before "Options" would shift this index.
    forms::MenuItem& optionsMenu() { return *form1().MainMenu1.item(1); }
    void openOptions() { optionsMenu().userOpen(*app); }
    void click() { item().userClick(*app); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& d : shown(forms::DialogKind::Message))
            out.push_back(d.text);
        return out;
    }
};

// At the end of "Options", after a separator; the other items as they were.
TEST_F(StartWithWindowsTest, TheItemEndsTheOptionsMenu) {
    startAndScan();
    const forms::MenuItem& options = optionsMenu();
    ASSERT_EQ(options.count(), 6u);
    EXPECT_EQ(options.item(3)->caption(), "Select timer frequency...");
    EXPECT_EQ(options.item(4)->caption(), "-");
    // Compares addresses, so a different item with the same caption would not pass.
    EXPECT_EQ(options.item(5), &item());
}

// The item shows the entry as it stands each time the menu opens: the user
// may change it in Settings while Veilon runs.
TEST_F(StartWithWindowsTest, TheItemShowsTheEntryAsTheMenuOpens) {
    registry().executable = kExe;
    startAndScan();
    // The program is not restarted between rows, so each opening must also undo what the last row
    // left, such as the longer caption of the switched-off row.
    for (const Stated& s : kStates) {
        SCOPED_TRACE(s.name);
        registry().run = s.run;
        registry().approved = s.approved;
        openOptions();
        EXPECT_EQ(item().checked(), s.checked);
        EXPECT_EQ(item().caption(), s.caption);
    }
}

// A click turns it on from every state but on (the running exe's entry,
// switched on in Settings again), and off from on.
TEST_F(StartWithWindowsTest, AClickWritesOrRemovesTheEntryForTheRunningExe) {
    registry().executable = kExe;
    startAndScan();
    for (const Stated& s : kStates) {
        SCOPED_TRACE(s.name);
        registry().run = s.run;
        registry().approved = s.approved;
        // The menu is not opened first, so the mark may be left from the row before. Row two's
        // click removes the entry and clears the mark, yet row three is On again and its click
        // must remove, not write.
        click();
        if (s.state == StartupState::On) {
            EXPECT_FALSE(registry().run);
            EXPECT_FALSE(item().checked());
        } else {
            EXPECT_EQ(registry().run, std::string("\"") + kExe + "\"");
            // Reading back covers the approved value too: with kSwitchedOff left in place, the
            // right path would still read as TurnedOffInSettings.
            EXPECT_EQ(winapi::readStartupState(registry()), StartupState::On);
            EXPECT_TRUE(item().checked());
            EXPECT_EQ(item().caption(), "Start with Windows");
        }
        EXPECT_TRUE(messages().empty());
    }
}

// Windows refuses (a policy, a read-only key): said plainly, and nothing is
// left half-written.
TEST_F(StartWithWindowsTest, ARefusalIsSaidAndLeavesTheEntryAsItWas) {
    struct Case {
        const char* name;
        std::optional<std::string> run;
        std::optional<std::vector<std::uint8_t>> approved;
        // The one registry call that fails in this case; the others still work, so a change
        // stopped halfway would show.
        const char* refused;
    };
    const std::string other = "\"D:\\Old\\veilon.exe\"";
    const std::string mine = std::string("\"") + kExe + "\"";
    const Case cases[] = {
        {"writing a new entry", std::nullopt, std::nullopt, "WriteRunValue"},
        {"replacing another copy's", other, std::nullopt, "WriteRunValue"},
        {"switching on what Settings switched off, over another copy's", other, kSwitchedOff,
         "DeleteApprovedValue"},
        {"switching on what Settings switched off", std::nullopt, kSwitchedOff,
         "DeleteApprovedValue"},
        {"removing", mine, std::nullopt, "DeleteRunValue"},
    };
    registry().executable = kExe;
    startAndScan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dialogs add up over the rows, and the check below expects exactly one message.
        backend.clearDialogs();
        registry().run = c.run;
        registry().approved = c.approved;
        registry().refused = {c.refused};
        // Brings the mark in line with this row before it is noted; only "removing" starts
        // checked.
        openOptions();
        const bool wasChecked = item().checked();
        click();
        EXPECT_EQ(messages(), std::vector<std::string>{
                                  "Windows did not let Veilon change its start-up entry; nothing "
                                  "was changed."});
        // Matters most where DeleteApprovedValue is refused: a path already written over the other
        // copy's, or into an empty entry, must not remain.
        EXPECT_EQ(registry().run, c.run);
        EXPECT_EQ(registry().approved, c.approved);
        EXPECT_EQ(item().checked(), wasChecked);
        registry().refused.clear();
    }
}

} // namespace
} // namespace veilon::test
