/*
 * Answers the program's window calls from a tree of nodes, a list of monitors and a map of pixels
 * held in memory. Calls are recorded before they can fail, then look their window up by handle,
 * and many failures leave a code in lastError_. A style, position, visibility or enabling change
 * to another thread's window first waits in waitOn() or is queued by post(), and is noted as
 * landed when that thread takes it. place() and show() make the change itself for both the waiting
 * and the posted form. Waiting can run other work, so a node found before it must be looked up
 * again.
 */
#include "winapi/sim_desktop.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace veilon::winapi {

namespace {
// Right and Bottom lie outside: a rectangle from 0 to 10 holds 9 but not 10, so two that touch
// never both hold a point.
bool contains(const Rect& r, Point p) {
    return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
}
} // namespace

// The calls the program makes, as the simulated desktop answers them.

// --- WindowManager

WindowHandle SimDesktop::GetWindow(WindowHandle window, std::uint32_t command) {
    record("GetWindow", window, command);
    const Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return 0;
    }
    switch (command) {
    case GW_HWNDFIRST:
        // The head of the list the window itself is in: its parent's children, or for a window
        // without a parent the message-only or the desktop list.
        return n->parent ? find(n->parent)->first : n->messageOnly ? msgFirst_ : rootFirst_;
    case GW_HWNDNEXT:
        return n->next;
    case GW_CHILD:
        return n->first;
    default:
        lastError_ = kErrorInvalidParameter;
        return 0;
    }
}

int SimDesktop::GetWindowTextA(WindowHandle window, char* buffer, int size) {
    record("GetWindowTextA", window, size);
    const Node* n = find(window);
    // A title set wide reads in the code page of the moment.
    if (n && !n->wideCaption.empty()) return copyText(Utf8ToAnsi(n->wideCaption), buffer, size);
    // A window that is gone reads as empty text.
    return copyText(n ? n->caption : std::string(), buffer, size);
}

int SimDesktop::GetClassNameA(WindowHandle window, char* buffer, int size) {
    record("GetClassNameA", window, size);
    const Node* n = find(window);
    return copyText(n ? n->className : std::string(), buffer, size);
}

std::uint32_t SimDesktop::GetWindowModuleFileNameA(WindowHandle window, char* buffer,
                                                   std::uint32_t size) {
    record("GetWindowModuleFileNameA", window, size);
    const Node* n = find(window);
    // Windows answers only for windows of the calling process.
    std::string answer;
    // For a window that is gone the answer stays empty.
    if (n) answer = n->processId == kOwnProcessId ? n->module : kForeignModuleAnswer;
    return static_cast<std::uint32_t>(copyText(answer, buffer, static_cast<int>(size)));
}

bool SimDesktop::GetWindowRect(WindowHandle window, Rect& rect) {
    record("GetWindowRect", window);
    const Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    rect = n->rect;
    return true;
}

bool SimDesktop::IsWindowVisible(WindowHandle window) {
    record("IsWindowVisible", window);
    // A window counts as visible only if it and all its ancestors have the bit, so the walk goes
    // up until it meets a hidden one or the top.
    for (const Node* n = find(window); n; n = n->parent ? find(n->parent) : nullptr) {
        if (!(n->style & WS_VISIBLE)) return false;
        if (n->parent == 0) return true;
    }
    // Reached when the window, or an ancestor on the way up, cannot be found.
    return false;
}

bool SimDesktop::IsWindowEnabled(WindowHandle window) {
    record("IsWindowEnabled", window);
    const Node* n = find(window);
    // Looks at the window's own bit only; a disabled parent does not count.
    return n && !(n->style & WS_DISABLED);
}

bool SimDesktop::IsWindow(WindowHandle window) {
    record("IsWindow", window);
    return find(window) != nullptr;
}

std::int32_t SimDesktop::GetWindowLongA(WindowHandle window, int index) {
    record("GetWindowLongA", window, index);
    const Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return 0;
    }
    if (index == GWL_STYLE) return n->style;
    if (index == GWL_EXSTYLE) return n->exStyle;
    lastError_ = kErrorInvalidParameter;
    return 0;
}

