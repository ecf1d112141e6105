/*
 * Keeps a desktop of windows in memory, so window-manager code can run against a tree with known
 * contents. Windows are nodes in a vector, and a handle is computed from the node's index, so a
 * lookup is arithmetic instead of a search. Siblings form doubly linked lists from front to back:
 * one for top-level windows, one for message-only windows and one under each parent. In the
 * top-level list the topmost windows come before the others, and moving a window means unlinking
 * it, changing it and linking it again. Recorded calls form a log, and chosen calls can be made to
 * throw.
 */
#include "winapi/sim_desktop.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace veilon::winapi {

std::string SimCall::toString() const {
    std::string s(name);
    s += '(';
    bool firstArg = true;
    if (!text.empty()) {
        s += '"' + text + '"';
        firstArg = false;
    }
    for (std::uint8_t i = 0; i < argc; ++i) {
        if (!firstArg) s += ',';
        s += std::to_string(args[i]);
        firstArg = false;
    }
    s += ')';
    return s;
}

SimDesktop::SimDesktop() {
    // Avoids reallocation for the first 1024 windows; beyond that, adding a node can invalidate
    // Node pointers held by callers.
    nodes_.reserve(1024);
}

SimDesktop::Node* SimDesktop::find(WindowHandle window) {
    // The lower bound is tested first because the unsigned subtraction would wrap. A handle that
    // falls between two steps names no window.
    if (window < kFirstHandle || (window - kFirstHandle) % kHandleStep != 0) return nullptr;
    std::size_t index = (window - kFirstHandle) / kHandleStep;
    if (index >= nodes_.size() || !nodes_[index].alive) return nullptr;
    return &nodes_[index];
}

const SimDesktop::Node* SimDesktop::find(WindowHandle window) const {
    // The lookup itself modifies nothing, so the const version can share it.
    return const_cast<SimDesktop*>(this)->find(window);
}

bool SimDesktop::exists(WindowHandle window) const {
    return find(window) != nullptr;
}

// Returns pointers to the list's two ends, so callers can update them in place. The choice depends
// on the node's current parent and messageOnly flag.
SimDesktop::SiblingList SimDesktop::siblingsOf(const Node& node) {
    if (node.parent != 0) {
        Node* p = find(node.parent);
        return {&p->first, &p->last};
    }
    if (node.messageOnly) return {&msgFirst_, &msgLast_};
    return {&rootFirst_, &rootLast_};
}

bool SimDesktop::isTopmostTopLevel(const Node& node) const {
    return node.parent == 0 && !node.messageOnly && (node.exStyle & WS_EX_TOPMOST) != 0;
}

// Must run while the node still has its old parent and messageOnly flag; otherwise the ends of the
// wrong list would be repaired.
void SimDesktop::unlink(WindowHandle window) {
    Node* n = find(window);
    SiblingList list = siblingsOf(*n);
    if (n->prev)
        find(n->prev)->next = n->next;
    else
        *list.first = n->next;
    if (n->next)
        find(n->next)->prev = n->prev;
    else
        *list.last = n->prev;
    n->prev = n->next = 0;
}

// An `after` of 0 means the front of the list. The window must not be linked anywhere at this
// point.
void SimDesktop::linkAfter(WindowHandle window, WindowHandle after) {
    Node* n = find(window);
    SiblingList list = siblingsOf(*n);
    WindowHandle next = after ? find(after)->next : *list.first;
    n->prev = after;
    n->next = next;
    if (after)
        find(after)->next = window;
    else
        *list.first = window;
    if (next)
        find(next)->prev = window;
    else
        *list.last = window;
}

void SimDesktop::linkAtBandTop(WindowHandle window) {
    Node* n = find(window);
    WindowHandle after = 0;
    // Children, message-only windows and topmost windows go to the very front. With T1, T2, N1 in
    // the list, T being topmost, a normal window goes between T2 and N1.
    if (n->parent == 0 && !n->messageOnly && !isTopmostTopLevel(*n)) {
        // below the last topmost window
        for (WindowHandle h = rootFirst_; h && isTopmostTopLevel(*find(h)); h = find(h)->next)
            after = h;
    }
    linkAfter(window, after);
}

void SimDesktop::linkAtBandBottom(WindowHandle window) {
    Node* n = find(window);
    SiblingList list = siblingsOf(*n);
    WindowHandle after = *list.last;
    // A topmost window goes behind the last topmost one, so in T1, T2, N1 it lands between T2 and
    // N1; other windows go to the end of their list.
    if (isTopmostTopLevel(*n)) {
        after = 0;
        for (WindowHandle h = rootFirst_; h && isTopmostTopLevel(*find(h)); h = find(h)->next)
            after = h;
    }
    linkAfter(window, after);
}

