#pragma once
// A simulated desktop: the window manager as the program relies on it, in memory.
// Siblings are kept in z-order (top-level windows with a topmost band first),
// WS_VISIBLE and WS_DISABLED are the truth of visibility and enabled state, a
// destroyed handle answers 0 and empty texts, and time is a virtual clock that
// blocking calls advance. Every call is recorded with its arguments, and any
// call can be made to throw, so tests can assert exact sequences and guarded steps.
#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "winapi/constants.h"
#include "winapi/event_intake.h"
#include "winapi/window_manager.h"

namespace veilon::winapi {

// What a test states about one window. Visibility and enabled state go into the
// style word, as on the real desktop.
struct SimWindowSpec {
    WindowHandle parent = 0; // 0: a top-level window
    std::string caption;
    std::string className = "SimWindow";
    std::string module = "C:\\Program Files\\Sim\\sim.exe";
    Rect rect{0, 0, 100, 100};
    std::int32_t style = 0;   // WS_VISIBLE and WS_DISABLED are added from the flags below
    std::int32_t exStyle = 0; // WS_EX_TOPMOST places a top-level window in the topmost band
    bool visible = true;
    bool enabled = true;
    // A handle of a destroyed window to give again, as the real window manager
    // may; 0 gives a new one.
    WindowHandle reuseHandle = 0;
    // Frame thickness on each side: the client area is rect less these. Children
    // are placed relative to the client area's origin, as on the real desktop.
    Rect frame{0, 0, 0, 0};
    // A message-only window (parent HWND_MESSAGE): alive and announced, but
    // no walk from the desktop reaches it. With a parent: that parent's child.
    bool messageOnly = false;
    // The thread that owns the window; 0: a thread of its own.
    std::uint32_t thread = 0;
    // false: the window's creation runs code that takes messages (a dialog in
    // WM_CREATE): it is walkable at once and announced only by announceCreation().
    bool announce = true;
    // The window that owns it (a dialog's owner), 0 for none. An owner of
    // another thread joins the two threads' input queues, as Windows does.
    WindowHandle owner = 0;

    // --- how Windows treats the window
    // A window of the program's own thread: AnimateWindow works only on those.
    bool ownThread = false;
    // Its program runs as administrator, at a higher integrity level than a
    // Veilon that does not: Windows refuses Veilon's changes to it.
    bool elevated = false;
    // Its program draws it with UpdateLayeredWindow (per-pixel transparency).
    bool drawsWithUpdateLayeredWindow = false;

    // --- what Windows 10 and 11 add
    // The text as the window holds it, wide (in UTF-8). When set, `caption` is
    // ignored: the A functions give its best-fit form in code page 1252.
    std::string wideCaption;
    // The process the window belongs to; 0: a top-level window is a program of
    // its own, a child belongs to its parent's. `module` is the executable of a
    // process the window starts, and what GetWindowModuleFileNameA answers for
    // a window of the program's own process (SimDesktop::kOwnProcessId).
    std::uint32_t processId = 0;
    // Invisible resize borders on the left, right and bottom of a top-level
    // window: GetWindowRect includes them, the visible frame does not.
    int invisibleBorder = 0;
    // Kept off the screen by the system although WS_VISIBLE (DWMWA_CLOAKED).
    bool cloaked = false;
};

// One monitor of the simulated desktop, in screen pixels.
struct SimMonitor {
    Rect bounds;
    Rect work;              // less the taskbar and other docked bars
    std::uint32_t dpi = 96; // its scale; a window moved onto another scale is resized
};

struct SimCall {
    std::string_view name;
    std::array<std::int64_t, 7> args{};
    std::uint8_t argc = 0;
    std::string text; // the name argument of LoadLibraryA, GetProcAddress, ShellExecuteA
    std::string toString() const;
};

struct LayeredAttributes {
    Color key = 0;
    std::uint8_t alpha = 0;
    std::uint32_t flags = 0;
    bool set = false;
};

// Thrown inside a job that is still paused when the desktop goes: it unwinds
// the job. Not a std::exception, so no guarded step takes it for a failure.
struct SimJobAbandoned {};

class SimDesktop : public WindowManager {
public:
    // The thread of the program under test, which owns its forms' windows.
    static constexpr std::uint32_t kProgramThread = 1;
    static constexpr ModuleHandle kUser32 = 0x77D40000;
    static constexpr ProcAddress kSetLayeredProc = 0x77D5A1B0;