WindowHandle SimDesktop::GetParentWindow(WindowHandle window) {
    record("GetParentWindow", window);
    const Node* n = find(window);
    return n ? n->parent : 0;
}

std::int32_t SimDesktop::SetWindowLongA(WindowHandle window, int index, std::int32_t value) {
    record("SetWindowLongA", window, index, value);
    Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return 0;
    }
    // Refusal comes before the wait, so a refused change costs the caller no time.
    if (refuses(*n)) {
        lastError_ = kErrorAccessDenied;
        return 0;
    }
    if (!(n = waitOn(window))) {
        lastError_ = kErrorInvalidWindowHandle; // gone while the call waited
        return 0;
    }
    noteLanded(window, changeText("SetWindowLongA", {index, value}));
    n = find(window);
    if (index == GWL_STYLE) {
        std::int32_t old = n->style;
        // Bits in refusedStyle keep their old value while the call still succeeds. With old 0101,
        // value 0010 and refused 0100 the result is 0110: the new bits, plus the refused one kept.
        n->style = (value & ~n->refusedStyle) | (old & n->refusedStyle);
        return old;
    }
    if (index == GWL_EXSTYLE) {
        // The topmost bit follows the z-order band and changes only through SetWindowPos.
        std::int32_t keep = n->refusedExStyle | WS_EX_TOPMOST;
        std::int32_t old = n->exStyle;
        n->exStyle = (value & ~keep) | (old & keep);
        // Clearing the layered bit discards the layered attributes.
        if (!(n->exStyle & WS_EX_LAYERED)) n->layered = {};
        return old;
    }
    lastError_ = kErrorInvalidParameter;
    return 0;
}

bool SimDesktop::SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y,
                              int width, int height, std::uint32_t flags) {
    record("SetWindowPos", window, static_cast<std::int32_t>(insertAfter), x, y, width, height,
           flags);
    Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    if (refuses(*n)) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    // Built before the paths part, as the posted and the waiting form note the same text.
    std::string what = changeText(
        "SetWindowPos", {static_cast<std::int32_t>(insertAfter), x, y, width, height, flags});
    // The non-waiting form posts the move to the window's thread, which makes
    // it after what was posted to it before; between threads whose input
    // queues are joined it is sent and waits like the other.
    if ((flags & SWP_ASYNCWINDOWPOS) && !isCaller(*n) && !callerJoinedWith(*n)) {
        // The closure holds the handle and not the node: it may run after this call has returned,
        // and place() looks the window up again.
        post(window, std::move(what),
             [=, this] { place(window, insertAfter, x, y, width, height, flags); });
        // True means queued. The move may land later, or not at all if the window goes first.
        return true;
    }
    if (!(n = waitOn(window))) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    noteLanded(window, std::move(what));
    place(window, insertAfter, x, y, width, height, flags);
    return true;
}

