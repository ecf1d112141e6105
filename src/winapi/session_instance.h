#pragma once
// One Veilon per user session. A user may start veilon.exe while a copy runs
// (a Startup shortcut, then a double click); two copies would each enforce and
// save a table of rules of their own, so a rule saved in one would be lost at
// the next save in the other. The first start in a session takes the
// session's place; a later start finds the copy that holds it, asks it to
// bring its main window up, and ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veilon::winapi {

class SessionInstance {
public:
    virtual ~SessionInstance() = default;
    // Takes the session's place for this copy; false when another copy of
    // the same user in the same session holds it. The place is let go when
    // this object goes (or the process ends).
    virtual bool claim() = 0;
    // A later start: asks the copy that holds the place to bring its main
    // window up. False when no copy answered in time (one ending just now).
    virtual bool wakeFirst() = 0;
    // The copy that holds the place: `onWake` runs on the loop's thread each
    // time a later start asks; an empty function stops listening.
    virtual void listen(std::function<void()> onWake) = 0;
};

// The real one, in the windows build: a named mutex in the session's Local
// namespace and a message-only window, both named for the user.
std::unique_ptr<SessionInstance> platform_session_instance();

// Sessions of the simulated desktop: copies started in one SimSession see
// each other, copies of another session or another user do not. The copies
// go before their session.
class SimSession {
public:
    // One start of the program by `user`.
    std::unique_ptr<SessionInstance> start(const std::string& user = "user");
    // How many wakes reached a copy that listens.
    int wakesDelivered() const { return wakesDelivered_; }

private:
    class Copy;
    struct Place {
        std::string user;
        Copy* holder = nullptr;
    };
    std::vector<Place> places_;
    int wakesDelivered_ = 0;
};

} // namespace veilon::winapi
