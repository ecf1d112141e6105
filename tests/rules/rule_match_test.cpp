// Rules that find their window by its program and by part of its title: the
// matches themselves, the program as the window's process gives it, titles
// that come to match, what is read and how often, and the match part of the
// record.
#include "rules/rule_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "rules/reference_walk.h"
#include "rules/wide_text.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

// A desktop with the main window's stand-in, and the enforcement of `rules`
// on it; the same rules through the literal walk, to check it agrees.
struct Desk {
    SimDesktop desktop;
    WalkScope scope;
    Enforcer enforcer{desktop};
    std::vector<TSavedWindow> rules;

    Desk() {
        SimWindowSpec main;
        main.className = "TForm1";
        const WindowHandle m = desktop.create(main);
        scope = {m, {m}, SimDesktop::kSetLayeredProc};
    }
    WindowHandle window(std::string wideTitle, std::string cls = "Chrome_WidgetWin_1",
                        std::string program = "C:\\Apps\\Player\\player.exe") {
        SimWindowSpec d;
        d.wideCaption = std::move(wideTitle);
        d.className = std::move(cls);
        d.module = std::move(program);
        return desktop.create(d);
    }
    void tick() {
        enforcer.tick(scope, rules);
        desktop.retrieveMessages();
        enforcer.onAnnouncements(scope, rules);
    }
    bool treated(WindowHandle w) const { return enforcer.applied().contains(w); }
    // What the literal walk makes of the same desktop and rules.
    bool treatedByReference(WindowHandle w) {
        ReferenceWalk walk(desktop);
        walk.tick(scope, rules);
        desktop.retrieveMessages();
        walk.tick(scope, rules);
        const auto& applied = walk.applied();
        return std::find(applied.begin(), applied.end(), w) != applied.end();
    }
};

TSavedWindow programRule(std::string program, std::string cls = "Chrome_WidgetWin_1") {
    TSavedWindow r;
    r.ClassName = std::move(cls);
    r.ByModule = true;
    r.Module = SimDesktop::bestFitAnsi(program);
    r.ModuleWide = WideText::of(std::move(program));
    r.Style = winapi::WS_VISIBLE;
    return r;
}

TSavedWindow captionRule(CaptionMatch match, std::string caption,
                         std::string cls = "Chrome_WidgetWin_1") {
    TSavedWindow r;
    r.ClassName = std::move(cls);
    r.ByCaption = true;
    r.Match = match;
    r.Caption = SimDesktop::bestFitAnsi(caption);
    r.CaptionWide = WideText::of(std::move(caption));
    r.Style = winapi::WS_VISIBLE;
    return r;
}

// --- by program