// Works on a copy of the rectangle: first the move, then the size, then the scaling between
// monitors, and the z-order last. It neither waits nor checks for refusal, which SetWindowPos has
// done by then.
void SimDesktop::place(WindowHandle window, WindowHandle insertAfter, int x, int y, int width,
                       int height, std::uint32_t flags) {
    Node* n = find(window);
    if (!n) return;
    Rect r = n->rect;
    const Node* parent = n->parent ? find(n->parent) : nullptr;
    // In a mirrored parent x runs leftwards from the client area's right edge
    // and names the child's right edge on screen, which a resize keeps.
    const bool mirrored = parent && (parent->exStyle & WS_EX_LAYOUTRTL);
    if (!(flags & SWP_NOMOVE)) {
        // Child windows are placed relative to their parent's client area.
        Rect client = parent ? clientRect(*parent) : Rect{};
        // Taken before any edge changes, since a move keeps the size.
        int w = r.width(), h = r.height();
        if (mirrored) {
            // With a client area from 100 to 500, x = 20 and a width of 50, the right edge lands
            // on 480 and the left on 430. Unmirrored, the same x gives 120 to 170.
            r.Right = client.Right - x;
            r.Left = r.Right - w;
        } else {
            r.Left = client.Left + x;
            r.Right = r.Left + w;
        }
        r.Top = client.Top + y;
        r.Bottom = r.Top + h;
    }
    if (!(flags & SWP_NOSIZE)) {
        // The edge that x names stays put: a child at 430 to 480 resized to 80 becomes 400 to 480
        // when mirrored, and 430 to 510 otherwise.
        if (mirrored)
            r.Left = r.Right - width;
        else
            r.Right = r.Left + width;
        r.Bottom = r.Top + height;
    }
    if (n->parent == 0) {
        // Moved onto a monitor of another scale, a window is resized to the
        // rectangle WM_DPICHANGED suggests: its size scaled, its corner kept.
        const std::uint32_t before = dpiAt(n->rect), after = dpiAt(r);
        if (before != after) {
            // Rounds to the nearest by adding half the divisor: 101 from 96 to 144 dpi is (14544 +
            // 48) / 96 = 152. The product is formed in 64 bits so that it cannot overflow. A size
            // given in this same call is scaled as well.
            auto scaled = [&](std::int32_t size) {
                return static_cast<std::int32_t>((std::int64_t{size} * after + before / 2) /
                                                 before);
            };
            r = Rect{r.Left, r.Top, r.Left + scaled(r.width()), r.Top + scaled(r.height())};
        }
    }
    // Stored only now, because the scaling above compares the monitor of the old rectangle with
    // that of the new one.
    n->rect = r;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (n->parent == 0) {
                // The topmost bit changes while the window is in no list: it leaves under its old
                // band and is linked under its new one.
                unlink(window);
                n = find(window);
                if (insertAfter == HWND_TOPMOST)
                    n->exStyle |= WS_EX_TOPMOST;
                else
                    n->exStyle &= ~WS_EX_TOPMOST;
                linkAtBandTop(window);
            } else {
                // For a child both values mean the same: to the top of its siblings.
                bringToTop(window);
            }
        } else if (insertAfter == 0) {
            bringToTop(window);
        } else if (insertAfter == 1) { // HWND_BOTTOM: out of the topmost band, below all
            unlink(window);
            n = find(window);
            n->exStyle &= ~WS_EX_TOPMOST;
            // Asked for after unlinking, so that the last sibling is another window even if this
            // one was at the bottom.
            SiblingList list = siblingsOf(*n);
            linkAfter(window, *list.last);
        } else if (find(insertAfter) && find(insertAfter)->parent == n->parent &&
                   insertAfter != window) {
            unlink(window);
            linkAfter(window, insertAfter);
        }
    }
}

bool SimDesktop::ShowWindow(WindowHandle window, int command) {
    record("ShowWindow", window, command);
    return show(window, command, true);
}

// The non-waiting form: posted to the window's thread, which shows it after
// what was posted to it before.
bool SimDesktop::ShowWindowAsync(WindowHandle window, int command) {
    record("ShowWindowAsync", window, command);
    const Node* n = find(window);
    // Refusal is answered at once, so nothing is queued for such a window.
    if (!n || refuses(*n)) return false;
    if (isCaller(*n)) {
        show(window, command, false);
        return true;
    }
    // Carries the text the waiting form notes, so received() lists both alike. show() is told not
    // to wait because deliverPosted() already runs it at the thread's time and notes the landing
    // itself.
    post(window, changeText("ShowWindow", {command}), [=, this] { show(window, command, false); });
    return true;
}

// Answers whether the window was visible before, not whether the call worked: false can mean a
// failure or a window that was hidden. With wait false the caller sees to the timing and the note.
bool SimDesktop::show(WindowHandle window, int command, bool wait) {
    Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    if (refuses(*n)) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    if (wait) {
        if (!(n = waitOn(window))) {
            lastError_ = kErrorInvalidWindowHandle;
            return false;
        }
        noteLanded(window, changeText("ShowWindow", {command}));
        n = find(window);
    }
    bool wasVisible = (n->style & WS_VISIBLE) != 0;
    // Every command but SW_HIDE just makes the window visible; minimized and maximized states are
    // not told apart here.
    if (command == SW_HIDE)
        n->style &= ~WS_VISIBLE;
    else
        n->style |= WS_VISIBLE;
    // Only a change from hidden to shown is announced, and only once the style says so.
    if (!wasVisible && command != SW_HIDE) announce(window, WindowEventKind::Shown);
    return wasVisible;
}

