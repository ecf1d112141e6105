#pragma once
// A window's outline on the screen: a frame drawn just inside a rectangle, shown
// a few times and then gone. One window of the program's own draws it; the back
// end makes that window when it is first needed and again whenever something
// has destroyed it. The window never takes the activation and lets the pointer
// through, so whatever lies inside the frame stays where the user's input goes.
#include <cstdint>
#include <string>

#include "forms/components.h"
#include "winapi/types.h"

namespace veilon::forms {

class Application;

class WindowOutline {
public:
    // Frame width in design pixels; the back end scales it by the dpi of the
    // monitor the rectangle lies on.
    static constexpr int kDesignThickness = 3;
    static constexpr std::uint32_t kShownMs = 180;
    static constexpr std::uint32_t kHiddenMs = 120;
    static constexpr int kFlashes = 3;

    WindowOutline(Application& app, std::string name);
    ~WindowOutline();
    WindowOutline(const WindowOutline&) = delete;
    WindowOutline& operator=(const WindowOutline&) = delete;

    const std::string& name() const { return name_; }
    // Ends a running outline and starts one around rect (screen pixels), read
    // now: the frame does not follow a window that moves meanwhile.
    void flash(const winapi::Rect& rect);
    // Ends a running outline and keeps the frame around rect until stop() or
    // another outline: a finder's, which follows the pointer. Held again with
    // another rectangle, the frame moves there without going off the screen.
    void hold(const winapi::Rect& rect);
    bool held() const { return held_; }
    // Ends a running outline; its frame goes at once.
    void stop();
    bool running() const { return held_ || phase_ > 0; }
    // Whether the frame is on the screen at this moment.
    bool frameShown() const { return held_ || phase_ % 2 == 1; }
    const winapi::Rect& rect() const { return rect_; }
    // The window that draws the frame; 0 while there is none.
    winapi::WindowHandle handle() const;

private:
    void nextPhase();
    void enterPhase(int phase);

    Application& app_;
    std::string name_;
    winapi::Rect rect_;
    // 0: idle; 1, 3, 5 ...: the frame shown; 2, 4 ...: hidden between flashes.
    int phase_ = 0;
    bool held_ = false;
    Timer phaseTimer_;
};

} // namespace veilon::forms
