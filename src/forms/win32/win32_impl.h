#pragma once
// What the files of the win32 back end share: the mirror of one control
// (NativePeer), the back end's state (Win32Backend::Impl) and a few helpers.
// Private to src/forms/win32; includes <windows.h>.
// Project headers first: their Win32-named constants must not meet the SDK's macros.
#include "forms/win32/win32_backend.h"

#include <atomic>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "forms/controls.h"
#include "forms/drag_picture.h"
#include "forms/form.h"
#include "forms/outline.h"
#include "forms/timer_schedule.h"
#include "forms/tray_keeper.h"
#include "forms/tray_notices.h"
#include "forms/tree_view.h"
#include "winapi/win32/real_startup_registry.h"
#include "winapi/win32/real_window_manager.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include "res/resource_ids.h"

namespace veilon::forms {

namespace win32 {

constexpr UINT kTrayMessage = Win32Backend::kTrayCallbackMessage;
static_assert(kTrayMessage == WM_APP + 1);
constexpr UINT kTrayId = 1;
// Asks the GUI thread to start the tray icon's retry timer.
constexpr UINT kTrayRetryMessage = WM_APP + 2;
// Runs the handlers posted to the loop (Backend::post).
constexpr UINT kPostedMessage = WM_APP + 3;
// Timer ids of the application window: the tray's retry, then the forms' timers.
constexpr UINT_PTR kTrayRetryTimer = 1;
constexpr UINT_PTR kFirstFormsTimerId = 16;
constexpr UINT kFirstMenuId = 1000;
constexpr const char* kAppClass = "VeilonApplication";
constexpr const char* kPanelClass = "VeilonPanel";

inline HINSTANCE instance() {
    return GetModuleHandleA(nullptr);
}

inline COLORREF toColorRef(Color c) {
    // System colours carry their index in the low byte under a marker in the top byte.
    std::uint32_t top = c >> 24;
    if (top == 0x80 || top == 0xFF) return GetSysColor(static_cast<int>(c & 0xFF));
    return static_cast<COLORREF>(c & 0x00FFFFFF);
}

// A text shown to the user (tree nodes, menu items, status panels, hints) is
// UTF-8, so a title shows in its own script; the wide controls take it. A text
// that is no valid UTF-8 is an ANSI one of the system's code page.
inline std::wstring shownText(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    UINT codePage = CP_UTF8;
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length == 0) {
        codePage = CP_ACP;
        length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

// The one back end of the process, for window procedures.
extern Win32Backend::Impl* g_impl;

// Display scale (dpi.cpp): the dpi of a window's monitor, the screen's, and the
// frame of a window with these styles at a dpi (left + right, top + bottom).
int windowDpi(HWND hwnd);
int screenDpi();
SIZE frameAtDpi(DWORD style, DWORD ex, bool menu, int dpi);
// WM_GETDPISCALEDSIZE (Windows 10 1703), which the SDK headers declare for newer targets only.
constexpr UINT kGetDpiScaledSize = 0x02E4;

// The height of a control's window: a combo box's reaches over its dropped
// list (control_creation.cpp).
int nativeHeight(const Control& control);

// Window classes and procedures (window_procedures.cpp).
void registerClasses();
void registerFormClass(const std::string& name);
// Lets the program see the keys of an edit field or a tree view.
void subclassForKeys(HWND hwnd);

} // namespace win32

// Mirror of one control: its native window(s) and the reactions to input.
class NativePeer : public ControlPeer {
public:
    NativePeer(Win32Backend::Impl& impl, Control& control, HWND hwnd)
        : impl_(impl), control_(control), hwnd_(hwnd) {}
    ~NativePeer() override;
    void changed(Change what) override;
    void treeNodeAdded(TreeNode& node) override;
    void treeNodeChanged(TreeNode& node) override;
    void treeCleared() override;
    void treeUpdating(bool on) override;

