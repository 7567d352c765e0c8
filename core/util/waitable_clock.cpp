/*
 * Provides two clocks that threads can wait on, one backed by the machine's time and one stepped
 * by hand. In the stepped clock a waiter registers its mutex and condition variable under mutex_
 * and then sleeps; advance moves the time, takes over the whole list and wakes each entry. A
 * waiter locks its own mutex first and mutex_ second, so advance lets go of mutex_ before it
 * touches a waiter's mutex; holding both would risk a deadlock.
 */
#include "core/util/waitable_clock.h"

#include <algorithm>

namespace zlv::core {

namespace {

class SystemWaitableClock final : public WaitableClock {
public:
    std::chrono::system_clock::time_point now() const override { return systemClock().now(); }
    CivilTime toLocal(std::chrono::system_clock::time_point t) const override { return systemClock().toLocal(t); }
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline) override {
        cv.wait_until(lock, deadline);
    }
};

}  // namespace

WaitableClock& systemWaitableClock() {
    static SystemWaitableClock clock;
    return clock;
}

SteppedClock::SteppedClock(std::chrono::system_clock::time_point start, std::chrono::minutes utcOffset)
    : fixed_(start, utcOffset) {}

std::chrono::system_clock::time_point SteppedClock::now() const {
    std::lock_guard<std::mutex> g(mutex_);
    return fixed_.now();
}

CivilTime SteppedClock::toLocal(std::chrono::system_clock::time_point t) const {
    std::lock_guard<std::mutex> g(mutex_);
    return fixed_.toLocal(t);
}

WaitableClock::SteadyTime SteppedClock::steadyNow() const {
    std::lock_guard<std::mutex> g(mutex_);
    return fixed_.steadyNow();
}

void SteppedClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // A deadline already reached returns without registering, since no further advance() may
        // come to wake the thread.
        if (fixed_.steadyNow() >= deadline) return;
        waiters_.push_back({lock.mutex(), &cv});
        changed_.notify_all();
    }
    // The caller's lock is held from the registration until wait() releases
    // it, and advance() takes that lock before notifying: no wake-up is lost.
    cv.wait(lock);
    // After a wake-up by advance() the list has already been emptied; after another notification
    // or a spurious wake-up the entry is still there and has to go.
    std::lock_guard<std::mutex> g(mutex_);
    const auto it = std::find_if(waiters_.begin(), waiters_.end(),
                                 [&](const Waiter& w) { return w.cv == &cv && w.mutex == lock.mutex(); });
    if (it != waiters_.end()) waiters_.erase(it);
    changed_.notify_all();
}

// The calling thread must not hold the mutex of a registered waiter, because that mutex is locked
// below.
void SteppedClock::advance(std::chrono::milliseconds d) {
    std::vector<Waiter> toWake;
    {
        std::lock_guard<std::mutex> g(mutex_);
        fixed_.advance(d);
        // Every waiter re-tests its deadline once woken; it registers again
        // when it goes back to waiting.
        toWake.swap(waiters_);
        changed_.notify_all();
    }
    for (const Waiter& w : toWake) {
        { std::lock_guard<std::mutex> g(*w.mutex); }
        w.cv->notify_all();
    }
}

bool SteppedClock::awaitWaiters(std::size_t n, std::chrono::milliseconds realLimit) const {
    std::unique_lock<std::mutex> g(mutex_);
    // changed_ is notified when waiters_ grows or shrinks, and the predicate also counts waiters
    // that registered before this call.
    return changed_.wait_for(g, realLimit, [&] { return waiters_.size() >= n; });
}

}  // namespace zlv::core
