/*
 * Checks the list's growth, errors, searches, removals, bulk inserts and sorting, mostly on lists
 * of named items that are compared as comma-separated text. Make builds such a list and Names
 * turns it back into text, so one string comparison covers both content and order. Weak pointers
 * show whether removed elements are really released. Many tests run a table of cases, each on a
 * fresh list, with the operation held as a function. The last test uses compile-time checks to
 * show that the display object list offers fewer members.
 */
#include <gtest/gtest.h>

#include <forward_list>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/collections/List.h"

using namespace CustomGeneric;

namespace {

// Ordered by rank and printed by name. It doesn't override Equals, so searches by value use Twin
// instead.
struct Item : engine::ObjectBase, IComparable {
  explicit Item(std::string n, int r = 0) : name(std::move(n)), rank(r) {}
  std::string ToString() const override { return name; }
  std::int32_t CompareTo(const engine::ObjectBase* other) const override {
    // The cast is unchecked: other must be a non-null Item. The ranks must also be small enough
    // for their difference to fit an int.
    return rank - static_cast<const Item*>(other)->rank;
  }
  std::string name;
  int rank;
};

// Equal to any other Twin of the same name.
struct Twin : engine::ObjectBase {
  explicit Twin(std::string n) : name(std::move(n)) {}
  bool Equals(const engine::ObjectBase* other) const override {
    // A null pointer or another type makes the cast return null, so such objects simply compare
    // unequal.
    auto* t = dynamic_cast<const Twin*>(other);
    return t && t->name == name;
  }
  std::string name;
};

engine::ObjectPtr Obj(const std::string& name, int rank = 0) { return std::make_shared<Item>(name, rank); }

// "a,b,c" -> list of named items.
List4Object Make(const std::string& names) {
  List4Object list;
  std::string n;
  // The added comma flushes the last name too. Empty names are skipped, so "" gives an empty list
  // and not one with a blank item.
  for (char c : names + ",") {
    if (c == ',') {
      if (!n.empty()) list.Add(Obj(n));
      n.clear();
    } else {
      n += c;
    }
  }
  return list;
}

// Null elements are written as "null", so tests can see where they stand.
std::string Names(const List4Object& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (i) out += ",";
    out += list.Item(i) ? list.Item(i)->ToString() : "null";
  }
  return out;
}

// Holds as soon as Sort() or Sort(c) compiles, so its negation shows that both are absent.
template <class L>
concept HasSort = requires(L& l, const IComparer<typename L::T>* c) {
  l.Sort();
  l.Sort(c);
  l.Sort(0, 0, c);
} || requires(L& l) { l.Sort(); } || requires(L& l, const IComparer<typename L::T>* c) { l.Sort(c); };
template <class L>
concept HasTrimExcess = requires(L& l) { l.TrimExcess(); };
// Likewise true if either AddRange or InsertRange accepts the list itself.
template <class L>
concept HasRanges = requires(L& l) { l.AddRange(l); } || requires(L& l) { l.InsertRange(0, l); };
template <class L>
concept HasTrueForAll = requires(L& l) { l.TrueForAll(nullptr); };

// A predicate at namespace scope, so the table's lambdas can use it without a capture.
const List4Object::Predicate kAny = [](const engine::ObjectPtr&) { return true; };

}  // namespace