TEST(ProgramRule, MatchesTheWindowsOfItsProgramTheWayWindowsComparesPaths) {
    struct Case {
        const char* what;
        std::string ruleProgram;
        std::string windowProgram;
        bool readable;
        bool matches;
    };
    const std::string player = "C:\\Apps\\Player\\player.exe";
    const std::vector<Case> cases = {
        {"the same program", player, player, true, true},
        {"the same name in another folder", player, "D:\\Other\\player.exe", true, false},
        {"the full path in another case", player, "c:\\APPS\\player\\Player.EXE", true, true},
        {"another program of the class", player, "C:\\Apps\\Editor\\code.exe", true, false},
        {"a name without a folder, any folder", "PLAYER.exe", "D:\\Other\\player.exe", true, true},
        {"a name without a folder, another name", "player.exe", "C:\\Apps\\myplayer.exe", true,
         false},
        {"a path typed with slashes", "c:/apps/player/player.exe", player, true, true},
        {"a program in Cyrillic, another case", "C:\\Программы\\плеер.exe",
         "c:\\ПРОГРАММЫ\\ПЛЕЕР.EXE", true, true},
        {"a program that cannot be read", player, player, false, false},
        {"a name without a folder that cannot be read", "player.exe", player, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk d;
        const WindowHandle w = d.window("Some title", "Chrome_WidgetWin_1", c.windowProgram);
        d.desktop.setProcessReadable(d.desktop.GetWindowProcessId(w), c.readable);
        d.rules = {programRule(c.ruleProgram)};
        d.tick();
        EXPECT_EQ(d.treated(w), c.matches);
        EXPECT_EQ(d.treatedByReference(w), c.matches);
    }
}

// A Store app's frame belongs to the frame host, which every Store app shares:
// the app inside it is the program, for the rule and for the dialog alike.
TEST(ProgramRule, AStoreAppsFrameIsTheProgramOfTheAppItHolds) {
    const std::string music = "C:\\Program Files\\WindowsApps\\Music_1.0\\Music.exe";
    const std::string photos = "C:\\Program Files\\WindowsApps\\Photos_1.0\\Photos.exe";
    Desk d;
    const WindowHandle musicFrame = d.desktop.createStoreApp("Music", music);
    const WindowHandle photosFrame = d.desktop.createStoreApp("Photos", photos);
    d.rules = {programRule("Music.exe", "ApplicationFrameWindow"),
               programRule(SimDesktop::kFrameHostExecutable, "ApplicationFrameWindow")};
    d.tick();
    EXPECT_TRUE(d.treated(musicFrame));
    EXPECT_FALSE(d.treated(photosFrame)) << "neither Music nor a frame without its app";
    EXPECT_TRUE(d.treatedByReference(musicFrame));
    EXPECT_FALSE(d.treatedByReference(photosFrame));

    // A frame whose app's core window is gone (suspended, closing) is the
    // frame host's own.
    Desk e;
    const WindowHandle empty = e.desktop.createStoreApp("Music", music);
    e.desktop.destroy(e.desktop.storeCoreWindow(empty));
    e.rules = {programRule(SimDesktop::kFrameHostExecutable, "ApplicationFrameWindow")};
    e.tick();
    EXPECT_TRUE(e.treated(empty));
}

TEST(ProgramRule, TheClassIsStillCompared) {
    Desk d;
    const WindowHandle dialog = d.window("Open", "#32770");
    const WindowHandle main = d.window("Player");
    d.rules = {programRule("player.exe")};
    d.tick();
    EXPECT_TRUE(d.treated(main));
    EXPECT_FALSE(d.treated(dialog));
}

// Each process's program is read once, by its id with its start time: a new
// process that takes the id of one that ended is read anew.
TEST(ProgramRule, TheProgramIsReadOncePerProcessAndAReusedIdIsReadAgain) {
    Desk d;
    SimWindowSpec description;
    description.className = "Chrome_WidgetWin_1";
    description.module = "C:\\Apps\\Editor\\code.exe";
    description.wideCaption = "one";
    const WindowHandle first = d.desktop.create(description);
    const std::uint32_t pid = d.desktop.GetWindowProcessId(first);
    description.processId = pid;
    description.wideCaption = "two";
    const WindowHandle second = d.desktop.create(description);
    d.rules = {programRule("player.exe")};
    d.desktop.clearCalls();
    for (int i = 0; i < 4; ++i)
        d.tick();
    EXPECT_FALSE(d.treated(first));
    EXPECT_FALSE(d.treated(second));
    EXPECT_EQ(d.desktop.callTexts({"GetProcessImageFileNameUtf8"}).size(), 1u);

    // The editor ends; the player starts and is given its id.
    d.desktop.destroy(first);
    d.desktop.destroy(second);
    d.desktop.startProcess(pid, "C:\\Apps\\Player\\player.exe");
    description.module = "C:\\Apps\\Player\\player.exe";
    description.wideCaption = "three";
    const WindowHandle player = d.desktop.create(description);
    ASSERT_EQ(d.desktop.GetWindowProcessId(player), pid);
    d.tick();
    EXPECT_TRUE(d.treated(player));
}

TEST(ProgramRule, NothingOfAProgramIsReadWhereNoRuleNamesOne) {
    Desk d;
    const WindowHandle w = d.window("Player");
    d.window("Editor", "Chrome_WidgetWin_1", "C:\\Apps\\code.exe");
    d.rules = {captionRule(CaptionMatch::Contains, "nothing has this"),
               captionRule(CaptionMatch::Is, "Player")};
    d.desktop.clearCalls();
    for (int i = 0; i < 3; ++i)
        d.tick();
    EXPECT_TRUE(d.treated(w));
    EXPECT_TRUE(
        d.desktop.callTexts({"GetProcessImageFileNameUtf8", "GetProcessStartTime"}).empty());
}

// --- by part of the title

TEST(CaptionMatch, EachMatchInSeveralScriptsAndCases) {
    struct Case {
        CaptionMatch match;
        std::string caption;
        std::string title;
        bool matches;
    };
    const std::vector<Case> cases = {
        {CaptionMatch::Is, "Untitled - Notepad", "Untitled - Notepad", true},
        {CaptionMatch::Is, "Untitled - Notepad", "untitled - notepad", false},
        {CaptionMatch::Is, "Untitled", "Untitled - Notepad", false},
        {CaptionMatch::Contains, "spotify", "Song - SPOTIFY Premium", true},
        {CaptionMatch::Contains, "spotify", "Song - Spotfy", false},
        {CaptionMatch::Contains, "ПРИВЕТ", "Скажи привет миру", true},
        {CaptionMatch::Contains, "日本", "日本語のテキスト", true},
        {CaptionMatch::BeginsWith, "σοφία", "ΣΟΦΊΑ - Editor", true},
        {CaptionMatch::BeginsWith, "editor", "ΣΟΦΊΑ - Editor", false},
        {CaptionMatch::BeginsWith, "ÉTÉ", "été à Paris", true},
        {CaptionMatch::EndsWith, "- notepad", "Untitled - Notepad", true},
        {CaptionMatch::EndsWith, "- notepad", "Notepad - Untitled", false},
        {CaptionMatch::EndsWith, "ԱՐԵՎ", "Բարի արեվ", true},
        {CaptionMatch::Pattern, "*.txt - notepad", "a.TXT - Notepad", true},
        {CaptionMatch::Pattern, "*.txt - notepad", "a.txt - Notepad++", false},
        {CaptionMatch::Pattern, "?ello*", "Hello world", true},
        {CaptionMatch::Pattern, "?ello", "ello", false},
        {CaptionMatch::Pattern, "*ÜBER*????", "Alles über Uns", true},
        {CaptionMatch::Pattern, "*ÜBER*????", "Alles über Un", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption + " / " + c.title);
        Desk d;
        const WindowHandle w = d.window(c.title);
        d.rules = {captionRule(c.match, c.caption)};
        d.tick();
        EXPECT_EQ(d.treated(w), c.matches);
        EXPECT_EQ(d.treatedByReference(w), c.matches);
    }
}

// A title is read through 128 UTF-16 units: what lies beyond its 127th unit
// is not there for any match, and a pair the cut would split is left out whole.
TEST(CaptionMatch, ATitleIsComparedAsFarAsIts127thUnit) {
    const std::string head(120, 'a');
    const std::string title = head + "MIDDLE" + "x" + std::string(73, 'b') + "TAIL"; // 204 units
    const std::string pairAtTheEdge = std::string(126, 'a') + "😀";                   // 128 units
    struct Case {
        CaptionMatch match;
        std::string caption;
        std::string title;
        bool matches;
    };
    const std::vector<Case> cases = {
        {CaptionMatch::EndsWith, "middlex", title, true},
        {CaptionMatch::EndsWith, "tail", title, false},
        {CaptionMatch::Contains, "tail", title, false},
        {CaptionMatch::Pattern, "*middle?", title, true},
        {CaptionMatch::EndsWith, "😀", pairAtTheEdge, false},
        {CaptionMatch::EndsWith, "aa", pairAtTheEdge, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Desk d;
        const WindowHandle w = d.window(c.title);
        d.rules = {captionRule(c.match, c.caption)};
        d.tick();
        EXPECT_EQ(d.treated(w), c.matches);
    }
}

// A title that comes to match gets its rule as soon as a window whose exact
// caption comes to match: between ticks where renames are announced, at the
// next tick where they are not.
TEST(CaptionMatch, ATitleThatComesToMatchGetsTheRuleAsAnExactCaptionDoes) {
    for (bool announced : {true, false}) {
        for (CaptionMatch match : {CaptionMatch::Contains, CaptionMatch::BeginsWith,
                                   CaptionMatch::EndsWith, CaptionMatch::Pattern}) {
            SCOPED_TRACE(static_cast<int>(match) + (announced ? 0 : 10));
            Desk d;
            d.desktop.setCreationEventsAvailable(announced);
            const WindowHandle exact = d.window("Loading", "ExactClass");
            const WindowHandle partial = d.window("Loading");
            const char* caption = match == CaptionMatch::Pattern ? "*PLAYING*" : "now playing";
            if (match == CaptionMatch::EndsWith) caption = "now playing";
            d.rules = {captionRule(CaptionMatch::Is, "Now playing", "ExactClass"),
                       captionRule(match, caption)};
            for (int i = 0; i < 4; ++i)
                d.tick();
            ASSERT_FALSE(d.treated(exact));
            ASSERT_FALSE(d.treated(partial));
            d.desktop.setWideCaption(exact, "Now playing");
            d.desktop.setWideCaption(partial, match == CaptionMatch::EndsWith ? "Song - Now Playing"
                                              : match == CaptionMatch::BeginsWith
                                                  ? "Now Playing: Song"
                                                  : "Song - Now Playing - Player");
            if (announced) {
                // Announced renames are taken between ticks.
                d.enforcer.onAnnouncements(d.scope, d.rules);
                d.desktop.retrieveMessages();
                d.enforcer.onAnnouncements(d.scope, d.rules);
            } else {
                d.tick();
            }
            EXPECT_TRUE(d.treated(exact));
            EXPECT_TRUE(d.treated(partial));
        }
    }
}

// The title of a window is read and folded once for all the rules of its
// class that compare it, however many.
TEST(CaptionMatch, AWindowsTitleIsReadOnceForAllItsClasssRules) {
    Desk d;
    d.desktop.setCreationEventsAvailable(false);
    const WindowHandle w = d.window("Song - Player");
    d.rules = {captionRule(CaptionMatch::Contains, "editor"),
               captionRule(CaptionMatch::BeginsWith, "code"),
               captionRule(CaptionMatch::Pattern, "*chat*"),
               captionRule(CaptionMatch::Is, "Browser")};
    d.desktop.clearCalls();
    d.enforcer.tick(d.scope, d.rules);
    EXPECT_EQ(d.desktop.callTexts({"GetWindowTextUtf8"}),
              (std::vector<std::string>{"GetWindowTextUtf8(" + std::to_string(w) + ",128)"}));
}

// A rule that knows its title as the user saw it is looked up by that title,
// whatever the code page the system reads ANSI text in now.
TEST(CaptionMatch, AWideRuleMatchesItsTitleAfterTheCodePageChanged) {
    for (std::uint32_t codePage : {65001u, 1251u}) {
        SCOPED_TRACE(codePage);
        Desk d;
        // Saved under code page 1252, where Cyrillic reads as question marks.
        const TSavedWindow exact = captionRule(CaptionMatch::Is, "Привет");
        ASSERT_EQ(exact.Caption, "??????");
        d.desktop.setCodePage(codePage);
        const WindowHandle w = d.window("Привет");
        const WindowHandle other = d.window("Пока!!");
        char ansi[128];
        d.desktop.GetWindowTextA(w, ansi, 128);
        ASSERT_NE(std::string(ansi), "??????") << "the ANSI text moved with the code page";
        d.rules = {exact};
        d.tick();
        EXPECT_TRUE(d.treated(w));
        EXPECT_FALSE(d.treated(other));
        EXPECT_TRUE(d.treatedByReference(w));
    }
}

// Rules of a file that an older build wrote (no wide part, zero filler) read
// as exact caption rules without a program, and match as they always did.
TEST(CaptionMatch, AnOldFilesRulesMatchAsBefore) {
    TSavedWindow old;
    old.ClassName = "Notepad";
    old.ByCaption = true;
    old.Caption = "Untitled - Notepad";
    old.Module = "C:\\Windows\\notepad.exe";
    old.Style = winapi::WS_VISIBLE;
    SavedWindowRecord record = encode_saved_window(old);
    ASSERT_EQ(record[429] | record[430] | record[431], 0);
    const TSavedWindow read = decode_saved_window(record);
    ASSERT_EQ(read.Match, CaptionMatch::Is);
    ASSERT_FALSE(read.ByModule);
    Desk d;
    const WindowHandle same = d.window("Untitled - Notepad", "Notepad", "D:\\elsewhere\\x.exe");
    const WindowHandle lower = d.window("untitled - notepad", "Notepad");
    const WindowHandle longer = d.window("Untitled - Notepad2", "Notepad");
    d.rules = {read};
    d.tick();
    EXPECT_TRUE(d.treated(same)) << "the module never took part";
    EXPECT_FALSE(d.treated(lower));
    EXPECT_FALSE(d.treated(longer));
}

// --- the record

// CRC-32 (the zip one) of a whole record, from its definition.
std::uint32_t crc32(const SavedWindowRecord& bytes) {
    std::uint32_t crc = ~0u;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST(MatchPart, EveryMatchReadsBackAndAnIsRuleLeavesTheFillerZero) {
    for (std::uint8_t kind = 0; kind < CaptionMatchCount; ++kind) {
        TSavedWindow r = captionRule(static_cast<CaptionMatch>(kind), "Part of a title");
        r.ByModule = true;
        r.Module = "player.exe";
        const SavedWindowRecord record = encode_saved_window(r);
        EXPECT_EQ(decode_saved_window(record), r);
        if (kind == 0) EXPECT_EQ(record[429] | record[430] | record[431], 0);
    }
}

TEST(MatchPart, ADamagedOrUnknownMatchPartLoadsAsAnExactCaptionRule) {
    const TSavedWindow r = captionRule(CaptionMatch::Contains, "Part of a title");
    const SavedWindowRecord sound = encode_saved_window(r);
    ASSERT_EQ(decode_saved_window(sound).Match, CaptionMatch::Contains);
    // An unknown match with its mark and check made as this build makes them.
    SavedWindowRecord unknown = sound;
    unknown[429] = 9;
    unknown[430] = 0xC3 ^ 9;
    unknown[431] = 0;
    {
        SavedWindowRecord plain = unknown;
        for (std::size_t field : {8u, 136u, 264u})
            for (std::size_t i = field + 1 + plain[field]; i < field + 128; ++i)
                plain[i] = 0;
        unknown[431] = static_cast<std::uint8_t>(crc32(plain));
    }
    struct Case {
        const char* what;
        SavedWindowRecord record;
    };
    std::vector<Case> cases = {{"an unknown match", unknown}};
    cases.push_back({"a wrong mark", sound});
    cases.back().record[430] ^= 0x01;
    cases.push_back({"a wrong check", sound});
    cases.back().record[431] ^= 0x80;
    cases.push_back({"the match changed", sound});
    cases.back().record[429] = static_cast<std::uint8_t>(CaptionMatch::Pattern);
    cases.push_back({"the caption changed since", sound});
    cases.back().record[9] ^= 0x20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TSavedWindow read = decode_saved_window(c.record);
        EXPECT_EQ(read.Match, CaptionMatch::Is);
        EXPECT_EQ(encode_saved_window(read)[429], 0) << "written back as an exact rule";
    }
}

// --- what the dialog refuses to save

TEST(CaptionMatch, ACaptionThatMeetsEveryTitleIsAProblem) {
    EXPECT_EQ(captionProblem(CaptionMatch::Is, ""), CaptionProblem::None);
    EXPECT_EQ(captionProblem(CaptionMatch::Contains, ""), CaptionProblem::Empty);
    EXPECT_EQ(captionProblem(CaptionMatch::Pattern, ""), CaptionProblem::Empty);
    EXPECT_EQ(captionProblem(CaptionMatch::Pattern, "***"), CaptionProblem::MatchesAll);
    EXPECT_EQ(captionProblem(CaptionMatch::Pattern, "*?*"), CaptionProblem::None);
    EXPECT_EQ(captionProblem(CaptionMatch::Contains, "*"), CaptionProblem::None);
}

} // namespace
} // namespace veilon::rules
