#pragma once
// Components without a window of their own: menus, timers, tray icon, image list,
// colour dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/control.h"

namespace veilon::forms {

class MenuItem;
using MenuNotify = std::function<void(MenuItem& sender)>;

class MenuItem {
public:
    MenuItem(std::string name, std::string caption, MenuItem* parent = nullptr);
    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    bool isSeparator() const { return caption_ == "-"; }
    MenuItem* parent() const { return parent_; }
    const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }
    std::size_t count() const { return items_.size(); }
    MenuItem* item(std::size_t i) const { return items_[i].get(); }
    MenuItem* add(std::string name, std::string caption, MenuNotify onClick = {});
    // The same, placed before the item now at `index` (at the end past the last).
    MenuItem* insert(std::size_t index, std::string name, std::string caption,
                     MenuNotify onClick = {});
    void clear();
    void setCaption(std::string caption);
    // A check mark before the caption.
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    // The key that runs the item, as shown after its caption ("Ctrl+F"); the
    // form's own shortcut handler runs it.
    const std::string& shortCut() const { return shortCut_; }
    void setShortCut(std::string keys);
    MenuNotify OnClick;
    // Runs before the item's submenu opens, so its items can show how things
    // stand at that moment.
    MenuNotify OnOpen;
    // The submenu of this item opens from user input.
    void userOpen(Application& app);
    // A click on the item from user input; errors reach the standard error box.
    void userClick(Application& app);
    // Back ends mark the menu as changed and rebuild their native menu from it.
    std::uint64_t revision() const;

private:
    void touch();
    std::string name_, caption_, shortCut_;
    bool checked_ = false;
    MenuItem* parent_;
    std::vector<std::unique_ptr<MenuItem>> items_;
    std::uint64_t revision_ = 0;
};

// The menu bar of a form: its items are the top-level menus.
class MainMenu : public MenuItem {
public:
    explicit MainMenu(std::string name) : MenuItem(std::move(name), "") {}
};

class PopupMenu : public MenuItem {
public:
    explicit PopupMenu(std::string name) : MenuItem(std::move(name), "") {}
    // Runs before the menu opens.
    std::function<void(PopupMenu& sender)> OnPopup;
};

class Timer {
public:
    Timer(Application& app, std::string name, std::uint32_t interval, bool enabled = true);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    const std::string& name() const { return name_; }
    std::uint32_t interval() const { return interval_; }
    // A new interval restarts the count; 0 never fires.
    void setInterval(std::uint32_t ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool running() const { return enabled_ && interval_ > 0; }
    std::function<void(Timer& sender)> OnTimer;
    // Called by the event loop when the timer is due.
    void fire();

private:
    Application& app_;
    std::string name_;
    std::uint32_t interval_;
    bool enabled_;
};

enum class MouseButton { Left, Right, Middle };

class TrayIcon {
public:
    TrayIcon(Application& app, std::string name);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    const std::string& hint() const { return hint_; }
    void setHint(std::string hint);
    // Icon resources: the static icon and the animation frames.
    int iconId = 0;
    std::vector<int> frameIds;
    std::uint32_t frameInterval = 150;
    bool animated() const { return animated_; }
    void setAnimated(bool on);
    bool present() const { return present_; }
    void setPresent(bool on);
    PopupMenu* popupMenu = nullptr;

    std::function<void(TrayIcon& sender, MouseButton button)> OnClick;
    std::function<void(TrayIcon& sender)> OnDblClick;

    // User input, as the tray reports it: a left click (on release), a right click
    // (opens the popup menu, no click event), a double click (each release within it
    // also clicks, then the double click).
    void userClick();
    void userRightClick(winapi::Point at);
    void userDblClick();
    // What a back end reports for the double click message itself.
    void userDoubleClickMessage();

private:
    bool deferredDuringChange(std::function<void()> action);
    Application& app_;
    std::string hint_;
    bool animated_ = false;
    bool present_ = false;
};

class ImageList {
public:
    int width = 16, height = 16;
    int count = 0;
    int resourceId = 0;
    bool masked = true;
};

class ColorDialog {
public:
    Color color = kBlack; // the colour it opens on; after a confirmed run, the chosen one
    bool fullOpen = false;
};

} // namespace veilon::forms