TEST(CollectionsList, CapacityDoublesFromFourOrFromTheGivenSize) {
  List4Object list;
  std::vector<int> capacities;
  // The first Add allocates 4 slots and the fifth doubles them to 8. Null elements count like any
  // others.
  for (int i = 0; i < 5; ++i) {
    list.Add(nullptr);
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ((std::vector<int>{4, 4, 4, 4, 8}), capacities);

  // A given size is the base for doubling, so the fourth Add grows 3 to 6.
  List4Object three(3);
  for (int i = 0; i < 4; ++i) three.Add(nullptr);
  EXPECT_EQ(6, three.Capacity());
  EXPECT_EQ(0, List4Object().Capacity());
  // Doubling 1 would give 2, which is too small, so the requested 10 is used; the new capacity is
  // returned.
  EXPECT_EQ(10, List4Object(1).EnsureCapacity(10));
}

TEST(CollectionsList, MisuseRaisesTheFixedErrorsAndChangesNothing) {
  // One wrong call, with the error kind, parameter name and message it must raise. Where a call
  // has two bad arguments, the row also fixes which is checked first: FindIndex(1, 0, null)
  // complains about the start index, while InsertRange(3, null) complains about the collection.
  struct Case {
    const char* name;
    int size;  // elements in the list before the call
    std::function<void(List4Object&)> op;
    ErrorKind kind;
    const char* param;
    const char* message;
  };
  auto x = Obj("x");
  const char* index = "SR.ArgumentOutOfRange_Index";
  const char* nonNeg = "SR.ArgumentOutOfRange_NeedNonNegNum";
  const char* bigger = "SR.ArgumentOutOfRange_BiggerThanCollection";
  const char* count = "SR.ArgumentOutOfRange_Count";
  const char* offLen = "SR.Argument_InvalidOffLen";
  const auto AOOR = ErrorKind::ArgumentOutOfRange;
  const auto Null = ErrorKind::ArgumentNull;
  const Case cases[] = {
      {"Item(-1)", 2, [](auto& l) { l.Item(-1); }, AOOR, "index", index},
      {"Item(size)", 2, [](auto& l) { l.Item(2); }, AOOR, "index", index},
      {"set_Item(size)", 2, [&](auto& l) { l.set_Item(2, x); }, AOOR, "index", index},
      {"RemoveAt(size)", 2, [](auto& l) { l.RemoveAt(2); }, AOOR, "index", index},
      {"Insert(size + 1)", 2, [&](auto& l) { l.Insert(3, x); }, AOOR, "index", "SR.ArgumentOutOfRange_ListInsert"},
      {"Insert(-1)", 2, [&](auto& l) { l.Insert(-1, x); }, AOOR, "index", "SR.ArgumentOutOfRange_ListInsert"},
      {"set_Capacity below Count", 5, [](auto& l) { l.set_Capacity(3); }, AOOR, "value", "SR.ArgumentOutOfRange_SmallCapacity"},
      {"EnsureCapacity(-1)", 2, [](auto& l) { l.EnsureCapacity(-1); }, AOOR, "capacity", nonNeg},
      {"IndexOf(x, size + 1)", 2, [&](auto& l) { l.IndexOf(x, 3); }, AOOR, "index", index},
      {"IndexOf(x, 1, 2)", 2, [&](auto& l) { l.IndexOf(x, 1, 2); }, AOOR, "count", count},
      {"IndexOf(x, 0, -1)", 2, [&](auto& l) { l.IndexOf(x, 0, -1); }, AOOR, "count", count},
      {"LastIndexOf(x, size)", 2, [&](auto& l) { l.LastIndexOf(x, 2); }, AOOR, "index", index},
      {"LastIndexOf(x, 5, 3)", 2, [&](auto& l) { l.LastIndexOf(x, 5, 3); }, AOOR, "index", bigger},
      {"LastIndexOf(x, 1, 3)", 2, [&](auto& l) { l.LastIndexOf(x, 1, 3); }, AOOR, "count", bigger},
      {"LastIndexOf(x, -1, 3)", 2, [&](auto& l) { l.LastIndexOf(x, -1, 3); }, AOOR, "index", nonNeg},
      {"LastIndexOf(x, 5, -1)", 2, [&](auto& l) { l.LastIndexOf(x, 5, -1); }, AOOR, "count", nonNeg},
      {"FindIndex(3, 0, p)", 2, [](auto& l) { l.FindIndex(3, 0, kAny); }, AOOR, "startIndex", index},
      {"FindIndex(1, 2, p)", 2, [](auto& l) { l.FindIndex(1, 2, kAny); }, AOOR, "count", count},
      {"FindIndex(1, 0, null) on empty", 0, [](auto& l) { l.FindIndex(1, 0, nullptr); }, AOOR, "startIndex", index},
      {"FindIndex(0, 0, null)", 0, [](auto& l) { l.FindIndex(0, 0, nullptr); }, Null, "match", ""},
      {"FindLastIndex(0, 1, null)", 0, [](auto& l) { l.FindLastIndex(0, 1, nullptr); }, Null, "match", ""},
      {"FindLastIndex(0, 0, p) on empty", 0, [](auto& l) { l.FindLastIndex(0, 0, kAny); }, AOOR, "startIndex", index},
      {"FindLastIndex(size, 1, p)", 2, [](auto& l) { l.FindLastIndex(2, 1, kAny); }, AOOR, "startIndex", index},
      {"FindLastIndex(1, 3, p)", 2, [](auto& l) { l.FindLastIndex(1, 3, kAny); }, AOOR, "count", count},
      {"GetRange(2, 1)", 2, [](auto& l) { l.GetRange(2, 1); }, ErrorKind::Argument, "", offLen},
      {"GetRange(-1, 0)", 2, [](auto& l) { l.GetRange(-1, 0); }, AOOR, "index", nonNeg},
      {"GetRange(0, -1)", 2, [](auto& l) { l.GetRange(0, -1); }, AOOR, "count", nonNeg},
      {"RemoveRange(1, 2)", 2, [](auto& l) { l.RemoveRange(1, 2); }, ErrorKind::Argument, "", offLen},
      {"Reverse(-1, 1)", 2, [](auto& l) { l.Reverse(-1, 1); }, AOOR, "index", nonNeg},
      {"Sort(0, 3, none)", 2, [](auto& l) { l.Sort(0, 3, nullptr); }, ErrorKind::Argument, "", offLen},
      {"InsertRange(size + 1, v)", 2, [](auto& l) { l.InsertRange(3, std::vector<engine::ObjectPtr>{}); }, AOOR, "index", index},
      {"InsertRange(size + 1, null)", 2, [](auto& l) { l.InsertRange(3, nullptr); }, Null, "collection", ""},
      {"AddRange(null list)", 2, [](auto& l) { l.AddRange(static_cast<const List4Object*>(nullptr)); }, Null, "collection", ""},
      {"Find(null)", 2, [](auto& l) { l.Find(nullptr); }, Null, "match", ""},
      {"FindLast(null)", 2, [](auto& l) { l.FindLast(nullptr); }, Null, "match", ""},
      {"FindAll(null)", 2, [](auto& l) { l.FindAll(nullptr); }, Null, "match", ""},
      {"Exists(null)", 2, [](auto& l) { l.Exists(nullptr); }, Null, "match", ""},
      {"RemoveAll(null)", 2, [](auto& l) { l.RemoveAll(nullptr); }, Null, "match", ""},
      {"TrueForAll(null) on empty", 0, [](auto& l) { l.TrueForAll(nullptr); }, Null, "match", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List4Object list;
    // The elements are e0, e1 and so on, none of them the x used in the calls, so an accidental
    // insert would show up in the text.
    for (int i = 0; i < c.size; ++i) list.Add(Obj("e" + std::to_string(i)));
    const std::string before = Names(list);
    const int capacity = list.Capacity();
    try {
      c.op(list);
      // Reached only if the call returned. It isn't fatal, so the checks after the catch still run
      // and show what the call changed.
      ADD_FAILURE() << "no error raised";
    } catch (const ArgumentException& e) {
      EXPECT_EQ(c.kind, e.Kind());
      EXPECT_EQ(c.param, e.ParamName());
      EXPECT_EQ(c.message, e.Message());
    }
    // A refused call must leave both content and capacity alone, so arguments have to be checked
    // before anything is moved or reallocated.
    EXPECT_EQ(before, Names(list));
    EXPECT_EQ(capacity, list.Capacity());
  }
  // Kept out of the table because the constructor fails before there is a list to compare.
  EXPECT_THROW(List4Object(-1), ArgumentOutOfRangeException);
}

TEST(CollectionsList, BoundaryCallsThatSucceed) {
  auto p = kAny;
  List4Object empty;
  // An empty list answers -1 before it checks the range; with two elements the same arguments
  // raise an error in the table above.
  EXPECT_EQ(-1, empty.LastIndexOf(Obj("x"), 5, 3));
  // On an empty list a backward search has to start at -1, the index of the last element; starting
  // at 0 is refused.
  EXPECT_EQ(-1, empty.FindLastIndex(-1, 0, p));
  EXPECT_EQ(-1, empty.FindLastIndex(p));
  EXPECT_EQ(-1, empty.FindIndex(0, 0, p));
  // With no elements the predicate isn't asked, so even one that returns false gives true.
  EXPECT_TRUE(empty.TrueForAll([](const engine::ObjectPtr&) { return false; }));
  EXPECT_FALSE(empty.Contains(nullptr));

  List4Object two = Make("a,b");
  // An index equal to Count is allowed when the count is 0, and the resulting list allocates
  // nothing.
  EXPECT_EQ(0, two.GetRange(2, 0).Count());
  EXPECT_EQ(0, two.GetRange(2, 0).Capacity());
  two.Insert(2, Obj("c"));
  EXPECT_EQ("a,b,c", Names(two));
  EXPECT_EQ(2, two.LastIndexOf(two.Item(2), 2));
  // Starting at Count is a valid, empty search. One further would raise an error.
  EXPECT_EQ(-1, two.IndexOf(two.Item(0), 3));
}

TEST(CollectionsList, SearchesUseTheElementsOwnEquality) {
  List4Object list;
  list.Add(std::make_shared<Twin>("a"));
  // A null in the middle makes sure the searches step over it without calling Equals through a
  // null pointer.
  list.Add(nullptr);
  list.Add(std::make_shared<Twin>("b"));
  list.Add(std::make_shared<Twin>("a"));
  // A separate object with an equal name, so a match can't come from comparing addresses.
  auto probe = std::make_shared<Twin>("a");
  EXPECT_TRUE(list.Contains(probe));
  EXPECT_EQ(0, list.IndexOf(probe));
  EXPECT_EQ(3, list.LastIndexOf(probe));
  EXPECT_EQ(3, list.IndexOf(probe, 1));
  // The window covers indexes 1 and 2, null and b, so the match at 3 lies outside it.
  EXPECT_EQ(-1, list.IndexOf(probe, 1, 2));
  EXPECT_EQ(1, list.IndexOf(nullptr));
  // Removes the first match only. The list is then null, b, a, which puts the remaining match at
  // 2.
  EXPECT_TRUE(list.Remove(probe));
  EXPECT_EQ(2, list.IndexOf(probe));
}

TEST(CollectionsList, FindFamilyWalksInTheRightDirection) {
  List4Object list = Make("a1,b,a2,c");
  // Tests the pointer before using it, as predicates are handed the elements as they are, null
  // included.
  auto startsWithA = [](const engine::ObjectPtr& o) { return o && o->ToString()[0] == 'a'; };
  EXPECT_EQ("a1", list.Find(startsWithA)->ToString());
  EXPECT_EQ("a2", list.FindLast(startsWithA)->ToString());
  EXPECT_EQ("a1,a2", Names(list.FindAll(startsWithA)));
  EXPECT_EQ(2, list.FindIndex(1, startsWithA));
  // Walks down from index 1, past b to a1 at 0. With a count of 1 in the next check, b alone is
  // looked at and the result is -1.
  EXPECT_EQ(0, list.FindLastIndex(1, startsWithA));
  EXPECT_EQ(-1, list.FindLastIndex(1, 1, [](const engine::ObjectPtr& o) { return o->ToString() == "a1"; }));
  EXPECT_EQ(nullptr, list.Find([](const engine::ObjectPtr&) { return false; }));
  EXPECT_FALSE(list.TrueForAll(startsWithA));
}

TEST(CollectionsList, RemoveAllKeepsOrderAndReleasesTheRemoved) {
  List4Object list = Make("a,b,c,d,e");
  std::vector<std::weak_ptr<engine::ObjectBase>> watched;
  // Weak pointers watch the elements without keeping them alive.
  for (int i = 0; i < 5; ++i) watched.push_back(list.Item(i));
  int position = 0;
  std::vector<std::string> asked;
  // The answer depends on how often the predicate has been called, so the result is right only if
  // each element is asked once, in order. Positions 0, 2 and 4 go, leaving b and d.
  EXPECT_EQ(3, list.RemoveAll([&](const engine::ObjectPtr& o) {
    asked.push_back(o->ToString());
    return position++ % 2 == 0;
  }));
  EXPECT_EQ("a,b,c,d,e", [&] { std::string s; for (auto& a : asked) s += (s.empty() ? "" : ",") + a; return s; }());
  EXPECT_EQ("b,d", Names(list));
  // Five Adds grew the capacity to 8, and removing elements doesn't shrink it.
  EXPECT_EQ(8, list.Capacity());
  // Slots freed at the end must be cleared as well; a leftover pointer there would keep a removed
  // element alive.
  EXPECT_TRUE(watched[0].expired());
  EXPECT_TRUE(watched[2].expired());
  EXPECT_TRUE(watched[4].expired());
  EXPECT_FALSE(watched[1].expired());
}

TEST(CollectionsList, RemovalsReleaseAndShift) {
  struct Case { const char* name; std::function<void(List4Object&)> op; const char* left; };
  const Case cases[] = {
      {"RemoveAt(1)", [](auto& l) { l.RemoveAt(1); }, "a,c,d,e"},
      {"RemoveRange(1, 3)", [](auto& l) { l.RemoveRange(1, 3); }, "a,e"},
      {"RemoveRange(0, 0)", [](auto& l) { l.RemoveRange(0, 0); }, "a,b,c,d,e"},
      {"Clear", [](auto& l) { l.Clear(); }, ""},
      {"Reverse(1, 3)", [](auto& l) { l.Reverse(1, 3); }, "a,d,c,b,e"},
      {"Reverse()", [](auto& l) { l.Reverse(); }, "e,d,c,b,a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List4Object list = Make("a,b,c,d,e");
    // Watches the element b through each operation. It must be gone exactly when b is missing from
    // the expected text, which covers removals and reversals with one check.
    std::weak_ptr<engine::ObjectBase> b = list.Item(1);
    c.op(list);
    EXPECT_EQ(c.left, Names(list));
    EXPECT_EQ(std::string(c.left).find('b') == std::string::npos, b.expired());
    EXPECT_EQ(8, list.Capacity());
  }
}

TEST(CollectionsList, ToArrayOfEmptyListsIsTheSharedArray) {
  List4Object a, b(16);
  // Empty lists hand out one common array whatever their capacity, so no allocation is needed for
  // them.
  EXPECT_EQ(a.ToArray(), b.ToArray());
  EXPECT_EQ(0, a.ToArray()->Length());
  // The two element types have separate empty arrays. The array types differ, so the addresses are
  // compared as untyped pointers.
  EXPECT_NE(static_cast<const void*>(List4DisplayObject().ToArray().get()), static_cast<const void*>(a.ToArray().get()));

  List4Object full = Make("a,b");
  auto array = full.ToArray();
  ASSERT_EQ(2, array->Length());
  (*array)[0] = nullptr;  // a copy: the list keeps its element
  EXPECT_EQ("a,b", Names(full));
}

TEST(CollectionsList, TrimExcessAndCapacityWrites) {
  struct Case { int elements; int capacityAfter; };
  // With room for 10, nine elements are full enough to be left alone, while eight are trimmed to
  // an exact fit. An empty list drops to 0.
  for (Case c : {Case{9, 10}, Case{8, 8}, Case{0, 0}}) {
    List4Object list(10);
    for (int i = 0; i < c.elements; ++i) list.Add(nullptr);
    list.TrimExcess();
    EXPECT_EQ(c.capacityAfter, list.Capacity()) << c.elements;
  }
  List4Object list(16);
  list.set_Capacity(0);
  EXPECT_EQ(0, list.Capacity());
  List4Object kept = Make("a,b,c");
  // The capacity goes from 4 to exactly 3, the lowest value allowed with three elements, and then
  // up to 20; the elements must survive both moves.
  kept.set_Capacity(3);
  EXPECT_EQ("a,b,c", Names(kept));
  kept.set_Capacity(20);
  EXPECT_EQ("a,b,c", Names(kept));
}

TEST(CollectionsList, InsertRangeAcceptsItselfAndOtherSequences) {
  struct Case { const char* name; std::function<void(List4Object&)> op; const char* result; };
  List4Object other = Make("x,y");
  // Inserting a list into itself has to use its content from before the call. At index 1, a,b,c
  // splits into a and b,c with the whole original between them, giving a,a,b,c,b,c.
  const Case cases[] = {
      {"itself at 1", [](auto& l) { l.InsertRange(1, l); }, "a,a,b,c,b,c"},
      {"itself at 0", [](auto& l) { l.InsertRange(0, &l); }, "a,b,c,a,b,c"},
      {"AddRange itself", [](auto& l) { l.AddRange(l); }, "a,b,c,a,b,c"},
      {"another list", [&](auto& l) { l.InsertRange(2, other); }, "a,b,x,y,c"},
      {"a vector", [](auto& l) { l.AddRange(std::vector<engine::ObjectPtr>{Obj("v")}); }, "a,b,c,v"},
      {"an array", [&](auto& l) { l.InsertRange(0, other.ToArray()); }, "x,y,a,b,c"},
      {"an empty sequence", [](auto& l) { l.InsertRange(1, std::vector<engine::ObjectPtr>{}); }, "a,b,c"},
      {"an unsized range", [&](auto& l) {
         // A forward_list has no size(), so the number of elements isn't known up front and the
         // insert can't rely on asking for it.
         const std::forward_list<engine::ObjectPtr> src{Obj("p"), Obj("q")};
         l.InsertRange(1, src);
       }, "a,p,q,b,c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List4Object list = Make("a,b,c");
    c.op(list);
    EXPECT_EQ(c.result, Names(list));
  }
}

TEST(CollectionsList, SortOrdersInPlace) {
  List4Object list;
  for (int r : {5, 1, 4, 2, 3}) list.Add(Obj("r" + std::to_string(r), r));
  // Null must sort first without reaching Item::CompareTo, which would dereference it.
  list.Add(nullptr);
  list.Sort();
  EXPECT_EQ("null,r1,r2,r3,r4,r5", Names(list));

  // Gives null the rank -1, below every item, so in descending order it ends up last.
  FunctionComparer<engine::ObjectPtr> descending([](const engine::ObjectPtr& a, const engine::ObjectPtr& b) {
    auto ra = a ? static_cast<Item*>(a.get())->rank : -1;
    auto rb = b ? static_cast<Item*>(b.get())->rank : -1;
    return rb - ra;
  });
  // The arguments are a start and a count: indexes 1 to 3 are reversed, while null at 0 and r4, r5
  // at the end stay put.
  list.Sort(1, 3, &descending);
  EXPECT_EQ("null,r3,r2,r1,r4,r5", Names(list));
  list.Sort(&descending);
  EXPECT_EQ("r5,r4,r3,r2,r1,null", Names(list));
}

TEST(CollectionsList, SortFailuresKeepEveryElement) {
  List4Object plain;
  plain.Add(std::make_shared<Twin>("a"));
  plain.Add(std::make_shared<Twin>("b"));
  EXPECT_THROW(plain.Sort(), InvalidOperationException);  // no ordering of their own

  List4Object list;
  for (int r = 0; r < 20; ++r) list.Add(Obj("r" + std::to_string(r), r));
  int calls = 0;
  FunctionComparer<engine::ObjectPtr> failing([&](const engine::ObjectPtr& a, const engine::ObjectPtr& b) {
    // Throws at the 25th comparison, so the sort is interrupted after it has begun and its
    // exception must reach the caller.
    if (++calls == 25) throw std::runtime_error("comparer failed");
    return static_cast<Item*>(a.get())->rank - static_cast<Item*>(b.get())->rank;
  });
  EXPECT_THROW(list.Sort(&failing), std::runtime_error);
  std::vector<int> ranks;
  // The order after a failed sort is left open. Sorting the ranks and finding 0 to 19 shows that
  // no element was lost, duplicated or left null.
  for (int i = 0; i < list.Count(); ++i) ranks.push_back(static_cast<const Item*>(list.Item(i).get())->rank);
  std::sort(ranks.begin(), ranks.end());
  for (int r = 0; r < 20; ++r) EXPECT_EQ(r, ranks[r]);
}

TEST(CollectionsList, DestructorOfAClearedElementMayUseTheList) {
  List4Object list;
  // Its destructor adds to the list that is being cleared, so Clear is entered again from inside
  // itself.
  struct Reentrant : engine::ObjectBase {
    List4Object* list = nullptr;
    ~Reentrant() override { list->Add(std::make_shared<Item>("late")); }
  };
  auto r = std::make_shared<Reentrant>();
  r->list = &list;
  list.Add(Obj("a"));
  // Moved so that the list is the sole owner; with a second reference here, Clear wouldn't run the
  // destructor.
  list.Add(std::move(r));
  list.Add(Obj("c"));
  // The list must already be empty and usable when the elements are destroyed. Otherwise "late"
  // would be wiped along with the old content or written into storage being torn down.
  list.Clear();
  EXPECT_EQ("late", Names(list));
}

TEST(CollectionsList, DisplayObjectListLacksTheBulkAndOrderingMembers) {
  // Checked at compile time, so adding one of these members to the display object list breaks the
  // build.
  static_assert(!HasSort<List4DisplayObject>);
  static_assert(!HasTrimExcess<List4DisplayObject>);
  static_assert(!HasRanges<List4DisplayObject>);
  static_assert(!HasTrueForAll<List4DisplayObject>);
  // The counterpart on the full list shows that the concepts can hold, so the negative checks
  // above aren't passing because of a mistyped expression.
  static_assert(HasSort<List4Object> && HasTrimExcess<List4Object> && HasRanges<List4Object> && HasTrueForAll<List4Object>);

  List4DisplayObject children;
  auto child = std::make_shared<Item>("child");
  children.Insert(0, child);
  EXPECT_EQ(0, children.IndexOf(child));
  EXPECT_EQ(1, children.FindAll([](const DisplayObjectPtr&) { return true; }).Count());
}
