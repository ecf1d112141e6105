#pragma once
// Finding a listed window, and what is known about one window: read when the
// user asks (a search, a selected node), never while the tree is scanned.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/tree_scan.h"
#include "winapi/window_manager.h"

namespace veilon::inventory {

// --- text compared the way a reader compares it
// UTF-8 with every letter in its case-folded form (Latin, Latin-1 and its
// extensions, Greek, Cyrillic, Armenian), so "привет" finds "ПРИВЕТ" and
// "σοφία" finds "ΣΟΦΊΑ". Bytes that are no valid UTF-8 stay as they are.
std::u32string foldCase(std::string_view utf8);
// Whether `needle` occurs in `haystack`, case folded; an empty needle occurs everywhere.
bool containsFolded(std::string_view haystack, std::string_view needle);

// --- the handle as Veilon writes it: eight hexadecimal digits, "0001002A"
std::string handleText(winapi::WindowHandle window);
// A handle typed by the user: hexadecimal digits, with or without "0x" (or
// "$"), any case, blanks around; none when it is no handle.
std::optional<winapi::WindowHandle> parseHandle(std::string_view text);

// The file name of a path: what follows its last separator.
std::string fileNameOf(const std::string& path);

enum class SearchIn { Title, Class, Handle, Program };

struct SearchQuery {
    std::string text; // UTF-8, as typed
    SearchIn in = SearchIn::Title;
};

// Tells whether a window matches a query. The title is the node's text as
// the tree shows it; class and program are read when asked, each program's
// executable once per matcher.
class WindowMatcher {
public:
    WindowMatcher(winapi::WindowManager& wm, SearchQuery query);
    // False for every window when the query cannot match anything (blank text,
    // a handle that is none).
    bool usable() const { return usable_; }
    bool matches(winapi::WindowHandle window, const std::string& shownText);

private:
    winapi::WindowManager& wm_;
    SearchQuery query_;
    bool usable_ = true;
    std::optional<winapi::WindowHandle> handle_;
    std::map<std::uint32_t, std::string> programs_; // process id -> executable file name
};

// The next index after `from` (or the first when there is none), forwards or
// backwards, going round once and ending at `from` itself; none when no index
// of the `count` matches.
std::optional<std::size_t> findNext(std::size_t count, std::optional<std::size_t> from,
                                    bool forward, const std::function<bool(std::size_t)>& matches);

// Which scanner options keep matching windows out of the tree.
struct HiddenMatches {
    bool invisible = false;
    bool own = false;
    bool captionless = false;
    bool children = false;
    bool any() const { return invisible || own || captionless || children; }
};
// Looks through the desktop's windows that the tree does not list for ones
// matching the query, and tells which options hide them. `listed` are the
// tree's windows, `ownWindows` the windows the scan counts as Veilon's own.
HiddenMatches findHiddenMatches(winapi::WindowManager& wm, const SearchQuery& query,
                                const ScanOptions& options,
                                const std::vector<winapi::WindowHandle>& listed,
                                const std::vector<winapi::WindowHandle>& ownWindows);

// --- what is known about one window, read now
struct WindowFacts {
    enum class State { None, Gone, Present } state = State::None;
    std::string title; // UTF-8, whole
    std::string className;
    std::string handle;     // as handleText writes it
    std::string executable; // full path, UTF-8; empty when the process cannot be opened
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    bool own = false;     // a window of Veilon's own process
    bool refused = false; // Windows refuses changes: its program runs at a higher integrity level
};
WindowFacts readWindowFacts(winapi::WindowManager& wm, winapi::WindowHandle window);

} // namespace veilon::inventory
