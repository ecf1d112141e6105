/*
 * Decides whether a window's caption and program meet a rule. prepareRule folds the rule's texts
 * once, WindowReading reads and folds the window's on first demand, and captionMeets and
 * programMeets compare the two. Captions other than Is pass a cheap test of pair masks before the
 * real comparison in captionFits. Program paths come through ProgramCache, which recognises a
 * process by its id together with its start time.
 */
#include "rules/rule_match.h"

#include <algorithm>

#include "rules/wide_text.h"
#include "winapi/case_folding.h"
#include "winapi/window_program.h"

namespace veilon::rules {

namespace {
// Bounds the cache on a machine that starts processes all day; emptied
// whole, it is filled again by the windows compared next.
constexpr std::size_t kMaxPrograms = 512;

// The rule's text as the user saw it, else its ANSI text as read here.
std::string shownText(winapi::WindowManager& wm, const std::string& ansi, const WideText& wide) {
    if (wide.kind == WideText::Kind::Text) return wide.text;
    return wm.AnsiToUtf8(ansi);
}

// A colon counts too, so "c:app.exe" names a folder. fileNameOf cuts at the same two characters,
// so a text that has one could never equal a file name.
bool hasFolder(const std::u32string& path) {
    return path.find_first_of(U"\\:") != std::u32string::npos;
}
} // namespace

std::uint64_t bigramMask(std::u32string_view text) {
    std::uint64_t mask = 0;
    // A text of fewer than two characters has no pair and gives 0, a mask that rules nothing out.
    for (std::size_t i = 1; i < text.size(); ++i) {
        // A Unicode code point fits in 21 bits, so the shift keeps the two characters apart and
        // "ab" differs from "ba". The top six bits of the product then pick one of the 64 mask
        // bits.
        const std::uint64_t pair = (std::uint64_t{text[i - 1]} << 21) ^ text[i];
        mask |= std::uint64_t{1} << ((pair * 0x9E3779B97F4A7C15ull) >> 58);
    }
    return mask;
}

namespace {
// The pairs of the runs of a pattern between its wildcards.
std::uint64_t patternPairs(std::u32string_view pattern) {
    std::uint64_t mask = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= pattern.size(); ++i)
        if (i == pattern.size() || pattern[i] == U'*' || pattern[i] == U'?') {
            // For "ab*cd" the runs "ab" and "cd" are added but not the pair b, c: the title may
            // have other characters between them. The step at i == size closes the last run.
            mask |= bigramMask(pattern.substr(start, i - start));
            start = i + 1;
        }
    return mask;
}
} // namespace

PreparedRule prepareRule(winapi::WindowManager& wm, const TSavedWindow& rule) {
    PreparedRule prepared;
    // An Is rule keeps an empty caption and a zero mask here; captionMeets answers it from the
    // rule itself.
    if (rule.ByCaption && rule.Match != CaptionMatch::Is) {
        prepared.caption = winapi::foldCase(shownText(wm, rule.Caption, rule.CaptionWide));
        prepared.captionPairs = rule.Match == CaptionMatch::Pattern ? patternPairs(prepared.caption)
                                                                    : bigramMask(prepared.caption);
    }
    if (rule.ByModule) {
        prepared.program = ProgramCache::normalized(shownText(wm, rule.Module, rule.ModuleWide));
        prepared.programByName = !hasFolder(prepared.program);
    }
    return prepared;
}

bool patternFits(std::u32string_view pattern, std::u32string_view text) {
    // Greedy with a return to the last '*': linear in most titles, never
    // worse than their product.
    std::size_t p = 0, t = 0, star = std::u32string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            // The star first stands for no characters; its place and the text position are kept
            // for a retry.
            star = p++;
            resume = t;
        } else if (star != std::u32string_view::npos) {
            // The last star takes one character more and the rest is tried again. With "a*bc" on
            // "abxbc", "b" fits at 1 but "c" fails at 2; the star grows until "bc" fits at 3.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over can stand for nothing, so "ab*" fits "ab"; any other character left over
    // makes the match fail.
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

bool captionFits(CaptionMatch match, std::u32string_view caption, std::u32string_view title) {
    switch (match) {
    case CaptionMatch::Is:
        return title == caption;
    case CaptionMatch::Contains:
        return title.find(caption) != std::u32string_view::npos;
    case CaptionMatch::BeginsWith:
        return title.substr(0, caption.size()) == caption;
    case CaptionMatch::EndsWith:
        // The size test must come first: the unsigned subtraction would wrap for a shorter title
        // and substr would throw.
        return title.size() >= caption.size() &&
               title.substr(title.size() - caption.size()) == caption;
    case CaptionMatch::Pattern:
        return patternFits(caption, title);
    }
    return false;
}

CaptionProblem captionProblem(CaptionMatch match, std::string_view utf8) {
    if (match == CaptionMatch::Is) return CaptionProblem::None;
    // Tested before the pattern, because all_of is true for an empty text and would report
    // MatchesAll.
    if (utf8.empty()) return CaptionProblem::Empty;
    if (match == CaptionMatch::Pattern &&
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return c == '*'; }))
        return CaptionProblem::MatchesAll;
    return CaptionProblem::None;
}

