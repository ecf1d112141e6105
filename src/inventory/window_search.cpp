/*
 * Compares windows with a search query by title, class, handle or program, and reads the facts of
 * a single window. A WindowMatcher settles at construction whether its query can match at all,
 * then tests one window at a time. findNext knows only indices and a callback, so the caller
 * decides what a match is. findHiddenMatches runs a matcher over the desktop windows missing from
 * the tree and adds up the options that keep the matching ones out. Class names and program paths
 * are turned into UTF-8 before they are folded and compared.
 */
#include "inventory/window_search.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "inventory/window_facts.h"
#include "winapi/case_folding.h"

namespace veilon::inventory {

namespace {

std::string trimmed(std::string_view s) {
    std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    std::size_t end = s.find_last_not_of(" \t");
    return std::string(s.substr(begin, end - begin + 1));
}

// Long enough for any title a program sets; the tree shows 127 characters of it.
constexpr int kWholeTitleUnits = 8192;
// Long paths reach 32767 characters; those beyond this are cut.
constexpr std::uint32_t kPathSize = 1024;

std::string executableOf(winapi::WindowManager& wm, std::uint32_t process) {
    if (process == 0) return {};
    std::string path(kPathSize, '\0');
    std::uint32_t length = wm.GetProcessImageFileNameA(process, path.data(), kPathSize);
    // The returned length is held to 1023, so the resize can only shorten the buffer, whatever the
    // call reports.
    path.resize(std::min<std::size_t>(length, kPathSize - 1));
    // Cuts at the first NUL, should the reported length reach past the end of the text.
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    return path;
}

// The node text a scan would give the window, as shown.
std::string shownNodeText(winapi::WindowManager& wm, winapi::WindowHandle window) {
    std::string caption = GetWText(wm, window);
    // A window without a caption is searched by the text nodeText builds from its class, so a
    // title search can find it too.
    if (caption.empty())
        return wm.AnsiToUtf8(TreeScanner::nodeText(caption, GetWClass(wm, window)));
    return displayCaption(wm, window, caption);
}

} // namespace

std::u32string foldCase(std::string_view utf8) {
    return winapi::foldCase(utf8);
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    // Both sides are folded, so neither has to be prepared by the caller. An empty needle is a
    // match, which is why WindowMatcher turns blank queries away beforehand.
    std::u32string n = foldCase(needle);
    if (n.empty()) return true;
    return foldCase(haystack).find(n) != std::u32string::npos;
}

std::string handleText(winapi::WindowHandle window) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(window));
    return text;
}

std::optional<winapi::WindowHandle> parseHandle(std::string_view input) {
    std::string text = trimmed(input);
    // The prefix goes only when something follows it: a lone "0x" stays and fails at the "x"
    // below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    else if (text.size() > 1 && text[0] == '$')
        text.erase(0, 1);
    // Counted after the prefix is gone, leading zeros included: "0x0001002A" passes, while nine
    // digits are refused even if the first is 0.
    if (text.empty() || text.size() > 8) return std::nullopt;
    winapi::WindowHandle value = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        value = (value << 4) | static_cast<winapi::WindowHandle>(digit);
    }
    // Zero stands for no window, so "0000" is no handle either.
    if (value == 0) return std::nullopt;
    return value;
}

