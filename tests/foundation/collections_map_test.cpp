/*
 * Exercises the generic Dictionary through its int, string and object key variants, checking
 * lookups, slot reuse, growth, enumeration, views, errors and object lifetime. Most tests build a
 * small map, apply a few operations and compare the results with exact expected values. Two
 * observations recur: EnsureCapacity(0) changes nothing and so reads the current slot array size,
 * and enumeration runs in slot order, so a key listing reveals which slot a new entry took.
 * Failures are checked by error type, message and, for argument errors, parameter name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/collections/Dictionary.h"

using namespace CustomGeneric;

namespace {

// An object with a text form and identity equality.
struct Named : engine::ObjectBase {
  explicit Named(std::string n) : name(std::move(n)) {}
  std::string ToString() const override { return name; }
  std::string name;
};

// An object equal to any other of the same number.
struct Number : engine::ObjectBase {
  explicit Number(int v) : value(v) {}
  // dynamic_cast yields null both for a null argument and for an object of another type, so either
  // one compares unequal instead of failing.
  bool Equals(const engine::ObjectBase* other) const override {
    auto* n = dynamic_cast<const Number*>(other);
    return n && n->value == value;
  }
  // Has to agree with Equals: two Numbers of the same value must hash alike, or a lookup with a
  // second instance would miss the stored key.
  std::size_t GetHashCode() const override { return static_cast<std::size_t>(value); }
  int value;
};

// Each call makes a new object, and Named compares by identity, so Obj("k") called twice gives two
// different keys. Tests that need to find an entry again keep the pointer.
engine::ObjectPtr Obj(const std::string& name) { return std::make_shared<Named>(name); }

// Lists the keys in enumeration order, which is slot order, so callers can check where entries
// were placed as well as which ones exist.
std::vector<std::string> KeysOf(const DictionaryString2Object& map) {
  std::vector<std::string> keys;
  for (const std::string& k : map.Keys()) keys.push_back(k);
  return keys;
}

// Runs op and requires an error of type E or derived from it. Any other exception type passes
// through and fails the test in the framework. The message must match in full. The parameter name
// is compared only when E is ArgumentException or derives from it; for other types param is
// ignored, and callers pass an empty text.
template <class E>
void ExpectError(const std::function<void()>& op, const std::string& param, const std::string& message) {
  try {
    op();
    ADD_FAILURE() << "no error raised";
  } catch (const E& e) {
    EXPECT_EQ(message, e.Message());
    if constexpr (std::is_base_of_v<ArgumentException, E>) {
      EXPECT_EQ(param, e.ParamName());
    }
  }
}

}  // namespace

// A full slot array grows on the next insertion to a size at least double the old one: the 4th key
// takes 3 to 7, the 8th takes 7 to 17, the 18th takes 17 to 37 and the 38th takes 37 to 89. The
// last step passes over the primes 79 and 83, so the sizes are not simply the next prime after
// doubling.
TEST(CollectionsMap, SlotArraysGrowThroughThePrimeSizes) {
  DictionaryInt2Object map;
  // A map without a capacity starts with no slots at all; the first insertion creates the array of
  // 3.
  EXPECT_EQ(0, map.EnsureCapacity(0));
  struct Step { int keys; int size; };
  const Step steps[] = {{1, 3}, {3, 3}, {4, 7}, {7, 7}, {8, 17}, {18, 37}, {38, 89}};
  int inserted = 0;
  // The insertion count carries over between steps, so each row tops the same map up to its key
  // total. The pairs 1 and 3, then 4 and 7, show that the size holds until the array is full.
  for (const Step& s : steps) {
    while (inserted < s.keys) map.Add(inserted++ * 7, nullptr);
    EXPECT_EQ(s.size, map.EnsureCapacity(0)) << s.keys << " keys";
  }
  EXPECT_EQ(38, map.Count());
}

TEST(CollectionsMap, MissingKeyReadsDefaultAndAddsNothing) {
  DictionaryString2Object strings;
  EXPECT_EQ(nullptr, strings.Item("absent"));
  EXPECT_EQ(0, strings.Count());

  DictionaryObject2Int ints;
  auto key = Obj("k");
  EXPECT_EQ(0, ints.Item(key));
  // Stores a real 0, which Item cannot tell from a missing key; only the result of TryGetValue
  // separates the two.
  ints.set_Item(key, 0);
  int value = -1;
  EXPECT_TRUE(ints.TryGetValue(key, value));
  EXPECT_EQ(0, value);
  // Reset to -1 so that the 0 expected below must have been written by the failed lookup and is
  // not left over from the successful one.
  value = -1;
  EXPECT_FALSE(ints.TryGetValue(Obj("other"), value));
  EXPECT_EQ(0, value);
}

// Freed slots are reused last in, first out. A, B and C fill slots 0, 1 and 2; removing A and then
// B makes slot 1 the first to be reused, so D lands in slot 1 and E in slot 0, and the enumeration
// reads E, D, C.
TEST(CollectionsMap, NewKeysTakeTheMostRecentlyFreedSlotFirst) {
  DictionaryString2Object map;
  for (const char* k : {"A", "B", "C"}) map.Add(k, Obj(k));
  map.Remove("A");
  map.Remove("B");
  map.Add("D", Obj("D"));
  map.Add("E", Obj("E"));
  EXPECT_EQ((std::vector<std::string>{"E", "D", "C"}), KeysOf(map));
  // Growth keeps slot order.
  for (int i = 0; i < 20; ++i) map.Add("k" + std::to_string(i), nullptr);
  auto keys = KeysOf(map);
  // With no freed slot left, k0 goes after C, and the moves to larger arrays leave the first four
  // positions as they were.
  EXPECT_EQ((std::vector<std::string>{"E", "D", "C", "k0"}), std::vector<std::string>(keys.begin(), keys.begin() + 4));
}

TEST(CollectionsMap, OnlyInsertionGrowthAndShrinkingInvalidateEnumerations) {
  struct Case {
    const char* name;
    std::function<void(DictionaryString2Object&)> change;
    bool invalidates;
  };
  // Three keys fill an array of 3 slots. EnsureCapacity(3) and TrimExcess therefore have nothing
  // to change, while EnsureCapacity(50) must allocate a larger array.
  const Case cases[] = {
      {"remove", [](auto& m) { m.Remove("b"); }, false},
      {"overwrite", [](auto& m) { m.set_Item("b", Obj("x")); }, false},
      {"clear", [](auto& m) { m.Clear(); }, false},
      {"TryAdd of a present key", [](auto& m) { m.TryAdd("a", nullptr); }, false},
      {"EnsureCapacity within the size", [](auto& m) { m.EnsureCapacity(3); }, false},
      {"TrimExcess without shrinking", [](auto& m) { m.TrimExcess(); }, false},
      {"insert through Item", [](auto& m) { m.set_Item("new", nullptr); }, true},
      {"Add", [](auto& m) { m.Add("new", nullptr); }, true},
      {"EnsureCapacity growing", [](auto& m) { m.EnsureCapacity(50); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryString2Object map;
    for (const char* k : {"a", "b", "c"}) map.Add(k, Obj(k));
    // The enumerator is advanced onto "a" before the change, so each case tests an enumeration
    // already under way.
    auto e = map.GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    c.change(map);
    if (c.invalidates) {
      ExpectError<InvalidOperationException>([&] { e.MoveNext(); }, "", "SR.InvalidOperation_EnumFailedVersion");
      // Reset makes the same check as MoveNext, so an invalidated enumerator cannot be restarted;
      // a new one has to be taken from the map.
      ExpectError<InvalidOperationException>([&] { e.Reset(); }, "", "SR.InvalidOperation_EnumFailedVersion");
    } else {
      // What is left depends on the case: removing "b" leaves only "c" to visit, overwriting
      // leaves "b" and "c", and clearing leaves nothing. The check asks only that no visited key
      // is absent from the map.
      std::vector<std::string> rest;
      while (e.MoveNext()) rest.push_back(e.Current().Key());
      for (const auto& k : rest) EXPECT_TRUE(map.ContainsKey(k)) << k;  // freed slots skipped
    }
  }
}

TEST(CollectionsMap, TrimExcessShrinkingInvalidatesEnumerations) {
  // Room for 17 with a single key gives TrimExcess something to cut, unlike the full map in the
  // previous test, where the same call leaves enumerators valid.
  DictionaryInt2Object map(17);
  map.Add(1, nullptr);
  auto e = map.GetEnumerator();
  map.TrimExcess();
  EXPECT_THROW(e.MoveNext(), InvalidOperationException);
}

// Clear does not invalidate the enumerator, so MoveNext reports the end instead of raising an
// error, and keeps reporting it when called again.
TEST(CollectionsMap, EnumerationEndsAtOnceAfterClear) {
  DictionaryInt2Object map;
  for (int i = 0; i < 5; ++i) map.Add(i, nullptr);
  auto e = map.GetEnumerator();
  ASSERT_TRUE(e.MoveNext());
  map.Clear();
  EXPECT_FALSE(e.MoveNext());
  EXPECT_FALSE(e.MoveNext());
}

// UntypedCurrent is valid only while the enumerator stands on an item. It raises an error before
// the first MoveNext and again after the one that returned false, and the enumerator of the key
// view follows the same rule before its start.
TEST(CollectionsMap, UntypedCurrentIsRefusedOutsideTheItems) {
  DictionaryInt2Object map;
  map.Add(5, Obj("five"));
  auto e = map.GetEnumerator();
  const std::string refused = "SR.InvalidOperation_EnumOpCantHappen";
  ExpectError<InvalidOperationException>([&] { e.UntypedCurrent(); }, "", refused);
  ASSERT_TRUE(e.MoveNext());
  // The std::any must hold exactly the map's KeyValuePair type, since any_cast throws for any
  // other type.
  EXPECT_EQ(5, std::any_cast<DictionaryInt2Object::KeyValuePair>(e.UntypedCurrent()).Key());
  EXPECT_FALSE(e.MoveNext());
  ExpectError<InvalidOperationException>([&] { e.UntypedCurrent(); }, "", refused);
  auto keys = map.Keys().GetEnumerator();
  ExpectError<InvalidOperationException>([&] { keys.UntypedCurrent(); }, "", refused);
}

// TryAdd reports a duplicate by returning false, while Add raises an error whose message ends with
// the key as text: the string itself, the number, or the object's ToString. Neither one replaces
// the stored value.
TEST(CollectionsMap, DuplicateKeysAreRefusedOrKept) {
  DictionaryString2Object map;
  auto first = Obj("first");
  map.Add("abc", first);
  EXPECT_FALSE(map.TryAdd("abc", Obj("second")));
  EXPECT_EQ(first, map.Item("abc"));
  ExpectError<ArgumentException>([&] { map.Add("abc", nullptr); }, "", "SR.Argument_AddingDuplicateWithKey abc");
  EXPECT_EQ(first, map.Item("abc"));
  EXPECT_EQ(1, map.Count());

  DictionaryInt2Object ints;
  ints.Add(-42, nullptr);
  ExpectError<ArgumentException>([&] { ints.Add(-42, nullptr); }, "", "SR.Argument_AddingDuplicateWithKey -42");

  DictionaryObject2Object objects;
  auto hero = Obj("Hero");
  objects.Add(hero, nullptr);
  ExpectError<ArgumentException>([&] { objects.Add(hero, nullptr); }, "", "SR.Argument_AddingDuplicateWithKey Hero");
}

// Each keyed operation, including those that would otherwise just report a missing key, rejects a
// null object key with the parameter name "key" and an empty message. The delegate map is empty,
// so its check cannot depend on there being entries to search.
TEST(CollectionsMap, NullObjectKeysAreArgumentErrors) {
  DictionaryObject2Object map;
  map.Add(Obj("a"), Obj("b"));
  DictionaryObject2Delegate delegates;
  engine::ObjectPtr none;
  engine::ObjectPtr out;
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"ContainsKey", [&] { map.ContainsKey(none); }},
      {"Item", [&] { map.Item(none); }},
      {"set_Item", [&] { map.set_Item(none, nullptr); }},
      {"Add", [&] { map.Add(none, nullptr); }},
      {"TryAdd", [&] { map.TryAdd(none, nullptr); }},
      {"TryGetValue", [&] { map.TryGetValue(none, out); }},
      {"Remove", [&] { map.Remove(none); }},
      {"Remove with value", [&] { map.Remove(none, out); }},
      {"Keys.Contains", [&] { map.Keys().Contains(none); }},
      {"delegate map Remove", [&] { delegates.Remove(none); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    ExpectError<ArgumentNullException>(op, "key", "");
  }
  // The refused set_Item, Add and TryAdd must not have left a partial entry behind.
  EXPECT_EQ(1, map.Count());
}

// Remove with an out value writes it on both paths: the removed value on success, the type's
// default on failure. A caller's old content, such as "stale" or 7, does not survive a miss.
TEST(CollectionsMap, RemoveHandsOutTheValueOrTheDefault) {
  DictionaryObject2Object objects;
  auto key = Obj("k");
  auto value = Obj("v");
  objects.Add(key, value);
  engine::ObjectPtr out = Obj("stale");
  EXPECT_FALSE(objects.Remove(Obj("other"), out));
  EXPECT_EQ(nullptr, out);
  EXPECT_TRUE(objects.Remove(key, out));
  EXPECT_EQ(value, out);

  DictionaryObject2Int ints;
  int n = 7;
  EXPECT_FALSE(ints.Remove(key, n));
  EXPECT_EQ(0, n);
}

// A freed slot must let go of its key and value at once rather than hold them until it is reused.
// Weak pointers observe this without keeping the objects alive.
TEST(CollectionsMap, RemoveAndClearReleaseTheObjects) {
  DictionaryObject2Object map;
  std::weak_ptr<engine::ObjectBase> removedKey, removedValue, clearedValue;
  {
    auto k = Obj("k"), v = Obj("v"), v2 = Obj("v2");
    removedKey = k;
    removedValue = v;
    clearedValue = v2;
    map.Add(k, v);
    map.Add(Obj("k2"), v2);
    // The locals still own k and v here, so both can expire only when this block ends, and only if
    // the map has dropped its own references.
    map.Remove(k);
  }
  EXPECT_TRUE(removedKey.expired());
  EXPECT_TRUE(removedValue.expired());
  EXPECT_FALSE(clearedValue.expired());
  map.Clear();
  EXPECT_TRUE(clearedValue.expired());
}

// Clear empties the map but keeps its slot array: ten keys grow it from 3 through 7 to 17, and it
// still reads 17 afterwards. A map that never held a key stays at 0.
TEST(CollectionsMap, ClearKeepsTheCapacity) {
  DictionaryInt2Object never;
  never.Clear();
  EXPECT_EQ(0, never.EnsureCapacity(0));

  DictionaryInt2Object map;
  for (int i = 0; i < 10; ++i) map.Add(i, nullptr);
  map.Clear();
  EXPECT_EQ(0, map.Count());
  EXPECT_EQ(17, map.EnsureCapacity(0));
  map.Add(3, nullptr);
  EXPECT_TRUE(map.ContainsKey(3));
  EXPECT_FALSE(map.ContainsKey(4));
}

// Ten keys leave 17 slots, and removing seven leaves k1, k7 and k9 scattered among freed ones.
// TrimExcess moves them to the front in their old order and cuts the array to 3.
TEST(CollectionsMap, TrimExcessPacksLiveEntriesInOrder) {
  DictionaryString2Object map;
  for (int i = 0; i < 10; ++i) map.Add("k" + std::to_string(i), nullptr);
  for (int i : {0, 2, 3, 4, 5, 6, 8}) map.Remove("k" + std::to_string(i));
  ASSERT_EQ(17, map.EnsureCapacity(0));
  map.TrimExcess();
  EXPECT_EQ(3, map.EnsureCapacity(0));
  EXPECT_EQ((std::vector<std::string>{"k1", "k7", "k9"}), KeysOf(map));
  // No free slots remain: the next key goes after the packed ones.
  map.Add("new", nullptr);
  EXPECT_EQ((std::vector<std::string>{"k1", "k7", "k9", "new"}), KeysOf(map));

  DictionaryInt2Object two;
  two.Add(1, nullptr);
  two.Add(2, nullptr);
  // A requested capacity below the entry count, here 1 for two keys, is an error and not a request
  // to drop entries.
  ExpectError<ArgumentOutOfRangeException>([&] { two.TrimExcess(1); }, "capacity", "");
}

TEST(CollectionsMap, NegativeCapacitiesAreRefused) {
  ExpectError<ArgumentOutOfRangeException>([] { DictionaryInt2Object m(-1); }, "capacity", "");
  DictionaryInt2Object map;
  ExpectError<ArgumentOutOfRangeException>([&] { map.EnsureCapacity(-1); }, "capacity", "");
}

TEST(CollectionsMap, DefaultComparerBehavesLikeNone) {
  // Runs one script on whichever map it is given and returns the values in order followed by the
  // count. The trace is 1 with 10, 2 with 20, 1 overwritten with 11, 2 removed, and 3 with 30 in
  // the freed slot, which gives 11, 30 and a count of 2.
  auto run = [](DictionaryObject2Int& map) {
    std::vector<int> seen;
    auto one = std::make_shared<Number>(1);
    map.Add(one, 10);
    map.Add(std::make_shared<Number>(2), 20);
    map.set_Item(std::make_shared<Number>(1), 11);  // equal by value: overwrites
    map.Remove(std::make_shared<Number>(2));
    map.Add(std::make_shared<Number>(3), 30);
    for (const auto& kv : map) seen.push_back(kv.Value());
    seen.push_back(map.Count());
    return seen;
  };
  DictionaryObject2Int plain;
  // Passing the default comparer explicitly must give the same results as passing none.
  DictionaryObject2Int withDefault(0, DefaultEqualityComparer<ObjectKeyRules>::Instance());
  const auto plainResult = run(plain);
  EXPECT_EQ((std::vector<int>{11, 30, 2}), plainResult);
  EXPECT_EQ(plainResult, run(withDefault));
}

// The reference comparer overrides Number's own Equals and GetHashCode, so two Numbers holding 1
// are separate keys, and a third instance finds neither.
TEST(CollectionsMap, IdentityComparerIgnoresOwnEquality) {
  DictionaryObject2Object map(0, ReferenceEqualityComparer::Instance());
  auto a = std::make_shared<Number>(1);
  map.Add(a, nullptr);
  EXPECT_TRUE(map.TryAdd(std::make_shared<Number>(1), nullptr));
  EXPECT_EQ(2, map.Count());
  EXPECT_TRUE(map.ContainsKey(a));
  EXPECT_FALSE(map.ContainsKey(std::make_shared<Number>(1)));
}

// ContainsValue must skip freed slots, or the cleared value left in one would be reported as a
// stored null. Null is found only once key 3 really stores it.
TEST(CollectionsMap, ContainsValueSeesOnlyLiveEntries) {
  DictionaryInt2Object objects;
  objects.Add(1, Obj("one"));
  objects.Add(2, Obj("two"));
  objects.Remove(1);  // its freed slot holds null
  EXPECT_FALSE(objects.ContainsValue(nullptr));
  objects.Add(3, nullptr);
  EXPECT_TRUE(objects.ContainsValue(nullptr));
  EXPECT_TRUE(objects.Values().Contains(nullptr));

  struct Target { void Run() {} } target;
  auto bound = engine::Delegate<void()>::Bind(&target, &Target::Run);
  DictionaryObject2Delegate delegates;
  delegates.Add(Obj("k"), bound);
  delegates.Remove(Obj("missing"));
  EXPECT_FALSE(delegates.ContainsValue(nullptr));
  // A second delegate bound to the same target and method equals the stored one, so the search
  // goes by binding and not by delegate instance. The lambda below has a different binding and
  // does not match.
  EXPECT_TRUE(delegates.ContainsValue(engine::Delegate<void()>::Bind(&target, &Target::Run)));
  EXPECT_FALSE(delegates.ContainsValue(engine::Delegate<void()>([] {})));

  DictionaryObject2Int ints;
  ints.Add(Obj("a"), 5);
  EXPECT_TRUE(ints.ContainsValue(5));
  EXPECT_FALSE(ints.ContainsValue(0));
}

TEST(CollectionsMap, ViewsAreLiveReadOnlyAndRefuseCopyTo) {
  DictionaryString2Object map;
  // Taken while the map is still empty. Keys and Values return the same view object on each call,
  // and the view reads the map live, so it counts the entry added later.
  auto& keys = map.Keys();
  EXPECT_EQ(&keys, &map.Keys());
  EXPECT_EQ(&map.Values(), &map.Values());
  map.Add("a", Obj("x"));
  EXPECT_EQ(1, keys.Count());
  EXPECT_TRUE(keys.IsReadOnly());
  EXPECT_TRUE(keys.Contains("a"));

  const std::string keySet = "SR.NotSupported_KeyCollectionSet";
  const std::string valueSet = "SR.NotSupported_ValueCollectionSet";
  ExpectError<NotSupportedException>([&] { keys.Add("b"); }, "", keySet);
  ExpectError<NotSupportedException>([&] { keys.Clear(); }, "", keySet);
  // Refused although "a" is present: the views reject changes outright, whatever their argument.
  ExpectError<NotSupportedException>([&] { keys.Remove("a"); }, "", keySet);
  ExpectError<NotSupportedException>([&] { map.Values().Add(nullptr); }, "", valueSet);
  ExpectError<NotSupportedException>([&] { map.Values().Clear(); }, "", valueSet);
  ExpectError<NotSupportedException>([&] { map.Values().Remove(nullptr); }, "", valueSet);

  std::vector<std::string> keyArray(4);
  std::vector<engine::ObjectPtr> valueArray(4);
  // CopyTo raises a general error even though the arrays have room for the single entry, and it
  // leaves the target untouched, as the empty first element shows below.
  for (auto op : std::vector<std::function<void()>>{[&] { keys.CopyTo(keyArray, 0); },
                                                     [&] { map.Values().CopyTo(valueArray, 0); }}) {
    try {
      op();
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(ErrorKind::General, e.Kind());
      EXPECT_EQ("CopyTo?", e.Message());
    }
  }
  EXPECT_EQ("", keyArray[0]);
  EXPECT_EQ(1, map.Count());

  ExpectError<ArgumentNullException>([] { DictionaryString2Object::KeyCollection view(nullptr); }, "dictionary", "");
  ExpectError<ArgumentNullException>([] { DictionaryString2Object::ValueCollection view(nullptr); }, "dictionary", "");
}

// The views move along with the contents: a reference taken from the source is afterwards the view
// of the new map and sees the keys added there. References to a view therefore follow the entries,
// not the variable they were taken from.
TEST(CollectionsMap, MovedMapKeepsItsViews) {
  DictionaryString2Object source;
  source.Add("a", nullptr);
  auto& keys = source.Keys();
  DictionaryString2Object moved(std::move(source));
  moved.Add("b", nullptr);
  EXPECT_EQ(2, keys.Count());
  EXPECT_EQ(&keys, &moved.Keys());
  EXPECT_EQ(0, source.Count());
  source.Add("c", nullptr);  // the emptied source stays usable
  EXPECT_EQ(1, source.Count());
}

// A null key or value prints as empty text, keeping the brackets and the comma.
TEST(CollectionsMap, PairTextShowsKeyAndValue) {
  EXPECT_EQ("[abc, Hero]", DictionaryString2Object::KeyValuePair("abc", Obj("Hero")).ToString());
  EXPECT_EQ("[abc, ]", DictionaryString2Object::KeyValuePair("abc", nullptr).ToString());
  EXPECT_EQ("[, 3]", DictionaryObject2Int::KeyValuePair(nullptr, 3).ToString());
  engine::ObjectPtr k;
  int v = 0;
  DictionaryObject2Int::KeyValuePair(Obj("x"), 9).Deconstruct(k, v);
  EXPECT_EQ("x", k->ToString());
  EXPECT_EQ(9, v);
}

// A removed value's destructor may call back into the map, so Remove must have the map consistent
// before it releases the value. Keys 1, 2 and 3 sit in slots 0, 1 and 2; removing 1 runs the
// destructor, which frees slot 1 and puts 9 there, leaving 9 and 3.
TEST(CollectionsMap, DestructorOfARemovedValueMayUseTheMap) {
  DictionaryInt2Object map;
  struct Reentrant : engine::ObjectBase {
    DictionaryInt2Object* map = nullptr;
    ~Reentrant() override {
      map->Remove(2);
      map->Add(9, nullptr);
    }
  };
  auto r = std::make_shared<Reentrant>();
  r->map = &map;
  // Moving r leaves the map as the only owner; with another reference alive, Remove(1) would not
  // run the destructor.
  map.Add(1, std::move(r));
  map.Add(2, nullptr);
  map.Add(3, nullptr);
  map.Remove(1);
  std::vector<int> keys;
  for (int k : map.Keys()) keys.push_back(k);
  EXPECT_EQ((std::vector<int>{9, 3}), keys);  // 9 took 2's slot, freed last
  // Takes the slot that key 1 left, showing that the nested calls did not lose it or hand it out
  // twice.
  map.Add(4, nullptr);
  EXPECT_EQ(3, map.Count());
  EXPECT_TRUE(map.ContainsKey(4));
}

// Keys kept in the map's own store behave as text keys: the same operations on both kinds give
// the same lookups and the same enumeration order, across keys that fill several store blocks,
// a key longer than a block share, removals, re-insertions, a move and a clear; the stored keys
// outlive the texts they were made from.
TEST(CollectionsMap, PooledTextKeysBehaveAsTextKeys) {
  using Pooled = Dictionary<PooledTextKeyRules, Int32ValueRules>;
  using Text = Dictionary<TextKeyRules, Int32ValueRules>;
  Pooled pooled;
  Text text;
  // Builds the key from i alone and writes it to both maps. The maps are captured by reference, so
  // calls made after the move below fill the emptied source, not the moved map.
  auto put = [&](int i) {
    std::string key = "dir" + std::to_string(i % 7) + "/file_" + std::to_string(i) + std::string(i % 50, 'x');
    if (i == 4321) key.assign(40000, 'L');  // longer than a block share
    pooled.set_Item(key, i);
    text.set_Item(key, i);
  };
  // Copies each key into a std::string, so that the listings of both key kinds have one type and
  // can be compared directly.
  auto order = [](const auto& map) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& kv : map) out.emplace_back(std::string(kv.key), kv.value);
    return out;
  };
  for (int i = 0; i < 6000; ++i) put(i);  // about 400 KiB of key text: several blocks
  for (int i = 0; i < 6000; i += 3) {
    // Must spell the key exactly as put does. The 40000-character key needs no case here, because
    // 4321 is not a multiple of 3 and is never removed.
    const std::string key = "dir" + std::to_string(i % 7) + "/file_" + std::to_string(i) + std::string(i % 50, 'x');
    EXPECT_EQ(pooled.Remove(key), text.Remove(key));
  }
  for (int i = 6000; i < 6100; ++i) put(i);  // take the freed slots, most recent first
  Pooled moved(std::move(pooled));
  EXPECT_EQ(moved.Count(), text.Count());
  EXPECT_EQ(order(moved), order(text));
  EXPECT_EQ(moved.Item(std::string(40000, 'L')), 4321);
  // Key 1 carries one trailing x, since 1 % 50 is 1, and was kept; key 0 has none and was among
  // those removed.
  EXPECT_TRUE(moved.ContainsKey("dir1/file_1x"));
  EXPECT_FALSE(moved.ContainsKey("dir0/file_0"));
  moved.Clear();
  text.Clear();
  for (int i = 0; i < 100; ++i) put(i);
  EXPECT_EQ(order(pooled), order(text));  // the emptied source is usable again
  EXPECT_EQ(pooled.Count(), 100);
  EXPECT_EQ(moved.Count(), 0);
}
