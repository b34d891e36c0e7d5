// The type-specialised hash maps of CustomGeneric.
//
// One template, instantiated for five fixed pairs of key and value kinds (see the aliases at the
// end). What sets these maps apart from std::unordered_map:
// - reading a missing key through Item gives the value kind's default (null or 0), never an error;
// - entries live inline in one slot array and enumeration runs over the slots in order; a removed
//   key's slot is reused before any never-used one, the most recently freed first, so enumeration
//   order is insertion order until a key is removed;
// - removing and overwriting never invalidate a running enumeration; inserting a new key, growing
//   through EnsureCapacity and shrinking through TrimExcess do;
// - misuse raises the fixed "SR." errors of ThrowHelper;
// - a key kind may keep the keys' text in a store of the map (PooledTextKeyRules), so that a
//   key costs no allocation of its own.
//
// Single-threaded. Hash and equality code of keys and values (and destructors of stored objects run
// by Clear) must not modify the map they are called from.
#pragma once

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/collections/HashHelpers.h"
#include "foundation/collections/KeyValueRules.h"
#include "foundation/collections/ThrowHelper.h"

namespace CustomGeneric {

enum class InsertionBehavior : std::uint8_t {
  None = 0,               // keep the existing value, report false
  OverwriteExisting = 1,  // replace the value
  ThrowOnExisting = 2,    // raise the duplicate-key error
};

namespace detail {

// Lets range-for drive one of the collection enumerators, version checks included.
template <class E, class T>
class EnumeratorIterator {
 public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;

  explicit EnumeratorIterator(E e) : e_(std::move(e)) { done_ = !e_.MoveNext(); }
  const T& operator*() const { return e_.Current(); }
  const T* operator->() const { return &e_.Current(); }
  EnumeratorIterator& operator++() {
    done_ = !e_.MoveNext();
    return *this;
  }
  void operator++(int) { ++*this; }
  friend bool operator==(const EnumeratorIterator& it, std::default_sentinel_t) { return it.done_; }

 private:
  E e_;
  bool done_ = false;
};

// Where a map keeps its keys: a key kind with a Storage of its own (PooledTextKeyRules) has the
// map own one; the others store the key itself.
template <class KeyRules>
struct KeyStore {
  using K = typename KeyRules::Key;
  K Store(const K& key) { return key; }
  void Clear() {}
};
template <class KeyRules>
  requires requires { typename KeyRules::Storage; }
struct KeyStore<KeyRules> : KeyRules::Storage {};

inline std::int32_t Increment(std::int32_t v) {  // wraps instead of overflowing
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u);
}

}  // namespace detail

template <class KeyRules, class ValueRules>
class Dictionary {
 public:
  using K = typename KeyRules::Key;
  using V = typename ValueRules::Value;
  using Comparer = EqualityComparerPtr<K>;

  class KeyValuePair {
   public:
    KeyValuePair() = default;
    KeyValuePair(K k, V v) : key(std::move(k)), value(std::move(v)) {}

    const K& Key() const { return key; }
    const V& Value() const { return value; }
    void Deconstruct(K& outKey, V& outValue) const {
      outKey = key;
      outValue = value;
    }
    // "[key, value]"; an absent key or value gives empty text.
    std::string ToString() const {
      return "[" + KeyRules::Text(key) + ", " + ValueRules::Text(value) + "]";
    }

    K key{};
    V value{};
  };

  // Pair enumerator over the live slots, in slot order.
  class Enumerator {
   public:
    explicit Enumerator(const Dictionary* dictionary)
        : _dictionary(dictionary), _version(dictionary->_version) {}

    const KeyValuePair& Current() const { return _current; }
    void Dispose() {}
    bool MoveNext() {
      CheckVersion();
      const Dictionary& d = *_dictionary;
      while (static_cast<std::uint32_t>(_index) < static_cast<std::uint32_t>(d._count)) {
        const Entry& entry = d._entries[_index++];
        if (entry.next >= -1) {
          _current = KeyValuePair(entry.key, entry.value);
          return true;
        }
      }
      _index = d._count + 1;
      _current = KeyValuePair();
      return false;
    }
    // The current pair as an untyped value; refused before the first and after the last item.
    std::any UntypedCurrent() const {
      if (_index == 0 || _index == _dictionary->_count + 1)
        ThrowHelper::ThrowInvalidOperationException(ExceptionResource::InvalidOperation_EnumOpCantHappen);
      return std::any(_current);
    }
    void Reset() {
      CheckVersion();
      _index = 0;
      _current = KeyValuePair();
    }

