#pragma once
// The main window: the window tree, the property editor, the alpha track bar,
// the main menu, the tray icon with its menu, and the start-up timers.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/change_guard.h"
#include "editor/readout.h"
#include "editor/restore.h"
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/outline.h"
#include "forms/tree_view.h"
#include "inventory/tree_scan.h"
#include "rules/enforcement.h"
#include "winapi/types.h"

namespace veilon::ui {

using winapi::WindowHandle;

class TFindForm;

class TForm1 : public forms::Form {
public:
    explicit TForm1(forms::Application& app);
    ~TForm1() override;

    // --- controls
    forms::StatusBar* StatusBar1;
    forms::TrackBar* TrackBar1;
    forms::Panel* Panel1;
    forms::Button* Button1;
    forms::PageControl* PageControl1;
    forms::TabSheet* TabSheet1;
    forms::TabSheet* TabSheet2;
    forms::TabSheet* TabSheet3;
    std::array<forms::CheckBox*, editor::kMaxBoxCode + 1> CheckBoxes{}; // by code
    forms::Edit* Edit1;
    forms::Edit* Edit2;
    forms::Edit* Edit3;
    forms::Edit* Edit4;
    forms::Button* BitBtn2;
    forms::Button* BitBtn1;
    forms::TreeView* Tree;
    forms::CheckBox& CheckBox(int code) const {
        return *CheckBoxes.at(static_cast<std::size_t>(code));
    }

    // --- components without a window
    forms::ImageList ImageList1;
    forms::MainMenu MainMenu1{"MainMenu1"};
    forms::MenuItem* Exit1;
    forms::MenuItem* Options2;
    forms::MenuItem* SelectcolorKey1;
    forms::MenuItem* Timeroptions1;
    forms::MenuItem* About1;
    forms::MenuItem* StartWithWindows1;
    // The window commands, in a menu of their own and on the tree's nodes.
    forms::MenuItem* FindWindow1;
    forms::MenuItem* FindNext1;
    forms::MenuItem* FindPrevious1;
    forms::MenuItem* PutBack1;
    forms::MenuItem* PutBackAll1;
    forms::MenuItem* CopyFacts1;
    forms::MenuItem* SaveSettings1;
    forms::PopupMenu TreeMenu{"TreeMenu"};
    forms::PopupMenu Popup{"Popup"};
    forms::TrayIcon RxTrayIcon1;
    forms::ColorDialog ColorDialog1;
    forms::Timer DownTimer;
    forms::Timer StartTimer;
    forms::Timer Timer;
    // Windows the system announces, and threads that answered, dealt with
    // between the ticks: a new window gets its rules as it appears. The work
    // starts at the loop's next turn; the timer brings the turns after it
    // while some remains (windows watched until they show, a turn's budget spent).
    forms::Timer Announced;
    // The selected window outlined on the screen once the selection rests.
    forms::WindowOutline Outline;
    forms::Timer OutlineDelay;
    // Runs while a change to the selected window is still under way after
    // its wait, to load the boxes again once it has ended.
    forms::Timer PendingChange;

    // --- state of the unit
    std::vector<WindowHandle> WindowHandles;
    std::int32_t WindowCount = 0;
    // AppliedHandles: the treated windows, kept by the enforcement.
    rules::Enforcer Enforcement{app().windowManager()};
    // What each window Veilon changed was before its first change.
    editor::RestoreKeeper Restore{app().windowManager()};
    bool RefreshingBoxes = false;
    std::int32_t LastStyleCode = 0;
    bool ExitAllowed = false;
    bool AutoApplyArmed = false;
    winapi::ModuleHandle User32Module = 0;
    winapi::ProcAddress SetLayeredProc = 0;

    // --- start-up and shutdown
    void FormCreate(forms::Control& sender);
    void FormDestroy(forms::Control& sender);
    void StartTimerTimer(forms::Timer& sender);
    void DownTimerTimer(forms::Timer& sender);