    SimDesktop();
    // Jobs still paused in a wait are unwound (SimJobAbandoned) and their
    // threads joined.
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // --- stating a desktop
    // Creates a window at the bottom of its siblings (of its band, for topmost
    // top-level windows), so windows listed in order stand in z-order from the top.
    WindowHandle create(const SimWindowSpec& desc);
    void destroy(WindowHandle window); // with everything below it
    bool exists(WindowHandle window) const;
    void bringToTop(WindowHandle window);
    void setCaption(WindowHandle window, std::string caption);
    void setRect(WindowHandle window, Rect rect);
    // Changes made by the test or by a back end, not by the program: not recorded.
    void setVisible(WindowHandle window, bool visible);
    bool hasVisibleBit(WindowHandle window) const;
    void setStyle(WindowHandle window, std::int32_t style);
    void setExStyle(WindowHandle window, std::int32_t exStyle);
    // Windows whose style or extended style writes keep some bits as they were,
    // like a control that refuses a style.
    void refuseStyleBits(WindowHandle window, std::int32_t styleMask, std::int32_t exStyleMask);
    LayeredAttributes layered(WindowHandle window) const;
    // A hung window's thread takes no message: RespondsWithin answers false
    // after waiting out its time on the virtual clock, and AskThread's answer
    // comes when the thread is no longer hung. Every window of the thread hangs.
    void setHung(WindowHandle window, bool hung);
    // The window's thread works for `milliseconds` from now and takes no
    // message meanwhile.
    void setBusyFor(WindowHandle window, std::uint64_t milliseconds);
    // Each time the thread has taken its messages it works this long before
    // it takes more: a program that does its work in slices on its UI thread.
    void setWorkAfterMessages(WindowHandle window, std::uint32_t milliseconds);
    // The thread ends: its windows are destroyed, and a question put to it is
    // answered as Windows answers it. A new window may take its id again
    // (SimWindowSpec::thread).
    void endThread(std::uint32_t thread);
    // The questions put so far are never answered: Wine calls back for no
    // window destroyed or thread killed before it took its question.
    void dropQuestions() { questions_.clear(); }
    // The list of the desktop at the start comes only after `calls` calls of
    // TakeSnapshot, as the list made by a thread of its own does.
    void setSnapshotLate(int calls) { snapshotLate_ = calls; }
    bool TakeSnapshot(std::vector<WindowHandle>& out) override {
        if (snapshotLate_ > 0) {
            --snapshotLate_;
            return false;
        }
        return WindowManager::TakeSnapshot(out);
    }
    // Whether the window's thread takes no message now, or the worker for
    // its thread has changes still to make.
    bool threadBusy(WindowHandle window) const;
    // The announcement of a window created with `announce` false.
    void announceCreation(WindowHandle window);
    // SetParent: the window moves to the top of its new siblings; 0 puts it at
    // the top level.
    void setParent(WindowHandle window, WindowHandle parent);
    WindowHandle parentOf(WindowHandle window) const;
    Rect rectOf(WindowHandle window) const; // an empty one for a window that is gone
    std::vector<WindowHandle> children(WindowHandle parent) const; // 0: top-level, z-order
    std::size_t windowCount() const { return liveCount_; }

