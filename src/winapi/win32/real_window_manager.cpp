// Project headers first: constants.h uses the Win32 names that <windows.h>
// defines as macros.
#include "winapi/win32/real_window_manager.h"
#include "winapi/trace.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <windows.h>
#include <shellapi.h>

#include "winapi/win32/native_window.h"
#include "winapi/win32/screen_dc.h"

namespace veilon::winapi {

namespace {

// Makes a text read obey the interface: at most size-1 characters, always
// terminated, and an empty text when nothing was read. The calls alone do not
// promise that: GetClassNameA and GetWindowModuleFileNameA leave the buffer as
// it was for an invalid handle, and GetWindowModuleFileNameA answers `size`
// without a terminating zero when it had to cut the name (Wine, older Windows).
template <typename Size> Size finishText(char* buffer, Size size, Size copied) {
    if (buffer == nullptr || size <= 0) return 0;
    if (copied >= size) copied = size - 1;
    buffer[copied] = '\0';
    return copied;
}

using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

} // namespace

WindowHandle RealWindowManager::GetWindow(WindowHandle window, std::uint32_t command) {
    return toWindowHandle(::GetWindow(native(window), command));
}

// The null handle names no window and reads as an empty text. It is not passed
// on: Wine answers GetWindowTextA on it with a stray text.
int RealWindowManager::GetWindowTextA(WindowHandle window, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (window == 0) return 0;
    return finishText(buffer, size, ::GetWindowTextA(native(window), buffer, size));
}

int RealWindowManager::GetClassNameA(WindowHandle window, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (window == 0) return 0;
    return finishText(buffer, size, ::GetClassNameA(native(window), buffer, size));
}

// Answers only for windows of this process; for another program's window the
// system gives an empty name.
std::uint32_t RealWindowManager::GetWindowModuleFileNameA(WindowHandle window, char* buffer,
                                                          std::uint32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (window == 0) return 0;
    return finishText<std::uint32_t>(buffer, size,
                                     ::GetWindowModuleFileNameA(native(window), buffer, size));
}

bool RealWindowManager::GetWindowRect(WindowHandle window, Rect& rect) {
    RECT r;
    if (!::GetWindowRect(native(window), &r)) return false;
    rect = Rect{r.left, r.top, r.right, r.bottom};
    return true;
}

bool RealWindowManager::IsWindowVisible(WindowHandle window) {
    return ::IsWindowVisible(native(window)) != FALSE;
}

bool RealWindowManager::IsWindowEnabled(WindowHandle window) {
    return ::IsWindowEnabled(native(window)) != FALSE;
}

bool RealWindowManager::IsWindow(WindowHandle window) {
    return window != 0 && ::IsWindow(native(window)) != FALSE;
}

WindowHandle RealWindowManager::GetParentWindow(WindowHandle window) {
    HWND parent = ::GetAncestor(native(window), GA_PARENT);
    if (parent == nullptr || parent == ::GetDesktopWindow()) return 0;
    return toWindowHandle(parent);
}

bool RealWindowManager::RespondsWithin(WindowHandle window, std::uint32_t milliseconds) {
    HWND hwnd = native(window);
    if (!::IsWindow(hwnd)) return true;
    if (::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId()) return true;
    DWORD_PTR result = 0;
    // SMTO_BLOCK: nothing else of ours runs while we wait, as for any other call.
    return ::SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, milliseconds,
                                 &result) != 0;
}

std::int32_t RealWindowManager::GetWindowLongA(WindowHandle window, int index) {
    return ::GetWindowLongA(native(window), index);
}

std::int32_t RealWindowManager::SetWindowLongA(WindowHandle window, int index, std::int32_t value) {
    Trace::step("SetWindowLongA", window);
    return ::SetWindowLongA(native(window), index, value);
}

// For a child window, x and y are relative to the parent's client area.
bool RealWindowManager::SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y,
                                     int width, int height, std::uint32_t flags) {
    Trace::step("SetWindowPos", window);
    return ::SetWindowPos(native(window), native(insertAfter), x, y, width, height, flags) != FALSE;
}

