#pragma once
// The window tree scan: walks the desktop's windows in z-order and builds three
// things that stay in step: the tree's nodes, the list of their windows (entry i
// belongs to the node with absolute index i), and the tray menu's window items.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/components.h"
#include "forms/tree_view.h"
#include "winapi/window_manager.h"

namespace veilon::inventory {

// The scanner options, read afresh at each window.
class ScanOptions {
public:
    virtual ~ScanOptions() = default;
    virtual bool ShowChildWindows() const = 0;
    virtual bool ShowSelfWindows() const = 0;
    virtual bool ShowCaptionlessWindows() const = 0;
    virtual bool ShowInvisibleWindows() const = 0;
};

// Picture numbers of the tree's image list.
namespace picture {
inline constexpr int kSelected = 0;
inline constexpr int kChildWithCaption = 1;
inline constexpr int kNoCaption = 2;
inline constexpr int kInvisibleWithCaption = 5;
inline constexpr int kTopLevelWithCaption = 6;
inline constexpr int kButton = 7;
inline constexpr int kStatic = 8;
inline constexpr int kInvisibleNoCaption = 9;
inline constexpr int kComboBox = 10;
} // namespace picture

// A full scan is given room for this many windows; more are listed all the same
// (the list grows), so the tree and the list never part.
inline constexpr std::size_t kScanRoom = 10000;

struct ScanState {
    std::vector<winapi::WindowHandle>& WindowHandles;
    std::int32_t& WindowCount;
};

class TreeScanner {
public:
    TreeScanner(winapi::WindowManager& wm, forms::TreeView& tree, ScanState state,
                const ScanOptions& options, std::vector<winapi::WindowHandle> ownWindows)
        : wm_(wm), tree_(tree), state_(state), options_(options),
          ownWindows_(std::move(ownWindows)) {}

    // Clears tree, list and tray menu, then lists every top-level window from the
    // top of the z-order (start is any top-level window) with its children, one
    // tray item per listed top-level window, then "-" and "Exit".
    void scanAll(winapi::WindowHandle start, forms::PopupMenu& tray,
                 const forms::MenuNotify& onWindowItem, const forms::MenuNotify& onExit);
    // Lists first and its following siblings below parent, recursively.
    // cloakedAbove: their top-level window is kept off the screen by the
    // system, so none of them, nor anything below them, is visible to the user.
    void scanChilds(winapi::WindowHandle first, forms::TreeNode* parent, bool cloakedAbove = false);

    // Node text: caption, else class name, else "<..>".
    static std::string nodeText(const std::string& caption, const std::string& className);

private:
    struct Listed {
        // The title as shown (UTF-8), read once: the filters and pictures ask
        // only whether it is empty, which the wide and the ANSI text are alike.
        std::string title;
        bool visible;
        bool cloaked = false;
    };
    // Applies the filters; fills what was read on the way when the window passes.
    // A window counts as visible when the user can see it: a cloaked top-level
    // window and everything below it do not. Only a visible top-level window
    // is asked whether it is cloaked; below it, cloakedAbove says.
    bool passes(winapi::WindowHandle window, bool topLevel, bool cloakedAbove, Listed& out);
    void append(winapi::WindowHandle window);

    winapi::WindowManager& wm_;
    forms::TreeView& tree_;
    ScanState state_;
    const ScanOptions& options_;
    std::vector<winapi::WindowHandle> ownWindows_;
};

} // namespace veilon::inventory