    // --- what Windows 10 and 11 add
    static constexpr std::uint32_t kOwnProcessId = 0x1A2C;
    // What GetWindowModuleFileNameA answers for another process's window: the
    // module of the calling process loaded at the same address.
    static constexpr const char* kForeignModuleAnswer = "C:\\Windows\\System32\\USER32.dll";
    void setCloaked(WindowHandle window, bool cloaked);
    // A new process takes the id of one that ended: another executable and
    // start time behind the same id.
    void startProcess(std::uint32_t processId, std::string executable);
    // Whether the process can be opened for its path and start time: not a
    // protected one, nor one already gone.
    void setProcessReadable(std::uint32_t processId, bool readable);
    // A Store app as Windows 10 and 11 show it: a frame of the frame host
    // (ApplicationFrameWindow), shared by every Store app, holding the app's
    // core window, which belongs to the app's process. Answers the frame.
    static constexpr std::uint32_t kFrameHostProcessId = 0x1F04;
    static constexpr std::string_view kFrameClassName = "ApplicationFrameWindow";
    static constexpr std::string_view kCoreWindowClassName = "Windows.UI.Core.CoreWindow";
    static constexpr const char* kFrameHostExecutable =
        "C:\\Windows\\System32\\ApplicationFrameHost.exe";
    WindowHandle createStoreApp(const std::string& title, const std::string& appExecutable,
                                Rect rect = {100, 100, 900, 700});
    // The core window inside a Store app's frame; 0 when it holds none.
    WindowHandle storeCoreWindow(WindowHandle frame) const;
    void setWideCaption(WindowHandle window, std::string utf8);
    // Whether DwmGetWindowAttribute answers (it does unless told otherwise).
    void setDwmAvailable(bool available) { dwmAvailable_ = available; }
    // The desktop's ANSI code page is 1252, which lacks Cyrillic, Greek, CJK
    // and the rest: titles (wideCaption) and executables' paths (`module`,
    // UTF-8) outside it read as Windows gives them to an ANSI program.
    // The system's ANSI code page ("Language for non-Unicode programs", or
    // the UTF-8 setting) changes: 1252 (the start), 1251 (Cyrillic) or 65001
    // (UTF-8). Titles set wide read in the new code page from now on; the
    // ANSI bytes a window was given stay as they are.
    void setCodePage(std::uint32_t codePage) { codePage_ = codePage; }
    std::uint32_t codePage() const { return codePage_; }
    // UTF-8 in code page 1252 as Windows' best fit makes it: look-alikes for a
    // few letters, '?' for every other character outside the code page (two
    // for a character beyond the 16-bit range, one per UTF-16 unit).
    static std::string bestFitAnsi(const std::string& utf8);
    static std::string ansiToUtf8Cp1252(const std::string& ansi);

    // --- the rest of the machine
    void setUser32Missing(std::uint32_t lastError); // LoadLibraryA("user32.dll") fails
    void setLayeredFunctionMissing(bool missing);
    // Whether WatchWindowEvents succeeds (it does unless told otherwise).
    void setCreationEventsAvailable(bool available) { creationEventsAvailable_ = available; }
    // Announces creations only, as Wine does; otherwise every kind, as Windows does.
    void setCreationEventsOnly(bool only) { creationEventsOnly_ = only; }
    void setCursorPos(Point p) { cursor_ = p; }
    void setForegroundWindow(WindowHandle window) { foreground_ = window; }
    void setScreenSize(int width, int height);
    void setPixel(int x, int y, Color color);
    std::uint64_t now() const { return clock_; }
    // Time passes: what was posted to threads meanwhile lands (see setQueuedWork).
    void advanceClock(std::uint64_t ms);

    // --- each thread's message queue, as Windows keeps it: a thread takes
    // every message sent to it before its posted ones. A change made the
    // waiting way (SetWindowPos, ShowWindow, SetWindowLongA, EnableWindow) is
    // sent; ShowWindowAsync, SetWindowPos with SWP_ASYNCWINDOWPOS and
    // PostMessageA post, and what they ask lands only after everything posted
    // to the thread before it.
    // The thread has posted messages of its own still to handle, this much
    // work in all (a program that has just shown a window lays it out and
    // paints it): what is posted to it from now on lands after that work,
    // what is sent to it goes first.
    void setQueuedWork(WindowHandle window, std::uint32_t milliseconds);
    // AttachThreadInput: the two threads share one input queue (attach) or
    // each has its own again. SWP_ASYNCWINDOWPOS posts only between threads
    // whose input queues are apart; between joined ones it waits.
    void attachThreadInput(std::uint32_t a, std::uint32_t b, bool attach);
    bool inputJoined(std::uint32_t a, std::uint32_t b) const;
    // What the window received of the changes other threads made to it, in
    // the order its thread took them, as "SetWindowPos(-1,10,20,200,150,0)"
    // (the call without its window), and "own work" where the thread handled
    // the work setQueuedWork gave it.
    std::vector<std::string> received(WindowHandle window) const;
    // How many posted requests wait to land.
    std::size_t postedWaiting() const { return posted_.size(); }

