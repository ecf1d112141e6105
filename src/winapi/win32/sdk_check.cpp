// Compile-time check of the project's window-manager constants against the SDK.
// constants.h must come first: once <windows.h> is in, the same names are the
// SDK's macros, and the X list then yields the SDK value for `name` beside the
// project's literal `value`.
#include <cstdint>

#include "winapi/constants.h"

namespace {
// Captured before the SDK's macros of the same names hide them.
constexpr veilon::winapi::WindowHandle kProjectTopmost = veilon::winapi::HWND_TOPMOST;
constexpr veilon::winapi::WindowHandle kProjectNoTopmost = veilon::winapi::HWND_NOTOPMOST;
} // namespace

#include <windows.h>

#define VEILON_CHECK_AGAINST_SDK(name, value)                                                      \
    static_assert(static_cast<long long>(static_cast<std::int32_t>(value)) ==                      \
                      static_cast<long long>(static_cast<std::int32_t>(name)),                     \
                  #name " differs from the SDK");
VEILON_WINAPI_CONSTANTS(VEILON_CHECK_AGAINST_SDK)
#undef VEILON_CHECK_AGAINST_SDK

// The SDK writes the two insert-after values as pointer casts, ((HWND)-1), which
// are no constant expressions. With HWND standing for an integer type in this
// scope the same macros become integers, and the check also covers the
// sign extension done when a 32-bit handle is passed to a call.
namespace sdk_insert_after_values {
using HWND = std::intptr_t;
static_assert(static_cast<std::intptr_t>(static_cast<std::int32_t>(kProjectTopmost)) ==
                  HWND_TOPMOST,
              "HWND_TOPMOST differs from the SDK");
static_assert(static_cast<std::intptr_t>(static_cast<std::int32_t>(kProjectNoTopmost)) ==
                  HWND_NOTOPMOST,
              "HWND_NOTOPMOST differs from the SDK");
} // namespace sdk_insert_after_values
