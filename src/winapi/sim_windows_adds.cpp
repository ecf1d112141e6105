// The simulated desktop: what only Windows does, as the program meets it on
// Windows 10 and 11: refused changes, layered drawing, scales, cloaking, the
// visible frame, wide titles and processes.
#include "winapi/sim_desktop.h"

#include <algorithm>
#include <cstring>

namespace veilon::winapi {

// --- what Windows refuses or undoes

bool SimDesktop::updateLayeredWorks(WindowHandle window) const {
    // Drawing with UpdateLayeredWindow holds only while the window is layered and no attributes
    // have been set on it. Once `layered.set` is true this answers false, even though the window
    // still draws that way.
    const Node* n = find(window);
    return n && n->drawsWithUpdateLayeredWindow && (n->exStyle & WS_EX_LAYERED) && !n->layered.set;
}

// False also covers an unknown window and a desktop whose integrity cannot be read, so it does not
// prove that calls on the window will be accepted.
bool SimDesktop::RunsAtHigherIntegrity(WindowHandle window) {
    record("RunsAtHigherIntegrity", window);
    const Node* n = find(window);
    return integrityReadable_ && n && refuses(*n);
}

// Only attributes that SetLayeredWindowAttributes gave can be read: a window
// drawn with UpdateLayeredWindow has none.
bool SimDesktop::GetLayeredWindowAttributes(WindowHandle window, Color& key, std::uint8_t& alpha,
                                            std::uint32_t& flags) {
    record("GetLayeredWindowAttributes", window);
    const Node* n = find(window);
    // The two failures differ only in the error: a window that exists gives invalid parameter, an
    // unknown one invalid handle. The out parameters stay untouched in both.
    if (!n || !(n->exStyle & WS_EX_LAYERED) || !n->layered.set) {
        lastError_ = n ? kErrorInvalidParameter : kErrorInvalidWindowHandle;
        return false;
    }
    key = n->layered.key;
    alpha = n->layered.alpha;
    flags = n->layered.flags;
    return true;
}

std::uint32_t SimDesktop::GetDpiForMonitor(MonitorHandle monitor) {
    record("GetDpiForMonitor", static_cast<std::int64_t>(monitor));
    // A valid handle is kFirstMonitor plus a whole number of kMonitorStep, and that number is the
    // index into monitors_. The index means nothing until the checks below have passed.
    std::size_t index = (monitor - kFirstMonitor) / kMonitorStep;
    if (monitor < kFirstMonitor || (monitor - kFirstMonitor) % kMonitorStep != 0 ||
        index >= monitors_.size()) {
        lastError_ = kErrorInvalidParameter;
        // 96 is the DPI of 100 % scaling, so a caller that ignores the failure still gets a usable
        // scale. Only lastError_ tells it from a real 96.
        return 96;
    }
    return monitors_[index].dpi;
}

// Asks MonitorFromRect as a program would, but with recording off, so that this internal question
// does not show up among the calls the program made. The old value is put back rather than true,
// since recording may already have been off.
std::uint32_t SimDesktop::dpiAt(const Rect& rect) {
    const bool was = recording_;
    recording_ = false;
    MonitorHandle monitor = MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST);
    recording_ = was;
    if (monitor == 0) return 96;
    // No range check here: this relies on MonitorFromRect handing out handles with the same
    // numbering that GetDpiForMonitor decodes.
    return monitors_[(monitor - kFirstMonitor) / kMonitorStep].dpi;
}

// --- what Windows 10 and 11 add