bool SimDesktop::EnableWindow(WindowHandle window, bool enable) {
    record("EnableWindow", window, enable ? 1 : 0);
    Node* n = find(window);
    if (!n) return false;
    if (refuses(*n)) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    // A window that went during the wait gives false, the same answer as one that was enabled
    // before.
    if (!(n = waitOn(window))) return false;
    noteLanded(window, changeText("EnableWindow", {enable ? 1 : 0}));
    n = find(window);
    bool wasDisabled = (n->style & WS_DISABLED) != 0;
    if (enable)
        n->style &= ~WS_DISABLED;
    else
        n->style |= WS_DISABLED;
    // The state before the call, as in Windows: true if the window was disabled.
    return wasDisabled;
}

bool SimDesktop::AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                               std::uint32_t flags) {
    record("AnimateWindow", window, milliseconds, flags);
    Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    if (!n->ownThread) {
        // Only the window's own thread may animate it; the error stays
        // ERROR_SUCCESS, as Windows documents.
        lastError_ = 0;
        return false;
    }
    bool visible = (n->style & WS_VISIBLE) != 0;
    bool hide = (flags & AW_HIDE) != 0;
    // Equal means there is nothing to do: visible with no AW_HIDE is true == true, hidden with
    // AW_HIDE is false == false. A visible window being hidden gives true == false and goes on.
    if (visible == !hide) {
        // Hiding a hidden window or showing a shown one fails at once.
        lastError_ = kErrorInvalidParameter;
        return false;
    }
    clock_ += milliseconds; // the call returns when the animation is over
    if (hide)
        n->style &= ~WS_VISIBLE;
    else
        n->style |= WS_VISIBLE;
    return true;
}

bool SimDesktop::PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    record("PostMessageA", window, message, static_cast<std::int64_t>(wParam), lParam);
    const Node* n = find(window);
    if (n && refuses(*n)) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    // There is nothing to run when it lands, so the message is only noted once the thread gets to
    // it. The text carries the message number alone; the parameters are in the record above.
    // Messages to the caller's own windows are not queued.
    if (n && !isCaller(*n)) post(window, changeText("PostMessageA", {message}), nullptr);
    return n != nullptr;
}

ModuleHandle SimDesktop::LoadLibraryA(const char* name) {
    // A std::string must not be built from a null pointer, so null is taken as empty.
    std::string text = name ? name : "";
    recordText("LoadLibraryA", text);
    std::string lower = text;
    // Library names are compared without regard to case. The character goes through unsigned char
    // because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "user32.dll" && lower != "user32") {
        lastError_ = 126; // ERROR_MOD_NOT_FOUND
        return 0;
    }
    // A non-zero user32Error_ makes the load fail with that very code.
    if (user32Error_) {
        lastError_ = user32Error_;
        return 0;
    }
    return kUser32;
}

ProcAddress SimDesktop::GetProcAddress(ModuleHandle module, const char* name) {
    std::string text = name ? name : "";
    recordText("GetProcAddress", text, module);
    // Function names, unlike library names, must match in case. layeredMissing_ plays a system
    // that lacks the function.
    if (module == kUser32 && text == "SetLayeredWindowAttributes" && !layeredMissing_)
        return kSetLayeredProc;
    lastError_ = kErrorProcNotFound;
    return 0;
}

bool SimDesktop::CallSetLayeredWindowAttributes(ProcAddress proc, WindowHandle window, Color key,
                                                std::uint8_t alpha, std::uint32_t flags) {
    record("SetLayeredWindowAttributes", window, key, alpha, flags);
    // The address is a mere token, compared and not called. A wrong one throws instead of
    // returning false, as a real call through it would have no orderly result.
    if (proc != kSetLayeredProc) throw WindowManagerError("call through an invalid address");
    Node* n = find(window);
    if (n && refuses(*n)) {
        lastError_ = kErrorAccessDenied;
        return false;
    }
    // The window must have been given WS_EX_LAYERED beforehand; SetWindowLongA drops these
    // attributes again when that bit is cleared.
    if (!n || !(n->exStyle & WS_EX_LAYERED)) {
        lastError_ = n ? kErrorInvalidParameter : kErrorInvalidWindowHandle;
        return false;
    }
    n->layered = {key, alpha, flags, true};
    return true;
}

