/*
 * Deliver decodes each packet and appends it to its client's list, which Take hands over and
 * empties; one mutex guards both, so joins on several threads can share an outbox.
 */
#pragma once
// An outbox that keeps, per client, what the rooms sent it, decoded.

#include <map>
#include <mutex>
#include <vector>

#include "services/protocol/relay/codec.h"
#include "services/relay/outbox.h"

namespace skyduel::relay {

class RecordingOutbox : public Outbox {
 public:
  void Deliver(const MemberRef& to, uint8_t channel, SharedPacket packet, bool) override {
    auto m = DecodeServerMessage(*packet);
    // A failed assertion returns from Deliver, so that packet is not kept.
    ASSERT_TRUE(m.ok()) << m.error().message;
    ASSERT_EQ(channel, ChannelOf(m.value()));
    std::lock_guard lock(mutex_);
    sent_[to.clientId].push_back(std::move(m).value());
  }

  std::vector<ServerMessage> Take(uint32_t clientId) {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_[clientId], {});
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, std::vector<ServerMessage>> sent_;
};

inline MemberRef Ref(uint32_t clientId) {
  return {0, clientId, clientId};
}

}  // namespace skyduel::relay
