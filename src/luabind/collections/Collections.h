// The platform's generic collections that scripts reach as classes: five maps with text keys (to
// any value, to int, to text, to bool, to engine object) and the lists of text and of int. They
// are the standard library's types, not the framework's CustomGeneric ones:
// - a map enumerates its entries in slot order, a removed key's slot being reused (most recently
//   freed first) before a new one, so the order is insertion order until a key is removed;
//   reading a missing key through get_Item fails; adding a key, Clear, EnsureCapacity and
//   TrimExcess end running enumerations, removing and overwriting do not;
// - a list is an array that grows by doubling (0, 4, 8, ...); any change ends its running
//   enumerations.
// Failures are std::out_of_range, std::invalid_argument or std::logic_error with the standard
// texts, which the binding raises as Lua errors. A capacity a script asks for is a hint: at most
// kMaxReserved slots are set aside for it in advance (the collection still grows as it fills),
// so 2^31-1 costs nothing. Main thread only, like every Lua value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/Object.h"

namespace Collections {

// The value of a map "to any value": what a script can hand to an untyped slot.
class AnyValue {
 public:
  using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, engine::ObjectPtr>;
  AnyValue() = default;
  explicit AnyValue(Value v) : value_(std::move(v)) {}
  const Value& value() const { return value_; }
  bool is_nil() const { return std::holds_alternative<std::monostate>(value_); }
  // Same kind and same value; objects by their own equality (identity unless they define one).
  friend bool operator==(const AnyValue& a, const AnyValue& b);
  std::string ToString() const;

 private:
  Value value_;
};

using EngineObjectRef = engine::Ref<engine::Object>;

template <class V>
bool ValueEquals(const V& a, const V& b) {
  if constexpr (std::is_same_v<V, EngineObjectRef>)
    return a == b;  // two engine-null references are equal
  else
    return a == b;
}

// Slots reserved in advance for a capacity asked for (see the header comment).
constexpr std::size_t kMaxReserved = std::size_t{1} << 16;
inline std::size_t Reserved(std::int64_t capacity) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(capacity, 0, kMaxReserved));
}

[[noreturn]] void ThrowKeyNotFound(const std::string& key);
[[noreturn]] void ThrowDuplicateKey(const std::string& key);
[[noreturn]] void ThrowOutOfRange(const char* parameter, const char* why);
[[noreturn]] void ThrowArgument(const char* why);
[[noreturn]] void ThrowEnumeration(const char* why);

// ---- maps with text keys

template <class V>
class TextMap : public engine::ObjectBase {
 public:
  struct Entry {
    std::string key;
    V value{};
    bool live = false;
  };
  struct KeyValuePair {
    std::string Key;
    V Value{};
  };

  TextMap() = default;
  explicit TextMap(std::int32_t capacity) {
    if (capacity < 0) ThrowOutOfRange("capacity", "must not be negative");
    entries_.reserve(Reserved(capacity));
    index_.reserve(Reserved(capacity));
  }
  TextMap(const TextMap&) = delete;
  TextMap& operator=(const TextMap&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(index_.size()); }

  const V& get_Item(const std::string& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) ThrowKeyNotFound(key);
    return entries_[it->second].value;
  }
  void set_Item(const std::string& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      entries_[it->second].value = std::move(value);
      return;
    }
    Insert(key, std::move(value));
  }
  void Add(const std::string& key, V value) {
    if (index_.count(key)) ThrowDuplicateKey(key);
    Insert(key, std::move(value));
  }
  bool ContainsKey(const std::string& key) const { return index_.count(key) != 0; }
  bool ContainsValue(const V& value) const {
    for (const Entry& e : entries_)
      if (e.live && ValueEquals(e.value, value)) return true;
    return false;
  }
  bool TryGetValue(const std::string& key, V& value) const {
    auto it = index_.find(key);
    value = it == index_.end() ? V{} : entries_[it->second].value;
    return it != index_.end();
  }
  bool Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const std::size_t slot = it->second;
    index_.erase(it);
    [[maybe_unused]] Entry dead = std::move(entries_[slot]);  // dies on return, after the map is consistent
    entries_[slot] = Entry{};
    free_.push_back(slot);
    return true;
  }
  void Clear() {
    if (entries_.empty()) return;
    std::vector<Entry> dead;
    dead.swap(entries_);
    entries_.reserve(dead.size());
    index_.clear();
    free_.clear();
    ++version_;
  }
  // The capacity now, at least `capacity`.
  std::int32_t EnsureCapacity(std::int32_t capacity) {
    if (capacity < 0) ThrowOutOfRange("capacity", "must not be negative");
    if (static_cast<std::size_t>(capacity) > entries_.capacity()) {
      entries_.reserve(std::max(entries_.size(), Reserved(capacity)));
      index_.reserve(std::max(entries_.size(), Reserved(capacity)));
      ++version_;
    }
    return std::max(capacity, static_cast<std::int32_t>(entries_.capacity()));
  }
  void TrimExcess() { TrimExcess(Count()); }
  // Packs the entries in their order and drops the spare room.
  void TrimExcess(std::int32_t capacity) {
    if (capacity < Count()) ThrowOutOfRange("capacity", "must not be less than Count");
    std::vector<Entry> packed;
    packed.reserve(std::max(index_.size(), Reserved(capacity)));
    for (Entry& e : entries_)
      if (e.live) packed.push_back(std::move(e));
    entries_ = std::move(packed);
    free_.clear();
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
    ++version_;
  }

  // ---- enumeration (slot order)
  std::int32_t version() const { return version_; }
  std::size_t slotCount() const { return entries_.size(); }
  const Entry& slot(std::size_t i) const { return entries_[i]; }

  std::string ToString() const override { return "Collections map (" + std::to_string(Count()) + " entries)"; }

 private:
  void Insert(const std::string& key, V value) {
    std::size_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = entries_.size();
      entries_.emplace_back();
    }
    entries_[slot] = Entry{key, std::move(value), true};
    index_.emplace(key, slot);
    ++version_;
  }

  std::vector<Entry> entries_;
  std::vector<std::size_t> free_;  // freed slots, most recent last
  std::unordered_map<std::string, std::size_t> index_;
  std::int32_t version_ = 0;
};