// Lists each window before its children and follows siblings in their list order: A with children
// B and C, then D, gives A, B, C, D. The walk starts from rootFirst_, so windows in the
// message-only list are left out.
std::vector<WindowHandle> SimDesktop::SnapshotWindows() {
    record("SnapshotWindows");
    std::vector<WindowHandle> out;
    out.reserve(liveCount_);
    // A lambda has no name for itself inside its body, so it is handed itself as an argument to
    // recurse.
    auto visit = [&](auto& self, WindowHandle first) -> void {
        for (WindowHandle h = first; h; h = find(h)->next) {
            out.push_back(h);
            self(self, find(h)->first);
        }
    };
    visit(visit, rootFirst_);
    return out;
}

bool SimDesktop::IsBelowDesktop(WindowHandle window) {
    record("IsBelowDesktop", window);
    const Node* n = find(window);
    // Climbs to the top window. A missing ancestor ends the climb with null, which answers false,
    // as does a top window that is message-only.
    while (n && n->parent)
        n = find(n->parent);
    return n && !n->messageOnly;
}

Point SimDesktop::GetCursorPos() {
    record("GetCursorPos");
    return cursor_;
}

// Goes through the siblings from the first on and takes the first that holds the point, then looks
// among its children for a deeper one. Skipping a window skips everything inside it.
WindowHandle SimDesktop::deepestAt(WindowHandle first, Point p) {
    for (WindowHandle h = first; h; h = find(h)->next) {
        const Node* n = find(h);
        // A child is found only where its parent also holds the point, so parts that stick out of
        // the parent are not hit.
        if (!(n->style & WS_VISIBLE) || !contains(n->rect, p)) continue;
        // Disabled child windows are not found; their parent is.
        if (n->parent && (n->style & WS_DISABLED)) continue;
        // A layered window that is also transparent lets the pointer through.
        constexpr std::int32_t clickThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
        // Both bits are needed; a window with just one of them still catches the pointer.
        if ((n->exStyle & clickThrough) == clickThrough) continue;
        if (WindowHandle inner = deepestAt(n->first, p)) return inner;
        return h;
    }
    return 0;
}

WindowHandle SimDesktop::WindowFromPoint(Point point) {
    record("WindowFromPoint", point.x, point.y);
    return deepestAt(rootFirst_, point);
}

WindowHandle SimDesktop::GetForegroundWindow() {
    record("GetForegroundWindow");
    // The remembered window may have been destroyed since; then there is no foreground window.
    return find(foreground_) ? foreground_ : 0;
}

Color SimDesktop::GetScreenPixel(int x, int y) {
    record("GetScreenPixel", x, y);
    // Valid coordinates run from 0 to the width or height minus 1.
    if (x < 0 || y < 0 || x >= screenWidth_ || y >= screenHeight_)
        return static_cast<Color>(CLR_INVALID);
    auto it = pixels_.find({x, y});
    // A pixel that was not set reads as 0, which is black.
    return it == pixels_.end() ? Color{0} : it->second;
}

std::intptr_t SimDesktop::ShellExecuteA(WindowHandle owner, const char* operation, const char* file,
                                        const char* parameters, const char* directory,
                                        int showCommand) {
    // Null parts become empty but keep their separators, so each part stays in its position:
    // "open" and "a.txt" with two nulls give "open|a.txt||". Nothing is launched; the call is only
    // recorded.
    std::string text = std::string(operation ? operation : "") + "|" + (file ? file : "") + "|" +
                       (parameters ? parameters : "") + "|" + (directory ? directory : "");
    recordText("ShellExecuteA", text, owner, showCommand);
    return 42; // > 32: the shell accepted it
}

void SimDesktop::Sleep(std::uint32_t milliseconds) {
    record("Sleep", milliseconds);
    // Only the clock moves here. Posted messages that fall due meanwhile land when deliverPosted()
    // next runs.
    clock_ += milliseconds;
}

// --- placement and monitors

