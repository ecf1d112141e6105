#pragma once
// The window-manager operations the program relies on, as one interface.
// Names, arguments and results follow Win32; handles are 32 bits (0 = none).
// Implementations: SimDesktop (host, tests) and the real calls (win32/).
// Any operation may throw WindowManagerError; callers that guard a step catch it.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "winapi/constants.h"
#include "winapi/types.h"

namespace veilon::winapi {

class WindowManagerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the window manager announced of a window. Windows announces all of
// these for every program's windows; Wine only creations.
enum class WindowEventKind : std::uint8_t {
    Created,    // after WM_CREATE returned: the window may have been walkable before
    Destroyed,  // the handle names no window any more
    Shown,      // made visible
    Reparented, // given another parent (SetParent)
    Renamed,    // its text changed
    // Announcements were dropped (too many came while nobody took them):
    // only a walk can tell what happened meanwhile. Names no window.
    Lost,
};

struct WindowEvent {
    WindowHandle window = 0;
    WindowEventKind kind = WindowEventKind::Created;
    bool operator==(const WindowEvent&) const = default;
};

// What came back of a question to a thread (AskThread): the window asked and
// the thread it belonged to when asked. The system also calls back when the
// window was destroyed or its thread ended before taking the question, so an
// answer means the thread took it only while that window still exists and
// still belongs to that thread.
struct ThreadAnswer {
    std::uint32_t thread = 0;
    WindowHandle asked = 0;
    bool operator==(const ThreadAnswer&) const = default;
};

// A sequence of changes to one window, run by StartChanges.
class WindowManager;
using ChangeJob = std::function<void(WindowManager&)>;

class WindowManager {
public:
    virtual ~WindowManager() = default;

    // --- enumeration and facts
    virtual WindowHandle GetWindow(WindowHandle window, std::uint32_t command) = 0;
    // The three text readers copy at most size-1 characters and a terminating zero
    // into buffer and return the number of characters copied (0 when none).
    virtual int GetWindowTextA(WindowHandle window, char* buffer, int size) = 0;
    virtual int GetClassNameA(WindowHandle window, char* buffer, int size) = 0;
    virtual std::uint32_t GetWindowModuleFileNameA(WindowHandle window, char* buffer,
                                                   std::uint32_t size) = 0;
    virtual bool GetWindowRect(WindowHandle window, Rect& rect) = 0;
    virtual bool IsWindowVisible(WindowHandle window) = 0;
    virtual bool IsWindowEnabled(WindowHandle window) = 0;
    // Whether the handle names a window that exists.
    virtual bool IsWindow(WindowHandle window) = 0;
    virtual std::int32_t GetWindowLongA(WindowHandle window, int index) = 0;
    // The parent of a child window (GetAncestor with GA_PARENT); 0 for a
    // top-level window, whose parent is the desktop.
    virtual WindowHandle GetParentWindow(WindowHandle window) = 0;
    // Whether the window's thread takes a message within `milliseconds`
    // (SendMessageTimeout with WM_NULL and SMTO_ABORTIFHUNG). A window of the
    // calling thread, or one that no longer exists, answers at once. Changing a
    // window of another thread waits on that thread, so every change to a
    // foreign window asks this first.
    virtual bool RespondsWithin(WindowHandle window, std::uint32_t milliseconds) = 0;

    // --- what happens to windows anywhere on the desktop, as the window
    // manager announces it. WatchWindowEvents starts the announcements and
    // answers false when the window manager cannot make them; TakeWindowEvents
    // then hands over the events since its last call, in the order they
    // arrived. Repeats of a kind for a window still waiting to be taken are
    // left out, and past a bound nothing more is kept but one Lost event, so
    // the list stays bounded however long nobody takes it.
    virtual bool WatchWindowEvents() { return false; }
    virtual std::vector<WindowEvent> TakeWindowEvents() { return {}; }
    // Renames come by the thousand (clocks, progress in titles): they are
    // announced only while asked for.
    virtual void WatchRenames(bool on) { (void)on; }
    // Called on the program's thread whenever events or answers (AskThread)
    // wait to be taken, perhaps in the middle of another call: it may only
    // note that there is work, never do it.
    virtual void SetEventListener(std::function<void()> listener) { (void)listener; }
    // Every window below the desktop at one moment, each parent before its
    // children (EnumWindows and EnumChildWindows). Message-only windows are not
    // below the desktop.
    virtual std::vector<WindowHandle> SnapshotWindows() = 0;
    // The same list, made where it holds nobody: on a desktop of thousands of
    // windows it takes the system a good part of a second. The first call
    // starts it; a call answers true with the list once it is made.
    virtual bool TakeSnapshot(std::vector<WindowHandle>& out) {
        out = SnapshotWindows();
        return true;
    }
    // Whether the window lies below the desktop, where a walk from the top
    // level reaches it: false for message-only windows (parent HWND_MESSAGE),
    // everything below them, and windows that are gone.
    virtual bool IsBelowDesktop(WindowHandle window) = 0;
    // The thread that owns the window (GetWindowThreadProcessId); 0 when gone.
    virtual std::uint32_t GetWindowThreadId(WindowHandle window) = 0;
    // Asks the window's thread to answer without waiting for it
    // (SendMessageCallback with WM_NULL): the answer comes out of TakeAnswers
    // once this thread retrieves messages after the other thread took the
    // question (or the window went; see ThreadAnswer). False when the window
    // is gone. A thread that is busy answers when it takes messages again.
    virtual bool AskThread(WindowHandle window) = 0;
    virtual std::vector<ThreadAnswer> TakeAnswers() = 0;

