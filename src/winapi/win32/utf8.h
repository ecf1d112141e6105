#pragma once
// Wide text of the system as UTF-8, the form Veilon keeps shown texts in.
#include <algorithm>
#include <string>

#include <windows.h>

namespace veilon::winapi {

inline std::string wideToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace veilon::winapi
