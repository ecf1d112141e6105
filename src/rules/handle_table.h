#pragma once

// A hash table keyed by window handle: open addressing with linear probing in
// one flat array, so a lookup is a multiply, a shift and usually one cache line.
// Handle 0 (no window) marks a free slot and is never a key.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "winapi/types.h"

namespace veilon::rules {

template <typename Value> class HandleTable {
public:
    Value* find(winapi::WindowHandle key) {
        if (size_ == 0) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (slots_[i].key == 0) return nullptr;
        }
    }
    const Value* find(winapi::WindowHandle key) const {
        return const_cast<HandleTable*>(this)->find(key);
    }

    void put(winapi::WindowHandle key, const Value& value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        std::size_t i = home(key);
        while (slots_[i].key != 0 && slots_[i].key != key)
            i = (i + 1) & mask_;
        if (slots_[i].key == 0) ++size_;
        slots_[i] = {key, value};
    }

    void erase(winapi::WindowHandle key) {
        if (size_ == 0) return;
        std::size_t i = home(key);
        while (slots_[i].key != key) {
            if (slots_[i].key == 0) return;
            i = (i + 1) & mask_;
        }
        removeAt(i);
    }

    // Removes every entry for which doomed(key, value) holds, asking once for
    // each entry. `doomed` must not change the table.
    template <typename Pred> void eraseIf(Pred doomed) {
        if (size_ == 0) return;
        // Start behind a free slot (the load factor leaves one): no probe chain
        // runs across it, so a removal only pulls entries not yet asked about
        // into the slot just asked about.
        std::size_t start = 0;
        while (slots_[start].key != 0)
            start = (start + 1) & mask_;
        std::size_t i = (start + 1) & mask_;
        for (std::size_t advanced = 0; advanced < slots_.size();) {
            if (slots_[i].key != 0 && doomed(slots_[i].key, slots_[i].value)) {
                removeAt(i); // look at slot i again: a later entry may be there now
            } else {
                i = (i + 1) & mask_;
                ++advanced;
            }
        }
    }

    // Calls f(key, value) for every entry, in no particular order. `f` must not
    // add or remove entries.
    template <typename F> void forEach(F f) {
        for (Slot& s : slots_)
            if (s.key != 0) f(s.key, s.value);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        slots_.clear();
        mask_ = 0;
        size_ = 0;
    }

private:
    struct Slot {
        winapi::WindowHandle key = 0;
        Value value{};
    };

    std::size_t home(winapi::WindowHandle key) const {
        // Fibonacci hashing: handles often differ only in a few low bits.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    void removeAt(std::size_t hole) {
        std::size_t i = hole;
        for (;;) {
            i = (i + 1) & mask_;
            if (slots_[i].key == 0) break;
            std::size_t want = home(slots_[i].key);
            // The entry at i may fill the hole if its home is not in (hole, i].
            bool between = hole <= i ? (hole < want && want <= i) : (hole < want || want <= i);
            if (!between) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        --size_;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        size_ = 0;
        for (const Slot& s : old)
            if (s.key != 0) put(s.key, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

} // namespace veilon::rules
