// Lua exports of the platform's generic collections, with exactly the members the binding's
// configuration leaves (its method filter):
// - maps: the parameterless and the capacity constructors (no copy constructor from another map,
//   no constructor taking a comparer, since no comparer type is reachable from Lua); Count, Keys,
//   Values, get_Item and set_Item, Add, Clear, ContainsKey, ContainsValue, EnsureCapacity,
//   GetEnumerator, Remove(key), TrimExcess() and TrimExcess(capacity), TryGetValue (the value an
//   extra result). Hidden: TryAdd, Remove with two parameters, Comparer, and the serialisation
//   members GetObjectData and OnDeserialization;
// - lists: the parameterless constructor only; Capacity, Count, get_Item and set_Item, Add,
//   Clear, Contains, CopyTo (three forms, into a table filled in place), ForEach, GetEnumerator,
//   GetRange, IndexOf (three forms), Insert, LastIndexOf (three forms), Remove, RemoveAt,
//   RemoveRange, Reverse (two forms), Sort() and ToArray (a new table). Hidden: AddRange,
//   AsReadOnly, BinarySearch, ConvertAll, Exists, Find, FindAll, FindIndex, FindLast,
//   FindLastIndex, InsertRange, RemoveAll, TrimExcess, TrueForAll and every Sort with parameters.
// Nested under each class: its enumerator (MoveNext, Reset, Dispose, Current), and for maps the
// key and value views (Count, CopyTo, GetEnumerator) and the pair (Key, Value).
// Indexes are 0-based, as the platform's; a table filled by CopyTo starts at its index 1.
#include "luabind/collections/Collections.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {
namespace {

using namespace Collections;

// The Current of a map enumerator: the pair, the key or the value, by the enumerator's kind.
template <class V>
struct MapCurrent final : Overload {
  MapCurrent() { reads = 1; }
  int TryCall(lua_State* L, int base, int& failedArg) override {
    MapEnumerator<V>* e = nullptr;
    if (!Converter<MapEnumerator<V>*>::Get(L, base, e) || !e) {
      failedArg = 1;
      return -1;
    }
    const auto& kv = e->Current();
    switch (e->kind()) {
      case MapEnumerator<V>::Kind::Pairs:
        Converter<typename TextMap<V>::KeyValuePair>::Push(L, kv);
        break;
      case MapEnumerator<V>::Kind::Keys:
        Converter<std::string>::Push(L, kv.Key);
        break;
      case MapEnumerator<V>::Kind::Values:
        Converter<V>::Push(L, kv.Value);
        break;
    }
    return 1;
  }
};

template <class T>
void CopyItems(const std::vector<T>& items, std::size_t from, std::size_t count, const LuaArray& array,
               std::int32_t arrayIndex) {
  if (arrayIndex < 0) ThrowOutOfRange("arrayIndex", "must not be negative");
  array.Fill(static_cast<lua_Integer>(arrayIndex) + 1,
             std::vector<T>(items.begin() + static_cast<std::ptrdiff_t>(from),
                            items.begin() + static_cast<std::ptrdiff_t>(from + count)));
}

template <class V>
std::vector<V> MapValues(const TextMap<V>& m, bool keys) {
  std::vector<V> out;
  for (std::size_t i = 0; i < m.slotCount(); ++i)
    if (m.slot(i).live) out.push_back(m.slot(i).value);
  (void)keys;
  return out;
}

template <class V>
void RegisterMap(Registry& r, const std::string& name) {
  using M = TextMap<V>;
  using MPtr = std::shared_ptr<M>;
  using E = MapEnumerator<V>;
  using Keys = MapView<V, true>;
  using Values = MapView<V, false>;
  using KV = typename M::KeyValuePair;

  auto cls = r.Class<M>(name);
  cls.template Ctor<>()
      .CtorWith([](std::int32_t capacity) { return std::make_shared<M>(capacity); })
      .Property("Count", &M::Count)
      .Property("Keys", [](const MPtr& m) { return std::make_shared<Keys>(m); })
      .Property("Values", [](const MPtr& m) { return std::make_shared<Values>(m); })
      .Method("get_Item", [](const M& m, const std::string& key) { return m.get_Item(key); })
      .Method("set_Item", [](M& m, const std::string& key, V value) { m.set_Item(key, std::move(value)); })
      .Method("Add", [](M& m, const std::string& key, V value) { m.Add(key, std::move(value)); })
      .Method("Clear", &M::Clear)
      .Method("ContainsKey", &M::ContainsKey)
      .Method("ContainsValue", &M::ContainsValue)
      .Method("EnsureCapacity", &M::EnsureCapacity)
      .Method("GetEnumerator", [](const MPtr& m) { return std::make_shared<E>(m, E::Kind::Pairs); })
      .Method("Remove", [](M& m, const std::string& key) { return m.Remove(key); })
      .Method("TrimExcess", [](M& m) { m.TrimExcess(); })
      .Method("TrimExcess", [](M& m, std::int32_t capacity) { m.TrimExcess(capacity); })
      .Method("TryGetValue", [](const M& m, const std::string& key, V& value) { return m.TryGetValue(key, value); });

  r.Class<KV>(name + ".KeyValuePair")
      .Property("Key", [](const KV& kv) { return kv.Key; })
      .Property("Value", [](const KV& kv) { return kv.Value; })
      .MetaMethod("__tostring", [](const KV& kv) {
        std::string value;
        if constexpr (std::is_same_v<V, std::string>)
          value = kv.Value;
        else if constexpr (std::is_same_v<V, bool>)
          value = kv.Value ? "True" : "False";
        else if constexpr (std::is_same_v<V, std::int32_t>)
          value = std::to_string(kv.Value);
        else if constexpr (std::is_same_v<V, AnyValue>)
          value = kv.Value.ToString();
        else
          value = kv.Value ? kv.Value->ToString() : "";
        return "[" + kv.Key + ", " + value + "]";
      });

  auto en = r.Class<E>(name + ".Enumerator");
  en.Method("MoveNext", &E::MoveNext).Method("Reset", &E::Reset).Method("Dispose", &E::Dispose);
  r.AddAccessor(en.info(), "Current", false, "property", std::make_unique<MapCurrent<V>>(), nullptr);

  r.Class<Keys>(name + ".KeyCollection")
      .Property("Count", &Keys::Count)
      .Method("GetEnumerator", [](const Keys& k) { return std::make_shared<E>(k.map(), E::Kind::Keys); })
      .Method("CopyTo", [](const Keys& k, const LuaArray& array, std::int32_t index) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < k.map()->slotCount(); ++i)
          if (k.map()->slot(i).live) keys.push_back(k.map()->slot(i).key);
        CopyItems(keys, 0, keys.size(), array, index);
      });
  r.Class<Values>(name + ".ValueCollection")
      .Property("Count", &Values::Count)
      .Method("GetEnumerator", [](const Values& v) { return std::make_shared<E>(v.map(), E::Kind::Values); })
      .Method("CopyTo", [](const Values& v, const LuaArray& array, std::int32_t index) {
        const std::vector<V> values = MapValues(*v.map(), false);
        CopyItems(values, 0, values.size(), array, index);
      });
}