    // --- recording and faults
    const std::vector<SimCall>& calls() const { return calls_; }
    std::vector<std::string> callTexts() const;
    // Calls whose name is one of names, as texts, in order.
    std::vector<std::string> callTexts(std::initializer_list<std::string_view> names) const;
    void clearCalls() { calls_.clear(); }
    void setRecording(bool on) { recording_ = on; }
    // The next `times` calls of the named operation throw WindowManagerError
    // (after being recorded); times < 0: every call from now on.
    void failCall(std::string_view name, int times = -1);
    void clearFaults() { faults_.clear(); }
    // Runs after each recorded call, before it answers: lets a test change the
    // desktop in the middle of the program's work (a window closing mid-walk).
    void setCallHook(std::function<void(const SimCall&)> hook) { hook_ = std::move(hook); }
    // Runs whenever the program starts a job for a window (StartChanges):
    // a job's calls may come over a long time, this once.
    void setChangeStartHook(std::function<void(WindowHandle)> hook) {
        changeStartHook_ = std::move(hook);
    }

    // --- WindowManager
    WindowHandle GetWindow(WindowHandle window, std::uint32_t command) override;
    int GetWindowTextA(WindowHandle window, char* buffer, int size) override;
    int GetClassNameA(WindowHandle window, char* buffer, int size) override;
    std::uint32_t GetWindowModuleFileNameA(WindowHandle window, char* buffer,
                                           std::uint32_t size) override;
    bool GetWindowRect(WindowHandle window, Rect& rect) override;
    bool IsWindowVisible(WindowHandle window) override;
    bool IsWindowEnabled(WindowHandle window) override;
    bool IsWindow(WindowHandle window) override;
    std::int32_t GetWindowLongA(WindowHandle window, int index) override;
    WindowHandle GetParentWindow(WindowHandle window) override;
    bool RespondsWithin(WindowHandle window, std::uint32_t milliseconds) override;
    std::int32_t SetWindowLongA(WindowHandle window, int index, std::int32_t value) override;
    bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width,
                      int height, std::uint32_t flags) override;
    bool ShowWindow(WindowHandle window, int command) override;
    // ShowWindowAsync: another program's way to show a window without
    // waiting (the program itself sends its changes; see StartChanges).
    bool ShowWindowAsync(WindowHandle window, int command);
    bool EnableWindow(WindowHandle window, bool enable) override;
    bool AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                       std::uint32_t flags) override;
    bool PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam) override;
    ModuleHandle LoadLibraryA(const char* name) override;
    std::uint32_t GetLastError() override { return lastError_; }
    ProcAddress GetProcAddress(ModuleHandle module, const char* name) override;
    bool CallSetLayeredWindowAttributes(ProcAddress proc, WindowHandle window, Color key,
                                        std::uint8_t alpha, std::uint32_t flags) override;
    bool WatchWindowEvents() override;
    std::vector<WindowEvent> TakeWindowEvents() override;
    void SetEventListener(std::function<void()> listener) override {
        listener_ = std::move(listener);
    }
    void WatchRenames(bool on) override;
    bool renamesWatched() const { return renamesWatched_; }
    // How many events wait to be taken (the list is bounded).
    std::size_t pendingEvents() const { return intake_.size(); }
    // An event of an object that is not a window itself (a caret, a list
    // item, a browser's accessibility object: the WinEvent's idObject and
    // idChild), as every program's hook is handed them.
    void announceObject(WindowHandle window, WindowEventKind kind, std::int32_t objectId,
                        std::int32_t childId);
    std::uint64_t objectEvents() const { return objectEvents_; }
    std::vector<WindowHandle> SnapshotWindows() override;
    bool IsBelowDesktop(WindowHandle window) override;
    std::uint32_t GetWindowThreadId(WindowHandle window) override;
    bool AskThread(WindowHandle window) override;
    std::vector<ThreadAnswer> TakeAnswers() override;
    // A worker's job runs on a thread of its own, one at a time with the
    // program's thread: it pauses in every wait on its window's thread until
    // the clock gets that far (the loop's retrievals and WaitForChanges move
    // it on), so what a job changes lands when its time says.
    std::uint32_t StartChanges(WindowHandle window, ChangeJob job) override;
    bool WaitForChanges(std::uint32_t ticket, std::uint32_t milliseconds) override;
    bool InChangeWait() const override { return changeWaits_ > 0; }
    void EndSession() override {
        changesEnded_ = true;
        watchingEvents_ = false;
    }
    bool changesEnded() const { return changesEnded_; }
    // The next `times` workers cannot be started (the system is out of
    // threads); times < 0: none from now on.
    void failWorkerStarts(int times = -1) { workerStartFailures_ = times; }
    // A worker started from now on takes its first job this much later (a
    // system slow to schedule a new thread).
    void setWorkerStartDelay(std::uint64_t ms) { workerStartDelay_ = ms; }
    // Another thread sends the program's thread a message at the moment `at`:
    // `message` runs the first time the program's thread takes sent messages
    // from then on, in a wait for changes (which answers them) or at its
    // loop's next retrieval.
    void sendToProgram(std::uint64_t at, std::function<void()> message);

    // --- the program's loop
    // What the program's loop does whenever it takes messages: answers of the
    // threads that took their question (or whose window or thread went),
    // changes whose worker is free (and forgets those that ended). Calls the listener
    // when something waits to be taken.
    void retrieveMessages();
    // Whether retrieveMessages would hand over something now.
    bool somethingToRetrieve() const;
    // The next moment something will arrive for retrieveMessages (a busy
    // thread taking its question, a change ending); 0 when nothing will.
    std::uint64_t nextArrival() const;
    // How long the program's own thread waited on other threads in all, and
    // how often it waited on one that never takes messages again.
    std::uint64_t heldMs() const { return heldMs_; }
    std::uint32_t heldForever() const { return heldForever_; }
    // How long the workers waited in all on the threads whose windows they changed.
    std::uint64_t workerHeldMs() const { return workerHeldMs_; }
    // Whether the change with this ticket has ended by now.
    bool changeEnded(std::uint32_t ticket) const;
    Point GetCursorPos() override;
    WindowHandle WindowFromPoint(Point point) override;
    WindowHandle GetForegroundWindow() override;
    Color GetScreenPixel(int x, int y) override;
    std::intptr_t ShellExecuteA(WindowHandle owner, const char* operation, const char* file,
                                const char* parameters, const char* directory,
                                int showCommand) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(clock_); }

    // --- what Windows 10 and 11 add
    bool IsWindowCloaked(WindowHandle window) override;
    bool GetVisibleFrame(WindowHandle window, Rect& frame) override;
    std::string GetWindowTextUtf8(WindowHandle window, int maxUnits) override;
    std::string AnsiToUtf8(const std::string& ansi) override;
    std::string Utf8ToAnsi(const std::string& utf8) override;
    std::string GetProcessImageFileNameUtf8(std::uint32_t processId, int maxUnits) override;
    std::uint32_t GetWindowProcessId(WindowHandle window) override;
    std::uint32_t GetCurrentProcessId() override { return kOwnProcessId; }
    std::uint32_t GetProcessImageFileNameA(std::uint32_t processId, char* buffer,
                                           std::uint32_t size) override;
    bool GetMonitorBounds(MonitorHandle monitor, Rect& bounds) override;
    std::uint64_t GetProcessStartTime(std::uint32_t processId) override;

    // --- placement and monitors
    // The monitors, the primary first; at start one 1280 x 1024 monitor whose
    // work area is all of it. Handles follow the order given.
    void setMonitors(std::vector<SimMonitor> monitors) { monitors_ = std::move(monitors); }
    // A rectangle in a mirrored (WS_EX_LAYOUTRTL) window's client coordinates
    // runs from the client area's right edge, as a mirrored window's children do.
    bool MapScreenRectToClient(WindowHandle window, Rect& rect) override;
    // An empty rectangle counts as the one pixel at its top-left corner.
    MonitorHandle MonitorFromRect(const Rect& rect, std::uint32_t flags) override;
    bool GetMonitorWorkArea(MonitorHandle monitor, Rect& workArea) override;

    // --- what Windows refuses or undoes
    // Veilon runs as administrator: the windows of elevated programs take its changes.
    void setRunningAsAdministrator(bool on) { runningAsAdministrator_ = on; }
    // Whether RunsAtHigherIntegrity can tell (an older system cannot; changes
    // are refused all the same).
    void setIntegrityReadable(bool readable) { integrityReadable_ = readable; }
    // Whether the probe's message to a refused window is blocked with
    // ERROR_ACCESS_DENIED (it is unless told otherwise) or let through.
    void setProbeOfRefusedBlocked(bool blocked) { probeOfRefusedBlocked_ = blocked; }
    // Whether the window's own UpdateLayeredWindow calls still work: they stop
    // once SetLayeredWindowAttributes was called on it, until its layered bit
    // is cleared and set again.
    bool updateLayeredWorks(WindowHandle window) const;
    bool RunsAtHigherIntegrity(WindowHandle window) override;
    void SetLastError(std::uint32_t error) override { lastError_ = error; }
    bool GetLayeredWindowAttributes(WindowHandle window, Color& key, std::uint8_t& alpha,
                                    std::uint32_t& flags) override;
    std::uint32_t GetDpiForMonitor(MonitorHandle monitor) override;