// A live view of a map's keys or values, and the enumerators of maps and views. An enumerator
// refuses to go on once its map changed in a way that ends enumerations.
template <class V>
class MapEnumerator : public engine::ObjectBase {
 public:
  enum class Kind { Pairs, Keys, Values };
  MapEnumerator(std::shared_ptr<const TextMap<V>> map, Kind kind)
      : map_(std::move(map)), kind_(kind), version_(map_->version()) {}
  bool MoveNext() {
    Check();
    while (next_ < map_->slotCount()) {
      const auto& e = map_->slot(next_++);
      if (!e.live) continue;
      current_ = typename TextMap<V>::KeyValuePair{e.key, e.value};
      started_ = true;
      return true;
    }
    next_ = map_->slotCount() + 1;
    current_.reset();
    return false;
  }
  void Reset() {
    Check();
    next_ = 0;
    current_.reset();
    started_ = false;
  }
  void Dispose() {}
  Kind kind() const { return kind_; }
  // The current pair; refused before the first MoveNext and after the last.
  const typename TextMap<V>::KeyValuePair& Current() const {
    if (!current_) ThrowEnumeration(started_ ? "the enumeration has ended" : "MoveNext has not been called");
    return *current_;
  }

 private:
  void Check() const {
    if (map_->version() != version_) ThrowEnumeration("the collection was modified; the enumeration cannot go on");
  }
  std::shared_ptr<const TextMap<V>> map_;
  Kind kind_;
  std::int32_t version_;
  std::size_t next_ = 0;
  bool started_ = false;
  std::optional<typename TextMap<V>::KeyValuePair> current_;
};

template <class V, bool kKeys>
class MapView : public engine::ObjectBase {
 public:
  explicit MapView(std::shared_ptr<const TextMap<V>> map) : map_(std::move(map)) {}
  std::int32_t Count() const { return map_->Count(); }
  const std::shared_ptr<const TextMap<V>>& map() const { return map_; }

 private:
  std::shared_ptr<const TextMap<V>> map_;
};

using StringObjectMap = TextMap<AnyValue>;
using StringIntMap = TextMap<std::int32_t>;
using StringStringMap = TextMap<std::string>;
using StringBoolMap = TextMap<bool>;
using StringEngineObjectMap = TextMap<EngineObjectRef>;

// ---- lists

template <class T>
class ValueList : public engine::ObjectBase {
 public:
  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Capacity() const { return capacity_; }
  void set_Capacity(std::int32_t value) {
    if (value < Count()) ThrowOutOfRange("value", "capacity was less than the current size");
    capacity_ = value;
    items_.shrink_to_fit();
    items_.reserve(std::max(items_.size(), Reserved(value)));
  }