template <class T>
void RegisterList(Registry& r, const std::string& name) {
  using Lst = ValueList<T>;
  using LPtr = std::shared_ptr<Lst>;
  using E = ListEnumerator<T>;
  r.Class<Lst>(name)
      .template Ctor<>()
      .Property("Capacity", &Lst::Capacity, &Lst::set_Capacity)
      .Property("Count", &Lst::Count)
      .Method("get_Item", [](const Lst& l, std::int32_t i) { return l.get_Item(i); })
      .Method("set_Item", &Lst::set_Item)
      .Method("Add", &Lst::Add)
      .Method("Clear", &Lst::Clear)
      .Method("Contains", &Lst::Contains)
      .Method("CopyTo", [](const Lst& l, const LuaArray& array) { CopyItems(l.items(), 0, l.items().size(), array, 0); })
      .Method("CopyTo", [](const Lst& l, const LuaArray& array, std::int32_t arrayIndex) {
        CopyItems(l.items(), 0, l.items().size(), array, arrayIndex);
      })
      .Method("CopyTo",
              [](const Lst& l, std::int32_t index, const LuaArray& array, std::int32_t arrayIndex, std::int32_t count) {
                if (index < 0 || count < 0 || l.Count() - index < count)
                  ThrowArgument("offset and length were out of bounds for the list");
                CopyItems(l.items(), static_cast<std::size_t>(index), static_cast<std::size_t>(count), array,
                          arrayIndex);
              })
      .Method("ForEach",
              [](const LPtr& l, const std::function<void(T)>& action) {
                if (!action) throw std::invalid_argument("the action must not be nil");
                const std::int32_t version = l->version();
                for (std::int32_t i = 0; i < l->Count(); ++i) {
                  if (l->version() != version) break;
                  action(l->get_Item(i));
                }
                if (l->version() != version)
                  ThrowEnumeration("the collection was modified; the enumeration cannot go on");
              })
      .Method("GetEnumerator", [](const LPtr& l) { return std::make_shared<E>(l); })
      .Method("GetRange", &Lst::GetRange)
      .Method("IndexOf", [](const Lst& l, const T& v) { return l.IndexOf(v); })
      .Method("IndexOf", [](const Lst& l, const T& v, std::int32_t i) { return l.IndexOf(v, i); })
      .Method("IndexOf", [](const Lst& l, const T& v, std::int32_t i, std::int32_t n) { return l.IndexOf(v, i, n); })
      .Method("Insert", &Lst::Insert)
      .Method("LastIndexOf", [](const Lst& l, const T& v) { return l.LastIndexOf(v); })
      .Method("LastIndexOf", [](const Lst& l, const T& v, std::int32_t i) { return l.LastIndexOf(v, i); })
      .Method("LastIndexOf",
              [](const Lst& l, const T& v, std::int32_t i, std::int32_t n) { return l.LastIndexOf(v, i, n); })
      .Method("Remove", &Lst::Remove)
      .Method("RemoveAt", &Lst::RemoveAt)
      .Method("RemoveRange", &Lst::RemoveRange)
      .Method("Reverse", [](Lst& l) { l.Reverse(); })
      .Method("Reverse", [](Lst& l, std::int32_t i, std::int32_t n) { l.Reverse(i, n); })
      .Method("Sort", &Lst::Sort)
      .Method("ToArray", [](const Lst& l) { return l.ToArray(); });

  r.Class<E>(name + ".Enumerator")
      .Method("MoveNext", &E::MoveNext)
      .Method("Reset", &E::Reset)
      .Method("Dispose", &E::Dispose)
      .Property("Current", [](const E& e) { return e.Current(); });
}

}  // namespace

void RegisterCollectionExports(Registry& r) {
  RegisterMap<AnyValue>(r, "Collections.StringObjectMap");
  RegisterMap<std::int32_t>(r, "Collections.StringIntMap");
  RegisterMap<std::string>(r, "Collections.StringStringMap");
  RegisterMap<bool>(r, "Collections.StringBoolMap");
  RegisterMap<EngineObjectRef>(r, "Collections.StringEngineObjectMap");
  RegisterList<std::string>(r, "Collections.StringList");
  RegisterList<std::int32_t>(r, "Collections.IntList");
}

}  // namespace luabind::detail