private:
    static constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
    static constexpr std::uint32_t kErrorInvalidParameter = 87;
    static constexpr std::uint32_t kErrorProcNotFound = 127;
    static constexpr std::uint32_t kErrorAccessDenied = 5;
    bool runningAsAdministrator_ = false;
    bool integrityReadable_ = true;
    bool probeOfRefusedBlocked_ = true;
    // The scale of the monitor a rectangle lies on most (the nearest one), unrecorded.
    std::uint32_t dpiAt(const Rect& rect);

private:
    std::vector<SimMonitor> monitors_{{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}};
    static constexpr MonitorHandle kFirstMonitor = 0x00650001;
    static constexpr MonitorHandle kMonitorStep = 2;

private:
    struct Node {
        bool alive = false;
        WindowHandle parent = 0, first = 0, last = 0, prev = 0, next = 0;
        std::string caption, className, module;
        Rect rect;
        Rect frame;
        bool messageOnly = false; // a top-level window below HWND_MESSAGE
        std::uint32_t thread = 0;
        std::int32_t style = 0, exStyle = 0;
        std::int32_t refusedStyle = 0, refusedExStyle = 0;
        LayeredAttributes layered;
        bool ownThread = false, elevated = false, drawsWithUpdateLayeredWindow = false;
        std::string wideCaption; // UTF-8; empty: the ANSI caption is the whole text
        std::uint32_t processId = 0;
        int invisibleBorder = 0;
        bool cloaked = false;
    };
    // Windows refuses the program's changes to this window.
    bool refuses(const Node& node) const { return node.elevated && !runningAsAdministrator_; }
    struct SiblingList {
        WindowHandle* first;
        WindowHandle* last;
    };

    Node* find(WindowHandle window);
    const Node* find(WindowHandle window) const;
    SiblingList siblingsOf(const Node& node);
    bool isTopmostTopLevel(const Node& node) const;
    void unlink(WindowHandle window);
    void linkAfter(WindowHandle window, WindowHandle after); // after 0: at the head
    void linkAtBandTop(WindowHandle window);
    void linkAtBandBottom(WindowHandle window);
    WindowHandle deepestAt(WindowHandle first, Point p);
    Point clientOrigin(const Node& node) const;
    Rect clientRect(const Node& node) const;
    template <typename... Args> void record(std::string_view name, Args... args);
    void recordText(std::string_view name, std::string text, std::int64_t arg0 = 0,
                    std::optional<std::int64_t> arg1 = std::nullopt);
    void maybeFail(std::string_view name);
    static int copyText(const std::string& text, char* buffer, int size);

    std::vector<Node> nodes_; // index = (handle - kFirstHandle) / kHandleStep
    WindowHandle rootFirst_ = 0, rootLast_ = 0;
    std::size_t liveCount_ = 0;
    std::vector<SimCall> calls_;
    bool recording_ = true;
    std::map<std::string, int, std::less<>> faults_;
    std::function<void(const SimCall&)> hook_;
    std::function<void(WindowHandle)> changeStartHook_;
    std::uint32_t lastError_ = 0;
    std::uint32_t user32Error_ = 0; // non-zero: user32.dll cannot be loaded
    bool layeredMissing_ = false;
    Point cursor_;
    WindowHandle foreground_ = 0;
    int screenWidth_ = 1280, screenHeight_ = 1024;
    std::map<std::pair<int, int>, Color> pixels_;
    std::uint64_t clock_ = 0;
    bool creationEventsAvailable_ = true;
    bool creationEventsOnly_ = false;
    bool watchingEvents_ = false;
    void announce(WindowHandle window, WindowEventKind kind);
    void notify() {
        if (listener_) listener_();
    }
    EventIntake intake_;
    bool renamesWatched_ = false;
    std::uint64_t objectEvents_ = 0;
    int snapshotLate_ = 0;
    std::function<void()> listener_;

    // --- threads, questions and changes
    static constexpr std::uint64_t kForever = ~std::uint64_t{0};
    // What a wait on a thread that never answers costs the program's thread
    // here: long enough for any test to see.
    static constexpr std::uint64_t kForeverHold = 3'600'000;
    struct ThreadState {
        std::uint64_t busyUntil = 0; // kForever: hung
        std::uint32_t workAfterMessages = 0;
        // By then it has handled everything posted to it so far.
        std::uint64_t postedUntil = 0;
        std::uint32_t inputQueue = 0; // threads sharing a non-zero one are joined
    };
    // A request posted to a thread, landing at `at` (kForever: not while it hangs).
    struct Posted {
        std::uint64_t at = 0;
        std::uint64_t order = 0;
        std::uint32_t thread = 0;
        WindowHandle window = 0;
        std::string what; // as received() gives it
        std::function<void()> land;
    };
    struct Landing {
        WindowHandle window = 0;
        std::string what;
    };
    // Posts `land` to the window's thread: it lands once the thread has
    // handled what was posted before it, and not while the thread is busy.
    void post(WindowHandle window, std::string what, std::function<void()> land,
              std::uint64_t duration = 0);
    // Lands what was posted, in order, up to the moment `upTo`.
    void deliverPosted(std::uint64_t upTo);
    // The thread making a call now: a worker's own, or the program's.
    bool callerJoinedWith(const Node& node) const;
    void noteLanded(WindowHandle window, std::string what);
    static std::string changeText(std::string_view name, std::initializer_list<std::int64_t> args);
    std::vector<Posted> posted_;
    std::uint64_t postedOrder_ = 0;
    std::vector<Landing> landed_;
    std::uint32_t nextInputQueue_ = 1;
    struct Question {
        std::uint32_t thread = 0;
        WindowHandle window = 0;
    };
    struct Job {
        std::uint32_t ticket = 0;
        ChangeJob run;
    };
    // A thread a job runs on; kept for the next job once it has ended.
    struct Fiber {
        std::thread thread;
        std::function<void()> work; // the job under way
        bool turn = false;          // the job runs; the program's thread waits
        bool done = false;
        bool quit = false;
        std::uint32_t ticket = 0;
        std::uint64_t wakeAt = 0; // the moment its wait ends; kForever: never by itself
        std::uint64_t time = 0;   // where the job has got to on the clock
    };
    // The worker for one thread's windows: its jobs one after the other.
    struct Lane {
        std::deque<Job> jobs;
        std::uint64_t freeAt = 0;       // kForever: waits for good
        std::unique_ptr<Fiber> running; // the job under way, paused in a wait
    };
    struct Sent {
        std::uint64_t at = 0;
        std::function<void()> message;
    };
    struct Finished {
        std::uint32_t ticket = 0;
        std::uint64_t at = 0;
        std::uint32_t thread = 0; // the worker's thread
    };
    ThreadState* threadOf(WindowHandle window);
    bool isCaller(const Node& node) const;
    std::uint64_t takenAt(ThreadState& thread, std::uint64_t at);
    Node* waitOn(WindowHandle window);
    bool show(WindowHandle window, int command, bool wait);
    void place(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
               std::uint32_t flags);
    void runLane(std::uint32_t thread, Lane& lane);
    void runLanes();
    // On a job's thread: gives the turn back to the program's thread until
    // the clock reaches `at` (kForever: until the window's thread is released).
    void pauseJob(std::uint64_t at);
    // On the program's thread: lets the lane's job run until it pauses or ends.
    void resume(Lane& lane);
    std::unique_ptr<Fiber> takeFiber();
    void fiberMain(Fiber* fiber);
    void deliverSent();
    void released(std::uint32_t thread);
    std::map<std::uint32_t, ThreadState> threads_;
    std::uint32_t nextThread_ = 1000;
    std::vector<Question> questions_;
    std::vector<ThreadAnswer> answers_;
    std::map<std::uint32_t, Lane> lanes_;
    Lane* inLane_ = nullptr;     // the lane whose job runs now
    std::uint64_t laneTime_ = 0; // where that job has got to on the clock
    std::vector<Finished> finishing_;
    std::vector<Sent> sent_;
    int changeWaits_ = 0;
    bool changesEnded_ = false;
    int workerStartFailures_ = 0;
    std::uint64_t workerStartDelay_ = 0;
    // The threads jobs run on; idle ones are kept for the next job.
    std::vector<std::unique_ptr<Fiber>> idleFibers_;
    std::mutex fiberMutex_;
    std::condition_variable fiberTurn_;
    bool abandoning_ = false;
    std::uint32_t lastTicket_ = 0;
    std::uint64_t heldMs_ = 0;
    std::uint64_t workerHeldMs_ = 0;
    std::uint32_t heldForever_ = 0;
    WindowHandle msgFirst_ = 0, msgLast_ = 0; // the message-only top level

    bool dwmAvailable_ = true;
    std::map<std::uint32_t, std::string> processImages_;
    std::map<std::uint32_t, std::uint64_t> processStarts_;
    std::map<std::uint32_t, bool> processUnreadable_;
    std::uint64_t nextProcessStart_ = 132'000'000'000'000'000;
    std::uint32_t nextProcessId_ = 0x2000;
    std::uint32_t codePage_ = 1252;
    void noteProcess(std::uint32_t processId, const std::string& executable);
    bool processReadable(std::uint32_t processId) const;

    static constexpr WindowHandle kFirstHandle = 0x00010010;
    static constexpr WindowHandle kHandleStep = 4;
};

// Defined here: every part of the simulated desktop records its calls.
template <typename... Args> inline void SimDesktop::record(std::string_view name, Args... args) {
    if (recording_) {
        SimCall call;
        call.name = name;
        call.argc = sizeof...(Args);
        std::size_t i = 0;
        ((call.args[i++] = static_cast<std::int64_t>(args)), ...);
        calls_.push_back(std::move(call));
        if (hook_) {
            auto hook = hook_; // the hook may replace itself
            hook(calls_.back());
        }
    }
    maybeFail(name);
}

} // namespace veilon::winapi
