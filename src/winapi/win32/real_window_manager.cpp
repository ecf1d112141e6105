// Project headers first: constants.h uses the Win32 names that <windows.h>
// defines as macros.
#include "winapi/win32/real_window_manager.h"

#include <algorithm>
#include <string>

#include <windows.h>
#include <shellapi.h>

namespace veilon::winapi {

namespace {

HWND native(WindowHandle window) {
    return static_cast<HWND>(toNativeWindow(window));
}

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

class ScreenDC {
public:
    ScreenDC() : dc_(::GetDC(nullptr)) {}
    ~ScreenDC() {
        if (dc_) ::ReleaseDC(nullptr, dc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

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
    return ::SetWindowLongA(native(window), index, value);
}

// For a child window, x and y are relative to the parent's client area.
bool RealWindowManager::SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y,
                                     int width, int height, std::uint32_t flags) {
    return ::SetWindowPos(native(window), native(insertAfter), x, y, width, height, flags) != FALSE;
}

// The result is the previous visibility, not success.
bool RealWindowManager::ShowWindow(WindowHandle window, int command) {
    return ::ShowWindow(native(window), command) != FALSE;
}

// The result is whether the window was disabled before, not success.
bool RealWindowManager::EnableWindow(WindowHandle window, bool enable) {
    return ::EnableWindow(native(window), enable ? TRUE : FALSE) != FALSE;
}

bool RealWindowManager::AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                                      std::uint32_t flags) {
    return ::AnimateWindow(native(window), milliseconds, flags) != FALSE;
}

// Posting to the null handle is no failure: the message goes to this thread's
// own queue.
bool RealWindowManager::PostMessageA(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) {
    return ::PostMessageA(native(window), message, wParam, lParam) != FALSE;
}

ModuleHandle RealWindowManager::LoadLibraryA(const char* name) {
    HMODULE module = ::LoadLibraryA(name);
    if (module == nullptr) return 0;
    for (const auto& [token, loaded] : modules_)
        if (loaded == module) return token;
    modules_.emplace(nextModuleToken_, module);
    return nextModuleToken_++;
}

std::uint32_t RealWindowManager::GetLastError() {
    return ::GetLastError();
}

ProcAddress RealWindowManager::GetProcAddress(ModuleHandle module, const char* name) {
    auto it = modules_.find(module);
    if (it == modules_.end()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    FARPROC proc = ::GetProcAddress(static_cast<HMODULE>(it->second), name);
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

// The hook procedure gets no context: the one watching window manager is found here.
struct CreationEvents {
    static inline RealWindowManager* watcher = nullptr;
    static void CALLBACK proc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                              DWORD time) {
        // The same event reports carets, cursors and other objects: only windows count.
        if (event != EVENT_OBJECT_CREATE || object != OBJID_WINDOW || child != CHILDID_SELF ||
            hwnd == nullptr || watcher == nullptr)
            return;
        watcher->noteCreated(toWindowHandle(hwnd), time != 0 ? time : ::GetTickCount());
    }
};

void RealWindowManager::noteCreated(WindowHandle window, std::uint32_t stamp) {
    created_.push_back({window, stamp});
    // While nobody takes the list (the timer stopped), windows that are gone
    // again are let go whenever it has doubled: it stays as long as the
    // desktop's live windows at most.
    if (created_.size() > createdPruneAt_) {
        std::erase_if(created_,
                      [](const CreatedWindow& c) { return !::IsWindow(native(c.window)); });
        createdPruneAt_ = std::max(kCreatedPruneFloor, 2 * created_.size());
    }
}

RealWindowManager::~RealWindowManager() {
    if (creationHook_) ::UnhookWinEvent(static_cast<HWINEVENTHOOK>(creationHook_));
    if (CreationEvents::watcher == this) CreationEvents::watcher = nullptr;
}

bool RealWindowManager::WatchWindowCreation() {
    if (creationHook_) return true;
    if (CreationEvents::watcher != nullptr) return false;
    creationHook_ = ::SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                      &CreationEvents::proc, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (!creationHook_) return false;
    CreationEvents::watcher = this;
    return true;
}

std::vector<CreatedWindow> RealWindowManager::TakeCreatedWindows() {
    std::vector<CreatedWindow> out;
    out.swap(created_);
    createdPruneAt_ = kCreatedPruneFloor;
    // Events of several threads may arrive out of their own order.
    std::stable_sort(out.begin(), out.end(), [](const CreatedWindow& a, const CreatedWindow& b) {
        return stampedAfter(b.stamp, a.stamp);
    });
    return out;
}

std::uint32_t RealWindowManager::CreationStamp() {
    return ::GetTickCount();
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

// --- what Windows 10 and 11 add

namespace {

constexpr DWORD kDwmExtendedFrameBounds = 9; // DWMWA_EXTENDED_FRAME_BOUNDS
constexpr DWORD kDwmCloaked = 14;            // DWMWA_CLOAKED

using DwmGetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);
using QueryFullProcessImageNameAFn = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);

// Looked up once: a system without DWM (or a Wine without dwmapi) answers nothing.
DwmGetWindowAttributeFn dwmGetWindowAttribute() {
    static const DwmGetWindowAttributeFn function = [] {
        HMODULE dwm = ::LoadLibraryA("dwmapi.dll");
        return dwm ? reinterpret_cast<DwmGetWindowAttributeFn>(reinterpret_cast<void (*)()>(
                         ::GetProcAddress(dwm, "DwmGetWindowAttribute")))
                   : nullptr;
    }();
    return function;
}

bool isTopLevel(HWND hwnd) {
    HWND parent = ::GetAncestor(hwnd, GA_PARENT);
    return parent == nullptr || parent == ::GetDesktopWindow();
}

std::string wideToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace

bool RealWindowManager::IsWindowCloaked(WindowHandle window) {
    DwmGetWindowAttributeFn get = dwmGetWindowAttribute();
    if (!get || window == 0) return false;
    DWORD cloaked = 0;
    HWND root = ::GetAncestor(native(window), GA_ROOT);
    return root && SUCCEEDED(get(root, kDwmCloaked, &cloaked, sizeof(cloaked))) && cloaked != 0;
}

bool RealWindowManager::GetVisibleFrame(WindowHandle window, Rect& frame) {
    HWND hwnd = native(window);
    if (DwmGetWindowAttributeFn get = dwmGetWindowAttribute(); get && window && isTopLevel(hwnd)) {
        RECT r{};
        if (SUCCEEDED(get(hwnd, kDwmExtendedFrameBounds, &r, sizeof(r))) && r.right > r.left &&
            r.bottom > r.top) {
            frame = Rect{r.left, r.top, r.right, r.bottom};
            return true;
        }
    }
    return GetWindowRect(window, frame);
}

std::string RealWindowManager::GetWindowTextUtf8(WindowHandle window, int maxUnits) {
    if (window == 0 || maxUnits <= 0) return {};
    std::wstring text(static_cast<std::size_t>(maxUnits), L'\0');
    int length = ::GetWindowTextW(native(window), text.data(), maxUnits);
    length = std::clamp(length, 0, maxUnits - 1);
    // A pair of surrogates the buffer cut in two is left out, not shown broken.
    if (length > 0 && text[static_cast<std::size_t>(length) - 1] >= 0xD800 &&
        text[static_cast<std::size_t>(length) - 1] <= 0xDBFF)
        --length;
    return wideToUtf8(text.data(), length);
}

std::string RealWindowManager::AnsiToUtf8(const std::string& ansi) {
    if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return (c & 0x80) == 0; })) return ansi;
    int length =
        ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                          length);
    return wideToUtf8(wide.data(), length);
}