std::string fileNameOf(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

WindowMatcher::WindowMatcher(winapi::WindowManager& wm, SearchQuery query)
    : wm_(wm), query_(std::move(query)) {
    if (query_.in == SearchIn::Handle) {
        handle_ = parseHandle(query_.text);
        usable_ = handle_.has_value();
    } else {
        usable_ = !trimmed(query_.text).empty();
    }
}

bool WindowMatcher::matches(winapi::WindowHandle window, const std::string& shownText) {
    if (!usable_) return false;
    switch (query_.in) {
    case SearchIn::Title:
        // The title query keeps its outer blanks, so "note " does not find "notes"; class and
        // program queries are trimmed.
        return containsFolded(shownText, query_.text);
    case SearchIn::Class:
        return containsFolded(wm_.AnsiToUtf8(GetWClass(wm_, window)), trimmed(query_.text));
    case SearchIn::Handle:
        // Dereferencing is sound here: a handle query that did not parse left usable_ false and
        // returned above.
        return window == *handle_;
    case SearchIn::Program: {
        std::uint32_t process = wm_.GetWindowProcessId(window);
        if (process == 0) return false;
        // An executable that could not be read is kept as an empty name, so its process is not
        // asked again for every further window.
        auto known = programs_.find(process);
        if (known == programs_.end())
            known =
                programs_.emplace(process, fileNameOf(wm_.AnsiToUtf8(executableOf(wm_, process))))
                    .first;
        return !known->second.empty() && containsFolded(known->second, trimmed(query_.text));
    }
    }
    return false;
}

std::optional<std::size_t> findNext(std::size_t count, std::optional<std::size_t> from,
                                    bool forward, const std::function<bool(std::size_t)>& matches) {
    if (count == 0) return std::nullopt;
    // Without a start the walk begins at the first node going forwards, at the
    // last going backwards.
    std::size_t start = from && *from < count ? *from : (forward ? count - 1 : 0);
    for (std::size_t step = 1; step <= count; ++step) {
        // Going backwards, count is added before subtracting so the unsigned value cannot drop
        // below zero. With 5 nodes and start 1 the indices are 0, 4, 3, 2, 1.
        std::size_t index =
            forward ? (start + step) % count : (start + count - step % count) % count;
        if (matches(index)) return index;
    }
    return std::nullopt;
}

HiddenMatches findHiddenMatches(winapi::WindowManager& wm, const SearchQuery& query,
                                const ScanOptions& options,
                                const std::vector<winapi::WindowHandle>& listed,
                                const std::vector<winapi::WindowHandle>& ownWindows) {
    HiddenMatches hidden;
    bool anyOff = !options.ShowInvisibleWindows() || !options.ShowSelfWindows() ||
                  !options.ShowCaptionlessWindows() || !options.ShowChildWindows();
    WindowMatcher matcher(wm, query);
    if (!anyOff || !matcher.usable()) return hidden;
    std::set<winapi::WindowHandle> inTree(listed.begin(), listed.end());
    std::set<winapi::WindowHandle> own(ownWindows.begin(), ownWindows.end());
    for (winapi::WindowHandle window : wm.SnapshotWindows()) {
        if (inTree.count(window)) continue;
        // The options that keep it out: its own filters and those of the
        // windows above it, which take it along when they are skipped.
        HiddenMatches why;
        // Reasons add up along the whole parent chain: a visible child of an invisible window gets
        // why.invisible from its parent, and why.children from itself if child windows are off.
        for (winapi::WindowHandle at = window; at != 0; at = wm.GetParentWindow(at)) {
            bool child = wm.GetParentWindow(at) != 0;
            if (!options.ShowSelfWindows() && own.count(at)) why.own = true;
            if (!options.ShowInvisibleWindows() && !wm.IsWindowVisible(at)) why.invisible = true;
            if (!options.ShowCaptionlessWindows() && GetWText(wm, at).empty())
                why.captionless = true;
            if (!options.ShowChildWindows() && child) why.children = true;
        }
        if (!why.any()) continue; // not hidden by an option: new since the scan
        // The shown text is built for title searches alone; the other kinds ignore it and are
        // spared the extra reads.
        if (!matcher.matches(window, query.in == SearchIn::Title ? shownNodeText(wm, window) : ""))
            continue;
        // Merged over all matches, so several flags may be set by different windows or by a single
        // one.
        hidden.invisible |= why.invisible;
        hidden.own |= why.own;
        hidden.captionless |= why.captionless;
        hidden.children |= why.children;
    }
    return hidden;
}

WindowFacts readWindowFacts(winapi::WindowManager& wm, winapi::WindowHandle window) {
    WindowFacts facts;
    if (window == 0) return facts;
    facts.handle = handleText(window);
    if (!wm.IsWindow(window)) {
        facts.state = WindowFacts::State::Gone;
        return facts;
    }
    facts.state = WindowFacts::State::Present;
    facts.title = wm.GetWindowTextUtf8(window, kWholeTitleUnits);
    if (facts.title.empty()) facts.title = wm.AnsiToUtf8(GetWText(wm, window));
    facts.className = displayClass(wm, window);
    facts.processId = wm.GetWindowProcessId(window);
    facts.threadId = wm.GetWindowThreadId(window);
    // Process id 0 means the owner could not be read, and must not count as Veilon's own.
    facts.own = facts.processId != 0 && facts.processId == wm.GetCurrentProcessId();
    facts.executable = wm.AnsiToUtf8(executableOf(wm, facts.processId));
    facts.refused = !facts.own && wm.RunsAtHigherIntegrity(window);
    // Gone while it was read: nothing of it can be trusted.
    if (facts.processId == 0 || !wm.IsWindow(window)) {
        // A fresh record drops whatever was read halfway; only the handle is carried over.
        WindowFacts gone;
        gone.state = WindowFacts::State::Gone;
        gone.handle = facts.handle;
        return gone;
    }
    return facts;
}

} // namespace veilon::inventory