   private:
    void CheckVersion() const {
      if (_version != _dictionary->_version)
        ThrowHelper::ThrowInvalidOperationException(ExceptionResource::InvalidOperation_EnumFailedVersion);
    }

    const Dictionary* _dictionary;
    std::int32_t _version;
    std::int32_t _index = 0;
    KeyValuePair _current{};
    std::int32_t _getEnumeratorRetType = 2;  // pairs
  };

  // Read-only live view of the keys (kKeys) or of the values.
  template <class T, bool kKeys>
  class View {
   public:
    class Enumerator {
     public:
      explicit Enumerator(const Dictionary* dictionary)
          : _dictionary(dictionary), _version(dictionary->_version) {}

      const T& Current() const { return _current; }
      void Dispose() {}
      bool MoveNext() {
        _dictionary->CheckEnumeratorVersion(_version);
        const Dictionary& d = *_dictionary;
        while (static_cast<std::uint32_t>(_index) < static_cast<std::uint32_t>(d._count)) {
          const Entry& entry = d._entries[_index++];
          if (entry.next >= -1) {
            _current = Project(entry);
            return true;
          }
        }
        _index = d._count + 1;
        _current = T{};
        return false;
      }
      std::any UntypedCurrent() const {
        _dictionary->CheckEnumeratorPosition(_index);
        return std::any(_current);
      }
      void Reset() {
        _dictionary->CheckEnumeratorVersion(_version);
        _index = 0;
        _current = T{};
      }

     private:
      static const T& Project(const auto& entry) {  // an Entry (declared further down)
        if constexpr (kKeys)
          return entry.key;
        else
          return entry.value;
      }
      const Dictionary* _dictionary;
      std::int32_t _index = 0;
      std::int32_t _version;
      T _current{};
    };

    explicit View(Dictionary* dictionary) : _dictionary(dictionary) {
      if (!dictionary) ThrowHelper::ThrowArgumentNullException(ExceptionArgument::dictionary);
    }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    bool IsReadOnly() const { return true; }
    void Add(const T&) { Refuse(); }
    void Clear() { Refuse(); }
    bool Contains(const T& item) const {
      if constexpr (kKeys)
        return _dictionary->ContainsKey(item);
      else
        return _dictionary->ContainsValue(item);
    }
    void CopyTo(std::vector<T>& array, std::int32_t index) const { ThrowHelper::ThrowCopyToNotSupported(); }
    bool Remove(const T&) { Refuse(); }
    Enumerator GetEnumerator() const { return Enumerator(_dictionary); }
    std::int32_t Count() const { return _dictionary->Count(); }

    detail::EnumeratorIterator<Enumerator, T> begin() const {
      return detail::EnumeratorIterator<Enumerator, T>(GetEnumerator());
    }
    std::default_sentinel_t end() const { return {}; }

   private:
    friend class Dictionary;
    [[noreturn]] static void Refuse() {
      ThrowHelper::ThrowNotSupportedException(kKeys ? ExceptionResource::NotSupported_KeyCollectionSet
                                                    : ExceptionResource::NotSupported_ValueCollectionSet);
    }
    Dictionary* _dictionary;
  };
  using KeyCollection = View<K, true>;
  using ValueCollection = View<V, false>;

  // ---- construction ----