WindowHandle SimDesktop::create(const SimWindowSpec& desc) {
    if (desc.parent != 0 && !find(desc.parent))
        throw WindowManagerError("SimDesktop::create: parent does not exist");
    // Destroyed nodes keep their slots, so a handle is given out again only when reuseHandle asks
    // for it. The third window ever added gets kFirstHandle + 2 * kHandleStep.
    WindowHandle handle = kFirstHandle + static_cast<WindowHandle>(nodes_.size()) * kHandleStep;
    if (desc.reuseHandle != 0) {
        std::size_t index = (desc.reuseHandle - kFirstHandle) / kHandleStep;
        // The tests run left to right, so nodes_ is read only once the handle and index are known
        // to be in range.
        if (desc.reuseHandle < kFirstHandle || (desc.reuseHandle - kFirstHandle) % kHandleStep ||
            index >= nodes_.size() || nodes_[index].alive)
            throw WindowManagerError("SimDesktop::create: handle is not free");
        handle = desc.reuseHandle;
    }
    Node node;
    node.alive = true;
    node.parent = desc.parent;
    node.caption = desc.caption;
    node.className = desc.className;
    node.module = desc.module;
    node.rect = desc.rect;
    node.frame = desc.frame;
    node.style = desc.style;
    // The visible and enabled fields override the matching bits in the given style.
    if (desc.visible)
        node.style |= WS_VISIBLE;
    else
        node.style &= ~WS_VISIBLE;
    if (!desc.enabled)
        node.style |= WS_DISABLED;
    else
        node.style &= ~WS_DISABLED;
    if (desc.parent != 0) node.style |= WS_CHILD;
    node.exStyle = desc.exStyle;
    node.messageOnly = desc.messageOnly && desc.parent == 0;
    node.thread = desc.thread != 0 ? desc.thread : nextThread_++;
    node.ownThread = desc.ownThread;
    node.elevated = desc.elevated;
    node.drawsWithUpdateLayeredWindow = desc.drawsWithUpdateLayeredWindow;
    node.cloaked = desc.cloaked;
    node.invisibleBorder = desc.invisibleBorder;
    if (!desc.wideCaption.empty()) {
        node.wideCaption = desc.wideCaption;
        node.caption = bestFitAnsi(desc.wideCaption);
    }
    node.processId = desc.processId;
    if (node.processId == 0)
        node.processId = desc.parent != 0 ? find(desc.parent)->processId : nextProcessId_++;
    noteProcess(node.processId, desc.module);
    // Reuse replaces the whole dead node, so nothing of the earlier window carries over.
    if (desc.reuseHandle != 0)
        nodes_[(handle - kFirstHandle) / kHandleStep] = std::move(node);
    else
        nodes_.push_back(std::move(node));
    ++liveCount_;
    // A window owned across threads joins the two threads' input queues.
    if (const Node* owner = find(desc.owner); owner && owner->thread != find(handle)->thread)
        attachThreadInput(owner->thread, find(handle)->thread, true);
    // Linking looks the node up by handle, so it has to be stored first. Going to the bottom of
    // the band lists siblings created in a row in creation order.
    linkAtBandBottom(handle);
    if (desc.announce) announce(handle, WindowEventKind::Created);
    return handle;
}

void SimDesktop::setParent(WindowHandle window, WindowHandle parent) {
    Node* n = find(window);
    if (!n || (parent != 0 && !find(parent))) return;
    // Walks up from the new parent, which also catches a window given as its own parent. A cycle
    // here would make later walks up the tree endless.
    for (WindowHandle p = parent; p; p = find(p)->parent)
        if (p == window) return; // not below itself
    unlink(window);
    n = find(window);
    n->parent = parent;
    n->messageOnly = false;
    if (parent)
        n->style |= WS_CHILD;
    else
        n->style &= ~WS_CHILD;
    linkAtBandTop(window);
    announce(window, WindowEventKind::Reparented);
}

void SimDesktop::destroy(WindowHandle window) {
    Node* n = find(window);
    if (!n) return;
    // Each recursive call unlinks its window, so `first` moves on to the next sibling until none
    // is left. Children are therefore announced as destroyed before their parent.
    while (n->first) {
        destroy(n->first);
        n = find(window);
    }
    unlink(window);
    n = find(window);
    // Marked dead before the announcement, so exists() already answers false when it goes out.
    n->alive = false;
    announce(window, WindowEventKind::Destroyed);
    n->caption.clear();
    n->className.clear();
    n->module.clear();
    n->wideCaption.clear();
    --liveCount_;
    if (foreground_ == window) foreground_ = 0;
}

void SimDesktop::bringToTop(WindowHandle window) {
    if (!find(window)) return;
    unlink(window);
    linkAtBandTop(window);
}

void SimDesktop::setCaption(WindowHandle window, std::string caption) {
    if (Node* n = find(window)) {
        n->caption = std::move(caption);
        announce(window, WindowEventKind::Renamed);
        n->wideCaption.clear();
    }
}

void SimDesktop::setRect(WindowHandle window, Rect rect) {
    if (Node* n = find(window)) n->rect = rect;
}

void SimDesktop::setVisible(WindowHandle window, bool visible) {
    if (Node* n = find(window)) {
        bool was = (n->style & WS_VISIBLE) != 0;
        if (visible)
            n->style |= WS_VISIBLE;
        else
            n->style &= ~WS_VISIBLE;
        // Only the change from hidden to shown is announced; showing a visible window again or
        // hiding one is silent.
        if (visible && !was) announce(window, WindowEventKind::Shown);
    }
}