std::u32string ProgramCache::normalized(std::string_view utf8) {
    std::u32string path = winapi::foldCase(utf8);
    std::replace(path.begin(), path.end(), U'/', U'\\');
    return path;
}

std::u32string ProgramCache::fileNameOf(const std::u32string& path) {
    const std::size_t slash = path.find_last_of(U"\\:");
    return slash == std::u32string::npos ? path : path.substr(slash + 1);
}

// The pointer returned leads into the cache or to unkept_, so a later call or clear() may
// invalidate it; use it before asking about another window.
const ProgramCache::Program* ProgramCache::of(winapi::WindowManager& wm,
                                              winapi::WindowHandle window,
                                              const std::string_view* className) {
    const std::uint32_t process = winapi::programProcessOf(wm, window, className);
    if (process == 0) return nullptr;
    // An entry with another start time belongs to an ended process of the same id; it is read anew
    // and overwritten below.
    const std::uint64_t start = wm.GetProcessStartTime(process);
    if (start != 0)
        if (auto it = byProcess_.find(process); it != byProcess_.end() && it->second.start == start)
            return it->second.known ? &it->second.program : nullptr;
    // Cut as the rule dialog shows it, so a rule made there names it whole.
    const std::string path =
        wm.GetProcessImageFileNameUtf8(process, static_cast<int>(MaxWideTextUnits) + 1);
    Program program{normalized(path), {}};
    program.name = fileNameOf(program.path);
    // A process whose start cannot be read cannot be told from a later one of
    // its id: it is not kept, and is read again the next time.
    if (start == 0) {
        if (path.empty()) return nullptr;
        unkept_ = std::move(program);
        return &unkept_;
    }
    // Clearing at the limit before inserting keeps the map at 512 entries or fewer.
    if (byProcess_.size() >= kMaxPrograms) byProcess_.clear();
    Entry& kept = byProcess_[process];
    // An unreadable path is kept as well, with known false, so that process is not read again
    // while its entry stays.
    kept = {start, !path.empty(), std::move(program)};
    return kept.known ? &kept.program : nullptr;
}

const std::string& WindowReading::title() {
    if (!title_) title_ = wm_.GetWindowTextUtf8(window_, static_cast<int>(MaxWideTextUnits) + 1);
    return *title_;
}

const std::u32string& WindowReading::foldedTitle() {
    if (!folded_) folded_ = winapi::foldCase(title());
    return *folded_;
}

std::uint64_t WindowReading::titlePairs() {
    if (!pairs_) pairs_ = bigramMask(foldedTitle());
    return *pairs_;
}

const ProgramCache::Program* WindowReading::program() {
    // The optional holds the pointer, so a nullptr is also a finished reading and is not tried
    // again.
    if (!program_) program_ = programs_.of(wm_, window_, className_ ? &*className_ : nullptr);
    return *program_;
}

bool captionMeets(const TSavedWindow& rule, const PreparedRule& prepared, std::string_view ansiText,
                  WindowReading& window) {
    if (rule.Match == CaptionMatch::Is) {
        if (rule.CaptionWide.known()) return rule.CaptionWide.fits(window.title());
        return ansiText == rule.Caption;
    }
    // Each pair the caption needs must have its bit in the title's mask: needing 0101 against a
    // title's 0110 fails. Shared bits can only let a title through wrongly, and captionFits then
    // decides.
    if ((window.titlePairs() & prepared.captionPairs) != prepared.captionPairs) return false;
    return captionFits(rule.Match, prepared.caption, window.foldedTitle());
}

bool programMeets(const PreparedRule& prepared, WindowReading& window) {
    const ProgramCache::Program* program = window.program();
    // A program that cannot be read meets no rule, whether the rule gives a name or a path.
    if (!program) return false;
    return prepared.programByName ? program->name == prepared.program
                                  : program->path == prepared.program;
}

} // namespace veilon::rules
