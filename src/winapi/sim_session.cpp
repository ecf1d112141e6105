/*
 * Lets one copy of the program at a time hold the place of a user name within a shared SimSession.
 * start() hands out a Copy, whose claim() takes the place if nobody else has it. A copy that was
 * turned down can call wakeFirst(), which runs the callback the holder gave to listen(). Copies
 * refer to the session without owning it, so the session must outlive them.
 */
#include <algorithm>

#include "winapi/session_instance.h"

namespace veilon::winapi {

class SimSession::Copy : public SessionInstance {
public:
    Copy(SimSession& session, std::string user) : session_(session), user_(std::move(user)) {}
    ~Copy() override {
        // A copy that was turned down must not free the place of the one that holds it.
        if (Place* place = placeOf(user_); place && place->holder == this) place->holder = nullptr;
    }
    bool claim() override {
        Place* place = placeOf(user_);
        if (!place) {
            session_.places_.push_back({user_, nullptr});
            place = &session_.places_.back();
        }
        // Claiming again by the holder succeeds.
        if (place->holder && place->holder != this) return false;
        place->holder = this;
        return true;
    }
    bool wakeFirst() override {
        Place* place = placeOf(user_);
        if (!place || !place->holder || place->holder == this || !place->holder->onWake_)
            return false;
        ++session_.wakesDelivered_;
        // A copy of its own: what it runs may end it, and the place with it.
        std::function<void()> onWake = place->holder->onWake_;
        onWake();
        return true;
    }
    void listen(std::function<void()> onWake) override { onWake_ = std::move(onWake); }

private:
    Place* placeOf(const std::string& user) {
        auto it = std::find_if(session_.places_.begin(), session_.places_.end(),
                               [&](const Place& p) { return p.user == user; });
        return it == session_.places_.end() ? nullptr : &*it;
    }
    SimSession& session_;
    std::string user_;
    std::function<void()> onWake_;
};

std::unique_ptr<SessionInstance> SimSession::start(const std::string& user) {
    return std::make_unique<Copy>(*this, user);
}

} // namespace veilon::winapi
