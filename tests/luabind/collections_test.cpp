// The platform's generic collections as scripts reach them: exactly the members the method
// filter leaves, the standard behaviour, and their use where a framework member takes a list or
// a text map.
#include <algorithm>
#include <set>

#include "core_fixture.h"
#include "luabind/engine/EngineExports.h"

namespace lbcore {
namespace {

// Drives the bound collection classes through Lua source and checks what scripts can see and do.
// SetUp adds the engine exports to the base fixture's registry, and from there the tests take two
// routes. Members and Arities read the registry's manifest to compare the registered surface,
// while the behaviour tests run chunks that leave results in Lua globals, read them back with Eval
// and match failure texts through ErrorOf. Those globals persist between calls in a test, so later
// checks depend on what earlier chunks did to the same collection.
class CollectionsTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    luabind::RegisterEngineExports(reg());
  }
  // Overloads share one entry because the result is a set of names, and metamethods are left out
  // since scripts do not call them by name. An unregistered class fails the expectation and yields
  // an empty set instead of dereferencing null.
  std::set<std::string> Members(const std::string& cls) {
    const luabind::Manifest m = reg().Manifest();
    const luabind::ManifestClass* c = m.FindClass(cls);
    EXPECT_NE(c, nullptr) << cls;
    std::set<std::string> out;
    if (c)
      for (const auto& member : c->members)
        if (member.kind != "metamethod") out.insert(member.name);
    return out;
  }
  // Gives one sorted number per overload, so registration order does not matter. Instance methods
  // count self: Remove(key) is stored as result, self and key, three entries, and reports 2. An
  // unknown class or member gives an empty vector, which then fails the caller's comparison.
  std::vector<std::size_t> Arities(const std::string& cls, const std::string& member) {
    const luabind::Manifest m = reg().Manifest();
    std::vector<std::size_t> out;
    if (const auto* c = m.FindClass(cls))
      if (const auto* mm = c->Find(member))
        for (const auto& o : mm->overloads) out.push_back(o.size() - 1);  // result type first
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CollectionsTest, MapsAndListsHaveExactlyTheMembersTheFilterLeaves) {
  // The comparison is for equality, so a member that is added fails the test just as a missing one
  // does; extend this set together with the registration.
  const std::set<std::string> map = {"New",         "Count",         "Keys",     "Values",         "get_Item",
                                     "set_Item",    "Add",           "Clear",    "ContainsKey",    "ContainsValue",
                                     "EnsureCapacity", "GetEnumerator", "Remove", "TrimExcess", "TryGetValue"};
  for (const char* cls : {"Collections.StringObjectMap", "Collections.StringIntMap", "Collections.StringStringMap",
                          "Collections.StringBoolMap", "Collections.StringEngineObjectMap"}) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(Members(cls), map);
    EXPECT_EQ(Arities(cls, "New"), (std::vector<std::size_t>{0, 1}));  // parameterless and capacity
    EXPECT_EQ(Arities(cls, "Remove"), (std::vector<std::size_t>{2}));  // self and key: no Remove(key, out value)
  }
  const std::set<std::string> list = {"New",        "Capacity",   "Count",       "get_Item",   "set_Item", "Add",
                                      "Clear",      "Contains",   "CopyTo",      "ForEach",    "GetEnumerator",
                                      "GetRange",   "IndexOf",    "Insert",      "LastIndexOf", "Remove", "RemoveAt",
                                      "RemoveRange", "Reverse",   "Sort",        "ToArray"};
  for (const char* cls : {"Collections.StringList", "Collections.IntList"}) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(Members(cls), list);
    EXPECT_EQ(Arities(cls, "New"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(Arities(cls, "Sort"), (std::vector<std::size_t>{1}));  // Sort() only
  }
  // Asks a live object as well as the manifest: a filtered name must read as nil on an instance,
  // not raise an error.
  for (const char* hidden : {"TryAdd", "Comparer", "GetObjectData", "OnDeserialization", "AddRange", "BinarySearch",
                             "FindAll", "RemoveAll", "TrimExcess", "TrueForAll"})
    EXPECT_FALSE(Eval<bool>(std::string("Collections.StringList().") + hidden + " ~= nil")) << hidden;
}

TEST_F(CollectionsTest, MapsBehaveAsThePlatformsDictionary) {
  // The keys a, b and c fill three slots in order. Removing b frees the middle one and d reuses
  // it, so enumeration gives a, d, c rather than insertion order. A failed TryGetValue still
  // returns a second result, the value type's default of 0.
  Run(R"(
    m = Collections.StringIntMap()
    m:Add('a', 1) m:Add('b', 2) m:Add('c', 3)
    m:Remove('b') m:set_Item('d', 4)           -- d takes b's freed slot
    order = {}
    local e = m:GetEnumerator()
    while e:MoveNext() do order[#order + 1] = e.Current.Key .. '=' .. e.Current.Value end
    ok, v = m:TryGetValue('d')
    missing, mv = m:TryGetValue('zz')
    keys = {} m.Keys:CopyTo(keys, 0)
  )");
  EXPECT_EQ(Eval<std::string>("table.concat(order, ',')"), "a=1,d=4,c=3");
  EXPECT_TRUE(Eval<bool>("ok and v == 4 and not missing and mv == 0"));
  // CopyTo's offset 0 lands on index 1 of the Lua table, otherwise table.concat would miss the
  // first key.
  EXPECT_EQ(Eval<std::string>("table.concat(keys, ',')"), "a,d,c");
  EXPECT_TRUE(Eval<bool>("m.Count == 3 and m.Values.Count == 3 and m:ContainsValue(3) and not m:ContainsKey('b')"));
  EXPECT_NE(ErrorOf("return m:get_Item('nope')").find("the given key 'nope' was not present"), std::string::npos);
  // Add refuses a key that is present, whereas set_Item overwrites it, as the enumeration check
  // below does with 'a'.
  EXPECT_NE(ErrorOf("m:Add('a', 9)").find("same key has already been added"), std::string::npos);
  EXPECT_NE(ErrorOf("m:Add(1, 9)").find("bad argument #1 to 'Collections.StringIntMap:Add' (string expected"),
            std::string::npos);
  // Adding a key ends running enumerations; overwriting and removing do not.
  EXPECT_NE(ErrorOf("local e = m:GetEnumerator() e:MoveNext() m:Add('x', 1) e:MoveNext()").find("was modified"),
            std::string::npos);
  // The enumerator stands on a when c is removed, and d is still ahead of it, so MoveNext must
  // return true.
  Run("local e = m:GetEnumerator() e:MoveNext() m:set_Item('a', 7) m:Remove('c') assert(e:MoveNext())");
  EXPECT_NE(ErrorOf("return Collections.StringIntMap():GetEnumerator().Current").find("MoveNext has not been called"),
            std::string::npos);
  // A map to any value takes what a script can hand it, and refuses tables and functions.
  Run("o = Collections.StringObjectMap(4) o:Add('n', 1.5) o:Add('s', 'x') o:Add('b', true) o:Add('v', Engine.GameObject('g'))");
  EXPECT_TRUE(Eval<bool>("o:get_Item('n') == 1.5 and o:get_Item('s') == 'x' and o:get_Item('b') == true"));
  EXPECT_TRUE(Eval<bool>("o:get_Item('v').name == 'g' and o:ContainsValue('x')"));
  // The key is fine here; the table is refused as the value, which is argument 2 because self is
  // not counted.
  EXPECT_NE(ErrorOf("o:Add('t', {})").find("bad argument #2"), std::string::npos);
}

TEST_F(CollectionsTest, ListsBehaveAsThePlatformsList) {
  // The loop adds 9, 8, 7, 6, 5. After inserting 42 and sorting, ToArray takes its snapshot before
  // Reverse turns the list into 42, 9, 8, 7, 6, 5. From there 7 is at index 3, the absent 99 gives
  // -1, and GetRange(1, 2) holds 9 and 8.
  Run(R"(
    l = Collections.IntList()
    caps = {}
    for i = 1, 5 do l:Add(10 - i) caps[#caps + 1] = l.Capacity end
    l:Insert(0, 42) l:Sort()
    sorted = table.concat(l:ToArray(), ',')
    l:Reverse()
    first, idx, last = l:get_Item(0), l:IndexOf(7), l:LastIndexOf(99)
    part = l:GetRange(1, 2)
    sum = 0 l:ForEach(function(v) sum = sum + v end)
    out = {} l:CopyTo(out)
  )");
  // Capacity starts at 4 with the first element and doubles when the fifth no longer fits.
  EXPECT_EQ(Eval<std::string>("table.concat(caps, ',')"), "4,4,4,4,8");
  EXPECT_EQ(Eval<std::string>("sorted"), "5,6,7,8,9,42");
  EXPECT_TRUE(Eval<bool>("first == 42 and idx == 3 and last == -1 and part.Count == 2 and part:get_Item(0) == 9"));
  EXPECT_EQ(Eval<int>("sum"), 77);
  EXPECT_EQ(Eval<int>("#out"), 6);
  // The cases run in order on the same six-element list. Index 6 is one past the end and 5 + 3
  // exceeds 6, so these must come before the two "was modified" cases, whose Add calls really grow
  // the list.
  struct Case {
    const char* code;
    const char* says;
  } errors[] = {
      {"l:get_Item(6)", "argument out of range (index)"},
      {"l:get_Item(-1)", "argument out of range (index)"},
      {"l:Insert(8, 1)", "argument out of range (index)"},
      {"l:RemoveRange(5, 3)", "offset and length were out of bounds"},
      {"l.Capacity = 2", "capacity was less than the current size"},
      {"l:ForEach(function() l:Add(1) end)", "was modified"},
      {"local e = l:GetEnumerator() l:Add(1) e:MoveNext()", "was modified"},
      {"l:Add('x')", "bad argument #1 to 'Collections.IntList:Add' (integer expected, got string)"},
  };
  for (const Case& c : errors) EXPECT_NE(ErrorOf(c.code).find(c.says), std::string::npos) << c.code << "\n" << ErrorOf(c.code);
}

TEST_F(CollectionsTest, FrameworkMembersTakingListsAndTextMapsTakeTheCollections) {
  // The registered lambdas hold references to these locals, so they may be called only while this
  // test body runs.
  std::vector<std::string> seenList;
  std::map<std::string, std::string> seenMap;
  reg().Function("Test", "TakeList", [&](const std::vector<std::string>& v) { seenList = v; });
  reg().Function("Test", "TakeMap", [&](const std::map<std::string, std::string>& m) { seenMap = m; });
  Run("local l = Collections.StringList() l:Add('x') l:Add('y') Test.TakeList(l)");
  EXPECT_EQ(seenList, (std::vector<std::string>{"x", "y"}));
  Run("Test.TakeList({'t'})");  // a table still does
  EXPECT_EQ(seenList, (std::vector<std::string>{"t"}));
  Run("local m = Collections.StringStringMap() m:Add('k', 'v') Test.TakeMap(m)");
  EXPECT_EQ(seenMap, (std::map<std::string, std::string>{{"k", "v"}}));
  // The element type has to match exactly: integers in a list or map are not turned into text to
  // suit the parameter.
  EXPECT_NE(ErrorOf("Test.TakeList(Collections.IntList())").find("bad argument #1"), std::string::npos);
  EXPECT_NE(ErrorOf("Test.TakeMap(Collections.StringIntMap())").find("bad argument #1"), std::string::npos);
}

}  // namespace
}  // namespace lbcore
