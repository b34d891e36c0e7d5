// The array-backed growable lists of CustomGeneric.
//
// One template, instantiated for each element kind (see the aliases at the end). Callers walk a
// list by index through Count() and Item(); there is no enumerator and no version counter, so
// nothing detects a change made during such a walk. Every empty list shares one zero-length array
// per list class. Misuse raises the fixed "SR." errors of ThrowHelper; every check comes before
// the first write, so a failed call leaves the list unchanged.
//
// Single-threaded. Predicates, comparers and element equality are called on the stored elements
// without copying them; should one of them change the list it is called from, the list stays
// memory-safe but its content is unspecified.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "foundation/collections/ThrowHelper.h"

namespace CustomGeneric {

// A fixed-length array shared by reference, like the lists' storage and ToArray's result.
template <class T>
class Array {
 public:
  explicit Array(std::int32_t length)
      : length_(length > 0 ? length : 0), data_(length_ > 0 ? std::make_unique<T[]>(length_) : nullptr) {}
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  std::int32_t Length() const { return length_; }
  T& operator[](std::int32_t i) { return data_[i]; }
  const T& operator[](std::int32_t i) const { return data_[i]; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data(); }
  T* end() { return data() + length_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + length_; }

 private:
  const std::int32_t length_;
  const std::unique_ptr<T[]> data_;
};

// A three-way comparison for Sort: negative, zero or positive.
template <class T>
class IComparer {
 public:
  virtual ~IComparer() = default;
  virtual std::int32_t Compare(const T& x, const T& y) const = 0;
};

template <class T>
class FunctionComparer final : public IComparer<T> {
 public:
  explicit FunctionComparer(std::function<std::int32_t(const T&, const T&)> compare) : compare_(std::move(compare)) {}
  std::int32_t Compare(const T& x, const T& y) const override { return compare_(x, y); }

 private:
  std::function<std::int32_t(const T&, const T&)> compare_;
};

// An object's own ordering, used by Sort() without a comparer.
class IComparable {
 public:
  virtual ~IComparable() = default;
  virtual std::int32_t CompareTo(const engine::ObjectBase* other) const = 0;
};

// Object elements: own equality; own ordering through IComparable, null first.
struct ObjectElementRules {
  using Element = engine::ObjectPtr;
  static bool Equals(const Element& stored, const Element& probe) { return engine::ObjectEquals(stored.get(), probe.get()); }
  static std::int32_t Compare(const Element& x, const Element& y);
};

namespace detail {

template <class T>
struct IsPointerLike : std::bool_constant<std::is_pointer_v<T> || std::is_null_pointer_v<T>> {};
template <class T>
struct IsPointerLike<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsPointerLike<std::unique_ptr<T, D>> : std::true_type {};

inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace detail

// Rules: Element type, Equals(stored, probe), Compare(x, y); kFullApi = false drops AddRange,
// InsertRange, the Sort forms, TrimExcess and TrueForAll.
template <class Rules, bool kFullApi>
class List {
 public:
  using T = typename Rules::Element;
  using ArrayType = Array<T>;
  using ArrayRef = std::shared_ptr<ArrayType>;
  using Predicate = std::function<bool(const T&)>;
  static_assert(std::is_nothrow_copy_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                "elements are references");

  static constexpr std::int32_t ArrayMaxLength = 2147483591;

  List() : _items(s_emptyArray()) {}
  explicit List(std::int32_t capacity) {
    if (capacity < 0)
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::capacity,
                                                    ExceptionResource::ArgumentOutOfRange_NeedNonNegNum);
    _items = capacity == 0 ? s_emptyArray() : std::make_shared<ArrayType>(capacity);
  }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  List(List&& other) noexcept : _items(std::exchange(other._items, s_emptyArray())), _size(std::exchange(other._size, 0)) {}
  List& operator=(List&& other) noexcept {
    if (this != &other) {
      List taken(std::move(other));
      std::swap(_items, taken._items);
      std::swap(_size, taken._size);
    }
    return *this;
  }

  // ---- size and storage ----

  std::int32_t Capacity() const { return _items->Length(); }
  void set_Capacity(std::int32_t value) {
    if (value < _size)
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::value,
                                                    ExceptionResource::ArgumentOutOfRange_SmallCapacity);
    if (value == _items->Length()) return;
    if (value > 0) {
      auto items = std::make_shared<ArrayType>(value);
      // Move unless a running call still reads the old array.
      if (_items.use_count() == 1)
        std::move(_items->begin(), _items->begin() + _size, items->begin());
      else
        std::copy(_items->begin(), _items->begin() + _size, items->begin());
      _items = std::move(items);
    } else {
      _items = s_emptyArray();
    }
  }
  std::int32_t Count() const { return _size; }

