#pragma once
// Pointed-window capture: after the user has had two seconds to activate a window
// or put the pointer on it, that window is added to the tree as a root node of
// its own at the end, with its children, without the full scan's filters.
#include <cstdint>

#include "forms/components.h"
#include "forms/tree_view.h"
#include "inventory/tree_scan.h"
#include "winapi/window_manager.h"

namespace veilon::inventory {

inline constexpr const char* kPointedNodeText = "!!! Pointed window !!!";
inline constexpr std::uint32_t kPointingTime = 2000; // ms the user has to point

// How the user points at the window: the chooser's radio items, by index.
enum class PointBy { ActiveWindow = 0, WindowUnderPointer = 1 };

// Animates the tray icon while the user points, then reads the window pointed at.
// Blocks the calling thread for kPointingTime; 0 when there is no such window.
winapi::WindowHandle waitForPointedWindow(winapi::WindowManager& wm, forms::TrayIcon& tray,
                                          PointBy by);

// Appends window to the list and a root node "!!! Pointed window !!!" at the end
// of the tree, picture 1 when it has a caption and 2 when not, and, when
// showChildWindows, its children through the scanner (with the scan's filters).
forms::TreeNode& addPointedWindow(winapi::WindowManager& wm, TreeScanner& scanner,
                                  forms::TreeView& tree, ScanState state, bool showChildWindows,
                                  winapi::WindowHandle window);

} // namespace veilon::inventory