bool SimDesktop::MapScreenRectToClient(WindowHandle window, Rect& rect) {
    record("MapScreenRectToClient", window, rect.Left, rect.Top, rect.Right, rect.Bottom);
    const Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    Rect client = clientRect(*n);
    if (n->exStyle & WS_EX_LAYOUTRTL) {
        // Measured from the right edge the two sides swap roles: with client.Right at 500, 430 to
        // 480 becomes 20 to 70, and 20 is the x that place() would take. The new left waits in a
        // local because the old one is still needed on the next line.
        std::int32_t left = client.Right - rect.Right;
        rect.Right = client.Right - rect.Left;
        rect.Left = left;
    } else {
        rect.Left -= client.Left;
        rect.Right -= client.Left;
    }
    rect.Top -= client.Top;
    rect.Bottom -= client.Top;
    return true;
}

MonitorHandle SimDesktop::MonitorFromRect(const Rect& rect, std::uint32_t flags) {
    record("MonitorFromRect", rect.Left, rect.Top, rect.Right, rect.Bottom, flags);
    Rect r = rect;
    // An empty or inverted rectangle is widened to one pixel, as without an area it could overlap
    // no monitor.
    if (r.Right <= r.Left) r.Right = r.Left + 1;
    if (r.Bottom <= r.Top) r.Bottom = r.Top + 1;
    // The monitor sharing the most area; failing that, the nearest by the
    // distance between the two rectangles.
    std::size_t best = monitors_.size(), nearest = monitors_.size();
    std::int64_t bestArea = 0, nearestDistance = 0;
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const Rect& m = monitors_[i].bounds;
        // The overlap, zero or negative when the two are apart. A rectangle from 1800 to 2000
        // shares 120 with a monitor from 0 to 1920 and 80 with one from 1920 to 3840, so at equal
        // heights the first wins.
        std::int64_t w = std::int64_t{std::min(r.Right, m.Right)} - std::max(r.Left, m.Left);
        std::int64_t h = std::int64_t{std::min(r.Bottom, m.Bottom)} - std::max(r.Top, m.Top);
        // Strictly greater, so on a tie the earlier monitor stays.
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
        // The gap between the facing edges, or 0 where the ranges meet: a rectangle starting at
        // 2000 is 80 away from a monitor that ends at 1920.
        std::int64_t dx = std::max<std::int64_t>(
            {std::int64_t{m.Left} - r.Right, std::int64_t{r.Left} - m.Right, 0});
        std::int64_t dy = std::max<std::int64_t>(
            {std::int64_t{m.Top} - r.Bottom, std::int64_t{r.Top} - m.Bottom, 0});
        // Left squared, since only the order of the distances matters.
        std::int64_t distance = dx * dx + dy * dy;
        if (nearest == monitors_.size() || distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
        }
    }
    constexpr std::uint32_t kDefaultToPrimary = 1;
    // No overlap at all, so the flags decide: the nearest monitor, the first one in the list as
    // the primary, or 0 for any other value.
    if (best == monitors_.size()) {
        if (flags == static_cast<std::uint32_t>(MONITOR_DEFAULTTONEAREST))
            best = nearest;
        else if (flags == kDefaultToPrimary && !monitors_.empty())
            best = 0;
        else
            return 0;
    }
    // Still possible with MONITOR_DEFAULTTONEAREST when the list of monitors is empty.
    if (best == monitors_.size()) return 0;
    // The index is packed into the handle; GetMonitorWorkArea turns it back.
    return kFirstMonitor + best * kMonitorStep;
}

bool SimDesktop::GetMonitorWorkArea(MonitorHandle monitor, Rect& workArea) {
    record("GetMonitorWorkArea", static_cast<std::int64_t>(monitor));
    // The lower bound is tested first so that the subtractions after it cannot go below zero.
    // Values between two handles and indexes past the last monitor are turned down as well.
    if (monitor < kFirstMonitor || (monitor - kFirstMonitor) % kMonitorStep != 0 ||
        (monitor - kFirstMonitor) / kMonitorStep >= monitors_.size()) {
        lastError_ = kErrorInvalidParameter;
        return false;
    }
    workArea = monitors_[(monitor - kFirstMonitor) / kMonitorStep].work;
    return true;
}

} // namespace veilon::winapi
