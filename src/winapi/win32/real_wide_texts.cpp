// The wide forms of the texts rules keep beside their ANSI ones: what a typed
// text reads as to a program of the system's code page, and a process's path
// read wide.
#include "winapi/win32/real_window_manager.h"

#include <algorithm>
#include <string>

#include <windows.h>

#include "winapi/win32/utf8.h"

namespace veilon::winapi {

// The code page's best fit and its default character, as GetWindowTextA
// gives a title.
std::string RealWindowManager::Utf8ToAnsi(const std::string& utf8) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) return utf8;
    const int units =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          units);
    const int bytes =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
}

// The limited-query right is granted for elevated programs too. The call
// fails rather than cut a path longer than its buffer, so the path is read
// whole and cut here.
std::string RealWindowManager::GetProcessImageFileNameUtf8(std::uint32_t processId, int maxUnits) {
    using QueryW = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
    if (processId == 0 || maxUnits <= 0) return {};
    static const QueryW query = [] {
        HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
        return kernel32 ? reinterpret_cast<QueryW>(reinterpret_cast<void (*)()>(
                              ::GetProcAddress(kernel32, "QueryFullProcessImageNameW")))
                        : nullptr;
    }();
    if (!query) return {};
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return {};
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    BOOL ok = query(process, 0, path.data(), &length);
    ::CloseHandle(process);
    if (!ok) return {};
    int kept = std::min(static_cast<int>(length), maxUnits - 1);
    // A pair of surrogates the cut parts is left out whole.
    if (kept > 0 && path[static_cast<std::size_t>(kept) - 1] >= 0xD800 &&
        path[static_cast<std::size_t>(kept) - 1] <= 0xDBFF)
        --kept;
    return wideToUtf8(path.data(), kept);
}

// The limited-query right is enough, for elevated programs too.
std::uint64_t RealWindowManager::GetProcessStartTime(std::uint32_t processId) {
    if (processId == 0) return 0;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    const BOOL ok = ::GetProcessTimes(process, &created, &exited, &kernel, &user);
    ::CloseHandle(process);
    if (!ok) return 0;
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

} // namespace veilon::winapi