    // --- window tree
    void Button1Click(forms::Control& sender);
    void ScanAll();
    void ScanChilds(WindowHandle window, forms::TreeNode* parentNode);
    void TreeClick(forms::Control& sender);
    void TreeKeyUp(forms::Control& sender, std::uint16_t& key, forms::ShiftState shift);
    void TreeDblClick(forms::Control& sender);
    // The window of the selected node; 0 when no node is selected.
    WindowHandle SelectedWindow() const;
    void OutlineDelayTimer(forms::Timer& sender);

    // --- window facts
    std::string GetWClass(WindowHandle window) const;
    std::string GetWText(WindowHandle window) const;
    std::string GetWModule(WindowHandle window) const;
    std::string GetWTextEx(WindowHandle window) const;
    std::string GetCurrWinPos() const;

    // --- property editor
    void RefreshPro();
    void Chb(forms::Control& sender);
    void UpdatePro();
    void BitBtn2Click(forms::Control& sender);
    void Edit1KeyDown(forms::Control& sender, std::uint16_t& key, forms::ShiftState shift);

    // --- frame, tray and menus
    void FormCloseQuery(forms::Control& sender, bool& canClose);
    void FormGetMinMaxInfo(forms::MinMaxInfo& info);
    void RxTrayIcon1Click(forms::TrayIcon& sender, forms::MouseButton button);
    void OPEN1Click(forms::MenuItem& sender);
    void Exit1Click(forms::MenuItem& sender);
    void Exit2Click(forms::MenuItem& sender);
    void Options2Click(forms::MenuItem& sender);
    void SelectcolorKey1Click(forms::MenuItem& sender);
    void About1Click(forms::MenuItem& sender);
    void StartWithWindows1Click(forms::MenuItem& sender);
    // The item shows how Windows' start-up list stands now.
    void ShowStartWithWindows();

    // --- window commands
    void FindWindow1Click(forms::MenuItem& sender);
    void FindNext1Click(forms::MenuItem& sender);
    void FindPrevious1Click(forms::MenuItem& sender);
    void PutBack1Click(forms::MenuItem& sender);
    void PutBackAll1Click(forms::MenuItem& sender);
    void CopyFacts1Click(forms::MenuItem& sender);
    // Nodes of windows Veilon changed are drawn bold, the others not.
    void MarkChangedNodes();

    // --- pointed-window capture
    void RxTrayIcon1DblClick(forms::TrayIcon& sender);

    // --- finding a window: Ctrl+F, F3 and Shift+F3
    std::unique_ptr<TFindForm> FindForm; // made at its first use
    TFindForm& findForm();
    void FormShortCut(forms::Control& sender, std::uint16_t key, forms::ShiftState shift,
                      bool& handled);
    // The windows the scan counts as Veilon's own.
    std::vector<WindowHandle> ScannedOwnWindows() const;

    // --- saved rules
    void BitBtn1Click(forms::Control& sender);
    void TimerTimer(forms::Timer& sender);
    void AnnouncedTimer(forms::Timer& sender);
    rules::WalkScope enforcementScope() const;
    void ScanAllPro();
    void Timeroptions1Click(forms::MenuItem& sender);

private:
    winapi::WindowManager& wm() const { return app().windowManager(); }
    inventory::TreeScanner scanner();
    editor::PropertyEditorControls editorControls() const;
    void showStatus();
    // The user selected a node: the running outline ends and the delay starts
    // again. A key release that left the selection where it was changes nothing.
    void outlineSelection(bool clicked);
    // The program moved the selection itself: not outlined.
    void selectionSeen();
    std::vector<WindowHandle> ownWindows() const;
    // The window commands with their keys, for the menu bar and the tree's menu alike.
    void addWindowCommands(forms::MenuItem& menu);
    void findAgain(bool forward);
    // Marks the nodes again when what is kept has changed since.
    void markIfChanged();
    std::uint64_t markedRevision_ = 0;
    std::uint64_t seenSelectionMoves_ = 0;
    // One turn of the loop is asked for at a time, however much is announced.
    bool announcementsPosted_ = false;
    // A change to the selected window still under way after its wait: the
    // boxes are loaded again once it has ended, so they show what it did.
    editor::PendingPart pendingChange_;
    WindowHandle pendingWindow_ = 0; // the window of pendingChange_
    // Posted turns that come after the window is gone do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern TForm1* Form1;

} // namespace veilon::ui