    Control& control() { return control_; }
    HWND hwnd() const { return hwnd_; }
    std::vector<HWND> radios; // the items of a radio group
    bool clipped = false;     // a window region cuts it back under later siblings

    void command(HWND from, WORD code);
    LRESULT notify(NMHDR* header);
    void scrolled();

private:
    void setBoundsNative();
    std::string nativeText() const;
    void syncItems();
    void syncPage();
    Win32Backend::Impl& impl_;
    Control& control_;
    HWND hwnd_;
};

struct Win32Backend::Impl {
    Application* app = nullptr;
    winapi::RealWindowManager wm;
    HWND appWindow = nullptr;
    UINT taskbarCreated = 0;
    bool quitting = false;
    int muted = 0;                // >0 while the program itself changes native controls
    std::vector<HWND> modalForms; // the forms in a modal loop, innermost last
    // Handlers posted to the loop; one kPostedMessage is out for all of them.
    std::vector<std::function<void()>> posted;
    bool postedMessageOut = false;

    std::unordered_map<HWND, NativePeer*> peers;
    std::unordered_map<HWND, Form*> forms;
    std::vector<std::pair<Font, HFONT>> fonts;
    std::map<Color, HBRUSH> brushes;
    std::map<std::pair<int, int>, HIMAGELIST> pictureLists; // by resource id and dpi
    std::map<int, HBITMAP> decodedPictures; // decoded pictures by resource id; null: undecodable

    // SetTimer timers of the application window, on the performance counter.
    struct SystemTimers : TimerSchedule::SystemTimers {
        explicit SystemTimers(Impl& i) : impl(i) {}
        void set(std::uintptr_t id, std::uint32_t interval) override;
        void kill(std::uintptr_t id) override;
        double now() override;
        Impl& impl;
    };
    SystemTimers timerSystem{*this};
    TimerSchedule timers{timerSystem, win32::kFirstFormsTimerId};

    // Menus: each command id maps to its item while the native menu exists.
    std::map<UINT, MenuItem*> menuItems;
    UINT nextMenuId = win32::kFirstMenuId;
    std::map<Form*, HMENU> formMenus;
    // The submenus of the forms' menu bars, by their native menu: each is
    // told before it opens, and its items then show the model as it stands.
    std::map<HMENU, MenuItem*> submenus;
    void initMenuPopup(HMENU menu);
    std::unique_ptr<winapi::StartupRegistry> startupRegistry;

    // Tray icon and its animation thread, which touches nothing but the icon.
    struct TrayShell : TrayKeeper::Shell {
        explicit TrayShell(Impl& i) : impl(i) {}
        bool add(const TrayKeeper::Look& look) override;
        bool modify(const TrayKeeper::Look& look) override;
        bool remove() override;
        void retryLater() override;
        bool call(DWORD message, const TrayKeeper::Look* look);
        Impl& impl;
    };
    TrayIcon* tray = nullptr;
    // Whether the shell took version 4 at the last add (the animation's thread may add).
    std::atomic<bool> trayVersion4{false};
    TrayNotices trayNotices;
    std::map<int, HICON> trayIcons; // by resource id, loaded before the animation starts
    TrayShell trayShell{*this};
    TrayKeeper trayKeeper{trayShell};
    std::thread animation;
    std::mutex animationMutex;
    std::condition_variable animationWake;
    bool animationStop = false;
    std::atomic<int> framesShown{0};

    Impl() = default;

    // --- resources (resources.cpp)
    HFONT font(const Font& f);
    HBRUSH brush(Color c);
    HICON loadIcon(int id, int size);

