// A set of registered components walked in registration order: a removed entry's slot is reused
// by the next one added (the most recently freed first), as the hash sets of the original
// framework enumerate. Adding and removing during a walk is safe (WalkAlive visits the slots that
// existed when it began). Main thread.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"

namespace QelGame {

template <class T>
class RegisteredSet {
 public:
  // False when already present (or null).
  bool Add(const engine::Ref<T>& item) {
    if (!item || index_.count(item.get())) return false;
    std::size_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
      slots_[slot] = item;
    } else {
      slot = slots_.size();
      slots_.push_back(item);
    }
    index_.emplace(item.get(), slot);
    return true;
  }
  bool Remove(const T* item) {
    const auto it = index_.find(item);
    if (it == index_.end()) return false;
    slots_[it->second] = nullptr;
    free_.push_back(it->second);
    index_.erase(it);
    return true;
  }
  bool Contains(const T* item) const { return index_.count(item) != 0; }
  std::size_t size() const { return index_.size(); }
  void Clear() {
    slots_.clear();
    free_.clear();
    index_.clear();
  }
  // fn(T&) for every registered item that is still alive.
  template <class F>
  void WalkAlive(F&& fn) const {
    const std::size_t n = slots_.size();
    for (std::size_t i = 0; i < n && i < slots_.size(); ++i) {
      const engine::Ref<T> item = slots_[i];
      if (item) fn(*item);
    }
  }

 private:
  std::vector<engine::Ref<T>> slots_;
  std::vector<std::size_t> free_;
  std::unordered_map<const T*, std::size_t> index_;
};

}  // namespace QelGame
