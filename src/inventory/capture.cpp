#include "inventory/capture.h"

#include "inventory/window_facts.h"
#include "winapi/constants.h"

namespace veilon::inventory {

using winapi::WindowHandle;

WindowHandle waitForPointedWindow(winapi::WindowManager& wm, forms::TrayIcon& tray, PointBy by) {
    {
        // The animation runs on the icon's own thread, so it shows during the wait;
        // it stops also when the wait fails.
        struct Animation {
            forms::TrayIcon& tray;
            ~Animation() { tray.setAnimated(false); }
        } animation{tray};
        tray.setAnimated(true);
        wm.Sleep(kPointingTime);
    }
    winapi::Point at = wm.GetCursorPos();
    if (by == PointBy::ActiveWindow) return wm.GetForegroundWindow();
    return wm.WindowFromPoint(at);
}

forms::TreeNode& addPointedWindow(winapi::WindowManager& wm, TreeScanner& scanner,
                                  forms::TreeView& tree, ScanState state, bool showChildWindows,
                                  WindowHandle window) {
    // The new root's absolute index is the old count: the list stays in step with the tree.
    state.WindowHandles.push_back(window);
    ++state.WindowCount;
    forms::TreeNode* node = tree.addRoot(kPointedNodeText);
    node->setImageIndex(GetWText(wm, window).empty() ? picture::kNoCaption
                                                     : picture::kChildWithCaption);
    // A missing window has no children to list.
    if (showChildWindows && window)
        scanner.scanChilds(wm.GetWindow(window, winapi::GW_CHILD), node,
                           wm.IsWindowVisible(window) && wm.IsWindowCloaked(window));
    return *node;
}

} // namespace veilon::inventory
