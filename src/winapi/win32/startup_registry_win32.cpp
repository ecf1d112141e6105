// The start-up lists in HKEY_CURRENT_USER, read and written wide.
#include "winapi/win32/real_startup_registry.h"

#include <windows.h>

#include "winapi/win32/utf8.h"

namespace veilon::winapi {

namespace {

// Reads, writes and deletes one user's start-up entries in the registry, and finds the path of the
// running executable. Callers pass and receive UTF-8; names and texts turn wide just before a
// registry call, and text that comes back turns into UTF-8 again. Reads and deletes go through
// shared helpers that open the key for that one call, so no handle is kept between calls. Registry
// failures come back as Win32 error codes, not exceptions. The approved list is only read or
// deleted here, never written.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The first conversion call only measures, the second fills. The length is passed explicitly, so
// no terminator is counted; c_str() supplies it later. Two UTF-8 bytes of "é" become one unit.
std::wstring wide(const std::string& utf8) {
    // The conversion call treats a length of 0 as an error, so empty text is answered before it.
    if (utf8.empty()) return {};
    int units =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                          units);
    return out;
}

// An open key, closed when it goes.
class Key {
public:
    Key(const wchar_t* path, REGSAM access) {
        error_ =
            static_cast<std::uint32_t>(::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key_));
    }
    ~Key() {
        if (key_) ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }
    std::uint32_t error() const { return error_; }

private:
    HKEY key_ = nullptr;
    std::uint32_t error_ = 0;
};

std::uint32_t readValue(const wchar_t* path, const std::string& name, DWORD& type,
                        std::vector<std::uint8_t>& data) {
    Key key(path, KEY_QUERY_VALUE);
    if (key.error()) return key.error();
    const std::wstring valueName = wide(name);
    DWORD size = 0;
    // With no buffer this call reports only type and size; the second fetches the bytes.
    LONG r = ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS) return static_cast<std::uint32_t>(r);
    data.assign(size, 0);
    r = ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data.data(), &size);
    // The second call sets size to the bytes it delivered, which may be fewer than were measured.
    data.resize(size);
    return static_cast<std::uint32_t>(r);
}

std::uint32_t deleteValue(const wchar_t* path, const std::string& name) {
    Key key(path, KEY_SET_VALUE);
    if (key.error()) return key.error();
    return static_cast<std::uint32_t>(::RegDeleteValueW(key.get(), wide(name).c_str()));
}

class RealStartupRegistry : public StartupRegistry {
public:
    std::uint32_t ReadRunValue(const std::string& name, std::string& data) override {
        DWORD type = 0;
        std::vector<std::uint8_t> bytes;
        std::uint32_t r = readValue(kRunKey, name, type, bytes);
        if (r != kSuccess) return r;
        // A value that is not text still counts as present: success with empty data. Variables in
        // a REG_EXPAND_SZ text stay unexpanded.
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            data.clear();
            return kSuccess;
        }
        const auto* text = reinterpret_cast<const wchar_t*>(bytes.data());
        std::size_t units = bytes.size() / sizeof(wchar_t);
        // Stored strings may or may not carry a terminator. Six bytes holding "ab" and a zero give
        // 3 units, trimmed to 2.
        while (units > 0 && text[units - 1] == L'\0')
            --units;
        data = wideToUtf8(text, static_cast<int>(units));
        return kSuccess;
    }
    std::uint32_t WriteRunValue(const std::string& name, const std::string& data) override {
        // Created when the user has none yet, as Windows makes it for a new account.
        HKEY key = nullptr;
        LONG r = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
        if (r != ERROR_SUCCESS) return static_cast<std::uint32_t>(r);
        const std::wstring text = wide(data);
        // The size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
        r = ::RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        return static_cast<std::uint32_t>(r);
    }
    std::uint32_t DeleteRunValue(const std::string& name) override {
        return deleteValue(kRunKey, name);
    }
    std::uint32_t ReadApprovedValue(const std::string& name,
                                    std::vector<std::uint8_t>& data) override {
        DWORD type = 0;
        // The type is dropped; the caller gets the raw bytes whatever it is.
        return readValue(kApprovedKey, name, type, data);
    }
    std::uint32_t DeleteApprovedValue(const std::string& name) override {
        return deleteValue(kApprovedKey, name);
    }
    std::string ExecutablePath() override {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0) return {};
            // A cut path returns the full buffer size, so only a smaller n proves it fitted.
            // Otherwise the buffer doubles, from 260 to 520, and the call repeats.
            if (n < path.size()) return wideToUtf8(path.data(), static_cast<int>(n));
            path.resize(path.size() * 2);
        }
    }
};

} // namespace

std::unique_ptr<StartupRegistry> makeRealStartupRegistry() {
    return std::make_unique<RealStartupRegistry>();
}

} // namespace veilon::winapi
