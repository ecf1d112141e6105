#pragma once
// Small helpers the Wine tests share: a plain window class for the windows a
// test creates, a fresh directory for a rule file, the native handle of a
// window-manager handle, and another program showing windows.
#include <string>

#include "winapi/win32/real_window_manager.h"

#include <windows.h>

namespace veilon::test {

inline LRESULT CALLBACK plainWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// A class of plain windows that paint their face in the window colour,
// registered under `name`; answers the name.
inline const char* registerPlainClass(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    return name;
}

// Registered on first use.
inline const char* plainWindowClass() {
    static const char* name = registerPlainClass("VeilonWineTestWindow");
    return name;
}

// A new, empty directory under the temporary directory, with its trailing separator.
inline std::string freshTempDirectory(const char* prefix) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string dir = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(GetTickCount()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Runs the tests of `filter` in a child process of this test binary started at
// dpi: the prefix's LogPixels is set for the start and restored at once, as
// the system dpi is fixed when a Wine process starts. `variable` is set to the
// dpi in the child's environment, so the tests know they are the child.
// Answers the child's exit code.
inline int runTestAtDpi(int dpi, const char* filter, const char* variable) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return -1;
    DWORD old = 0, size = sizeof(old), type = 0;
    bool had = RegQueryValueExA(key, "LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&old),
                                &size) == ERROR_SUCCESS;
    DWORD value = static_cast<DWORD>(dpi);
    RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof(value));
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command = std::string("\"") + exe + "\" --gtest_filter=" + filter;
    SetEnvironmentVariableA(variable, std::to_string(dpi).c_str());
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    DWORD code = static_cast<DWORD>(-2);
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 1);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    SetEnvironmentVariableA(variable, nullptr);
    if (had)
        RegSetValueExA(key, "LogPixels", 0, type, reinterpret_cast<BYTE*>(&old), sizeof(old));
    else
        RegDeleteValueA(key, "LogPixels");
    RegCloseKey(key);
    return static_cast<int>(code);
}

// A window's rectangle, compared and shown as the tests need it.
inline RECT rectOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

inline HWND native(winapi::WindowHandle h) {
    return static_cast<HWND>(winapi::toNativeWindow(h));
}

// window_farm.exe from the benchmarks, showing `count` windows with a child
// each, for as long as this object lives.
class WindowFarm {
public:
    explicit WindowFarm(int count) {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string exe(path);
        exe = exe.substr(0, exe.find_last_of('\\')) + "\\..\\..\\bench\\win32\\window_farm.exe";
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        CreatePipe(&readEnd, &input_, &sa, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = readEnd;
        si.hStdOutput = si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" + exe + "\" " + std::to_string(count);
        started_ = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &process_) != FALSE;
        CloseHandle(readEnd);
        std::string last = "Farm window " + std::to_string(count - 1);
        for (int i = 0; started_ && i < 400 && !FindWindowA("VeilonFarmWindow", last.c_str()); ++i)
            Sleep(50);
        // The last window's child comes right after it.
        Sleep(200);
    }
    ~WindowFarm() {
        CloseHandle(input_); // the farm ends when its input closes
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    bool started() const { return started_; }

private:
    HANDLE input_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

} // namespace veilon::test