  std::int32_t EnsureCapacity(std::int32_t capacity) {
    if (capacity < 0)
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::capacity,
                                                    ExceptionResource::ArgumentOutOfRange_NeedNonNegNum);
    if (_items->Length() < capacity) Grow(capacity);
    return _items->Length();
  }

  // Shrinks when Count is below 90 % of the capacity.
  void TrimExcess()
    requires kFullApi
  {
    const auto threshold = static_cast<std::int32_t>(static_cast<double>(_items->Length()) * 0.9);
    if (_size < threshold) set_Capacity(_size);
  }

  // ---- element access ----

  const T& Item(std::int32_t index) const {
    CheckIndex(index);
    return (*_items)[index];
  }
  void set_Item(std::int32_t index, T item) {
    CheckIndex(index);
    [[maybe_unused]] T old = std::exchange((*_items)[index], std::move(item));
  }

  // ---- adding ----

  void Add(T item) {
    if (static_cast<std::uint32_t>(_size) < static_cast<std::uint32_t>(_items->Length())) {
      (*_items)[_size] = std::move(item);
      ++_size;
    } else {
      AddWithResize(std::move(item));
    }
  }

  void Insert(std::int32_t index, T item) {
    if (static_cast<std::uint32_t>(index) > static_cast<std::uint32_t>(_size))
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::index,
                                                    ExceptionResource::ArgumentOutOfRange_ListInsert);
    if (_size == _items->Length()) Grow(_size + 1);
    T* items = _items->data();
    std::move_backward(items + index, items + _size, items + _size + 1);
    items[index] = std::move(item);
    ++_size;
  }

  // The sequence may be another list (also this one), an Array, any input range, or a pointer to
  // one of these; a null pointer raises the argument-null error "collection".
  template <class Seq>
  void AddRange(Seq&& collection)
    requires kFullApi
  {
    InsertRange(_size, std::forward<Seq>(collection));
  }

  template <class Seq>
  void InsertRange(std::int32_t index, Seq&& collection)
    requires kFullApi
  {
    using S = std::remove_cvref_t<Seq>;
    if constexpr (detail::IsPointerLike<S>::value) {
      if (collection == nullptr) ThrowHelper::ThrowArgumentNullException(ExceptionArgument::collection);
      if constexpr (!std::is_null_pointer_v<S>) InsertRange(index, *collection);
    } else {
      if (static_cast<std::uint32_t>(index) > static_cast<std::uint32_t>(_size))
        ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::index,
                                                      ExceptionResource::ArgumentOutOfRange_Index);
      InsertSequence(index, collection);
    }
  }

  // ---- searching ----

  bool Contains(const T& item) const { return _size != 0 && IndexOf(item) != -1; }

  std::int32_t IndexOf(const T& item) const { return Search(item, 0, _size); }
  std::int32_t IndexOf(const T& item, std::int32_t index) const {
    if (index > _size || index < 0) ThrowIndexOutOfRange();
    return Search(item, index, _size - index);
  }
  std::int32_t IndexOf(const T& item, std::int32_t index, std::int32_t count) const {
    if (index > _size) ThrowIndexOutOfRange();
    if (count < 0 || index > _size - count)
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::count, ExceptionResource::ArgumentOutOfRange_Count);
    if (index < 0) ThrowIndexOutOfRange();
    return Search(item, index, count);
  }

  std::int32_t LastIndexOf(const T& item) const {
    if (_size == 0) return -1;
    return LastIndexOf(item, _size - 1, _size);
  }
  std::int32_t LastIndexOf(const T& item, std::int32_t index) const {
    if (index >= _size) ThrowIndexOutOfRange();
    return LastIndexOf(item, index, detail::WrapAdd(index, 1));
  }
  std::int32_t LastIndexOf(const T& item, std::int32_t index, std::int32_t count) const {
    if (_size == 0) return -1;
    if (index < 0) ThrowNeedNonNegNum(ExceptionArgument::index);
    if (count < 0) ThrowNeedNonNegNum(ExceptionArgument::count);
    if (index >= _size)
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::index,
                                                    ExceptionResource::ArgumentOutOfRange_BiggerThanCollection);
    if (count > index + 1)
      ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::count,
                                                    ExceptionResource::ArgumentOutOfRange_BiggerThanCollection);
    const ArrayRef items = _items;
    for (std::int32_t i = index; i > index - count; --i) {
      if (Rules::Equals((*items)[i], item)) return i;
    }
    return -1;
  }

  bool Exists(const Predicate& match) const { return FindIndex(0, _size, match) != -1; }

  // The first matching element, or a default (null) element.
  T Find(const Predicate& match) const {
    CheckMatch(match);
    const ArrayRef items = _items;
    for (std::int32_t i = 0; i < _size && i < items->Length(); ++i) {
      if (match((*items)[i])) return (*items)[i];
    }
    return T{};
  }
  T FindLast(const Predicate& match) const {
    CheckMatch(match);
    const ArrayRef items = _items;
    for (std::int32_t i = std::min(_size, items->Length()) - 1; i >= 0; --i) {
      if (match((*items)[i])) return (*items)[i];
    }
    return T{};
  }
  List FindAll(const Predicate& match) const {
    CheckMatch(match);
    const ArrayRef items = _items;
    List found;
    for (std::int32_t i = 0; i < _size && i < items->Length(); ++i) {
      if (match((*items)[i])) found.Add((*items)[i]);
    }
    return found;
  }

  std::int32_t FindIndex(const Predicate& match) const { return FindIndex(0, _size, match); }
  std::int32_t FindIndex(std::int32_t startIndex, const Predicate& match) const {
    return FindIndex(startIndex, detail::WrapSub(_size, startIndex), match);
  }
  std::int32_t FindIndex(std::int32_t startIndex, std::int32_t count, const Predicate& match) const {
    if (static_cast<std::uint32_t>(startIndex) > static_cast<std::uint32_t>(_size)) ThrowStartIndex();
    if (count < 0 || startIndex > _size - count) ThrowCountOutOfRange();
    CheckMatch(match);
    const ArrayRef items = _items;
    const std::int32_t endIndex = startIndex + count;
    for (std::int32_t i = startIndex; i < endIndex; ++i) {
      if (match((*items)[i])) return i;
    }
    return -1;
  }

  std::int32_t FindLastIndex(const Predicate& match) const { return FindLastIndex(_size - 1, _size, match); }
  std::int32_t FindLastIndex(std::int32_t startIndex, const Predicate& match) const {
    return FindLastIndex(startIndex, detail::WrapAdd(startIndex, 1), match);
  }
  std::int32_t FindLastIndex(std::int32_t startIndex, std::int32_t count, const Predicate& match) const {
    CheckMatch(match);
    if (_size == 0) {
      if (startIndex != -1) ThrowStartIndex();
    } else if (static_cast<std::uint32_t>(startIndex) >= static_cast<std::uint32_t>(_size)) {
      ThrowStartIndex();
    }
    if (count < 0 || startIndex - count + 1 < 0) ThrowCountOutOfRange();
    const ArrayRef items = _items;
    const std::int32_t endIndex = startIndex - count;
    for (std::int32_t i = startIndex; i > endIndex; --i) {
      if (match((*items)[i])) return i;
    }
    return -1;
  }

  bool TrueForAll(const Predicate& match) const
    requires kFullApi
  {
    CheckMatch(match);
    const ArrayRef items = _items;
    for (std::int32_t i = 0; i < _size && i < items->Length(); ++i) {
      if (!match((*items)[i])) return false;
    }
    return true;
  }

  // ---- copies ----

  // A new list of capacity count holding the same references.
  List GetRange(std::int32_t index, std::int32_t count) const {
    CheckRange(index, count);
    List range(count);
    std::copy(_items->begin() + index, _items->begin() + index + count, range._items->begin());
    range._size = count;
    return range;
  }

  // An empty list answers the shared empty array itself.
  ArrayRef ToArray() const {
    if (_size == 0) return s_emptyArray();
    auto array = std::make_shared<ArrayType>(_size);
    std::copy(_items->begin(), _items->begin() + _size, array->begin());
    return array;
  }

  // ---- removing ----

  void Clear() {
    const ArrayRef items = _items;
    const std::int32_t size = _size;
    _size = 0;
    WipeTail(items, 0, size);
  }

  bool Remove(const T& item) {
    const std::int32_t index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }

  void RemoveAt(std::int32_t index) {
    CheckIndex(index);
    T* items = _items->data();
    const std::int32_t oldSize = _size;
    --_size;
    [[maybe_unused]] T removed = std::move(items[index]);  // dies on return, after the list is consistent
    std::move(items + index + 1, items + oldSize, items + index);
  }

  // Removes the elements the predicate accepts, keeping the order of the others.
  std::int32_t RemoveAll(const Predicate& match) {
    CheckMatch(match);
    const ArrayRef items = _items;
    const std::int32_t size = _size;
    std::int32_t freeIndex = 0;
    while (freeIndex < size && !match((*items)[freeIndex])) ++freeIndex;
    if (freeIndex >= size) return 0;
    // Swapping (not assigning) keeps every element somewhere, also if the predicate throws.
    for (std::int32_t current = freeIndex + 1; current < size; ++current) {
      if (!match((*items)[current])) std::swap((*items)[freeIndex++], (*items)[current]);
    }
    if (_items == items) _size = freeIndex;
    WipeTail(items, freeIndex, size);
    return size - freeIndex;
  }

  void RemoveRange(std::int32_t index, std::int32_t count) {
    CheckRange(index, count);
    if (count <= 0) return;
    const ArrayRef items = _items;
    const std::int32_t oldSize = _size;
    // Rotate the removed elements to the tail so none is destroyed while the list is half-moved.
    std::rotate(items->begin() + index, items->begin() + index + count, items->begin() + oldSize);
    _size = oldSize - count;
    WipeTail(items, _size, oldSize);
  }

  // ---- reordering ----

  void Reverse() { Reverse(0, _size); }
  void Reverse(std::int32_t index, std::int32_t count) {
    CheckRange(index, count);
    if (count > 1) std::reverse(_items->begin() + index, _items->begin() + index + count);
  }

  // In place and not stable. Without a comparer the elements' own ordering is used.
  void Sort()
    requires kFullApi
  {
    Sort(0, _size, nullptr);
  }
  void Sort(const IComparer<T>* comparer)
    requires kFullApi
  {
    Sort(0, _size, comparer);
  }
  void Sort(std::int32_t index, std::int32_t count, const IComparer<T>* comparer)
    requires kFullApi
  {
    CheckRange(index, count);
    if (count < 2) return;
    const ArrayRef items = _items;
    if (comparer)
      HeapSort(items->data() + index, count, [comparer](const T& x, const T& y) { return comparer->Compare(x, y) < 0; });
    else
      HeapSort(items->data() + index, count, [](const T& x, const T& y) { return Rules::Compare(x, y) < 0; });
  }

  static const ArrayRef& s_emptyArray() {
    static const ArrayRef empty = std::make_shared<ArrayType>(0);
    return empty;
  }

 private:
  void AddWithResize(T item) {
    Grow(_size + 1);
    (*_items)[_size] = std::move(item);
    ++_size;
  }

  // Capacities run 0, 4, 8, 16, ... when filled one element at a time.
  void Grow(std::int32_t capacity) {
    std::int64_t newCapacity = _items->Length() == 0 ? 4 : 2 * static_cast<std::int64_t>(_items->Length());
    if (newCapacity > ArrayMaxLength) newCapacity = ArrayMaxLength;
    if (newCapacity < capacity) newCapacity = capacity;
    set_Capacity(static_cast<std::int32_t>(newCapacity));
  }

  template <class Seq>
  void InsertSequence(std::int32_t index, Seq& collection) {
    using S = std::remove_cv_t<Seq>;
    if constexpr (std::is_same_v<S, List>) {
      if (&collection == this) {
        // Inserting a list into itself: copy it first, the move below would overwrite the source.
        std::vector<T> snapshot(_items->begin(), _items->begin() + _size);
        InsertCopies(index, snapshot.data(), static_cast<std::int64_t>(snapshot.size()));
      } else {
        InsertCopies(index, collection._items->data(), collection._size);
      }
    } else if constexpr (std::is_same_v<S, ArrayType>) {
      InsertCopies(index, collection.data(), collection.Length());
    } else if constexpr (std::ranges::sized_range<Seq&>) {
      // Gather first: a throwing source then leaves the list unchanged.
      std::vector<T> gathered(std::ranges::begin(collection), std::ranges::end(collection));
      InsertCopies(index, gathered.data(), static_cast<std::int64_t>(gathered.size()));
    } else {
      static_assert(std::ranges::input_range<Seq&>, "InsertRange needs a sequence of elements");
      for (auto&& element : collection) Insert(index++, T(element));
    }
  }

  void InsertCopies(std::int32_t index, const T* source, std::int64_t length) {
    if (length <= 0) return;
    if (length > ArrayMaxLength - static_cast<std::int64_t>(_size)) throw std::bad_array_new_length();
    const auto count = static_cast<std::int32_t>(length);
    if (_items->Length() - _size < count) Grow(_size + count);
    T* items = _items->data();
    std::move_backward(items + index, items + _size, items + _size + count);
    std::copy(source, source + count, items + index);
    _size += count;
  }

  // Drops the elements left in [from, to) of `items`, top down. Should a destructor change the
  // list meanwhile, slots it filled again (below _size) or a replaced array are left alone.
  void WipeTail(const ArrayRef& items, std::int32_t from, std::int32_t to) {
    for (std::int32_t slot = to - 1; slot >= from; --slot) {
      if (_items != items || slot < _size) return;
      [[maybe_unused]] T dead = std::move((*items)[slot]);
    }
  }

  // Heap sort: in place, O(n log n) for any comparison, and swap-only, so an inconsistent or
  // throwing comparison never reads outside the range nor loses an element.
  template <class Less>
  static void HeapSort(T* a, std::int32_t n, Less less) {
    for (std::int32_t start = n / 2 - 1; start >= 0; --start) SiftDown(a, start, n, less);
    for (std::int32_t end = n - 1; end > 0; --end) {
      std::swap(a[0], a[end]);
      SiftDown(a, 0, end, less);
    }
  }
  template <class Less>
  static void SiftDown(T* a, std::int32_t root, std::int32_t n, Less& less) {
    for (;;) {
      std::int32_t child = 2 * root + 1;
      if (child >= n) return;
      if (child + 1 < n && less(a[child], a[child + 1])) ++child;
      if (!less(a[root], a[child])) return;
      std::swap(a[root], a[child]);
      root = child;
    }
  }

  std::int32_t Search(const T& item, std::int32_t index, std::int32_t count) const {
    const ArrayRef items = _items;
    for (std::int32_t i = index; i < index + count; ++i) {
      if (Rules::Equals((*items)[i], item)) return i;
    }
    return -1;
  }

  void CheckIndex(std::int32_t index) const {
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(_size)) ThrowIndexOutOfRange();
  }
  void CheckRange(std::int32_t index, std::int32_t count) const {
    if (index < 0) ThrowNeedNonNegNum(ExceptionArgument::index);
    if (count < 0) ThrowNeedNonNegNum(ExceptionArgument::count);
    if (_size - index < count) ThrowHelper::ThrowArgumentException(ExceptionResource::Argument_InvalidOffLen);
  }
  static void CheckMatch(const Predicate& match) {
    if (!match) ThrowHelper::ThrowArgumentNullException(ExceptionArgument::match);
  }
  [[noreturn]] static void ThrowIndexOutOfRange() {
    ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::index, ExceptionResource::ArgumentOutOfRange_Index);
  }
  [[noreturn]] static void ThrowStartIndex() {
    ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::startIndex,
                                                  ExceptionResource::ArgumentOutOfRange_Index);
  }
  [[noreturn]] static void ThrowCountOutOfRange() {
    ThrowHelper::ThrowArgumentOutOfRangeException(ExceptionArgument::count, ExceptionResource::ArgumentOutOfRange_Count);
  }
  [[noreturn]] static void ThrowNeedNonNegNum(ExceptionArgument argument) {
    ThrowHelper::ThrowArgumentOutOfRangeException(argument, ExceptionResource::ArgumentOutOfRange_NeedNonNegNum);
  }

  ArrayRef _items;
  std::int32_t _size = 0;
};

using List4Object = List<ObjectElementRules, true>;

// Stand-in for the UI toolkit's display object until the toolkit exists: any object reference.
using DisplayObjectPtr = std::shared_ptr<engine::ObjectBase>;

struct DisplayObjectElementRules {
  using Element = DisplayObjectPtr;
  static bool Equals(const Element& stored, const Element& probe) { return engine::ObjectEquals(stored.get(), probe.get()); }
  static std::int32_t Compare(const Element& x, const Element& y) { return ObjectElementRules::Compare(x, y); }
};

using List4DisplayObject = List<DisplayObjectElementRules, false>;

}  // namespace CustomGeneric
