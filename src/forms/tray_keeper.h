#pragma once
// Keeps the tray icon in the notification area for as long as it should be
// there. The shell may refuse an icon or time out (at log-on it is often not
// ready yet) and forgets every icon when it starts again; an icon that should
// be there and is not is added again when the shell announces its start
// (TaskbarCreated) and on a retry timer, with the picture and tip of the moment.
#include <cstdint>
#include <mutex>
#include <string>

namespace veilon::forms {

class TrayKeeper {
public:
    struct Look {
        int picture = 0; // icon resource id: the static icon or an animation frame
        std::string tip;
        bool operator==(const Look&) const = default;
    };

    // The notification area; each call tells whether the shell took it.
    class Shell {
    public:
        virtual ~Shell() = default;
        virtual bool add(const Look& look) = 0;
        virtual bool modify(const Look& look) = 0;
        virtual bool remove() = 0;
        // The icon should be there and is not: call retry() every kRetryInterval
        // until it answers false. May come from the animation's thread.
        virtual void retryLater() = 0;
    };

    static constexpr std::uint32_t kRetryInterval = 2000;

    explicit TrayKeeper(Shell& shell) : shell_(shell) {}
    TrayKeeper(const TrayKeeper&) = delete;
    TrayKeeper& operator=(const TrayKeeper&) = delete;

    // The icon should be there, looking so.
    void show(const Look& look);
    // Another picture, same tip (an animation frame; from any thread).
    void showPicture(int picture);
    // The icon should be gone.
    void hide();
    // The shell (re)started with an empty notification area.
    void shellStarted();
    // The retry timer: true while the icon is still missing.
    bool retry();

    Look look() const;
    bool inArea() const;

private:
    // With the lock held: the icon should be there and is not.
    void putBack();

    mutable std::mutex mutex_;
    Shell& shell_;
    bool wanted_ = false;
    bool inArea_ = false;
    Look look_;
};

} // namespace veilon::forms
