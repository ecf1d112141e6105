// veilon.exe started twice in one session, each from a folder of its own
// with a rule file of its own (a Startup shortcut, then a double click on
// another copy): one Veilon runs, with one tray icon; the second start
// brings the first copy's main window up and ends with 0, and neither rule
// file changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rules/saved_window.h"
#include "win32/wine_helpers.h"

#include <windows.h>
#include <shellapi.h>

namespace veilon::test {
namespace {

std::string builtVeilon() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path);
    return exe.substr(0, exe.find_last_of('\\')) + "\\..\\..\\veilon.exe";
}

std::string readAll(const std::string& path) {
    std::string content;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

FILETIME lastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// veilon.exe in a fresh folder, beside a rule file of one rule for a class
// that no window has.
struct Install {
    std::string dir;
    explicit Install(const char* prefix, const char* ruledClass)
        : dir(freshTempDirectory(prefix)) {
        CopyFileA(builtVeilon().c_str(), exe().c_str(), FALSE);
        rules::TSavedWindow rule;
        rule.ClassName = ruledClass;
        rule.Disabled = true;
        const rules::SavedWindowRecord record = rules::encode_saved_window(rule);
        HANDLE file = CreateFileA(rulesFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        DWORD written = 0;
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::string exe() const { return dir + "veilon.exe"; }
    std::string rulesFile() const { return dir + "savewnds.dat"; }
};

// One start of a program; ended at the test's end if it still runs.
class Started {
public:
    explicit Started(const Install& install) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string command = "\"" + install.exe() + "\"";
        started_ = CreateProcessA(install.exe().c_str(), command.data(), nullptr, nullptr, FALSE,
                                  0, nullptr, install.dir.c_str(), &si, &process_) != FALSE;
    }
    ~Started() {
        if (!started_) return;
        if (!ended(0)) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool started() const { return started_; }
    bool ended(DWORD ms) const { return WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD exitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    DWORD id() const { return process_.dwProcessId; }

private:
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

// The top-level windows of a class, of every process but this test's.
std::vector<HWND> windowsOfClass(const char* cls) {
    struct Search {
        const char* cls;
        std::vector<HWND> found;
    } search{cls, {}};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            char name[64] = {};
            GetClassNameA(h, name, sizeof name);
            DWORD process = 0;
            GetWindowThreadProcessId(h, &process);
            if (lstrcmpiA(name, s->cls) == 0 && process != GetCurrentProcessId())
                s->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND windowOf(const char* cls, DWORD process) {
    for (HWND h : windowsOfClass(cls)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == process) return h;
    }
    return nullptr;
}

bool waitFor(const std::function<bool()>& done, DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(50))
        if (done()) return true;
    return done();
}

// Whether the shell has the tray icon of this application window (Veilon's id 1).
bool trayIconOf(HWND appWindow) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V2_SIZE;
    data.hWnd = appWindow;
    data.uID = 1;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

TEST(SingleInstanceUnderWine, ASecondStartShowsTheFirstCopysWindowAndEndsWithZero) {
    Install firstInstall("veilon-first-", "VeilonFirstRuled");
    Install secondInstall("veilon-second-", "VeilonSecondRuled");
    const std::string firstRules = readAll(firstInstall.rulesFile());
    const std::string secondRules = readAll(secondInstall.rulesFile());
    const FILETIME firstWritten = lastWrite(firstInstall.rulesFile());
    const FILETIME secondWritten = lastWrite(secondInstall.rulesFile());

    Started first(firstInstall);
    ASSERT_TRUE(first.started());
    HWND main = nullptr, appWindow = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            main = windowOf("TForm1", first.id());
            appWindow = windowOf("VeilonApplication", first.id());
            return main && appWindow && !IsWindowVisible(main) && trayIconOf(appWindow);
        },
        15000))
        << "the first copy started, hid its main window and showed its tray icon";

    Started second(secondInstall);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.ended(15000)) << "the second start ends by itself";
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(main) != FALSE; }, 3000))
        << "the first copy's main window is brought up";
    EXPECT_FALSE(first.ended(0));
    EXPECT_EQ(windowsOfClass("VeilonApplication").size(), 1u) << "one Veilon runs";
    EXPECT_TRUE(trayIconOf(appWindow)) << "with its one tray icon";

    // A third start while the window is up: it stays up, still one Veilon.
    Started third(secondInstall);
    ASSERT_TRUE(third.ended(15000));
    EXPECT_EQ(third.exitCode(), 0u);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(windowsOfClass("VeilonApplication").size(), 1u);

    // Closed twice (hidden, then ended), the first copy ends as it always did.
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(main); }, 3000));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(first.ended(10000));
    EXPECT_EQ(readAll(firstInstall.rulesFile()), firstRules);
    EXPECT_EQ(readAll(secondInstall.rulesFile()), secondRules);
    const FILETIME firstNow = lastWrite(firstInstall.rulesFile());
    const FILETIME secondNow = lastWrite(secondInstall.rulesFile());
    EXPECT_EQ(CompareFileTime(&firstWritten, &firstNow), 0);
    EXPECT_EQ(CompareFileTime(&secondWritten, &secondNow), 0);

    // With the first copy gone, a start runs Veilon again.
    Started after(secondInstall);
    HWND afterMain = nullptr;
    EXPECT_TRUE(waitFor(
        [&] { return (afterMain = windowOf("TForm1", after.id())) && !IsWindowVisible(afterMain); },
        15000))
        << "it runs";
    EXPECT_FALSE(after.ended(0));
    if (afterMain) PostMessageA(afterMain, WM_CLOSE, 0, 0); // hidden: it ends
    EXPECT_TRUE(after.ended(10000));
}

} // namespace
} // namespace veilon::test