namespace {

// Code page 1252's bytes 0x80 to 0x9F; the five it leaves undefined map to
// the control characters of the same number, as Windows maps them.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A few of the look-alikes Windows' best fit puts in place of letters the code
// page lacks (the ones a Greek title shows).
struct LookAlike {
    char32_t from;
    unsigned char to;
};
constexpr LookAlike kBestFit[] = {
    {0x0391, 'A'},  {0x0392, 'B'}, {0x0393, 'G'}, {0x0394, 'D'},  {0x0395, 'E'}, {0x03A3, 'S'},
    {0x03A6, 'F'},  {0x03A9, 'O'}, {0x03B1, 'a'}, {0x03B2, 0xDF}, {0x03B4, 'd'}, {0x03B5, 'e'},
    {0x03BC, 0xB5}, {0x03C0, 'p'}, {0x03C3, 's'}, {0x03C4, 't'},  {0x03C6, 'f'}};

// Turns UTF-8 into code points so that the callers can convert or count whole characters. Bad
// input never stops it: a byte that cannot start a character becomes U+FFFD and decoding resumes
// at the next byte.
std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        // The second test catches a sequence cut off by the end of the text. E2 82 alone needs two
        // more bytes after E2, so it gives U+FFFD, and the stray 82 then gives another.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two
        // or three further bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) |
                (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The reverse of decodeUtf8, picking the shortest form by range: 0x20AC is below 0x10000 and is
// written as E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points from 0x10000 up take a surrogate pair in UTF-16. Title lengths and the number of
// question marks are counted in these units, not in characters or UTF-8 bytes.
int utf16Units(char32_t c) {
    return c >= 0x10000 ? 2 : 1;
}

} // namespace

std::string SimDesktop::bestFitAnsi(const std::string& utf8) {
    std::string out;
    for (char32_t c : decodeUtf8(utf8)) {
        // Here the code page and Unicode share their numbers. 0x80 to 0x9F is left out on purpose:
        // those code points must go through the table, where 0x81 finds itself but 0x80 finds
        // nothing and ends as '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        const auto* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
        if (high != std::end(kCp1252High)) {
            // The position in the table gives the byte: 0x2122 stands at index 25, so it becomes
            // 0x80 + 25 = 0x99.
            out += static_cast<char>(0x80 + (high - std::begin(kCp1252High)));
            continue;
        }
        const auto* fit = std::find_if(std::begin(kBestFit), std::end(kBestFit),
                                       [c](const LookAlike& l) { return l.from == c; });
        // Without a look-alike, one '?' is written for each UTF-16 unit, so a character such as
        // U+1F600 leaves two.
        if (fit != std::end(kBestFit))
            out += static_cast<char>(fit->to);
        else
            out.append(static_cast<std::size_t>(utf16Units(c)), '?');
    }
    return out;
}

std::string SimDesktop::ansiToUtf8Cp1252(const std::string& ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char ch : ansi) {
        // char may be signed, and a negative value would miss the range test and index outside the
        // table.
        auto b = static_cast<unsigned char>(ch);
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
    }
    return out;
}

namespace {
// Code page 1251 for the letters it has: А to я, Ё and ё. Its other
// characters beyond ASCII read as '?' here.
char cp1251Of(char32_t c) {
    // The 64 letters run in the same order in both sets: 0x410 becomes 0xC0 and 0x44F becomes
    // 0xFF.
    if (c >= 0x410 && c <= 0x44F) return static_cast<char>(0xC0 + (c - 0x410));
    if (c == 0x401) return static_cast<char>(0xA8);
    if (c == 0x451) return static_cast<char>(0xB8);
    return 0;
}
char32_t fromCp1251(unsigned char b) {
    if (b >= 0xC0) return 0x410 + (b - 0xC0);
    if (b == 0xA8) return 0x401;
    if (b == 0xB8) return 0x451;
    return b < 0x80 ? b : U'?';
}
} // namespace

std::string SimDesktop::Utf8ToAnsi(const std::string& utf8) {
    switch (codePage_) {
    case 65001:
        return utf8;
    case 1251: {
        std::string out;
        for (char32_t c : decodeUtf8(utf8)) {
            if (c < 0x80)
                out += static_cast<char>(c);
            else if (char b = cp1251Of(c))
                out += b;
            else
                out.append(static_cast<std::size_t>(utf16Units(c)), '?');
        }
        return out;
    }
    // Any code page other than 65001 and 1251 is treated as 1252. AnsiToUtf8 makes the same
    // choice, and the two must stay in step for text to survive the round trip.
    default:
        return bestFitAnsi(utf8);
    }
}

