// What an audio thread and another hand each other without a lock: the audio thread neither
// waits nor allocates, so requests come to it, and what it lets go of or taps goes out, through
// fixed rooms of this kind.
#ifndef FMTUNE_HOST_COMMON_LIVE_MIX_HAND_OVER_H
#define FMTUNE_HOST_COMMON_LIVE_MIX_HAND_OVER_H

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

// Fixed-size one-way hand-over between one producer thread and one consumer thread.
template <typename Item, size_t room>
class HandOver {
  public:
    bool put(Item& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == room) {
            return false;
        }
        items_[tail % room] = std::move(item);
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    bool hasRoom() const { return freeRoom() > 0; }
    // The producer's view: at least this many puts will succeed.
    size_t freeRoom() const {
        return room -
               (tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire));
    }
    bool take(Item& item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return false;
        }
        item = std::move(items_[head % room]);
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    std::array<Item, room> items_{};
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

#endif
