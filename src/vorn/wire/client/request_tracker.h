// Pending callback-style requests of one client object, keyed by the serial the server echoes.
#ifndef SRC_VORN_WIRE_CLIENT_REQUEST_TRACKER_H_
#define SRC_VORN_WIRE_CLIENT_REQUEST_TRACKER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace vorn::wire::client {

template <typename Request>
class RequestTracker {
  public:
    // Serials start at 1 and only grow.
    uint64_t Add(Request request) {
        uint64_t serial = ++lastSerial_;
        requests_.emplace(serial, std::move(request));
        return serial;
    }

    std::optional<Request> Take(uint64_t serial) {
        auto found = requests_.find(serial);
        if (found == requests_.end()) {
            return std::nullopt;
        }
        Request request = std::move(found->second);
        requests_.erase(found);
        return request;
    }

    // Hands every pending request to `answer`, in serial order. Callbacks that `answer` runs
    // may add requests; they are answered in a further pass.
    template <typename Answer>
    void DrainAll(Answer&& answer) {
        while (!requests_.empty()) {
            std::map<uint64_t, Request> taken;
            taken.swap(requests_);
            for (auto& [serial, request] : taken) {
                answer(request);
            }
        }
    }

    bool empty() const { return requests_.empty(); }

  private:
    uint64_t lastSerial_ = 0;
    std::map<uint64_t, Request> requests_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_REQUEST_TRACKER_H_
