#pragma once
// The window-manager operations as the real Win32 calls (windows build only).
// This header does not pull in <windows.h>, so the entry point and other layers
// can hold a RealWindowManager without seeing the SDK.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "winapi/event_intake.h"
#include "winapi/window_manager.h"

namespace veilon::winapi {

// A window handle keeps its meaning in 32 bits on 64-bit Windows: truncate when
// storing, sign-extend when calling, so HWND_TOPMOST (-1) and HWND_NOTOPMOST (-2)
// survive the round trip. `native` is an HWND.
inline WindowHandle toWindowHandle(const void* native) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(native));
}
inline void* toNativeWindow(WindowHandle window) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window)));
}

// None of the operations throws: the real calls report failure through their
// results (and GetLastError), exactly as the logic expects of them.
class RealWindowManager : public WindowManager {
public:
    RealWindowManager();
    // A window manager for the workers, which may outlive the program's own.
    struct ForWorkers {};
    explicit RealWindowManager(ForWorkers);
    ~RealWindowManager() override;
    RealWindowManager(const RealWindowManager&) = delete;
    RealWindowManager& operator=(const RealWindowManager&) = delete;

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
    bool EnableWindow(WindowHandle window, bool enable) override;
    bool AnimateWindow(WindowHandle window, std::uint32_t milliseconds,
                       std::uint32_t flags) override;
    bool PostMessageA(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam) override;
    ModuleHandle LoadLibraryA(const char* name) override;
    std::uint32_t GetLastError() override;
    ProcAddress GetProcAddress(ModuleHandle module, const char* name) override;
    bool CallSetLayeredWindowAttributes(ProcAddress proc, WindowHandle window, Color key,
                                        std::uint8_t alpha, std::uint32_t flags) override;
    // Out-of-context WinEvent hooks: the system queues the events to this
    // thread, which collects them while it takes messages. Windows announces
    // creation, destruction, showing, renaming and reparenting; Wine only
    // creation. This program's own windows are left out: it knows them.
    bool WatchWindowEvents() override;
    std::vector<WindowEvent> TakeWindowEvents() override;
    void WatchRenames(bool on) override;
    void SetEventListener(std::function<void()> listener) override {
        listener_ = std::move(listener);
    }
    std::vector<WindowHandle> SnapshotWindows() override;
    // Made by a thread of its own (the enumeration sends no message).
    bool TakeSnapshot(std::vector<WindowHandle>& out) override;
    bool IsBelowDesktop(WindowHandle window) override;
    std::uint32_t GetWindowThreadId(WindowHandle window) override;
    bool AskThread(WindowHandle window) override;
    std::vector<ThreadAnswer> TakeAnswers() override;
    // A worker thread for each thread whose windows are changed; a worker
    // ends once it has nothing left to do. Workers call through a window
    // manager of their own, which lives as long as any of them.
    std::uint32_t StartChanges(WindowHandle window, ChangeJob job) override;
    bool WaitForChanges(std::uint32_t ticket, std::uint32_t milliseconds) override;
    bool InChangeWait() const override { return changeWaits_ > 0; }
    void EndSession() override;
    Point GetCursorPos() override;
    WindowHandle WindowFromPoint(Point point) override;
    WindowHandle GetForegroundWindow() override;
    Color GetScreenPixel(int x, int y) override;
    std::intptr_t ShellExecuteA(WindowHandle owner, const char* operation, const char* file,
                                const char* parameters, const char* directory,
                                int showCommand) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::uint32_t GetTickCount() override;

    // --- placement and monitors
    bool MapScreenRectToClient(WindowHandle window, Rect& rect) override;
    MonitorHandle MonitorFromRect(const Rect& rect, std::uint32_t flags) override;
    bool GetMonitorWorkArea(MonitorHandle monitor, Rect& workArea) override;

    // --- what Windows 10 and 11 add; DWM is reached through dwmapi.dll
    // loaded by name, so the program still starts where it is missing
    bool IsWindowCloaked(WindowHandle window) override;
    bool GetVisibleFrame(WindowHandle window, Rect& frame) override;
    std::string GetWindowTextUtf8(WindowHandle window, int maxUnits) override;
    std::string AnsiToUtf8(const std::string& ansi) override;
    std::uint32_t GetWindowProcessId(WindowHandle window) override;
    std::uint32_t GetCurrentProcessId() override;
    std::uint32_t GetProcessImageFileNameA(std::uint32_t processId, char* buffer,
                                           std::uint32_t size) override;
    std::string Utf8ToAnsi(const std::string& utf8) override;
    std::string GetProcessImageFileNameUtf8(std::uint32_t processId, int maxUnits) override;
    bool GetMonitorBounds(MonitorHandle monitor, Rect& bounds) override;

    // --- what Windows refuses or undoes
    // Compares the mandatory integrity level of the window's process token with
    // this process's; false where either cannot be read (systems before Vista).
    bool RunsAtHigherIntegrity(WindowHandle window) override;
    void SetLastError(std::uint32_t error) override;
    // Looked up by name in user32, like SetLayeredWindowAttributes (Windows XP on).
    bool GetLayeredWindowAttributes(WindowHandle window, Color& key, std::uint8_t& alpha,
                                    std::uint32_t& flags) override;
    // shcore's GetDpiForMonitor (Windows 8.1 on), looked up by name; before it
    // every monitor has the screen's one dpi.
    std::uint32_t GetDpiForMonitor(MonitorHandle monitor) override;

    // --- which program a window is
    std::uint64_t GetProcessStartTime(std::uint32_t processId) override;

private:
    // This process's integrity level, read once; 0 until read, -1 when unreadable.
    std::int64_t ownIntegrity_ = 0;

private:
    // A module handle is the module's base address, which on 64-bit Windows lies
    // above 4 GB for the system DLLs, so it cannot be cut to 32 bits like a window
    // handle. LoadLibraryA hands out a small token instead, from a table of the
    // process; the same module always gets the same token. Modules stay loaded
    // for the life of the process, as the addresses looked up in them are kept
    // and called later.
    bool forWorkers_ = false;
    std::vector<void*> hooks_; // HWINEVENTHOOK
    void* renameHook_ = nullptr;
    EventIntake intake_;
    std::function<void()> listener_;
    // Questions sent and not yet answered: the window asked and its thread.
    std::vector<std::pair<void*, std::uint32_t>> asking_;
    static constexpr std::size_t kAskingKept = 64;
    std::vector<ThreadAnswer> answered_;
    // The workers that make changes to other threads' windows; shared with
    // them, since a worker waiting on a hung program outlives nothing else.
    std::shared_ptr<struct ChangeLanes> lanes_;
    int changeWaits_ = 0;
    static void endChanges(ChangeLanes& lanes);
    void unhook();
    std::shared_ptr<struct SnapshotMaking> snapshot_;
    void* messageRoot_ = nullptr; // the parent of message-only windows, once known
    void noteEvent(WindowHandle window, WindowEventKind kind);
    void noteAnswer(void* window);
    friend struct WindowEvents;
};

} // namespace veilon::winapi
