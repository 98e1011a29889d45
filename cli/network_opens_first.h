#pragma once
// In a run of several ports, the ports on other machines open before the local ones. A server
// on this machine (ser2net) opens its device as a connection is made, so a local port of the
// same run that leads to that device then finds it held and is refused by name: one device,
// one session, whichever way it was named.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

namespace quillmate::cli {

class NetworkOpensFirst {
public:
    // Ends a local port's wait for the network port of job; again for the same job does nothing.
    void ended(std::size_t job) {
        const std::lock_guard guard(lock_);
        if (waiting_.erase(job) > 0) changed_.notify_all();
    }
    // The network port of job is still to open.
    void expect(std::size_t job) {
        const std::lock_guard guard(lock_);
        waiting_.insert(job);
    }
    // Until every expected network port has opened or failed to: their opens are bounded,
    // and a quit ends them early.
    void awaitNetworkOpens() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return waiting_.empty(); });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::set<std::size_t> waiting_;
};

}  // namespace quillmate::cli