  Dictionary() = default;
  explicit Dictionary(std::int32_t capacity) : Dictionary(capacity, nullptr) {}
  // The comparer replaces the key kind's own hash and equality; the default one is not stored.
  Dictionary(std::int32_t capacity, Comparer comparer) {
    if (capacity < 0) ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::capacity);
    if (capacity > 0) Initialize(capacity);
    if (comparer && !dynamic_cast<const DefaultEqualityComparer<KeyRules>*>(comparer.get()))
      _comparer = std::move(comparer);
  }

  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  // Moving keeps the views bound to the map that owns them; the source is left empty.
  Dictionary(Dictionary&& other) noexcept { Swap(other); }
  Dictionary& operator=(Dictionary&& other) noexcept {
    if (this != &other) {
      Dictionary taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }

  // ---- queries ----

  std::int32_t Count() const { return _count - _freeCount; }

  KeyCollection& Keys() const {
    if (!_keys) _keys = std::make_unique<KeyCollection>(const_cast<Dictionary*>(this));
    return *_keys;
  }
  ValueCollection& Values() const {
    if (!_values) _values = std::make_unique<ValueCollection>(const_cast<Dictionary*>(this));
    return *_values;
  }

  // The stored value, or the value kind's default when the key is absent.
  V Item(const K& key) const {
    const std::int32_t i = FindEntry(key);
    return i >= 0 ? _entries[i].value : ValueRules::Default();
  }
  bool ContainsKey(const K& key) const { return FindEntry(key) >= 0; }
  bool TryGetValue(const K& key, V& value) const {
    const std::int32_t i = FindEntry(key);
    value = i >= 0 ? _entries[i].value : ValueRules::Default();
    return i >= 0;
  }
  bool ContainsValue(const V& value) const {
    for (std::int32_t i = 0; i < _count; ++i) {
      const Entry& entry = _entries[i];
      if (entry.next >= -1 && ValueRules::Equals(entry.value, value)) return true;
    }
    return false;
  }

  // Has the processor fetch the bucket of the key ahead of a lookup or an insert of it, so that
  // the cache misses of several keys overlap. A hint only: the map does not change.
  void Prefetch(const K& key) const {
    if (_buckets.empty() || KeyRules::IsNull(key)) return;
    __builtin_prefetch(&_buckets[HashHelpers::FastMod(HashOf(key), static_cast<std::uint32_t>(_buckets.size()),
                                                      _fastModMultiplier)]);
  }

  Enumerator GetEnumerator() const { return Enumerator(this); }
  detail::EnumeratorIterator<Enumerator, KeyValuePair> begin() const {
    return detail::EnumeratorIterator<Enumerator, KeyValuePair>(GetEnumerator());
  }
  std::default_sentinel_t end() const { return {}; }

  // ---- changes ----

  void set_Item(const K& key, V value) { TryInsert(key, std::move(value), InsertionBehavior::OverwriteExisting); }
  void Add(const K& key, V value) { TryInsert(key, std::move(value), InsertionBehavior::ThrowOnExisting); }
  bool TryAdd(const K& key, V value) { return TryInsert(key, std::move(value), InsertionBehavior::None); }

  bool Remove(const K& key) { return RemoveEntry(key, nullptr); }
  // Also hands out the removed value; on a miss value is the value kind's default.
  bool Remove(const K& key, V& value) {
    if (RemoveEntry(key, &value)) return true;
    value = ValueRules::Default();
    return false;
  }

  // Empties the map and keeps its capacity; running enumerations simply end.
  void Clear() {
    const std::int32_t count = _count;
    if (count <= 0) return;
    std::fill(_buckets.begin(), _buckets.end(), 0);
    _count = 0;
    _freeList = -1;
    _freeCount = 0;
    for (std::int32_t i = 0; i < count; ++i) _entries[i] = Entry{};
    _keyStore.Clear();
  }

  // Grows so that at least `capacity` slots exist; answers the slot count.
  std::int32_t EnsureCapacity(std::int32_t capacity) {
    if (capacity < 0) ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::capacity);
    const auto current = static_cast<std::int32_t>(_entries.size());
    if (current >= capacity) return current;
    std::int32_t size;
    if (_buckets.empty()) {
      size = Initialize(capacity);
    } else {
      size = HashHelpers::GetPrime(capacity);
      Resize(size);
    }
    _version = detail::Increment(_version);
    return size;
  }

  void TrimExcess() { TrimExcess(Count()); }
  // Shrinks to the prime for `capacity`, packing the live entries in their slot order.
  void TrimExcess(std::int32_t capacity) {
    if (capacity < Count()) ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::capacity);
    const std::int32_t newSize = HashHelpers::GetPrime(capacity);
    if (newSize >= static_cast<std::int32_t>(_entries.size())) return;
    std::vector<Entry> oldEntries(static_cast<std::size_t>(newSize));
    std::vector<std::int32_t> buckets(static_cast<std::size_t>(newSize), 0);
    oldEntries.swap(_entries);
    _buckets = std::move(buckets);
    _freeList = -1;
    _fastModMultiplier = HashHelpers::GetFastModMultiplier(static_cast<std::uint32_t>(newSize));
    _version = detail::Increment(_version);
    CopyEntries(oldEntries, _count);
  }

 private:
  static constexpr std::int32_t StartOfFreeList = -3;

  struct Entry {
    std::uint32_t hashCode = 0;
    // >= 0: next slot of the chain; -1: end of chain; <= -2: free (stack link -3 - next).
    std::int32_t next = 0;
    K key{};
    V value{};
  };

  std::uint32_t HashOf(const K& key) const { return _comparer ? _comparer->GetHashCode(key) : KeyRules::Hash(key); }
  bool KeysEqual(const K& stored, const K& probe) const {
    return _comparer ? _comparer->Equals(stored, probe) : KeyRules::Equals(stored, probe);
  }
  std::int32_t& GetBucket(std::uint32_t hashCode) {
    return _buckets[HashHelpers::FastMod(hashCode, static_cast<std::uint32_t>(_buckets.size()), _fastModMultiplier)];
  }
  std::int32_t BucketHead(std::uint32_t hashCode) const {
    return _buckets[HashHelpers::FastMod(hashCode, static_cast<std::uint32_t>(_buckets.size()), _fastModMultiplier)];
  }
  // A chain longer than the slot array can only be a loop made by unsynchronised writers.
  void CountStep(std::uint32_t& steps) const {
    if (++steps > static_cast<std::uint32_t>(_entries.size()))
      ThrowHelper::ThrowInvalidOperationException(ExceptionResource::InvalidOperation_ConcurrentOperationsNotSupported);
  }
  void CheckEnumeratorVersion(std::int32_t version) const {
    if (version != _version)
      ThrowHelper::ThrowInvalidOperationException(ExceptionResource::InvalidOperation_EnumFailedVersion);
  }
  void CheckEnumeratorPosition(std::int32_t index) const {
    if (index == 0 || index == _count + 1)
      ThrowHelper::ThrowInvalidOperationException(ExceptionResource::InvalidOperation_EnumOpCantHappen);
  }

  // Slot index of the key, or -1.
  std::int32_t FindEntry(const K& key) const {
    if (KeyRules::IsNull(key)) ThrowHelper::ThrowArgumentNullException(ExceptionArgument::key);
    if (_buckets.empty()) return -1;
    const std::uint32_t hashCode = HashOf(key);
    std::uint32_t steps = 0;
    std::int32_t i = BucketHead(hashCode) - 1;
    while (static_cast<std::uint32_t>(i) < static_cast<std::uint32_t>(_entries.size())) {
      const Entry& entry = _entries[i];
      if (entry.hashCode == hashCode && KeysEqual(entry.key, key)) return i;
      i = entry.next;
      CountStep(steps);
    }
    return -1;
  }

  std::int32_t Initialize(std::int32_t capacity) {
    const std::int32_t size = HashHelpers::GetPrime(capacity);
    std::vector<std::int32_t> buckets(static_cast<std::size_t>(size), 0);
    std::vector<Entry> entries(static_cast<std::size_t>(size));
    _freeList = -1;
    _fastModMultiplier = HashHelpers::GetFastModMultiplier(static_cast<std::uint32_t>(size));
    _buckets = std::move(buckets);
    _entries = std::move(entries);
    return size;
  }

  bool TryInsert(const K& key, V value, InsertionBehavior behavior) {
    if (KeyRules::IsNull(key)) ThrowHelper::ThrowArgumentNullException(ExceptionArgument::key);
    if (_buckets.empty()) Initialize(0);
    const std::uint32_t hashCode = HashOf(key);
    std::uint32_t steps = 0;
    std::int32_t* bucket = &GetBucket(hashCode);
    std::int32_t i = *bucket - 1;
    while (static_cast<std::uint32_t>(i) < static_cast<std::uint32_t>(_entries.size())) {
      Entry& entry = _entries[i];
      if (entry.hashCode == hashCode && KeysEqual(entry.key, key)) {
        if (behavior == InsertionBehavior::OverwriteExisting) {
          // The old value dies on return, after the map is consistent again.
          [[maybe_unused]] V old = std::exchange(entry.value, std::move(value));
          return true;
        }
        if (behavior == InsertionBehavior::ThrowOnExisting)
          ThrowHelper::ThrowAddingDuplicateWithKeyArgumentException(KeyRules::Text(key));
        return false;
      }
      i = entry.next;
      CountStep(steps);
    }

    K storedKey = _keyStore.Store(key);  // copied before the first write, so a failed copy changes nothing
    std::int32_t index;
    if (_freeCount > 0) {
      index = _freeList;
      _freeList = StartOfFreeList - _entries[_freeList].next;
      --_freeCount;
    } else {
      if (_count == static_cast<std::int32_t>(_entries.size())) {
        Resize();
        bucket = &GetBucket(hashCode);
      }
      index = _count;
      ++_count;
    }
    Entry& entry = _entries[index];
    entry.hashCode = hashCode;
    entry.next = *bucket - 1;
    entry.key = std::move(storedKey);
    entry.value = std::move(value);
    *bucket = index + 1;
    _version = detail::Increment(_version);
    return true;
  }

  bool RemoveEntry(const K& key, V* removedValue) {
    if (KeyRules::IsNull(key)) ThrowHelper::ThrowArgumentNullException(ExceptionArgument::key);
    if (_buckets.empty()) return false;
    const std::uint32_t hashCode = HashOf(key);
    std::uint32_t steps = 0;
    std::int32_t& bucket = GetBucket(hashCode);
    std::int32_t last = -1;
    std::int32_t i = bucket - 1;
    while (static_cast<std::uint32_t>(i) < static_cast<std::uint32_t>(_entries.size())) {
      Entry& entry = _entries[i];
      if (entry.hashCode == hashCode && KeysEqual(entry.key, key)) {
        if (last < 0)
          bucket = entry.next + 1;
        else
          _entries[last].next = entry.next;
        entry.next = StartOfFreeList - _freeList;
        // Take the key and value out; they die on return, after the bookkeeping is done.
        [[maybe_unused]] K deadKey = std::exchange(entry.key, K{});
        V deadValue = std::exchange(entry.value, V{});
        _freeList = i;
        ++_freeCount;
        if (removedValue) *removedValue = std::move(deadValue);
        return true;
      }
      last = i;
      i = entry.next;
      CountStep(steps);
    }
    return false;
  }

  void Resize() { Resize(HashHelpers::ExpandPrime(_count)); }

  // Slot indices (free ones included) and the free stack survive, so enumeration order does.
  void Resize(std::int32_t newSize) {
    std::vector<Entry> entries(static_cast<std::size_t>(newSize));
    std::vector<std::int32_t> buckets(static_cast<std::size_t>(newSize), 0);
    std::move(_entries.begin(), _entries.begin() + _count, entries.begin());
    _buckets = std::move(buckets);
    _fastModMultiplier = HashHelpers::GetFastModMultiplier(static_cast<std::uint32_t>(newSize));
    for (std::int32_t i = 0; i < _count; ++i) {
      Entry& entry = entries[i];
      if (entry.next >= -1) {
        std::int32_t& bucket = GetBucket(entry.hashCode);
        entry.next = bucket - 1;
        bucket = i + 1;
      }
    }
    _entries = std::move(entries);
  }

  void CopyEntries(std::vector<Entry>& entries, std::int32_t count) {
    std::int32_t newCount = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      if (entries[i].next < -1) continue;
      Entry& entry = _entries[newCount];
      entry = std::move(entries[i]);
      std::int32_t& bucket = GetBucket(entry.hashCode);
      entry.next = bucket - 1;
      bucket = newCount + 1;
      ++newCount;
    }
    _count = newCount;
    _freeCount = 0;
  }

  void Swap(Dictionary& other) noexcept {
    _buckets.swap(other._buckets);
    _entries.swap(other._entries);
    std::swap(_fastModMultiplier, other._fastModMultiplier);
    std::swap(_count, other._count);
    std::swap(_freeList, other._freeList);
    std::swap(_freeCount, other._freeCount);
    std::swap(_version, other._version);
    _comparer.swap(other._comparer);
    std::swap(_keyStore, other._keyStore);
    _keys.swap(other._keys);
    _values.swap(other._values);
    for (Dictionary* d : {this, &other}) {
      if (d->_keys) d->_keys->_dictionary = d;
      if (d->_values) d->_values->_dictionary = d;
    }
  }

  std::vector<std::int32_t> _buckets;  // 1 + slot index of each chain's head; 0 = empty
  std::vector<Entry> _entries;
  std::uint64_t _fastModMultiplier = 0;
  std::int32_t _count = 0;  // slots ever used, live and free
  std::int32_t _freeList = 0;
  std::int32_t _freeCount = 0;
  std::int32_t _version = 0;
  Comparer _comparer;
  [[no_unique_address]] detail::KeyStore<KeyRules> _keyStore;
  mutable std::unique_ptr<KeyCollection> _keys;
  mutable std::unique_ptr<ValueCollection> _values;
};

using DictionaryString2Object = Dictionary<TextKeyRules, ObjectValueRules>;
using DictionaryInt2Object = Dictionary<Int32KeyRules, ObjectValueRules>;
using DictionaryObject2Object = Dictionary<ObjectKeyRules, ObjectValueRules>;
using DictionaryObject2Int = Dictionary<ObjectKeyRules, Int32ValueRules>;
using DictionaryObject2Delegate = Dictionary<ObjectKeyRules, DelegateValueRules>;

}  // namespace CustomGeneric