    // --- changes that wait on another program
    // A change to a window of another thread (SetWindowLongA, SetWindowPos,
    // ShowWindow, EnableWindow) waits until that thread takes the message, and
    // a thread that answered a moment ago may be busy again. StartChanges runs
    // `job` where such a wait holds nobody but the job: on a worker of the
    // window's thread, the jobs for one thread one after the other in the
    // order started. A window of the calling thread, or one that is gone
    // (every call fails at once), is changed inside the call. Answers a
    // ticket to wait for.
    // The job reaches nothing of the caller's but what it was given. Its
    // changes are sent, never posted: a thread takes what is sent to it
    // before its posted messages, so a change posted (SWP_ASYNCWINDOWPOS,
    // ShowWindowAsync) would land behind the program's own queued work, and
    // after any change sent later by the next job. Sent one after the other
    // by one worker, the changes land in the order made, ahead of that work.
    virtual std::uint32_t StartChanges(WindowHandle window, ChangeJob job) {
        (void)window;
        job(*this);
        return ++lastChangeTicket_;
    }
    // Waits at most `milliseconds` for the job to end, answering what other
    // threads send to this one meanwhile: true once it has ended.
    // A ticket of 0: the job could not be started (no worker could be made,
    // or changes have ended) and will never run.
    virtual bool WaitForChanges(std::uint32_t ticket, std::uint32_t milliseconds) {
        (void)milliseconds;
        return ticket != 0;
    }
    // Whether this thread is inside WaitForChanges now: what other threads
    // send it runs there, in the middle of the caller's work.
    virtual bool InChangeWait() const { return false; }
    // The session ends: announcements stop, and no job is started from now
    // on (StartChanges answers 0).
    virtual void EndSession() {}