    // --- display scale (dpi.cpp)
    // The control's font at its form's dpi.
    HFONT fontOf(const Control& c);
    // Pictures of a bitmap resource cut into cells of a design size, at dpi.
    HIMAGELIST pictures(int resourceId, int cellWidth, int cellHeight, int dpi);
    void setButtonPicture(HWND hwnd, const Button& button);
    void setTreePictures(HWND hwnd, const TreeView& tree);
    void fitPages(HWND hwnd, PageControl& pages);
    void fitTrackBar(HWND hwnd, const TrackBar& bar);
    void fitLabel(HWND hwnd, Label& label);
    // A form's design outer size at dpi: the client area it leaves at 96 dpi, scaled,
    // in the window's frame for dpi.
    SIZE outerSize(HWND hwnd, SIZE designOuter, int dpi);
    // Fonts, pictures and the dpi-dependent settings of a control and its children.
    void rescaleNative(Control& c);
    // WM_DPICHANGED: the form takes the suggested rectangle and lays itself out again.
    void dpiChanged(Form& form, HWND hwnd, int dpi, const RECT& suggested);
    // WM_GETDPISCALEDSIZE: the window size for the new dpi.
    SIZE dpiScaledSize(Form& form, HWND hwnd, int dpi);

    NativePeer* peerOf(HWND h) {
        auto it = peers.find(h);
        return it == peers.end() ? nullptr : it->second;
    }

    // --- creation (control_creation.cpp)
    void createControl(Control& c, HWND parent);
    // The children of a container, in tab order so the native z-order gives the
    // same keyboard order; then the frames go under the rest.
    void createChildren(Control& container, HWND hwnd);
    // Frames (bevels, group boxes) lie under the controls they surround, as the
    // framework's graphic controls lie on their parent's face.
    void sendFramesToBottom(Control& container);
    static bool liesOnFace(const Control& c);
    void clipOverlaps(Control& container);

    // --- menus (menus.cpp)
    HMENU buildMenu(MenuItem& menu, bool popup);
    void applyHint(Control& control, HWND hwnd);
    void dispatchMenuCommand(UINT id);

    // --- messages (window_procedures.cpp)
    LRESULT formMessage(Form& form, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool commonMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    LRESULT appMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // --- drawing (drawing.cpp)
    // Colours of a static control or button: sets the DC's colours, returns the background brush.
    HBRUSH controlColors(HDC dc, HWND control);
    // Owner-drawn controls: labels with their shadow, bevels, group frames.
    bool drawItem(const DRAWITEMSTRUCT& draw);

    // --- timers (timers.cpp)
    // A WM_TIMER of the application window.
    void timerMessage(UINT_PTR id);
    // Ticks every timer already due, earliest first.
    void tickDueTimers();

    // --- pictures (pictures.cpp)
    HBITMAP picture(int resourceId);
    // At its design size scaled to the image control's dpi.
    void drawPicture(HDC dc, const Image& image, int x, int y);
    SIZE pictureSize(const Image& image);
    // Where an image control's picture lies, in its parent's coordinates.
    winapi::Point pictureOrigin(const Image& image);
    // The parts of pictures under a transparent control, drawn into its DC.
    void drawPicturesBehind(HDC dc, const Control& control);

    // --- loop (message_loop.cpp)
    bool pumpOne(bool wait);
    bool shortCut(Form& form, const MSG& m);
    // Gives the form's active control the focus (the form is active).
    void focusActiveControl(Form& form);

    // --- tray (tray.cpp)
    // Lets the shell's TaskbarCreated through to an elevated Veilon.
    void allowTaskbarCreated();
    void startAnimation();
    void stopAnimation();

    // --- drag pictures (drag_picture.cpp)
    void dragPictureCreated(HWND hwnd);
    // Takes the pointer (cross-hair) when a drag starts, lets it go when it ends.
    void dragCaptureChanged(HWND hwnd, const DragPicture& picture);
    void drawDragPicture(HDC dc, const DragPicture& picture, const RECT& r);

    // --- the outline window (outline.cpp); null while there is none
    HWND outlineWindow = nullptr;
    void showOutline(const WindowOutline& outline);
    void hideOutline();
};

} // namespace veilon::forms
