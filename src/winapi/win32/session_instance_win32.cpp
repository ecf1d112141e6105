// One Veilon per user session on Windows. The place is a named mutex in the
// session's Local namespace, named for the user's SID, so that another
// signed-in user, and another user started in this session, have their own.
// The copy that holds it listens on a message-only window of the same name,
// which a later start finds on the session's desktop.
#include "winapi/session_instance.h"

#include <vector>

#include <windows.h>
#include <sddl.h>

namespace veilon::winapi {

namespace {

constexpr const char* kListenerClass = "VeilonSessionInstance";
constexpr const char* kWakeMessage = "Veilon.BringUpMainWindow";
// A copy that has just taken the place makes its window a moment later.
constexpr DWORD kFindListenerMs = 5000;
constexpr DWORD kFindRetryMs = 50;

// The user's SID as text, "S-1-5-21-..."; empty when the system cannot tell.
std::string userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::string text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        char* sid = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                   &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

class Win32SessionInstance : public SessionInstance {
public:
    Win32SessionInstance()
        : name_("Veilon-" + userSid()), wakeMessage_(RegisterWindowMessageA(kWakeMessage)) {}
    ~Win32SessionInstance() override {
        if (listener_) {
            // Its last messages find nothing of ours.
            SetWindowLongPtrA(listener_, GWLP_USERDATA, 0);
            DestroyWindow(listener_);
        }
        if (mutex_) CloseHandle(mutex_);
    }

    bool claim() override {
        if (mutex_) return true;
        HANDLE mutex = CreateMutexA(nullptr, FALSE, ("Local\\" + name_).c_str());
        const DWORD error = GetLastError();
        if (mutex && error != ERROR_ALREADY_EXISTS) {
            mutex_ = mutex;
            return true;
        }
        if (mutex) CloseHandle(mutex);
        // Denied: a copy running as administrator holds it. Any other failure
        // leaves no place to hold, and the program runs as it did before.
        return !mutex && error != ERROR_ACCESS_DENIED;
    }

    bool wakeFirst() override {
        const DWORD start = GetTickCount();
        for (;;) {
            if (HWND first = FindWindowExA(HWND_MESSAGE, nullptr, kListenerClass, name_.c_str())) {
                DWORD process = 0;
                GetWindowThreadProcessId(first, &process);
                // The user started this copy, so it may hand the foreground on.
                AllowSetForegroundWindow(process);
                return PostMessageA(first, wakeMessage_, 0, 0) != FALSE;
            }
            if (GetTickCount() - start >= kFindListenerMs) return false;
            Sleep(kFindRetryMs);
        }
    }

    void listen(std::function<void()> onWake) override {
        onWake_ = std::move(onWake);
        if (!onWake_ || listener_ || !registerClass()) return;
        listener_ = CreateWindowExA(0, kListenerClass, name_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!listener_) return;
        SetWindowLongPtrA(listener_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        allowFromLowerIntegrity();
    }

private:
    static LRESULT CALLBACK listenerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<Win32SessionInstance*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && msg == self->wakeMessage_ && self->wakeMessage_ != 0) {
            // A copy of the handler: what it runs may stop the listening.
            if (std::function<void()> onWake = self->onWake_) onWake();
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }

    static bool registerClass() {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = listenerProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = kListenerClass;
            return RegisterClassA(&wc) != 0;
        }();
        return registered;
    }

    // A copy running as administrator still hears a start of the user's
    // (Windows 7 and later filter messages from lower integrity out).
    void allowFromLowerIntegrity() {
        using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
        HMODULE user32 = GetModuleHandleA("user32.dll");
        auto filter = user32 ? reinterpret_cast<Filter>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                             : nullptr;
        constexpr DWORD kAllow = 1; // MSGFLT_ALLOW
        if (filter && wakeMessage_) filter(listener_, wakeMessage_, kAllow, nullptr);
    }

    std::string name_;
    UINT wakeMessage_;
    HANDLE mutex_ = nullptr;
    HWND listener_ = nullptr;
    std::function<void()> onWake_;
};

} // namespace

std::unique_ptr<SessionInstance> platform_session_instance() {
    return std::make_unique<Win32SessionInstance>();
}

} // namespace veilon::winapi