std::string SimDesktop::AnsiToUtf8(const std::string& ansi) {
    switch (codePage_) {
    case 65001:
        return ansi;
    case 1251: {
        std::string out;
        for (char ch : ansi)
            appendUtf8(out, fromCp1251(static_cast<unsigned char>(ch)));
        return out;
    }
    default:
        return ansiToUtf8Cp1252(ansi);
    }
}

// The first note of a process id wins: a later call with another executable changes neither the
// image nor the start time. startProcess is the one that replaces them.
void SimDesktop::noteProcess(std::uint32_t processId, const std::string& executable) {
    if (processImages_.try_emplace(processId, executable).second)
        processStarts_[processId] = nextProcessStart_ += 10'000'000;
}

// Also serves for an id that is used again: the new image replaces the old one and any unreadable
// mark is dropped.
void SimDesktop::startProcess(std::uint32_t processId, std::string executable) {
    processImages_[processId] = std::move(executable);
    // The assignment yields the raised counter, so this start time is 10'000'000 above the last
    // one given. The same id with a different start time is therefore another process.
    processStarts_[processId] = nextProcessStart_ += 10'000'000;
    processUnreadable_.erase(processId);
}

void SimDesktop::setProcessReadable(std::uint32_t processId, bool readable) {
    if (readable)
        processUnreadable_.erase(processId);
    else
        processUnreadable_[processId] = true;
}

bool SimDesktop::processReadable(std::uint32_t processId) const {
    return processUnreadable_.find(processId) == processUnreadable_.end();
}

// 0 stands for both an unreadable and an unknown process, so it must not be compared as a real
// start time.
std::uint64_t SimDesktop::GetProcessStartTime(std::uint32_t processId) {
    record("GetProcessStartTime", processId);
    if (!processReadable(processId)) return 0;
    auto it = processStarts_.find(processId);
    return it != processStarts_.end() ? it->second : 0;
}

// Builds a store app as two windows: a frame owned by the shared frame host process, and inside it
// a core window owned by the app's own new process. The frame's handle is returned, so
// GetWindowProcessId on it names the host; storeCoreWindow leads to the app. The frame must come
// first because the core needs its handle as parent.
WindowHandle SimDesktop::createStoreApp(const std::string& title, const std::string& appExecutable,
                                        Rect rect) {
    SimWindowSpec frame;
    frame.className = std::string(kFrameClassName);
    frame.wideCaption = title;
    frame.processId = kFrameHostProcessId;
    frame.module = kFrameHostExecutable;
    frame.rect = rect;
    const WindowHandle handle = create(frame);
    SimWindowSpec core;
    core.parent = handle;
    core.className = std::string(kCoreWindowClassName);
    core.wideCaption = title;
    core.processId = nextProcessId_++;
    core.module = appExecutable;
    core.rect = rect;
    create(core);
    return handle;
}

// Looks at direct children only and takes the first core window in sibling order; 0 means there is
// none or the frame is unknown.
WindowHandle SimDesktop::storeCoreWindow(WindowHandle frame) const {
    const Node* n = find(frame);
    if (!n) return 0;
    for (WindowHandle c = n->first; c != 0; c = find(c)->next)
        if (find(c)->className == kCoreWindowClassName) return c;
    return 0;
}

// The flag is stored on exactly this window, while IsWindowCloaked reads the top-level one, so
// setting it on a child does not change that answer.
void SimDesktop::setCloaked(WindowHandle window, bool cloaked) {
    if (Node* n = find(window)) n->cloaked = cloaked;
}

void SimDesktop::setWideCaption(WindowHandle window, std::string utf8) {
    if (Node* n = find(window)) {
        // The narrow caption has to be made before the text is moved away. Both captions are in
        // place before the rename is announced, so a listener that reads the title finds the new
        // one.
        n->caption = bestFitAnsi(utf8);
        n->wideCaption = std::move(utf8);
        announce(window, WindowEventKind::Renamed);
    }
}

