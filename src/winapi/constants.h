/*
 * Turns one list of name and value pairs into typed compile-time integers, so code can use the
 * Win32 names without including a Windows header here. The list is an X-macro: it takes another
 * macro as its argument and applies it to each pair in turn. The definitions below are one such
 * pass, and a check against the SDK can run a different macro over the same pairs. Every listed
 * value comes out as a signed 32-bit integer, so callers that hold unsigned flags cast at the
 * point of use. The two insert-after values stand apart because they have the type WindowHandle.
 */
#pragma once
// The window-manager constants the program uses, with their Win32 names and values.
// The windows build checks every one of them against the SDK (win32/sdk_check.cpp).
#include <cstdint>

#include "winapi/types.h"

namespace veilon::winapi {

// X-macro list: name, value. Keeps this table and the SDK check in step.
#define VEILON_WINAPI_CONSTANTS(X)                                                                 \
    X(GWL_STYLE, -16)                                                                              \
    X(GWL_EXSTYLE, -20)                                                                            \
    X(GW_HWNDFIRST, 0)                                                                             \
    X(GW_HWNDNEXT, 2)                                                                              \
    X(GW_CHILD, 5)                                                                                 \
    X(WS_EX_TOPMOST, 0x00000008)                                                                   \
    X(WS_EX_TRANSPARENT, 0x00000020)                                                               \
    X(WS_EX_TOOLWINDOW, 0x00000080)                                                                \
    X(WS_EX_CLIENTEDGE, 0x00000200)                                                                \
    X(WS_EX_RIGHT, 0x00001000)                                                                     \
    X(WS_EX_LEFTSCROLLBAR, 0x00004000)                                                             \
    X(WS_EX_STATICEDGE, 0x00020000)                                                                \
    X(WS_EX_APPWINDOW, 0x00040000)                                                                 \
    X(WS_EX_LAYERED, 0x00080000)                                                                   \
    X(WS_EX_LAYOUTRTL, 0x00400000)                                                                 \
    X(WS_EX_NOACTIVATE, 0x08000000)                                                                \
    X(WS_MAXIMIZEBOX, 0x00010000)                                                                  \
    X(WS_MINIMIZEBOX, 0x00020000)                                                                  \
    X(WS_THICKFRAME, 0x00040000)                                                                   \
    X(WS_SYSMENU, 0x00080000)                                                                      \
    X(WS_HSCROLL, 0x00100000)                                                                      \
    X(WS_VSCROLL, 0x00200000)                                                                      \
    X(WS_DLGFRAME, 0x00400000)                                                                     \
    X(WS_BORDER, 0x00800000)                                                                       \
    X(WS_CAPTION, 0x00C00000)                                                                      \
    X(WS_MAXIMIZE, 0x01000000)                                                                     \
    X(WS_CLIPCHILDREN, 0x02000000)                                                                 \
    X(WS_CLIPSIBLINGS, 0x04000000)                                                                 \
    X(WS_DISABLED, 0x08000000)                                                                     \
    X(WS_VISIBLE, 0x10000000)                                                                      \
    X(WS_MINIMIZE, 0x20000000)                                                                     \
    X(WS_CHILD, 0x40000000)                                                                        \
    X(WS_POPUP, static_cast<std::int32_t>(0x80000000u))                                            \
    X(BS_TYPEMASK, 0x0000000F)                                                                     \
    X(BS_GROUPBOX, 0x00000007)                                                                     \
    X(SS_NOTIFY, 0x00000100)                                                                       \
    X(SWP_NOSIZE, 0x0001)                                                                          \
    X(SWP_NOMOVE, 0x0002)                                                                          \
    X(SWP_NOZORDER, 0x0004)                                                                        \
    X(SWP_NOACTIVATE, 0x0010)                                                                      \
    X(SWP_FRAMECHANGED, 0x0020)                                                                    \
    X(SWP_ASYNCWINDOWPOS, 0x4000)                                                                  \
    X(SW_HIDE, 0)                                                                                  \
    X(SW_SHOWNORMAL, 1)                                                                            \
    X(SW_SHOW, 5)                                                                                  \
    X(AW_HIDE, 0x00010000)                                                                         \
    X(AW_BLEND, 0x00080000)                                                                        \
    X(LWA_COLORKEY, 0x1)                                                                           \
    X(LWA_ALPHA, 0x2)                                                                              \
    X(WM_PAINT, 0x000F)                                                                            \
    X(VK_RETURN, 0x0D)                                                                             \
    X(VK_ESCAPE, 0x1B)                                                                             \
    X(VK_F3, 0x72)                                                                                 \
    X(ERROR_DLL_NOT_FOUND, 1157)                                                                   \
    X(ERROR_ACCESS_DENIED, 5)                                                                      \
    X(CLR_INVALID, static_cast<std::int32_t>(0xFFFFFFFFu))                                         \
    X(MONITOR_DEFAULTTONULL, 0x0)                                                                  \
    X(MONITOR_DEFAULTTONEAREST, 0x2)                                                               \
    X(EVENT_OBJECT_CREATE, 0x8000)                                                                 \
    X(EVENT_OBJECT_DESTROY, 0x8001)                                                                \
    X(EVENT_OBJECT_SHOW, 0x8002)                                                                   \
    X(EVENT_OBJECT_HIDE, 0x8003)                                                                   \
    X(EVENT_OBJECT_NAMECHANGE, 0x800C)                                                             \
    X(EVENT_OBJECT_PARENTCHANGE, 0x800F)                                                           \
    X(OBJID_WINDOW, 0)                                                                             \
    X(OBJID_CARET, -8)                                                                             \
    X(OBJID_CLIENT, -4)                                                                            \
    X(CHILDID_SELF, 0)

// X(GWL_STYLE, -16) becomes "inline constexpr std::int32_t GWL_STYLE = -16;". The variable is
// inline so that every source file including this header shares one definition. The type is signed
// because indexes and object ids such as -16 and -8 are negative. Values with the top bit set
// carry a cast in the list: 0x80000000 is 2147483648, one more than a signed 32-bit integer holds,
// and turns into -2147483648, while 0xFFFFFFFF turns into -1. Widening such a constant to 64 bits
// extends the sign, so cast it to a 32-bit unsigned type first.
#define VEILON_DEFINE_CONSTANT(name, value) inline constexpr std::int32_t name = value;
// Runs the whole list through the macro, so a new constant needs one new X line and nothing here.
// None of the names may be a macro at this point: with a Windows header included earlier, SW_HIDE
// would already be replaced by 0 and the declaration would not compile. Including that header
// later breaks uses of the names instead, because macros ignore namespaces. For the same reason
// the helper macro is undefined straight after use, while the list macro stays defined for other
// passes.
VEILON_WINAPI_CONSTANTS(VEILON_DEFINE_CONSTANT)
#undef VEILON_DEFINE_CONSTANT

// Insert-after values of SetWindowPos, as 32-bit handles.
inline constexpr WindowHandle HWND_TOPMOST = static_cast<WindowHandle>(-1);
// Handles are unsigned here, so -1 and -2 wrap to 0xFFFFFFFF and 0xFFFFFFFE. They mark a place in
// the stacking order and name no window. A real HWND is pointer-sized, so in a 64-bit build these
// values must be sign-extended on the way to SetWindowPos; zero-extended, 0x00000000FFFFFFFE would
// no longer equal the system's own HWND_NOTOPMOST. Passing this one takes a window out of the
// topmost band, which is how the effect of HWND_TOPMOST is undone.
inline constexpr WindowHandle HWND_NOTOPMOST = static_cast<WindowHandle>(-2);

} // namespace veilon::winapi