// The result is the previous visibility, not success.
bool RealWindowManager::ShowWindow(WindowHandle window, int command) {
    Trace::step("ShowWindow", window);
    return ::ShowWindow(native(window), command) != FALSE;
}

// The result is whether the window was disabled before, not success.
bool RealWindowManager::EnableWindow(WindowHandle window, bool enable) {
    Trace::step("EnableWindow", window);
    return ::EnableWindow(native(window), enable ? TRUE : FALSE) != FALSE;
}

bool RealWindowManager::AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                                      std::uint32_t flags) {
    Trace::step("AnimateWindow", window);
    return ::AnimateWindow(native(window), milliseconds, flags) != FALSE;
}

// Posting to the null handle is no failure: the message goes to this thread's
// own queue.
bool RealWindowManager::PostMessageA(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) {
    Trace::step("PostMessageA", window);
    return ::PostMessageA(native(window), message, wParam, lParam) != FALSE;
}

namespace {
// Module tokens are the same for every window manager of the process (the
// workers have one of their own), and the table is never destroyed: a worker
// may look a module up while the process ends.
struct ModuleTable {
    std::mutex mutex;
    std::map<ModuleHandle, HMODULE> modules;
    ModuleHandle next = 1;
};
ModuleTable& moduleTable() {
    static auto* table = new ModuleTable;
    return *table;
}
} // namespace

ModuleHandle RealWindowManager::LoadLibraryA(const char* name) {
    HMODULE module = ::LoadLibraryA(name);
    if (module == nullptr) return 0;
    ModuleTable& table = moduleTable();
    std::lock_guard lock(table.mutex);
    for (const auto& [token, loaded] : table.modules)
        if (loaded == module) return token;
    table.modules.emplace(table.next, module);
    return table.next++;
}

std::uint32_t RealWindowManager::GetLastError() {
    return ::GetLastError();
}

ProcAddress RealWindowManager::GetProcAddress(ModuleHandle module, const char* name) {
    HMODULE loaded = nullptr;
    {
        ModuleTable& table = moduleTable();
        std::lock_guard lock(table.mutex);
        auto it = table.modules.find(module);
        if (it != table.modules.end()) loaded = it->second;
    }
    if (loaded == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    FARPROC proc = ::GetProcAddress(loaded, name);
    return reinterpret_cast<ProcAddress>(proc);
}

bool RealWindowManager::CallSetLayeredWindowAttributes(ProcAddress proc, WindowHandle window,
                                                       Color key, std::uint8_t alpha,
                                                       std::uint32_t flags) {
    if (proc == 0) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    auto function = reinterpret_cast<SetLayeredWindowAttributesProc>(proc);
    return function(native(window), key, alpha, flags) != FALSE;
}

Point RealWindowManager::GetCursorPos() {
    POINT p{0, 0};
    if (!::GetCursorPos(&p)) return Point{};
    return Point{p.x, p.y};
}

WindowHandle RealWindowManager::WindowFromPoint(Point point) {
    return toWindowHandle(::WindowFromPoint(POINT{point.x, point.y}));
}

WindowHandle RealWindowManager::GetForegroundWindow() {
    return toWindowHandle(::GetForegroundWindow());
}

Color RealWindowManager::GetScreenPixel(int x, int y) {
    ScreenDC screen;
    if (!screen.get()) return CLR_INVALID;
    return ::GetPixel(screen.get(), x, y);
}

// The result is the classic HINSTANCE-style code: above 32 means the shell took it.
std::intptr_t RealWindowManager::ShellExecuteA(WindowHandle owner, const char* operation,
                                               const char* file, const char* parameters,
                                               const char* directory, int showCommand) {
    HINSTANCE result =
        ::ShellExecuteA(native(owner), operation, file, parameters, directory, showCommand);
    return reinterpret_cast<std::intptr_t>(result);
}

void RealWindowManager::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

std::uint32_t RealWindowManager::GetTickCount() {
    return ::GetTickCount();
}

// The hook and answer procedures get no context of ours: the watching window
// manager is found here, and a manager that asked is looked up before use.
struct WindowEvents {
    static inline RealWindowManager* watcher = nullptr;
    static inline std::vector<RealWindowManager*> live;

    static void CALLBACK proc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child,
                              DWORD eventThread, DWORD) {
        // Carets, list items and other objects come by the thousand with the
        // same events: they are dropped before anything else is done.
        const std::optional<WindowEventKind> kind = windowEventKind(event, object, child);
        if (!kind || hwnd == nullptr || watcher == nullptr) return;
        // Wine hands over this process's own events despite
        // WINEVENT_SKIPOWNPROCESS; Windows does not, and the program knows
        // its own windows.
        if (processOf(hwnd, eventThread) == ::GetCurrentProcessId()) return;
        watcher->noteEvent(toWindowHandle(hwnd), *kind);
    }

    // A window already gone names no process: the thread that raised the
    // event tells it then.
    static DWORD processOf(HWND hwnd, DWORD eventThread) {
        DWORD process = 0;
        if (::GetWindowThreadProcessId(hwnd, &process) != 0) return process;
        HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, eventThread);
        if (thread == nullptr) return 0;
        process = ::GetProcessIdOfThread(thread);
        ::CloseHandle(thread);
        return process;
    }

    // Also called for a window destroyed, or a thread ended, before the
    // question was taken: TakeAnswers' reader tells the two apart.
    static void CALLBACK answered(HWND hwnd, UINT, ULONG_PTR data, LRESULT) {
        auto* manager = reinterpret_cast<RealWindowManager*>(data);
        if (std::find(live.begin(), live.end(), manager) != live.end()) manager->noteAnswer(hwnd);
    }
};

