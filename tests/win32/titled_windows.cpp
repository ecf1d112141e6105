// Another program for the Wine tests: windows of one class, made and renamed
// on command, each process under the name it was copied to, so that two
// programs show windows of the same class as Chromium-based programs do.
//
//   titled_windows.exe CLASS X
//
// Prints "ready", then reads commands, one a line, and answers each:
//   make TITLE            a visible top-level window of CLASS titled TITLE, at
//                         the left edge X: "made HANDLE" (hexadecimal)
//   rename HANDLE TITLE   sets the window's title: "renamed"
// It ends, destroying its windows, when its input closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT kCommand = WM_APP + 1;

DWORD WINAPI readInput(LPVOID thread) {
    const auto id = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread));
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string* command = new std::string(line);
        while (!command->empty() && (command->back() == '\n' || command->back() == '\r'))
            command->pop_back();
        PostThreadMessageA(id, kCommand, 0, reinterpret_cast<LPARAM>(command));
    }
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    return 0;
}

void answer(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* cls = argv[1];
    const int x = std::atoi(argv[2]);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue for the reader's commands
    HANDLE reader = CreateThread(
        nullptr, 0, readInput,
        reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    answer("ready");
    int made = 0;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd != nullptr || msg.message != kCommand) {
            DispatchMessageA(&msg);
            continue;
        }
        std::string* command = reinterpret_cast<std::string*>(msg.lParam);
        if (command->rfind("make ", 0) == 0) {
            HWND w = CreateWindowExA(0, cls, command->c_str() + 5, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     x, 40 + 30 * made++, 260, 160, nullptr, nullptr, wc.hInstance,
                                     nullptr);
            char text[32];
            std::snprintf(text, sizeof text, "made %lX",
                          static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(w)));
            answer(text);
        } else if (command->rfind("rename ", 0) == 0) {
            char* rest = nullptr;
            const auto handle = std::strtoul(command->c_str() + 7, &rest, 16);
            HWND w = reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle));
            SetWindowTextA(w, rest && *rest == ' ' ? rest + 1 : "");
            answer("renamed");
        } else {
            answer("unknown");
        }
        delete command;
    }
    CloseHandle(reader);
    return 0;
}
