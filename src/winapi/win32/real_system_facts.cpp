// What the real window manager learns of the system: what Windows refuses
// or undoes, and what Windows 10 and 11 add. Project headers first:
// constants.h uses the Win32 names that <windows.h> defines as macros.
#include "winapi/win32/real_window_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "winapi/win32/utf8.h"

#include "winapi/win32/screen_dc.h"
#include "winapi/win32/native_window.h"

namespace veilon::winapi {

// --- what Windows refuses or undoes

namespace {

// The mandatory integrity level (a SECURITY_MANDATORY_*_RID) of a process's
// token; -1 when it cannot be read.
std::int64_t integrityOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return -1;
    std::int64_t level = -1;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size >= sizeof(TOKEN_MANDATORY_LABEL)) {
        std::vector<unsigned char> buffer(size);
        auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data());
        if (::GetTokenInformation(token, TokenIntegrityLevel, label, size, &size) &&
            ::IsValidSid(label->Label.Sid)) {
            UCHAR count = *::GetSidSubAuthorityCount(label->Label.Sid);
            if (count > 0) level = *::GetSidSubAuthority(label->Label.Sid, count - 1u);
        }
    }
    ::CloseHandle(token);
    return level;
}

template <typename Proc> Proc lookUp(const char* module, const char* name) {
    HMODULE loaded = ::GetModuleHandleA(module);
    if (!loaded) loaded = ::LoadLibraryA(module);
    if (!loaded) return nullptr;
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(loaded, name)));
}

} // namespace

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

} // namespace

bool RealWindowManager::RunsAtHigherIntegrity(WindowHandle window) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(native(window), &pid);
    if (pid == 0 || pid == ::GetCurrentProcessId()) return false;
    if (ownIntegrity_ == 0) ownIntegrity_ = integrityOf(::GetCurrentProcess());
    if (ownIntegrity_ < 0) return false;
    // A limited query is granted on processes of any integrity level.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    std::int64_t level = integrityOf(process);
    ::CloseHandle(process);
    return level > ownIntegrity_;
}

void RealWindowManager::SetLastError(std::uint32_t error) {
    ::SetLastError(error);
}

bool RealWindowManager::GetLayeredWindowAttributes(WindowHandle window, Color& key,
                                                   std::uint8_t& alpha, std::uint32_t& flags) {
    using Proc = BOOL(WINAPI*)(HWND, COLORREF*, BYTE*, DWORD*);
    static const Proc proc = lookUp<Proc>("user32.dll", "GetLayeredWindowAttributes");
    if (!proc) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    COLORREF k = 0;
    BYTE a = 0;
    DWORD f = 0;
    if (!proc(native(window), &k, &a, &f)) return false;
    key = k;
    alpha = a;
    flags = f;
    return true;
}

std::uint32_t RealWindowManager::GetDpiForMonitor(MonitorHandle monitor) {
    // MDT_EFFECTIVE_DPI is 0.
    using Proc = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const Proc proc = lookUp<Proc>("shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (proc && SUCCEEDED(proc(reinterpret_cast<HMONITOR>(monitor), 0, &x, &y)) && x != 0) return x;
    ScreenDC screen;
    int dpi = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return dpi > 0 ? static_cast<std::uint32_t>(dpi) : 96u;
}

bool RealWindowManager::IsWindowCloaked(WindowHandle window) {
    // A DWM that does not know the attribute (before Windows 8; Wine) cloaks
    // nothing: once it has said so, no window is asked again, since a scan
    // asks for every visible top-level window.
    static bool cloakingKnown = true;
    DwmGetWindowAttributeFn get = dwmGetWindowAttribute();
    if (!get || !cloakingKnown || window == 0) return false;
    DWORD cloaked = 0;
    HWND root = ::GetAncestor(native(window), GA_ROOT);
    if (!root) return false;
    HRESULT result = get(root, kDwmCloaked, &cloaked, sizeof(cloaked));
    if (result == E_NOTIMPL || result == E_INVALIDARG) cloakingKnown = false;
    return SUCCEEDED(result) && cloaked != 0;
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