RealWindowManager::RealWindowManager() {
    WindowEvents::live.push_back(this);
}

// The workers' own: it watches nothing and is never asked, so it touches
// nothing that main's return destroys.
RealWindowManager::RealWindowManager(ForWorkers) : forWorkers_(true) {}

void RealWindowManager::noteEvent(WindowHandle window, WindowEventKind kind) {
    if (kind == WindowEventKind::Created) Trace::step("announced", window);
    if (intake_.note(window, kind) && listener_) listener_();
}

void RealWindowManager::noteAnswer(void* window) {
    auto it = std::find_if(asking_.begin(), asking_.end(),
                           [&](const auto& asked) { return asked.first == window; });
    if (it == asking_.end()) return;
    answered_.push_back({it->second, toWindowHandle(window)});
    Trace::step("answer-callback", toWindowHandle(window));
    asking_.erase(it);
    if (listener_) listener_();
}

RealWindowManager::~RealWindowManager() {
    if (forWorkers_) return;
    if (lanes_) endChanges(*lanes_);
    unhook();
    if (WindowEvents::watcher == this) WindowEvents::watcher = nullptr;
    std::erase(WindowEvents::live, this);
}

void RealWindowManager::unhook() {
    for (void* hook : hooks_)
        ::UnhookWinEvent(static_cast<HWINEVENTHOOK>(hook));
    hooks_.clear();
    if (renameHook_) ::UnhookWinEvent(static_cast<HWINEVENTHOOK>(renameHook_));
    renameHook_ = nullptr;
}