  const T& get_Item(std::int32_t index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
  }
  void set_Item(std::int32_t index, T value) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = std::move(value);
    ++version_;
  }
  void Add(T value) {
    Grow(Count() + 1);
    items_.push_back(std::move(value));
    ++version_;
  }
  void Insert(std::int32_t index, T value) {
    if (index < 0 || index > Count()) ThrowOutOfRange("index", "must be within the bounds of the list");
    Grow(Count() + 1);
    items_.insert(items_.begin() + index, std::move(value));
    ++version_;
  }
  void Clear() {
    items_.clear();
    ++version_;
  }
  bool Contains(const T& value) const { return IndexOf(value) >= 0; }
  std::int32_t IndexOf(const T& value) const { return IndexOf(value, 0, Count()); }
  std::int32_t IndexOf(const T& value, std::int32_t index) const {
    if (index < 0 || index > Count()) ThrowOutOfRange("index", "index was out of range");
    return IndexOf(value, index, Count() - index);
  }
  std::int32_t IndexOf(const T& value, std::int32_t index, std::int32_t count) const {
    if (index < 0 || index > Count()) ThrowOutOfRange("index", "index was out of range");
    if (count < 0 || index > Count() - count) ThrowOutOfRange("count", "count must refer to a location within the list");
    for (std::int32_t i = index; i < index + count; ++i)
      if (items_[static_cast<std::size_t>(i)] == value) return i;
    return -1;
  }
  std::int32_t LastIndexOf(const T& value) const {
    return Count() == 0 ? -1 : LastIndexOf(value, Count() - 1, Count());
  }
  std::int32_t LastIndexOf(const T& value, std::int32_t index) const {
    if (index >= Count()) ThrowOutOfRange("index", "index was out of range");
    return LastIndexOf(value, index, index + 1);
  }
  std::int32_t LastIndexOf(const T& value, std::int32_t index, std::int32_t count) const {
    if (Count() == 0) return -1;
    if (index < 0) ThrowOutOfRange("index", "must not be negative");
    if (count < 0) ThrowOutOfRange("count", "must not be negative");
    if (index >= Count()) ThrowOutOfRange("index", "must be less than the size of the collection");
    if (count > index + 1) ThrowOutOfRange("count", "must not reach before the start of the collection");
    for (std::int32_t i = index; i > index - count; --i)
      if (items_[static_cast<std::size_t>(i)] == value) return i;
    return -1;
  }
  bool Remove(const T& value) {
    const std::int32_t i = IndexOf(value);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  void RemoveAt(std::int32_t index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    ++version_;
  }
  void RemoveRange(std::int32_t index, std::int32_t count) {
    CheckRange(index, count);
    items_.erase(items_.begin() + index, items_.begin() + index + count);
    ++version_;
  }
  std::shared_ptr<ValueList> GetRange(std::int32_t index, std::int32_t count) const {
    CheckRange(index, count);
    auto out = std::make_shared<ValueList>();
    out->capacity_ = count;
    out->items_.assign(items_.begin() + index, items_.begin() + index + count);
    return out;
  }
  void Reverse() { Reverse(0, Count()); }
  void Reverse(std::int32_t index, std::int32_t count) {
    CheckRange(index, count);
    std::reverse(items_.begin() + index, items_.begin() + index + count);
    ++version_;
  }
  // Ordinal order for text, numeric for int.
  void Sort() {
    std::sort(items_.begin(), items_.end());
    ++version_;
  }
  const std::vector<T>& ToArray() const { return items_; }
  const std::vector<T>& items() const { return items_; }
  void Assign(std::vector<T> items) {
    items_ = std::move(items);
    capacity_ = std::max<std::int32_t>(capacity_, Count());
    ++version_;
  }
  std::int32_t version() const { return version_; }

  std::string ToString() const override { return "Collections list (" + std::to_string(Count()) + " items)"; }

 private:
  void CheckIndex(std::int32_t index) const {
    if (index < 0 || index >= Count())
      ThrowOutOfRange("index", "must be non-negative and less than the size of the collection");
  }
  void CheckRange(std::int32_t index, std::int32_t count) const {
    if (index < 0) ThrowOutOfRange("index", "must not be negative");
    if (count < 0) ThrowOutOfRange("count", "must not be negative");
    if (Count() - index < count) ThrowArgument("offset and length were out of bounds for the list");
  }
  // 0, 4, 8, 16, ...: the capacity doubles when the list is full.
  void Grow(std::int32_t needed) {
    if (needed <= capacity_) return;
    std::int64_t next = capacity_ == 0 ? 4 : std::int64_t{capacity_} * 2;
    if (next > 2147483591) next = 2147483591;
    if (next < needed) next = needed;
    capacity_ = static_cast<std::int32_t>(next);
    items_.reserve(std::max(static_cast<std::size_t>(needed), Reserved(capacity_)));
  }

  std::vector<T> items_;
  std::int32_t capacity_ = 0;
  std::int32_t version_ = 0;
};

template <class T>
class ListEnumerator : public engine::ObjectBase {
 public:
  explicit ListEnumerator(std::shared_ptr<const ValueList<T>> list) : list_(std::move(list)), version_(list_->version()) {}
  bool MoveNext() {
    Check();
    if (next_ < static_cast<std::size_t>(list_->Count())) {
      current_ = list_->items()[next_++];
      started_ = true;
      return true;
    }
    next_ = static_cast<std::size_t>(list_->Count()) + 1;
    current_.reset();
    return false;
  }
  void Reset() {
    Check();
    next_ = 0;
    current_.reset();
    started_ = false;
  }
  void Dispose() {}
  const T& Current() const {
    if (!current_) ThrowEnumeration(started_ ? "the enumeration has ended" : "MoveNext has not been called");
    return *current_;
  }

 private:
  void Check() const {
    if (list_->version() != version_) ThrowEnumeration("the collection was modified; the enumeration cannot go on");
  }
  std::shared_ptr<const ValueList<T>> list_;
  std::int32_t version_;
  std::size_t next_ = 0;
  bool started_ = false;
  std::optional<T> current_;
};

using StringList = ValueList<std::string>;
using IntList = ValueList<std::int32_t>;

}  // namespace Collections
