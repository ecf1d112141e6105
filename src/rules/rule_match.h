#pragma once
// How a rule's caption and program meet a window: the caption by its kind of
// match, the program as the find dialog reads it. Texts are folded once: a
// rule's when the rules are learnt, a window's once for all rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rules/saved_window.h"
#include "winapi/window_manager.h"

namespace veilon::rules {

// A rule's texts as matching compares them, made once per rule.
struct PreparedRule {
    // The caption folded, for every match but Is: as the user saw it where
    // the rule knows that, else its ANSI text as this system reads it.
    std::u32string caption;
    // The program folded, separators as Windows writes them: the whole path,
    // or the file name alone where the rule names no folder.
    std::u32string program;
    bool programByName = false;
    // The pairs of characters every title the caption meets holds (of its
    // text, or of a pattern's runs without wildcards), as bigramMask gives
    // them: a title without one of them is passed over without a search.
    std::uint64_t captionPairs = 0;
};

// A bit for each pair of neighbouring characters of the text (64 bits, so
// pairs share bits): a cheap test that a text cannot contain another.
std::uint64_t bigramMask(std::u32string_view text);
PreparedRule prepareRule(winapi::WindowManager& wm, const TSavedWindow& rule);

// Whether a folded title meets a folded caption by the match (any but Is).
bool captionFits(CaptionMatch match, std::u32string_view caption, std::u32string_view title);
// '*' stands for any run of characters, '?' for one.
bool patternFits(std::u32string_view pattern, std::u32string_view text);

// Why a caption cannot be saved with a match: other than Is, an empty text
// matches every title, and so does a pattern of '*' alone.
enum class CaptionProblem { None, Empty, MatchesAll };
CaptionProblem captionProblem(CaptionMatch match, std::string_view utf8);

// The programs of the desktop's processes, each read once: by its id with
// its start time, since an id is given again once its process ended.
class ProgramCache {
public:
    struct Program {
        std::u32string path; // folded, as ProgramCache::normalized gives it
        std::u32string name; // the file name of path
    };
    // The program the window shows (a Store app's frame: the app's); nullptr
    // when it cannot be read: a protected process, a process gone.
    const Program* of(winapi::WindowManager& wm, winapi::WindowHandle window,
                      const std::string_view* className);
    void clear() { byProcess_.clear(); }
    std::size_t size() const { return byProcess_.size(); }

    // A path folded, with '/' as '\\'.
    static std::u32string normalized(std::string_view utf8);
    static std::u32string fileNameOf(const std::u32string& path);

private:
    struct Entry {
        std::uint64_t start = 0;
        bool known = false;
        Program program;
    };
    std::unordered_map<std::uint32_t, Entry> byProcess_;
    Program unkept_;
};

// What one window is compared with: each read once, and only when a rule asks.
class WindowReading {
public:
    WindowReading(winapi::WindowManager& wm, winapi::WindowHandle window, ProgramCache& programs,
                  std::optional<std::string_view> className = {})
        : wm_(wm), window_(window), programs_(programs), className_(className) {}

    // The title read wide through 128 UTF-16 units, as the ANSI text is
    // through 128 bytes: at most 127 units.
    const std::string& title();
    const std::u32string& foldedTitle();
    std::uint64_t titlePairs(); // bigramMask of the folded title
    const ProgramCache::Program* program();

private:
    winapi::WindowManager& wm_;
    winapi::WindowHandle window_;
    ProgramCache& programs_;
    std::optional<std::string_view> className_;
    std::optional<std::string> title_;
    std::optional<std::u32string> folded_;
    std::optional<std::uint64_t> pairs_;
    std::optional<const ProgramCache::Program*> program_;
};

// The caption criterion of a rule that matches by caption. An Is rule that
// knows the title as the user saw it compares that, whatever the code page;
// one of an older file compares its ANSI text with `ansiText`.
bool captionMeets(const TSavedWindow& rule, const PreparedRule& prepared, std::string_view ansiText,
                  WindowReading& window);
// The program criterion of a rule that matches by program.
bool programMeets(const PreparedRule& prepared, WindowReading& window);

} // namespace veilon::rules