    // --- changes
    virtual std::int32_t SetWindowLongA(WindowHandle window, int index, std::int32_t value) = 0;
    virtual bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y,
                              int width, int height, std::uint32_t flags) = 0;
    virtual bool ShowWindow(WindowHandle window, int command) = 0;
    virtual bool EnableWindow(WindowHandle window, bool enable) = 0;
    virtual bool AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                               std::uint32_t flags) = 0;
    virtual bool PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) = 0;

    // --- modules; the layered-window function is reached only through an address
    // that GetProcAddress gave
    virtual ModuleHandle LoadLibraryA(const char* name) = 0;
    virtual std::uint32_t GetLastError() = 0;
    virtual ProcAddress GetProcAddress(ModuleHandle module, const char* name) = 0;
    virtual bool CallSetLayeredWindowAttributes(ProcAddress proc, WindowHandle window, Color key,
                                                std::uint8_t alpha, std::uint32_t flags) = 0;

    // --- pointer, screen, shell, time
    virtual Point GetCursorPos() = 0;
    virtual WindowHandle WindowFromPoint(Point point) = 0;
    virtual WindowHandle GetForegroundWindow() = 0;
    // GetDC(0), GetPixel, ReleaseDC in one: the screen's device context is held only
    // within the call. Answers CLR_INVALID where no pixel can be read.
    virtual Color GetScreenPixel(int x, int y) = 0;
    virtual std::intptr_t ShellExecuteA(WindowHandle owner, const char* operation, const char* file,
                                        const char* parameters, const char* directory,
                                        int showCommand) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Milliseconds since some fixed moment; wraps around.
    virtual std::uint32_t GetTickCount() = 0;

    // --- placement: the coordinates SetWindowPos takes, and the monitors
    // A screen rectangle in the window's client coordinates (MapWindowPoints
    // from the desktop, two points). In a mirrored window (WS_EX_LAYOUTRTL) the
    // client x-axis runs leftwards from the client area's right edge; Left stays
    // below Right, so Left is where the rectangle's right edge lies on screen.
    virtual bool MapScreenRectToClient(WindowHandle window, Rect& rect) = 0;
    // The monitor the rectangle shares most area with. When it meets none:
    // 0 with MONITOR_DEFAULTTONULL, the nearest with MONITOR_DEFAULTTONEAREST.
    virtual MonitorHandle MonitorFromRect(const Rect& rect, std::uint32_t flags) = 0;
    // The monitor's work area (GetMonitorInfo): the screen less the taskbar
    // and other bars docked to its edges.
    virtual bool GetMonitorWorkArea(MonitorHandle monitor, Rect& workArea) = 0;

    // --- what the user sees on Windows 10 and 11
    // Whether the system keeps the top-level window off the screen although it
    // has WS_VISIBLE (DWMWA_CLOAKED: another virtual desktop, a suspended Store
    // app); false where the system cannot tell.
    virtual bool IsWindowCloaked(WindowHandle) { return false; }
    // The frame the user sees of a top-level window (DWMWA_EXTENDED_FRAME_BOUNDS),
    // without the invisible resize borders GetWindowRect includes; the window
    // rectangle where the system does not tell, and for a child window.
    virtual bool GetVisibleFrame(WindowHandle window, Rect& frame) {
        return GetWindowRect(window, frame);
    }
    // The window's text read wide (GetWindowTextW) as UTF-8, at most
    // maxUnits - 1 UTF-16 units: shown, and kept by rules beside the ANSI
    // bytes GetWindowTextA gives (which everything else stores and compares).
    virtual std::string GetWindowTextUtf8(WindowHandle window, int maxUnits) {
        std::string text(static_cast<std::size_t>(maxUnits > 0 ? maxUnits : 1), '\0');
        text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), maxUnits)));
        return text;
    }
    // An ANSI text of the system's code page as UTF-8, for display.
    virtual std::string AnsiToUtf8(const std::string& ansi) { return ansi; }
    // A UTF-8 text as an ANSI program of this system reads it
    // (WideCharToMultiByte with the code page's best fit, '?' for the rest).
    virtual std::string Utf8ToAnsi(const std::string& utf8) { return utf8; }
    // The process a window belongs to (GetWindowThreadProcessId), 0 when the
    // window is gone; and this program's own process.
    virtual std::uint32_t GetWindowProcessId(WindowHandle) { return 0; }
    virtual std::uint32_t GetCurrentProcessId() { return 0; }
    // The full path of a process's executable (QueryFullProcessImageNameA with
    // the limited-query right), cut to size - 1 characters like the other text
    // readers; 0 when it cannot be read.
    virtual std::uint32_t GetProcessImageFileNameA(std::uint32_t /*processId*/, char* buffer,
                                                   std::uint32_t size) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    // The same path read wide (QueryFullProcessImageNameW) as UTF-8, cut to
    // maxUnits - 1 UTF-16 units; empty when it cannot be read.
    virtual std::string GetProcessImageFileNameUtf8(std::uint32_t processId, int maxUnits) {
        std::string path(static_cast<std::size_t>(maxUnits > 0 ? maxUnits : 1), '\0');
        path.resize(GetProcessImageFileNameA(processId, path.data(),
                                             static_cast<std::uint32_t>(path.size())));
        return AnsiToUtf8(path);
    }
    // The monitor's whole area (GetMonitorInfo rcMonitor).
    virtual bool GetMonitorBounds(MonitorHandle, Rect&) { return false; }

    // Whether any part of rect lies on a monitor.
    bool RectOnMonitor(const Rect& rect) {
        return MonitorFromRect(rect, MONITOR_DEFAULTTONULL) != 0;
    }

    // --- what Windows refuses or undoes. The defaults describe a window
    // manager that refuses nothing and has one scale.
    // Whether the window's program runs at a higher integrity level than this
    // one (an administrator's program while Veilon is not): Windows refuses
    // every change to it with ERROR_ACCESS_DENIED. False when it cannot be told.
    virtual bool RunsAtHigherIntegrity(WindowHandle /*window*/) { return false; }
    // SetLastError: a change such as SetWindowLongA tells failure apart from a
    // previous value of 0 only by the error, cleared before it.
    virtual void SetLastError(std::uint32_t /*error*/) {}
    // GetLayeredWindowAttributes. Fails for a window that is not layered, and
    // for one that draws itself with UpdateLayeredWindow.
    virtual bool GetLayeredWindowAttributes(WindowHandle /*window*/, Color& /*key*/,
                                            std::uint8_t& /*alpha*/, std::uint32_t& /*flags*/) {
        return false;
    }
    // The monitor's scale in dots per inch (GetDpiForMonitor, the effective dpi).
    virtual std::uint32_t GetDpiForMonitor(MonitorHandle /*monitor*/) { return 96; }

    // --- which program a window is, for rules by program. A process id is
    // given to a new process once its process has ended: the id and the
    // start time together name one process.
    // When the process started (GetProcessTimes), in 100 ns units; 0 when it
    // cannot be read (a protected process, one that is gone).
    virtual std::uint64_t GetProcessStartTime(std::uint32_t /*processId*/) { return 0; }

private:
    std::uint32_t lastChangeTicket_ = 0;
};

} // namespace veilon::winapi
