/*
 * Keeps a byte count per slot beside a budget shared by the slots. Bytes enter through Reserve,
 * Attach ties them to a packet, and ENet's free callback returns them through Release. The amount
 * reserved must therefore equal the packet's dataLength, or the counts drift.
 */
#include "services/relay/slot_queues.h"

namespace skyduel::relay {

SlotQueues::SlotQueues(size_t slots, size_t perClient, ByteBudget& total)
    : slotCount_(slots), perClient_(perClient), total_(total), slots_(new Slot[slots]) {
  for (size_t i = 0; i < slots; ++i) slots_[i].owner = this;
}

bool SlotQueues::Reserve(uint32_t slot, size_t bytes) {
  if (slot >= slotCount_) return false;
  std::atomic<size_t>& queued = slots_[slot].bytes;
  // Adds first and checks after, so two threads cannot both claim the same last room. With a bound
  // of 100 and 80 queued, asking for 30 gives 110 and is undone.
  if (queued.fetch_add(bytes, std::memory_order_relaxed) + bytes > perClient_) {
    queued.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  if (total_.TryTake(bytes)) return true;
  // The relay's budget refused, so the client's share goes back too.
  queued.fetch_sub(bytes, std::memory_order_relaxed);
  return false;
}

void SlotQueues::Release(uint32_t slot, size_t bytes) {
  slots_[slot].bytes.fetch_sub(bytes, std::memory_order_relaxed);
  total_.Give(bytes);
}

void SlotQueues::Attach(uint32_t slot, ENetPacket* packet) {
  packet->userData = &slots_[slot];
  packet->freeCallback = &SlotQueues::OnPacketFreed;
}

void SlotQueues::OnPacketFreed(ENetPacket* packet) {
  auto* slot = static_cast<Slot*>(packet->userData);
  SlotQueues& self = *slot->owner;
  self.Release(static_cast<uint32_t>(slot - self.slots_.get()), packet->dataLength);
}

size_t SlotQueues::Queued(uint32_t slot) const {
  return slots_[slot].bytes.load(std::memory_order_relaxed);
}

bool SlotQueues::MarkSlow(uint32_t slot, uint32_t clientId) {
  uint32_t marked = slots_[slot].slowClient.load(std::memory_order_relaxed);
  // A failed exchange reloads marked, so the loop also ends when another thread has just marked
  // this client.
  while (marked != clientId) {
    if (slots_[slot].slowClient.compare_exchange_weak(marked, clientId)) return true;
  }
  return false;
}

void SlotQueues::Clear(uint32_t slot) {
  slots_[slot].slowClient.store(0, std::memory_order_relaxed);
}

}  // namespace skyduel::relay
