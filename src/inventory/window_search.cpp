#include "inventory/window_search.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "inventory/window_facts.h"

namespace veilon::inventory {

namespace {

// A byte that is no valid UTF-8 keeps its value, moved out of the way of
// the characters (into the low surrogates, which UTF-8 never carries).
constexpr char32_t kStrayByte = 0xDC00;

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int length = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
        char32_t c = length == 1   ? b
                     : length == 2 ? (b & 0x1F)
                     : length == 3 ? (b & 0x0F)
                                   : (b & 0x07);
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= s.size();
        for (int k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid &&
            ((length == 2 && c < 0x80) || (length == 3 && c < 0x800) ||
             (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(kStrayByte + b);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

bool inRange(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// The simple case folding of the scripts window titles are written in.
char32_t fold(char32_t c) {
    if (inRange(c, U'A', U'Z')) return c + 0x20;
    if (c < 0x80) return c;
    // Latin-1
    if (c == 0xB5) return 0x3BC; // micro sign: Greek mu
    if (inRange(c, 0xC0, 0xDE) && c != 0xD7) return c + 0x20;
    // Latin Extended-A: upper and lower case side by side
    if (inRange(c, 0x100, 0x137) || inRange(c, 0x14A, 0x177)) return c | 1;
    if (inRange(c, 0x139, 0x148) || inRange(c, 0x179, 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return U's';
    // Greek
    if (c == 0x386) return 0x3AC;
    if (inRange(c, 0x388, 0x38A)) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (inRange(c, 0x38E, 0x38F)) return c + 63;
    if (inRange(c, 0x391, 0x3AB) && c != 0x3A2) return c + 0x20;
    if (c == 0x3C2) return 0x3C3; // final sigma
    if (inRange(c, 0x3D8, 0x3EF)) return c | 1;
    // Cyrillic
    if (inRange(c, 0x400, 0x40F)) return c + 0x50;
    if (inRange(c, 0x410, 0x42F)) return c + 0x20;
    if (inRange(c, 0x460, 0x481) || inRange(c, 0x48A, 0x4BF) || inRange(c, 0x4D0, 0x52F))
        return c | 1;
    if (c == 0x4C0) return 0x4CF;
    if (inRange(c, 0x4C1, 0x4CE)) return (c & 1) ? c + 1 : c;
    // Armenian
    if (inRange(c, 0x531, 0x556)) return c + 0x30;
    // Latin Extended Additional (Vietnamese and others)
    if (c == 0x1E9E) return 0xDF;
    if (inRange(c, 0x1E00, 0x1E95) || inRange(c, 0x1EA0, 0x1EFF)) return c | 1;
    return c;
}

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
    path.resize(std::min<std::size_t>(length, kPathSize - 1));
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    return path;
}

// The node text a scan would give the window, as shown.
std::string shownNodeText(winapi::WindowManager& wm, winapi::WindowHandle window) {
    std::string caption = GetWText(wm, window);
    if (caption.empty())
        return wm.AnsiToUtf8(TreeScanner::nodeText(caption, GetWClass(wm, window)));
    return displayCaption(wm, window, caption);
}

} // namespace

std::u32string foldCase(std::string_view utf8) {
    std::u32string text = decodeUtf8(utf8);
    for (char32_t& c : text)
        c = fold(c);
    return text;
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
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
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    else if (text.size() > 1 && text[0] == '$')
        text.erase(0, 1);
    if (text.empty() || text.size() > 8) return std::nullopt;
    winapi::WindowHandle value = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return std::nullopt;
        value = (value << 4) | static_cast<winapi::WindowHandle>(digit);
    }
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
        return containsFolded(shownText, query_.text);
    case SearchIn::Class:
        return containsFolded(wm_.AnsiToUtf8(GetWClass(wm_, window)), trimmed(query_.text));
    case SearchIn::Handle:
        return window == *handle_;
    case SearchIn::Program: {
        std::uint32_t process = wm_.GetWindowProcessId(window);
        if (process == 0) return false;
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
        for (winapi::WindowHandle at = window; at != 0; at = wm.GetParentWindow(at)) {
            bool child = wm.GetParentWindow(at) != 0;
            if (!options.ShowSelfWindows() && own.count(at)) why.own = true;
            if (!options.ShowInvisibleWindows() && !wm.IsWindowVisible(at)) why.invisible = true;
            if (!options.ShowCaptionlessWindows() && GetWText(wm, at).empty())
                why.captionless = true;
            if (!options.ShowChildWindows() && child) why.children = true;
        }
        if (!why.any()) continue; // not hidden by an option: new since the scan
        if (!matcher.matches(window, query.in == SearchIn::Title ? shownNodeText(wm, window) : ""))
            continue;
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
    facts.own = facts.processId != 0 && facts.processId == wm.GetCurrentProcessId();
    facts.executable = wm.AnsiToUtf8(executableOf(wm, facts.processId));
    facts.refused = !facts.own && wm.RunsAtHigherIntegrity(window);
    // Gone while it was read: nothing of it can be trusted.
    if (facts.processId == 0 || !wm.IsWindow(window)) {
        WindowFacts gone;
        gone.state = WindowFacts::State::Gone;
        gone.handle = facts.handle;
        return gone;
    }
    return facts;
}

} // namespace veilon::inventory
