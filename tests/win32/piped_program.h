#pragma once
// Another program of the Wine tests (built beside the test binary), talked to
// through its standard input and output: its windows are another process's,
// as a real program's are. Lines are read while the caller's loop goes on,
// since the program may wait on this thread (a child of our window, say).
#include <cstdio>
#include <functional>
#include <string>

#include <windows.h>

namespace veilon::test {

class PipedProgram {
public:
    PipedProgram(const std::string& program, const std::string& arguments) {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string exe(path);
        exe = exe.substr(0, exe.find_last_of('\\')) + "\\" + program;
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE inputEnd = nullptr, outputEnd = nullptr;
        CreatePipe(&inputEnd, &input_, &sa, 0);
        CreatePipe(&output_, &outputEnd, &sa, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = inputEnd;
        si.hStdOutput = outputEnd;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" + exe + "\" " + arguments;
        started_ = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &process_) != FALSE;
        CloseHandle(inputEnd);
        CloseHandle(outputEnd);
    }
    ~PipedProgram() {
        CloseHandle(input_); // it ends when its input closes
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        CloseHandle(output_);
    }
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    // Its next line, waited for at most 20 s; `meanwhile` runs while none is there.
    std::string readLine(const std::function<void()>& meanwhile) {
        std::string line;
        for (const DWORD start = GetTickCount(); started_ && GetTickCount() - start < 20000;) {
            DWORD available = 0;
            if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) break;
            if (available == 0) {
                meanwhile();
                continue;
            }
            char c = 0;
            DWORD read = 0;
            if (!ReadFile(output_, &c, 1, &read, nullptr) || read == 0) break;
            if (c == '\n') return line;
            if (c != '\r') line += c;
        }
        return line;
    }
    // Sends a command and reads its answer.
    std::string ask(const std::string& command, const std::function<void()>& meanwhile) {
        const std::string line = command + "\n";
        DWORD written = 0;
        WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return readLine(meanwhile);
    }

private:
    HANDLE input_ = nullptr, output_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

} // namespace veilon::test