// Cloaking belongs to the top-level window; its children share it.
bool SimDesktop::IsWindowCloaked(WindowHandle window) {
    record("IsWindowCloaked", window);
    // Cloaking is DWM's work, so without it a window reads as not cloaked even if its flag is set.
    if (!dwmAvailable_) return false;
    const Node* n = find(window);
    while (n && n->parent)
        n = find(n->parent);
    return n && n->cloaked;
}

bool SimDesktop::GetVisibleFrame(WindowHandle window, Rect& frame) {
    record("GetVisibleFrame", window);
    const Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    frame = n->rect;
    // The invisible border lies left, right and below, never on top. With a border of 7, a window
    // from (100, 100) to (500, 400) shows from (107, 100) to (493, 393). Children, and all windows
    // without DWM, keep their full rectangle.
    if (n->parent == 0 && dwmAvailable_) {
        frame.Left += n->invisibleBorder;
        frame.Right -= n->invisibleBorder;
        frame.Bottom -= n->invisibleBorder;
    }
    return true;
}

// maxUnits counts the terminator as a buffer size would, so at most maxUnits - 1 units of text
// come back. The returned string can hold more bytes than that, since one unit may need three
// bytes in UTF-8.
std::string SimDesktop::GetWindowTextUtf8(WindowHandle window, int maxUnits) {
    record("GetWindowTextUtf8", window, maxUnits);
    const Node* n = find(window);
    if (!n || maxUnits <= 0) return {};
    if (n->wideCaption.empty()) {
        std::string ansi = n->caption.substr(0, static_cast<std::size_t>(maxUnits - 1));
        return AnsiToUtf8(ansi);
    }
    // Cut in UTF-16 units; a pair that does not fit whole is left out.
    std::string out;
    int units = 0;
    for (char32_t c : decodeUtf8(n->wideCaption)) {
        units += utf16Units(c);
        // Stops at the first character that does not fit instead of trying later, shorter ones.
        // With maxUnits 4, "ab" followed by U+1F600 would need 4 units where 3 are allowed, so
        // "ab" is returned.
        if (units > maxUnits - 1) break;
        appendUtf8(out, c);
    }
    return out;
}

std::uint32_t SimDesktop::GetWindowProcessId(WindowHandle window) {
    record("GetWindowProcessId", window);
    const Node* n = find(window);
    return n ? n->processId : 0;
}

std::uint32_t SimDesktop::GetProcessImageFileNameA(std::uint32_t processId, char* buffer,
                                                   std::uint32_t size) {
    record("GetProcessImageFileNameA", processId, size);
    auto it = processImages_.find(processId);
    // An unknown and an unreadable process look alike to the caller: both pass an empty name to
    // copyText. A known name goes through the current code page and can lose characters there,
    // which GetProcessImageFileNameUtf8 avoids.
    const bool known = it != processImages_.end() && processReadable(processId);
    return static_cast<std::uint32_t>(
        copyText(known ? Utf8ToAnsi(it->second) : std::string(), buffer, static_cast<int>(size)));
}

std::string SimDesktop::GetProcessImageFileNameUtf8(std::uint32_t processId, int maxUnits) {
    record("GetProcessImageFileNameUtf8", processId, maxUnits);
    auto it = processImages_.find(processId);
    if (it == processImages_.end() || maxUnits <= 0 || !processReadable(processId)) return {};
    // Cut in UTF-16 units, as GetWindowTextUtf8 cuts.
    std::string out;
    int units = 0;
    for (char32_t c : decodeUtf8(it->second)) {
        units += utf16Units(c);
        if (units > maxUnits - 1) break;
        appendUtf8(out, c);
    }
    return out;
}

bool SimDesktop::GetMonitorBounds(MonitorHandle monitor, Rect& bounds) {
    record("GetMonitorBounds", static_cast<std::int64_t>(monitor));
    // Reads the handle as GetDpiForMonitor does, but a bad one is reported only by the result:
    // lastError_ and bounds stay as they were.
    if (monitor < kFirstMonitor || (monitor - kFirstMonitor) % kMonitorStep) return false;
    std::size_t index = (monitor - kFirstMonitor) / kMonitorStep;
    if (index >= monitors_.size()) return false;
    bounds = monitors_[index].bounds;
    return true;
}

} // namespace veilon::winapi