bool RealWindowManager::WatchWindowEvents() {
    if (!hooks_.empty()) return true;
    if (WindowEvents::watcher != nullptr) return false;
    // Two narrow ranges: the ones between them (focus, selection, values)
    // come by the thousand and say nothing of windows coming and going.
    // Renames are hooked only while asked for (WatchRenames).
    const std::pair<DWORD, DWORD> ranges[] = {
        {EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW},
        {EVENT_OBJECT_PARENTCHANGE, EVENT_OBJECT_PARENTCHANGE},
    };
    for (auto [first, last] : ranges) {
        HWINEVENTHOOK hook = ::SetWinEventHook(first, last, nullptr, &WindowEvents::proc, 0, 0,
                                               WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        // Creations are what counts; the others only make things sooner.
        if (!hook && first == EVENT_OBJECT_CREATE) return false;
        if (hook) hooks_.push_back(hook);
    }
    WindowEvents::watcher = this;
    return true;
}

std::vector<WindowEvent> RealWindowManager::TakeWindowEvents() {
    return intake_.take();
}

void RealWindowManager::WatchRenames(bool on) {
    if (hooks_.empty() || on == (renameHook_ != nullptr)) return;
    if (!on) {
        ::UnhookWinEvent(static_cast<HWINEVENTHOOK>(renameHook_));
        renameHook_ = nullptr;
        return;
    }
    renameHook_ = ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                    &WindowEvents::proc, 0, 0,
                                    WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

// The parent chain of a message-only window ends at the message-only root,
// whose own parent is the desktop on some systems and none on others: the
// root is learnt once from a message-only window of our own.
bool RealWindowManager::IsBelowDesktop(WindowHandle window) {
    HWND desktop = ::GetDesktopWindow();
    if (messageRoot_ == nullptr) {
        HWND probe = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       nullptr, nullptr);
        if (probe) {
            messageRoot_ = ::GetAncestor(probe, GA_PARENT);
            ::DestroyWindow(probe);
        }
    }
    HWND w = native(window);
    for (int depth = 0; depth < 256 && w != nullptr; ++depth) {
        HWND parent = ::GetAncestor(w, GA_PARENT);
        if (parent == nullptr || parent == messageRoot_) return false;
        if (parent == desktop) return true;
        w = parent;
    }
    return false;
}

std::uint32_t RealWindowManager::GetWindowThreadId(WindowHandle window) {
    return ::GetWindowThreadProcessId(native(window), nullptr);
}

// The answer comes through this thread's message loop, once the other thread
// has taken the message: at once when it is idle, later when it is busy.
bool RealWindowManager::AskThread(WindowHandle window) {
    HWND hwnd = native(window);
    DWORD thread = ::GetWindowThreadProcessId(hwnd, nullptr);
    if (thread == 0) return false;
    // Questions whose window went without a call-back (as under Wine) are
    // never answered: past a few, they are let go. Windows calls back for a
    // window that went, so a short list keeps them for their call-back.
    if (asking_.size() >= kAskingKept)
        std::erase_if(
            asking_, [](const auto& asked) { return !::IsWindow(static_cast<HWND>(asked.first)); });
    // A question still out is not put again: a hung thread would only queue
    // another message.
    for (const auto& asked : asking_)
        if (asked.first == hwnd && asked.second == thread) return true;
    asking_.emplace_back(hwnd, thread);
    Trace::step("ask", window);
    if (!::SendMessageCallbackA(hwnd, WM_NULL, 0, 0, &WindowEvents::answered,
                                reinterpret_cast<ULONG_PTR>(this))) {
        asking_.pop_back();
        return false;
    }
    return true;
}

std::vector<ThreadAnswer> RealWindowManager::TakeAnswers() {
    std::vector<ThreadAnswer> out;
    out.swap(answered_);
    return out;
}

// --- placement and monitors

// Two points make a rectangle: in a mirrored window the system swaps left and
// right so that left stays below right.
bool RealWindowManager::MapScreenRectToClient(WindowHandle window, Rect& rect) {
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    // 0 is also the answer of a mapping that moves nothing; only the error tells.
    ::SetLastError(ERROR_SUCCESS);
    if (::MapWindowPoints(HWND_DESKTOP, native(window), reinterpret_cast<POINT*>(&r), 2) == 0 &&
        ::GetLastError() != ERROR_SUCCESS)
        return false;
    rect = Rect{r.left, r.top, r.right, r.bottom};
    return true;
}

MonitorHandle RealWindowManager::MonitorFromRect(const Rect& rect, std::uint32_t flags) {
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    return reinterpret_cast<MonitorHandle>(::MonitorFromRect(&r, flags));
}

bool RealWindowManager::GetMonitorWorkArea(MonitorHandle monitor, Rect& workArea) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoA(reinterpret_cast<HMONITOR>(monitor), &info)) return false;
    workArea = Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    return true;
}

} // namespace veilon::winapi