std::uint32_t RealWindowManager::GetWindowProcessId(WindowHandle window) {
    DWORD process = 0;
    if (window == 0 || !::GetWindowThreadProcessId(native(window), &process)) return 0;
    return process;
}

std::uint32_t RealWindowManager::GetCurrentProcessId() {
    return ::GetCurrentProcessId();
}

// The limited-query right is granted for elevated programs too. The call
// fails rather than cut a path longer than its buffer, so the path is read
// whole and cut here.
std::uint32_t RealWindowManager::GetProcessImageFileNameA(std::uint32_t processId, char* buffer,
                                                          std::uint32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!buffer || size == 0 || processId == 0) return 0;
    static const QueryFullProcessImageNameAFn query = [] {
        HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
        return kernel32
                   ? reinterpret_cast<QueryFullProcessImageNameAFn>(reinterpret_cast<void (*)()>(
                         ::GetProcAddress(kernel32, "QueryFullProcessImageNameA")))
                   : nullptr;
    }();
    if (!query) return 0;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return 0;
    std::string path(32768, '\0');
    DWORD length = static_cast<DWORD>(path.size());
    BOOL ok = query(process, 0, path.data(), &length);
    ::CloseHandle(process);
    if (!ok) return 0;
    std::uint32_t copied = std::min<std::uint32_t>(length, size - 1);
    std::copy_n(path.data(), copied, buffer);
    buffer[copied] = '\0';
    return copied;
}

bool RealWindowManager::GetMonitorBounds(MonitorHandle monitor, Rect& bounds) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoA(reinterpret_cast<HMONITOR>(monitor), &info)) return false;
    bounds =
        Rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    return true;
}

} // namespace veilon::winapi
