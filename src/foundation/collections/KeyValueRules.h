// What each key and value kind of the maps fixes: nullness, hash, equality, text form, and the
// optional comparer objects that replace a key kind's own hash and equality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Object.h"

namespace CustomGeneric {

// Hash and equality for a key kind. A map calls Equals as (stored key, probe key).
template <class K>
class IEqualityComparer {
 public:
  virtual ~IEqualityComparer() = default;
  virtual bool Equals(const K& x, const K& y) const = 0;
  virtual std::uint32_t GetHashCode(const K& key) const = 0;
};

template <class K>
using EqualityComparerPtr = std::shared_ptr<const IEqualityComparer<K>>;

namespace detail {

inline std::uint32_t FoldHash(std::size_t h) {
  return static_cast<std::uint32_t>(h ^ (static_cast<std::uint64_t>(h) >> 32));
}

}  // namespace detail

// ---- key kinds ----

struct TextKeyRules {
  using Key = std::string;
  // A text key in C++ is a value and cannot be null.
  static bool IsNull(const Key&) { return false; }
  static std::uint32_t Hash(const Key& key) { return detail::FoldHash(std::hash<std::string>{}(key)); }
  static bool Equals(const Key& stored, const Key& probe) { return stored == probe; }  // ordinal
  static std::string Text(const Key& key) { return key; }
};

// Text keys kept as views of the map's own key store: each new key's text is copied into large
// blocks that the map owns (no allocation per key), all dropped together when the map is cleared
// or destroyed (a removed key's text stays until then). A key read from the map (enumeration, the
// key view) is valid until that moment. Hashes and order are those of TextKeyRules.
struct PooledTextKeyRules {
  using Key = std::string_view;
  static bool IsNull(Key) { return false; }
  static std::uint32_t Hash(Key key) { return detail::FoldHash(std::hash<std::string_view>{}(key)); }
  static bool Equals(Key stored, Key probe) { return stored == probe; }  // ordinal
  static std::string Text(Key key) { return std::string(key); }

  class Storage {
   public:
    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    Key Store(Key key) {
      if (key.empty()) return {};
      if (key.size() > kBlock / 4) {  // a long key gets a block of its own
        blocks_.emplace_back(new char[key.size()]);
        return Copy(blocks_.back().get(), key);
      }
      if (key.size() > room_) {
        blocks_.emplace_back(new char[kBlock]);
        next_ = blocks_.back().get();
        room_ = kBlock;
      }
      const Key stored = Copy(next_, key);
      next_ += key.size();
      room_ -= key.size();
      return stored;
    }
    void Clear() {
      blocks_.clear();
      next_ = nullptr;
      room_ = 0;
    }

   private:
    static Key Copy(char* to, Key key) {
      std::memcpy(to, key.data(), key.size());
      return Key(to, key.size());
    }
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
  };
};

struct Int32KeyRules {
  using Key = std::int32_t;
  static bool IsNull(Key) { return false; }
  static std::uint32_t Hash(Key key) { return static_cast<std::uint32_t>(key); }
  static bool Equals(Key stored, Key probe) { return stored == probe; }
  static std::string Text(Key key) { return std::to_string(key); }
};

struct ObjectKeyRules {
  using Key = engine::ObjectPtr;
  static bool IsNull(const Key& key) { return key == nullptr; }
  static std::uint32_t Hash(const Key& key) { return detail::FoldHash(key->GetHashCode()); }
  static bool Equals(const Key& stored, const Key& probe) { return engine::ObjectEquals(stored.get(), probe.get()); }
  static std::string Text(const Key& key) { return key ? key->ToString() : std::string(); }
};

// ---- value kinds ----

struct ObjectValueRules {
  using Value = engine::ObjectPtr;
  static Value Default() { return nullptr; }
  // The stored object's own equality; null matches null.
  static bool Equals(const Value& stored, const Value& probe) { return engine::ObjectEquals(stored.get(), probe.get()); }
  static std::string Text(const Value& value) { return value ? value->ToString() : std::string(); }
};

struct Int32ValueRules {
  using Value = std::int32_t;
  static Value Default() { return 0; }
  static bool Equals(Value stored, Value probe) { return stored == probe; }
  static std::string Text(Value value) { return std::to_string(value); }
};

struct DelegateValueRules {
  using Value = engine::AnyDelegate;
  static Value Default() { return nullptr; }
  // Same target and same function; null matches null.
  static bool Equals(const Value& stored, const Value& probe) { return stored == probe; }
  static std::string Text(const Value& value) { return value ? "Delegate" : std::string(); }
};

// ---- comparers ----

// A key kind's own rules as a comparer object. A map given this comparer stores none.
template <class KeyRules>
class DefaultEqualityComparer final : public IEqualityComparer<typename KeyRules::Key> {
 public:
  using Key = typename KeyRules::Key;

  static const EqualityComparerPtr<Key>& Instance() {
    static const EqualityComparerPtr<Key> instance = std::make_shared<const DefaultEqualityComparer>();
    return instance;
  }

  bool Equals(const Key& x, const Key& y) const override { return KeyRules::Equals(x, y); }
  std::uint32_t GetHashCode(const Key& key) const override { return KeyRules::Hash(key); }
};

// Object keys compared by reference identity, ignoring any equality of their own.
class ReferenceEqualityComparer final : public IEqualityComparer<engine::ObjectPtr> {
 public:
  static const EqualityComparerPtr<engine::ObjectPtr>& Instance() {
    static const EqualityComparerPtr<engine::ObjectPtr> instance = std::make_shared<const ReferenceEqualityComparer>();
    return instance;
  }

  bool Equals(const engine::ObjectPtr& x, const engine::ObjectPtr& y) const override { return x == y; }
  std::uint32_t GetHashCode(const engine::ObjectPtr& key) const override {
    return detail::FoldHash(std::hash<const void*>{}(key.get()));
  }
};

}  // namespace CustomGeneric