bool SimDesktop::hasVisibleBit(WindowHandle window) const {
    const Node* n = find(window);
    // Looks at the window's own bit alone, so a child of a hidden parent can still answer true.
    return n && (n->style & WS_VISIBLE);
}

void SimDesktop::setStyle(WindowHandle window, std::int32_t style) {
    if (Node* n = find(window)) n->style = style;
}

void SimDesktop::setExStyle(WindowHandle window, std::int32_t exStyle) {
    Node* n = find(window);
    if (!n) return;
    bool wasTopmost = isTopmostTopLevel(*n);
    n->exStyle = exStyle;
    // A change of the topmost bit moves the window to the front of the band it enters; other
    // changes keep its place.
    if (n->parent == 0 && wasTopmost != isTopmostTopLevel(*n)) {
        unlink(window);
        linkAtBandTop(window);
    }
}

void SimDesktop::refuseStyleBits(WindowHandle window, std::int32_t styleMask,
                                 std::int32_t exStyleMask) {
    if (Node* n = find(window)) {
        n->refusedStyle = styleMask;
        n->refusedExStyle = exStyleMask;
    }
}

Point SimDesktop::clientOrigin(const Node& node) const {
    return {node.rect.Left + node.frame.Left, node.rect.Top + node.frame.Top};
}

Rect SimDesktop::clientRect(const Node& node) const {
    // A rect of (100, 50, 500, 350) with frame widths (8, 30, 8, 8) gives the client area (108,
    // 80, 492, 342).
    return {node.rect.Left + node.frame.Left, node.rect.Top + node.frame.Top,
            node.rect.Right - node.frame.Right, node.rect.Bottom - node.frame.Bottom};
}

LayeredAttributes SimDesktop::layered(WindowHandle window) const {
    const Node* n = find(window);
    return n ? n->layered : LayeredAttributes{};
}

Rect SimDesktop::rectOf(WindowHandle window) const {
    const Node* n = find(window);
    return n ? n->rect : Rect{};
}

WindowHandle SimDesktop::parentOf(WindowHandle window) const {
    const Node* n = find(window);
    return n ? n->parent : 0;
}

std::vector<WindowHandle> SimDesktop::children(WindowHandle parent) const {
    std::vector<WindowHandle> out;
    // Parent 0 lists the top-level windows without the message-only ones; an unknown parent gives
    // an empty list.
    WindowHandle h = parent ? (find(parent) ? find(parent)->first : 0) : rootFirst_;
    for (; h; h = find(h)->next)
        out.push_back(h);
    return out;
}

void SimDesktop::setUser32Missing(std::uint32_t lastError) {
    user32Error_ = lastError;
}
void SimDesktop::setLayeredFunctionMissing(bool missing) {
    layeredMissing_ = missing;
}

void SimDesktop::setScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

void SimDesktop::setPixel(int x, int y, Color color) {
    pixels_[{x, y}] = color;
}

std::vector<std::string> SimDesktop::callTexts() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const SimCall& c : calls_)
        out.push_back(c.toString());
    return out;
}

std::vector<std::string>
SimDesktop::callTexts(std::initializer_list<std::string_view> names) const {
    std::vector<std::string> out;
    for (const SimCall& c : calls_)
        if (std::find(names.begin(), names.end(), c.name) != names.end())
            out.push_back(c.toString());
    return out;
}

void SimDesktop::failCall(std::string_view name, int times) {
    // A positive count fails that many calls, a negative one fails every call, and 0 turns the
    // fault off.
    faults_[std::string(name)] = times;
}


void SimDesktop::recordText(std::string_view name, std::string text, std::int64_t arg0,
                            std::optional<std::int64_t> arg1) {
    if (recording_) {
        SimCall call;
        call.name = name;
        call.text = std::move(text);
        // A lone arg0 of 0 counts as absent and is left out of the log. With arg1 given both are
        // kept, so 0 and 5 are logged as "0,5".
        if (arg0 || arg1) {
            call.args[0] = arg0;
            call.argc = 1;
        }
        if (arg1) {
            call.args[1] = *arg1;
            call.argc = 2;
        }
        calls_.push_back(std::move(call));
        if (hook_) {
            // Called through a copy, so a hook that replaces or clears hook_ does not destroy the
            // function while it runs.
            auto hook = hook_;
            hook(calls_.back());
        }
    }
    // Comes after recording, so a call that is made to fail still appears in the log.
    maybeFail(name);
}

void SimDesktop::maybeFail(std::string_view name) {
    if (faults_.empty()) return;
    auto it = faults_.find(name);
    if (it == faults_.end() || it->second == 0) return;
    if (it->second > 0) --it->second;
    throw WindowManagerError(std::string(name) + " failed");
}

int SimDesktop::copyText(const std::string& text, char* buffer, int size) {
    if (size <= 0 || buffer == nullptr) return 0;
    // One byte is kept for the terminator: "Notepad" with size 5 is cut to "Note" and returns 4.
    int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

} // namespace veilon::winapi
