/*
 * Keeps what one Lua state can see of the bound C++ classes, functions, enums and callbacks, and
 * builds the Lua tables that lead to them. ClassInfo holds a state's own Lua references, while
 * ClassMembers holds the member data, which several registries share once it is frozen. The Add
 * methods first get writable members from Own, then note the manifest entry and append the
 * overload to a group that Lua closures point to. Instance lookup tables are flattened over the
 * bases when a class comes into use. RegisterShared records a registration once as a Snapshot,
 * which Attach replays in later registries.
 */
#include "luabind/Registry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <typeindex>
#include <unordered_map>

#include "luabind/detail/Internal.h"

namespace luabind {

using detail::ClassInfo;
using detail::ClassMembers;
using detail::MethodGroup;
using detail::Overload;

// Returns the first entry with this name. Record keeps one entry per name and kind, so a name
// registered under two kinds yields the one recorded earlier. The pointer goes into the members
// vector and is lost when that grows.
const ManifestMember* ManifestClass::Find(const std::string& member) const {
  for (const auto& m : members)
    if (m.name == member) return &m;
  return nullptr;
}

const ManifestClass* Manifest::FindClass(const std::string& name) const {
  for (const auto& c : classes)
    if (c.name == name) return &c;
  return nullptr;
}

namespace {
// Callback types in the order first noted: {name, demangle it, accepts Lua functions}.
struct Callback {
  std::string name;
  bool mangled;
  bool acceptsLua;
};
}  // namespace

struct Registry::Impl {
  // Owns the ClassInfo objects. They live on the heap and none is ever removed, so the raw
  // pointers in the other tables, and in Lua upvalues, hold for the registry's life.
  std::map<std::type_index, std::unique_ptr<ClassInfo>> classes;
  // The same classes by descriptor, the lookup of every push (a type's descriptor is one object).
  std::unordered_map<const detail::TypeOps*, ClassInfo*> byOps;
  // The last lookups, by the descriptor's address: most pushes hit one of a few classes.
  struct Recent {
    // An entry cannot go stale, since a descriptor keeps its class for good. Two descriptors that
    // fall on one slot simply overwrite each other.
    const detail::TypeOps* ops = nullptr;
    ClassInfo* cls = nullptr;
  };
  std::array<Recent, 32> recent;
  std::vector<ClassInfo*> made;   // every class, in the order made
  std::vector<ClassInfo*> named;  // registration order
  std::map<std::string, ClassInfo*> byName;
  // Several classes may share one engine type; MostDerived tries them in the order they were
  // declared.
  std::map<const engine::TypeInfo*, std::vector<ClassInfo*>> byTypeInfo;
  // Groups are held by pointer because member maps and Lua closures keep their addresses, which
  // must survive both growth here and the move into a Snapshot.
  std::deque<std::unique_ptr<MethodGroup>> groups;
  std::deque<std::unique_ptr<Overload>> overloads;
  std::map<std::string, MethodGroup*> functionGroups;  // free functions by "table.name"
  std::vector<ManifestEnum> enums;
  std::vector<std::pair<std::string, std::string>> functions;
  std::vector<Callback> callbacks;
  // The flag is part of the key, so a type noted both mangled and plain is stored twice; Manifest
  // merges the two by readable name.
  std::set<std::pair<std::string, bool>> callbacksSeen;
  std::vector<std::function<void(lua_State*)>> perState;

  // Shared registration (RegisterShared).
  bool baseline = false;   // nothing registered since the environment's own registrations
  bool recording = false;  // a shared registration runs here for the first time
  std::shared_ptr<const Snapshot> snapshot;  // the one made or taken (owns its groups)
  // This state's registry references for shared groups. A shared group serves several states and
  // so cannot hold the references itself, only the index into these two vectors.
  std::vector<int> sharedClosures, sharedHandles;  // by MethodGroup::shared

  MethodGroup* NewGroup(std::string name) {
    groups.push_back(std::make_unique<MethodGroup>());
    groups.back()->name = std::move(name);
    return groups.back().get();
  }
  Overload* Keep(std::unique_ptr<Overload> o) {
    overloads.push_back(std::move(o));
    return overloads.back().get();
  }
};

// What a shared registration made, apart from any environment's Lua values.
struct Registry::Snapshot {
  struct Class {
    // Classes are named by descriptor here, as a ClassInfo belongs to one registry and would mean
    // nothing in another.
    const detail::TypeOps* ops;
    std::string name;
    // The same object the recording registry uses, marked frozen; whoever wants to change it gets
    // a copy from Own.
    std::shared_ptr<ClassMembers> members;
    std::vector<std::pair<const detail::TypeOps*, void* (*)(void*)>> bases;
  };
  std::vector<Class> classes;                 // in the order made
  std::vector<const detail::TypeOps*> named;  // registration order
  std::deque<std::unique_ptr<MethodGroup>> groups;  // indexed by MethodGroup::shared
  std::deque<std::unique_ptr<Overload>> overloads;
  std::map<std::string, MethodGroup*> functionGroups;
  std::vector<ManifestEnum> enums;
  std::vector<std::pair<std::string, std::string>> functions;
  std::vector<Callback> callbacks;
  std::set<std::pair<std::string, bool>> callbacksSeen;
  std::vector<std::function<void(lua_State*)>> perState;
};

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool IsHotfixName(const std::string& k) { return StartsWith(k, "__Hotfix") || StartsWith(k, "_c__Hotfix"); }

// Finds or makes the entry for this name and kind, so overloads of one method share an entry. The
// reference points into a vector and holds only until the next new entry is recorded.
ManifestMember& Record(ClassMembers& cls, const std::string& name, const char* kind) {
  for (auto& m : cls.manifest.members)
    if (m.name == name && m.kind == kind) return m;
  ManifestMember member;
  member.name = name;
  member.kind = kind;
  cls.manifest.members.push_back(std::move(member));
  return cls.manifest.members.back();
}

// Notes an overload of the member; its types are named when the manifest is read.
void RecordOverload(ClassMembers& cls, const ManifestMember& m, const Overload* o) {
  // Stores the position, not the address: the vector may move when it grows, and Own and Manifest
  // copy it, while the position stays right in each copy. The entry passed in must therefore be an
  // element of this very vector.
  cls.pendingTypes.push_back({static_cast<std::size_t>(&m - cls.manifest.members.data()), o, nullptr});
}

// ---- class table metamethods (upvalue: the ClassInfo)

ClassInfo* UpClass(lua_State* L) { return static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Lua calls this only for keys missing from the class table itself, so functions, constants and
// script fields never get here. Static accessors come first, then hotfix values; all else reads as
// nil.
int ClassIndex(lua_State* L) {
  ClassInfo* cls = UpClass(L);
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  const std::string key = lua_tostring(L, 2);
  const ClassMembers& m = cls->m();
  auto it = m.staticAccessors.find(key);
  if (it != m.staticAccessors.end() && it->second.get) {
    // Drops the table and the key, so the getter is called with zero arguments at base 1.
    lua_settop(L, 0);
    return it->second.get->Call(L, 1, 0);
  }
  // A slot reads back the value that ClassNewIndex last stored for it, or nil if it was never
  // filled.
  if (m.hotfix.count(key)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->hotfixValues);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

// Runs for assignments to keys the class table lacks. The order matters: static accessors, then
// hotfix slots, and only then a plain field, because a raw field would hide an accessor or slot of
// the same name from both metamethods from then on.
int ClassNewIndex(lua_State* L) {
  ClassInfo* cls = UpClass(L);
  lua_settop(L, 3);
  if (lua_type(L, 2) == LUA_TSTRING) {
    const std::string key = lua_tostring(L, 2);
    const ClassMembers& m = cls->m();
    auto it = m.staticAccessors.find(key);
    if (it != m.staticAccessors.end()) {
      if (!it->second.set) throw LuaException("'" + key + "' of " + cls->name + " is read-only");
      // Takes out the table and then the key, which leaves the value at index 1 as the setter's
      // one argument.
      lua_remove(L, 1);
      lua_remove(L, 1);
      it->second.set->Call(L, 1, 1);
      return 0;
    }
    auto h = m.hotfix.find(key);
    if (h != m.hotfix.end()) {
      // The slot is filled before anything is noted, so if the value is refused with an exception,
      // hotfixFilled and the stored value remain as they were.
      h->second.fill(L, 3);
      if (detail::IsNil(L, 3))
        cls->hotfixFilled.erase(key);
      else
        cls->hotfixFilled.insert(key);
      // Keeps the Lua value as well, since ClassIndex answers reads of the slot from this table.
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->hotfixValues);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_rawset(L, -3);
      return 0;
    }
    // A name that looks like a hotfix but has no slot raises an error. As a plain field it would
    // be accepted silently and never be called.
    if (IsHotfixName(key)) throw LuaException(cls->name + " has no hotfix slot " + key);
  }
  lua_rawset(L, 1);  // scripts may add their own fields
  return 0;
}

// Calls the constructor group with the arguments from base upward. For Cls(a, b) the stack is
// table, a, b, so base 2 gives 3 - 2 + 1 = 2 arguments; for Cls.New(a, b) base 1 gives 2 - 1 + 1 =
// 2. The group is read at call time, so a constructor added later is found too.
int ConstructAt(lua_State* L, int base) {
  ClassInfo* cls = UpClass(L);
  MethodGroup* ctor = cls->m().ctor;
  if (!ctor) throw LuaException(cls->name + " has no constructor");
  return ctor->Call(L, base, lua_gettop(L) - base + 1);
}
int ClassCall(lua_State* L) { return ConstructAt(L, 2); }
int ClassNew(lua_State* L) { return ConstructAt(L, 1); }

void PushClassClosure(lua_State* L, ClassInfo* cls, lua_CFunction f) {
  lua_pushlightuserdata(L, cls);
  lua_pushcclosure(L, f, 1);
}

// ---- event handles

struct HandleOp final : Overload {
  enum Kind { Add, Remove } kind;
  bool returnsSelf;
  HandleOp(Kind k, bool ret) : kind(k), returnsSelf(ret) { reads = 2; }
  // Expects the handle at base and the function to add or remove right after it. Returns the
  // number of results, or -1 with failedArg set to 1 when the first argument is not a live handle.
  int TryCall(lua_State* L, int base, int& failedArg) override {
    std::shared_ptr<detail::EventHandle> h;
    if (!Converter<std::shared_ptr<detail::EventHandle>>::Get(L, base, h) || !h) {
      failedArg = 1;
      return -1;
    }
    if (kind == Add)
      h->add(L, base + 1);
    else
      h->remove(L, base + 1);
    // The operators give back the handle, so that a script can write obj.E = obj.E + f;
    // AssignEvent then accepts the event's own handle as the new value.
    if (!returnsSelf) return 0;
    lua_pushvalue(L, base);
    return 1;
  }
};

}  // namespace

// ---- Registry

Registry::Registry(Env& env) : env_(env), L_(env.L()), impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the full definition of Impl.
Registry::~Registry() = default;

// Finds the class of a descriptor or makes it, trying the recent slots, then byOps, then the C++
// type. A class made here has its Lua tables but no name; an empty name means not yet declared,
// and DeclareInState sets it.
ClassInfo* Registry::ClassOf(const detail::TypeOps& ops) {
  // The low four bits differ little between aligned objects, so they are dropped. An address
  // ending in 0x1230 gives 0x123 = 291, and 291 % 32 picks slot 3.
  Impl::Recent& recent = impl_->recent[(reinterpret_cast<std::uintptr_t>(&ops) >> 4) % impl_->recent.size()];
  if (recent.ops == &ops) return recent.cls;
  if (auto it = impl_->byOps.find(&ops); it != impl_->byOps.end()) {
    recent = {&ops, it->second};
    return it->second;
  }
  auto& slot = impl_->classes[ops.type];
  // A second descriptor of the same C++ type lands on the existing class and is remembered for the
  // next lookup.
  if (slot) {
    impl_->byOps.emplace(&ops, slot.get());
    return slot.get();
  }
  slot = std::make_unique<ClassInfo>();
  ClassInfo* cls = slot.get();
  cls->ops = &ops;
  lua_State* L = L_;
  // Each table is held through a registry reference, which also keeps the garbage collector from
  // taking it.
  for (int* t : {&cls->methods, &cls->getters, &cls->setters, &cls->hotfixValues}) {
    lua_createtable(L, 0, 8);
    *t = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_createtable(L, 0, 8);
  detail::FillInstanceMetatable(L, -1, cls);
  cls->metatableId = lua_topointer(L, -1);
  cls->metatable = luaL_ref(L, LUA_REGISTRYINDEX);
  impl_->byOps.emplace(&ops, cls);
  impl_->made.push_back(cls);
  return cls;
}

// Picks the closest bound class for an engine object and sets asCls to the object as that class.
// Returns null, with asCls untouched, if nothing fits. The object must not be null, as its dynamic
// type is read at once.
ClassInfo* Registry::MostDerived(engine::ObjectBase* obj, void** asCls) {
  auto exact = impl_->classes.find(std::type_index(typeid(*obj)));
  // The exact C++ type wins, but only if it was declared: ClassOf may have made a nameless class
  // for it that scripts know nothing of.
  if (exact != impl_->classes.end() && !exact->second->name.empty()) {
    if (void* p = exact->second->ops->fromObjectBase(obj)) {
      *asCls = p;
      return exact->second.get();
    }
  }
  // Otherwise climbs the engine's type chain from the object's own type to its bases, so the first
  // class that accepts the object is the nearest one.
  for (const engine::TypeInfo* t = &obj->GetType(); t; t = t->base) {
    auto it = impl_->byTypeInfo.find(t);
    if (it == impl_->byTypeInfo.end()) continue;
    for (ClassInfo* c : it->second)
      if (void* p = c->ops->fromObjectBase(obj)) {
        *asCls = p;
        return c;
      }
  }
  return nullptr;
}

namespace {
// Walks or makes the nested tables of a dotted name; leaves the last one on the stack.
void PushTablePath(lua_State* L, const std::string& dotted) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  std::size_t start = 0;
  // The bound is inclusive so that a trailing dot is caught. For "a.b" start goes 0, 2, 4 and the
  // loop ends; for "a." start reaches 2, equal to the size, the part is empty and the name is
  // refused. An empty name fails the same way.
  while (start <= dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    const std::string part = dotted.substr(start, dot - start);
    if (part.empty()) {
      lua_pop(L, 1);
      throw LuaException("bad Lua name '" + dotted + "'");
    }
    lua_pushlstring(L, part.data(), part.size());
    // Raw access keeps the metamethods of class tables out of it when a path runs through a class.
    const int t = lua_rawget(L, -2);
    if (t == LUA_TNIL) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 4);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      // The stack is parent, new table, key, new table, so -4 is the parent. One reference to the
      // new table remains on top for the next step.
      lua_rawset(L, -4);
    } else if (t != LUA_TTABLE) {
      lua_pop(L, 2);
      throw LuaException("'" + dotted + "': '" + part + "' is not a table");
    }
    // Drops the parent, so that exactly one table is on the stack after each part.
    lua_remove(L, -2);
    start = dot + 1;
  }
}

// t[name] = the group's closure, for the table at the registry reference.
void SetGroupField(lua_State* L, int table, const std::string& name, MethodGroup* g) {
  // The field is set raw; a normal assignment on a class table would run ClassNewIndex.
  lua_rawgeti(L, LUA_REGISTRYINDEX, table);
  lua_pushlstring(L, name.data(), name.size());
  detail::PushGroupClosure(L, g);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}
}  // namespace

// Any registration of the registry's own ends the baseline, and with it the chance to attach a
// snapshot. While a shared registration is being recorded the changes are part of the snapshot and
// do not count.
void Registry::Changed() {
  if (!impl_->recording) impl_->baseline = false;
}

void Registry::MarkBaseline() { impl_->baseline = true; }

// Gives members that may be written. Frozen ones are copied first, so other registries do not see
// the change. The copy replaces the old object, so take the reference from here and not from an
// earlier m(). Its maps still point to shared groups, which need OwnGroup before they are changed.
ClassMembers& Registry::Own(ClassInfo* cls) {
  Changed();
  if (!cls->members)
    cls->members = std::make_shared<ClassMembers>();
  else if (cls->members->frozen) {
    cls->members = std::make_shared<ClassMembers>(*cls->members);
    // The flag was copied along with the rest; left set, it would cause a new copy at every later
    // change.
    cls->members->frozen = false;
  }
  return *cls->members;
}

// Takes the map's pointer by reference and redirects it to the copy. The closure and handle are
// not carried over, so Lua goes on calling the shared group until the caller sets the field again.
MethodGroup* Registry::OwnGroup(MethodGroup*& g) {
  if (g->shared >= 0) {
    // A group of a shared registration: this environment's copy gets the overload.
    MethodGroup* copy = impl_->NewGroup(g->name);
    copy->method = g->method;
    copy->extraArgsIgnored = g->extraArgsIgnored;
    // Copies the pointers only; the snapshot still owns these overloads.
    copy->overloads = g->overloads;
    g = copy;
  }
  return g;
}

// Returns a reference so that a caller can also store a new value. An index beyond the snapshot's
// groups throws out_of_range.
int& Registry::SharedGroupRef(int index, bool handle) {
  return (handle ? impl_->sharedHandles : impl_->sharedClosures).at(static_cast<std::size_t>(index));
}

// Does the part of a declaration that belongs to one state and leaves the members alone, so Attach
// can use it with frozen ones.
void Registry::DeclareInState(ClassInfo* cls, const std::string& dottedName) {
  lua_State* L = L_;
  // The table may exist already, for instance when "A.B" was declared before "A"; it then becomes
  // the class table and keeps its fields.
  PushTablePath(L, dottedName);
  lua_createtable(L, 0, 3);
  PushClassClosure(L, cls, &detail::Trampoline<ClassIndex>);
  lua_setfield(L, -2, "__index");
  PushClassClosure(L, cls, &detail::Trampoline<ClassNewIndex>);
  lua_setfield(L, -2, "__newindex");
  PushClassClosure(L, cls, &detail::Trampoline<ClassCall>);
  lua_setfield(L, -2, "__call");
  // With this field set, getmetatable returns the string and setmetatable raises an error, so
  // scripts cannot swap the metatable.
  lua_pushliteral(L, "protected");
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  cls->classTable = luaL_ref(L, LUA_REGISTRYINDEX);
  cls->name = dottedName;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_pushlstring(L, dottedName.data(), dottedName.size());
  lua_setfield(L, -2, "__name");
  lua_pop(L, 1);
  impl_->byName[dottedName] = cls;
  impl_->named.push_back(cls);
  if (cls->ops->staticType) impl_->byTypeInfo[cls->ops->staticType()].push_back(cls);
}

// Repeating a declaration with the same name returns the class. A second name for one type, or one
// name for two types, throws before any table is made for it.
ClassInfo* Registry::DeclareClass(const detail::TypeOps& ops, const std::string& dottedName) {
  ClassInfo* cls = ClassOf(ops);
  if (!cls->name.empty()) {
    if (cls->name != dottedName)
      throw LuaException(detail::Demangle(ops.cxxName) + " is already registered as " + cls->name);
    return cls;
  }
  if (impl_->byName.count(dottedName)) throw LuaException(dottedName + " is already registered");
  ClassMembers& m = Own(cls);
  DeclareInState(cls, dottedName);
  m.manifest.name = dottedName;
  // Methods can be added while the class is still nameless, so their groups get the final name
  // here.
  for (auto& [n, g] : m.methodGroups) OwnGroup(g)->name = dottedName + ":" + n;
  return cls;
}

// Links the two classes in both directions: bases serve member lookup, derived serves the refresh.
// A repeated base is ignored. The links must be in place before RefreshAll, which walks them.
void Registry::AddBase(ClassInfo* cls, ClassInfo* base, void* (*upcast)(void*)) {
  for (auto& b : cls->bases)
    if (b.first == base) return;
  cls->bases.emplace_back(base, upcast);
  base->derived.push_back(cls);
  Own(cls).manifest.bases.push_back(ClassName(base));
  RefreshAll(cls);
}

namespace {
// The class and its bases, breadth-first: the order in which members are looked up.
std::vector<ClassInfo*> Chain(ClassInfo* cls) {
  // The list grows while it is walked, so it is indexed; iterators would break on growth. The find
  // keeps a base that is reached by two paths from appearing twice.
  std::vector<ClassInfo*> out{cls};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (auto& [b, up] : out[i]->bases)
      if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  return out;
}
// The class and every class deriving from it.
std::vector<ClassInfo*> Family(ClassInfo* cls) {
  std::vector<ClassInfo*> out{cls};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (ClassInfo* d : out[i]->derived)
      if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  return out;
}
}  // namespace

// Recomputes one name in the three flat tables of one class. The first hit along the chain wins,
// so a class hides its bases. Method and accessor are searched separately and may come from
// different classes. A name no longer found is set to nil, which removes it.
void Registry::SetFlat(ClassInfo* cls, const std::string& name) {
  lua_State* L = L_;
  MethodGroup* method = nullptr;
  const detail::Accessor* acc = nullptr;
  for (ClassInfo* c : Chain(cls)) {
    const ClassMembers& m = c->m();
    if (!method)
      if (auto it = m.methodGroups.find(name); it != m.methodGroups.end()) method = it->second;
    if (!acc)
      if (auto it = m.accessors.find(name); it != m.accessors.end()) acc = &it->second;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->methods);
  lua_pushlstring(L, name.data(), name.size());
  if (method)
    detail::PushGroupClosure(L, method);
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->getters);
  lua_pushlstring(L, name.data(), name.size());
  if (acc && acc->get)
    detail::PushGroupHandle(L, acc->get);
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->setters);
  lua_pushlstring(L, name.data(), name.size());
  // The two empty cases differ: false means the property exists without a setter, nil means there
  // is no such property.
  if (acc && acc->set)
    detail::PushGroupHandle(L, acc->set);
  else if (acc)
    lua_pushboolean(L, 0);  // read-only
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 3);
  detail::UpdateInstanceIndex(L, cls);
}

// Deriving classes inherit the member, so they are refreshed as well. Classes not in use are only
// marked, which keeps registration cheap; Flatten does the work later.
void Registry::Refresh(ClassInfo* cls, const std::string& name) {
  for (ClassInfo* c : Family(cls)) {
    if (c->inUse)
      SetFlat(c, name);
    else
      c->flatStale = true;
  }
}

namespace {
std::set<std::string> MemberNames(ClassInfo* cls) {
  std::set<std::string> names;
  for (ClassInfo* c : Chain(cls)) {
    const ClassMembers& m = c->m();
    for (auto& [n, g] : m.methodGroups) names.insert(n);
    for (auto& [n, a] : m.accessors) names.insert(n);
  }
  return names;
}
}  // namespace

void Registry::RefreshAll(ClassInfo* cls) {
  std::set<std::string> names;
  bool named = false;
  for (ClassInfo* f : Family(cls)) {
    if (!f->inUse) {
      f->flatStale = true;
      continue;
    }
    // Only names visible through cls can have changed, so its names do for every deriving class.
    // They are collected once, and only if some class is in use.
    if (!named) names = MemberNames(cls);
    named = true;
    for (const auto& n : names) SetFlat(f, n);
  }
}

// Marks the class as used first, so from now on Refresh writes its changes straight into the
// tables. The full fill runs only if something was put off before.
void Registry::Flatten(ClassInfo* cls) {
  cls->inUse = true;
  if (!cls->flatStale) return;
  cls->flatStale = false;
  for (const auto& n : MemberNames(cls)) SetFlat(cls, n);
}

// The class must be declared already, as New goes into its class table. That closure holds the
// class and not the group, so it needs no renewal when OwnGroup replaces a shared constructor
// group.
void Registry::AddCtor(ClassInfo* cls, std::unique_ptr<Overload> o) {
  ClassMembers& m = Own(cls);
  if (!m.ctor) {
    m.ctor = impl_->NewGroup(cls->name + ".New");
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cls->classTable);
    PushClassClosure(L_, cls, &detail::Trampoline<ClassNew>);
    lua_setfield(L_, -2, "New");
    lua_pop(L_, 1);
  }
  RecordOverload(m, Record(m, "New", "ctor"), o.get());
  OwnGroup(m.ctor)->overloads.push_back(impl_->Keep(std::move(o)));
}

// A new or newly copied group has to be put into the Lua tables. For a group this registry already
// owns, appending is enough, because the existing closures point to it.
void Registry::AddMethod(ClassInfo* cls, const std::string& name, std::unique_ptr<Overload> o, const char* kind) {
  ClassMembers& m = Own(cls);
  MethodGroup*& g = m.methodGroups[name];
  if (!g) {
    g = impl_->NewGroup(ClassName(cls) + ":" + name);
    g->method = true;
    // The name is also remembered, so that Attach can set the same class table field in another
    // state.
    if (std::string(kind) == "baseCall" && cls->classTable != LUA_NOREF) {
      // Also QelGame.Cls.__Base_Name(self, ...)
      m.classTableMethods.push_back(name);
      SetGroupField(L_, cls->classTable, name, g);
    }
    Refresh(cls, name);
  } else if (g->shared >= 0) {
    // Must come before Refresh, which reads the group back from the member map; in the other order
    // Lua would get the shared group again.
    OwnGroup(g);
    // The copy takes the shared group's place wherever this environment reaches it.
    if (std::find(m.classTableMethods.begin(), m.classTableMethods.end(), name) != m.classTableMethods.end())
      SetGroupField(L_, cls->classTable, name, g);
    Refresh(cls, name);
  }
  RecordOverload(m, Record(m, name, kind), o.get());
  g->overloads.push_back(impl_->Keep(std::move(o)));
}

// Works like AddMethod, but the function goes into this class's table alone, so no deriving class
// is refreshed.
void Registry::AddStatic(ClassInfo* cls, const std::string& name, std::unique_ptr<Overload> o, const char* kind) {
  ClassMembers& m = Own(cls);
  MethodGroup*& g = m.staticGroups[name];
  if (!g) {
    g = impl_->NewGroup(ClassName(cls) + "." + name);
    SetGroupField(L_, cls->classTable, name, g);
  } else if (g->shared >= 0) {
    SetGroupField(L_, cls->classTable, name, OwnGroup(g));
  }
  RecordOverload(m, Record(m, name, kind), o.get());
  g->overloads.push_back(impl_->Keep(std::move(o)));
}

void Registry::AddMeta(ClassInfo* cls, const std::string& name, std::unique_ptr<Overload> o) {
  ClassMembers& m = Own(cls);
  MethodGroup*& g = m.metaGroups[name];
  if (!g) {
    g = impl_->NewGroup(ClassName(cls) + "." + name);
    // Lua passes a second operand even to unary metamethods such as __unm, so surplus arguments
    // must not make a call fail.
    g->extraArgsIgnored = true;
    SetGroupField(L_, cls->metatable, name, g);
  } else if (g->shared >= 0) {
    SetGroupField(L_, cls->metatable, name, OwnGroup(g));
  }
  RecordOverload(m, Record(m, name, "metamethod"), o.get());
  g->overloads.push_back(impl_->Keep(std::move(o)));
}

// Unlike a method, an accessor has no overloads: each getter or setter given gets a new group that
// replaces the former one, and a null one leaves that half as it was.
void Registry::AddAccessor(ClassInfo* cls, const std::string& name, bool isStatic, const char* kind,
                           std::unique_ptr<Overload> getter, std::unique_ptr<Overload> setter) {
  ClassMembers& cm = Own(cls);
  auto& acc = (isStatic ? cm.staticAccessors : cm.accessors)[name];
  ManifestMember& m = Record(cm, name, kind);
  const std::string full = ClassName(cls) + "." + name;
  if (getter) {
    m.readable = true;
    RecordOverload(cm, m, getter.get());
    acc.get = impl_->NewGroup(full);
    acc.get->overloads.push_back(impl_->Keep(std::move(getter)));
  }
  if (setter) {
    m.writable = true;
    acc.set = impl_->NewGroup(full);
    acc.set->overloads.push_back(impl_->Keep(std::move(setter)));
  }
  // The half not given now may still be a shared group, which other registries read, so it must
  // not be written to.
  if (acc.get && acc.get->shared < 0) acc.get->method = !isStatic;
  if (acc.set && acc.set->shared < 0) acc.set->method = !isStatic;
  // Static accessors are looked up by ClassIndex and ClassNewIndex at each access and have no flat
  // table to update.
  if (!isStatic) Refresh(cls, name);
}

void Registry::AddHotfix(ClassInfo* cls, const std::string& slotName, detail::HotfixEntry entry) {
  if (!IsHotfixName(slotName)) throw LuaException("'" + slotName + "' is not a hotfix slot name");
  ClassMembers& cm = Own(cls);
  // Registering a slot again replaces its entry but lists it in the manifest only once.
  if (!cm.hotfix.count(slotName)) {
    cm.manifest.hotfixSlots.push_back(slotName);
    ManifestMember& m = Record(cm, slotName, "hotfix");
    m.writable = true;
    cm.pendingTypes.push_back({static_cast<std::size_t>(&m - cm.manifest.members.data()), nullptr, entry.typeNames});
  }
  cm.hotfix[slotName] = std::move(entry);
}

// The function must push exactly one value on the state it is given. It is run now and kept, as
// Attach runs it again for other states.
void Registry::AddConstant(ClassInfo* cls, const std::string& name, std::function<void(lua_State*)> push) {
  ClassMembers& m = Own(cls);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, cls->classTable);
  lua_pushlstring(L_, name.data(), name.size());
  push(L_);
  lua_rawset(L_, -3);
  lua_pop(L_, 1);
  Record(m, name, "constant");
  m.constants.emplace_back(name, std::move(push));
}

// On a declared class the function becomes a static and is listed with the class. Otherwise it is
// kept under "table.name" and listed among the free functions, once however many overloads follow.
void Registry::AddFunction(const std::string& dottedTable, const std::string& name, std::unique_ptr<Overload> o) {
  auto cls = impl_->byName.find(dottedTable);
  if (cls != impl_->byName.end()) {
    AddStatic(cls->second, name, std::move(o), "function");
    return;
  }
  Changed();
  MethodGroup*& g = impl_->functionGroups[dottedTable + "." + name];
  if (!g) {
    g = impl_->NewGroup(dottedTable + "." + name);
    PushTablePath(L_, dottedTable);
    lua_pushlstring(L_, name.data(), name.size());
    detail::PushGroupClosure(L_, g);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    impl_->functions.emplace_back(dottedTable, name);
  } else if (g->shared >= 0) {
    PushTablePath(L_, dottedTable);
    lua_pushlstring(L_, name.data(), name.size());
    detail::PushGroupClosure(L_, OwnGroup(g));
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
  }
  g->overloads.push_back(impl_->Keep(std::move(o)));
}

void Registry::Enum(const std::string& dottedName, std::initializer_list<std::pair<const char*, std::int64_t>> values) {
  Changed();
  PushTablePath(L_, dottedName);
  ManifestEnum e{dottedName, {}};
  for (auto& [k, v] : values) {
    lua_pushinteger(L_, static_cast<lua_Integer>(v));
    lua_setfield(L_, -2, k);
    e.values.emplace_back(k, v);
  }
  lua_pop(L_, 1);
  impl_->enums.push_back(std::move(e));
}

void Registry::NoteCallback(const std::string& cxxType, bool acceptsLua) {
  // The first note of a type decides acceptsLua. Repeated notes change nothing and so do not end
  // the baseline.
  if (impl_->callbacksSeen.emplace(cxxType, false).second) {
    Changed();
    impl_->callbacks.push_back({cxxType, false, acceptsLua});
  }
}

void Registry::NoteMangledCallback(const char* mangled, bool acceptsLua) {
  if (impl_->callbacksSeen.emplace(mangled, true).second) {
    Changed();
    impl_->callbacks.push_back({mangled, true, acceptsLua});
  }
}

// Runs the function at once and again in each registry that attaches the snapshot, so it must work
// on the state passed in and not on a captured one.
void Registry::PerState(std::function<void(lua_State*)> apply) {
  Changed();
  apply(L_);
  impl_->perState.push_back(std::move(apply));
}

// ---- shared registrations

namespace {
using SharedKey = void (*)(Registry&);
std::mutex g_sharedLock;
std::map<SharedKey, std::shared_ptr<const void>>& SharedRegistrations() {
  static auto* m = new std::map<SharedKey, std::shared_ptr<const void>>;  // kept to the end of the process
  return *m;
}
}  // namespace

// Runs the registration in full the first time and records it; later registries at their baseline
// attach the result. The function pointer is the key, so the same function must always register
// the same things.
void Registry::RegisterShared(void (*registerAll)(Registry&)) {
  // One snapshot per registry: Freeze numbers the groups from 0, and a second set would claim the
  // same places in sharedClosures and sharedHandles.
  if (!impl_->baseline || impl_->recording || impl_->snapshot) {
    registerAll(*this);
    return;
  }
  std::shared_ptr<const Snapshot> s;
  {
    // The lock covers the lookup only, and the shared_ptr keeps the snapshot alive after it. Two
    // threads may therefore both record; each registry keeps its own snapshot and only the first
    // is offered to others.
    std::lock_guard<std::mutex> lock(g_sharedLock);
    auto& m = SharedRegistrations();
    if (auto it = m.find(registerAll); it != m.end()) s = std::static_pointer_cast<const Snapshot>(it->second);
  }
  if (s) {
    Attach(s);
    return;
  }
  impl_->recording = true;
  try {
    registerAll(*this);
  } catch (...) {
    // What was registered before the failure stays in this registry, but it is not shared, and no
    // later call will attach a snapshot over it.
    impl_->recording = false;
    impl_->baseline = false;
    throw;
  }
  impl_->recording = false;
  // Recording kept Changed from clearing this, so it is done here.
  impl_->baseline = false;
  Freeze();
  std::lock_guard<std::mutex> lock(g_sharedLock);
  SharedRegistrations().emplace(registerAll, impl_->snapshot);  // the first one made stays
}

// Hands all groups, overloads and members over to a snapshot, including those made before the
// baseline. Afterwards this registry is on the same footing as one that attached: it changes
// members only through Own and OwnGroup.
void Registry::Freeze() {
  auto s = std::make_shared<Snapshot>();
  Impl& im = *impl_;
  // Every group and overload of this registry goes to the snapshot; this environment's
  // references of the groups move to its own tables.
  im.sharedClosures.clear();
  im.sharedHandles.clear();
  for (auto& g : im.groups) {
    // The number is the group's position in the deque, so the third group gets 2 and its
    // references are at index 2 of both vectors.
    g->shared = static_cast<int>(im.sharedClosures.size());
    im.sharedClosures.push_back(g->closure);
    im.sharedHandles.push_back(g->handle);
    g->closure = g->handle = LUA_NOREF;
  }
  s->groups = std::move(im.groups);
  s->overloads = std::move(im.overloads);
  // A moved-from deque need not be empty, and groups made later must not mix with old ones.
  im.groups.clear();
  im.overloads.clear();
  for (ClassInfo* c : im.made) {
    Snapshot::Class sc{c->ops, c->name, c->members, {}};
    if (c->members) c->members->frozen = true;
    for (auto& [b, up] : c->bases) sc.bases.emplace_back(b->ops, up);
    s->classes.push_back(std::move(sc));
  }
  for (ClassInfo* c : im.named) s->named.push_back(c->ops);
  s->functionGroups = im.functionGroups;
  s->enums = im.enums;
  s->functions = im.functions;
  s->callbacks = im.callbacks;
  s->callbacksSeen = im.callbacksSeen;
  s->perState = im.perState;
  // Keeping the snapshot here is what keeps the groups alive that this registry's maps and
  // closures still point to.
  im.snapshot = std::move(s);
}

// Rebuilds the recorded registration in this state without running it. The steps build on each
// other: members, then base links, then names and class tables, then the flat tables, which need
// all of these.
void Registry::Attach(const std::shared_ptr<const Snapshot>& s) {
  Impl& im = *impl_;
  lua_State* L = L_;
  im.snapshot = s;
  im.baseline = false;
  im.sharedClosures.assign(s->groups.size(), LUA_NOREF);
  im.sharedHandles.assign(s->groups.size(), LUA_NOREF);
  for (const auto& c : s->classes) ClassOf(*c.ops)->members = c.members;
  for (const auto& c : s->classes) {
    ClassInfo* cls = ClassOf(*c.ops);
    for (const auto& [b, up] : c.bases) {
      ClassInfo* base = ClassOf(*b);
      // Links made before the baseline exist already and must not be doubled.
      if (std::find_if(cls->bases.begin(), cls->bases.end(), [&](auto& e) { return e.first == base; }) != cls->bases.end())
        continue;
      cls->bases.emplace_back(base, up);
      base->derived.push_back(cls);
    }
  }
  // Following the registration order keeps byTypeInfo in the recorded order, on which the choice
  // in MostDerived depends.
  for (const detail::TypeOps* ops : s->named) {
    ClassInfo* cls = ClassOf(*ops);
    // Classes declared before the baseline keep their tables; the fields below are set again so
    // that they lead to the shared groups.
    if (cls->name.empty()) DeclareInState(cls, cls->m().manifest.name);
    const ClassMembers& m = cls->m();
    if (m.ctor) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
      PushClassClosure(L, cls, &detail::Trampoline<ClassNew>);
      lua_setfield(L, -2, "New");
      lua_pop(L, 1);
    }
    for (const auto& [n, g] : m.staticGroups) SetGroupField(L, cls->classTable, n, g);
    for (const auto& n : m.classTableMethods) SetGroupField(L, cls->classTable, n, m.methodGroups.at(n));
    for (const auto& [n, g] : m.metaGroups) SetGroupField(L, cls->metatable, n, g);
    for (const auto& [n, push] : m.constants) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTable);
      lua_pushlstring(L, n.data(), n.size());
      push(L);
      lua_rawset(L, -3);
      lua_pop(L, 1);
    }
  }
  for (ClassInfo* cls : im.made) {
    if (!cls->members) continue;
    if (cls->inUse)
      RefreshAll(cls);
    else
      cls->flatStale = true;
  }
  for (const auto& e : s->enums) {
    PushTablePath(L, e.name);
    for (const auto& [k, v] : e.values) {
      lua_pushinteger(L, static_cast<lua_Integer>(v));
      lua_setfield(L, -2, k.c_str());
    }
    lua_pop(L, 1);
  }
  for (const auto& [table, name] : s->functions) {
    PushTablePath(L, table);
    lua_pushlstring(L, name.data(), name.size());
    detail::PushGroupClosure(L, s->functionGroups.at(table + "." + name));
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  // The map is copied, so OwnGroup can redirect an entry here without touching the snapshot.
  im.functionGroups = s->functionGroups;
  im.enums = s->enums;
  im.functions = s->functions;
  im.callbacks = s->callbacks;
  im.callbacksSeen = s->callbacksSeen;
  im.perState = s->perState;
  // Comes last, so these functions find the classes, enums and functions in place.
  for (const auto& apply : s->perState) apply(L);
}

// Empties the filled slots on the C++ side and then forgets the Lua values. The C++ part also runs
// when the environment is disposed, while the Lua part needs a state that still works.
void Registry::ClearHotfixSlots() {
  for (auto& [type, cls] : impl_->classes) {
    const ClassMembers& m = cls->m();
    for (const auto& name : cls->hotfixFilled)
      if (auto e = m.hotfix.find(name); e != m.hotfix.end()) e->second.clear();
    cls->hotfixFilled.clear();
    if (L_ && !env_.disposed() && cls->hotfixValues != LUA_NOREF) {
      lua_createtable(L_, 0, 0);
      // Puts the new table under the same reference number, so the stored reference stays valid
      // while the old values become collectable.
      lua_rawseti(L_, LUA_REGISTRYINDEX, cls->hotfixValues);
    }
  }
}

// Type names are worked out here and not during registration, so their cost falls only on callers
// that ask for a manifest.
luabind::Manifest Registry::Manifest() const {
  luabind::Manifest m;
  for (ClassInfo* c : impl_->named) {
    const ClassMembers& cm = c->m();
    ManifestClass mc = cm.manifest;
    mc.name = c->name;
    mc.cxxType = detail::Demangle(c->ops->cxxName);
    // The positions noted by RecordOverload fit the copied member list too. An entry with an
    // overload adds one type list; a hotfix entry has none and sets its single list.
    for (const auto& p : cm.pendingTypes) {
      auto& overloads = mc.members[p.member].overloads;
      if (p.overload)
        overloads.push_back(p.overload->Types());
      else
        overloads = {p.typeNames ? p.typeNames() : std::vector<std::string>{}};
    }
    m.classes.push_back(std::move(mc));
  }
  m.enums = impl_->enums;
  m.functions = impl_->functions;
  std::set<std::string> named;
  for (const auto& cb : impl_->callbacks) {
    std::string name = cb.mangled ? detail::Demangle(cb.name.c_str()) : cb.name;
    if (named.insert(name).second) m.callbacks.push_back({std::move(name), cb.acceptsLua});
  }
  return m;
}

// Finds the groups behind a manifest entry by its kind and gives one signature per overload,
// getter before setter. An unknown name or kind gives an empty list.
std::vector<LuaSignature> Registry::LuaSignatures(const ManifestClass& mc, const ManifestMember& member) const {
  std::vector<LuaSignature> out;
  auto found = impl_->byName.find(mc.name);
  if (found == impl_->byName.end()) {
    // A free function on a table that is not a class.
    auto g = impl_->functionGroups.find(mc.name + "." + member.name);
    if (g != impl_->functionGroups.end())
      for (const Overload* o : g->second->overloads) out.push_back({o->LuaParams(L_), o->LuaResults(L_)});
    return out;
  }
  const ClassMembers& cls = found->second->m();
  const std::string& kind = member.kind;
  const std::string& name = member.name;
  auto groupIn = [&](const std::map<std::string, MethodGroup*>& groups) -> const MethodGroup* {
    auto it = groups.find(name);
    return it == groups.end() ? nullptr : it->second;
  };
  const MethodGroup* group = nullptr;
  const MethodGroup* setter = nullptr;
  bool self = false;
  if (kind == "ctor") {
    group = cls.ctor;
  } else if (kind == "method" || kind == "baseCall") {
    group = groupIn(cls.methodGroups);
    self = true;
  } else if (kind == "static" || kind == "function") {
    group = groupIn(cls.staticGroups);
  } else if (kind == "metamethod") {
    group = groupIn(cls.metaGroups);
  } else if (kind == "property" || kind == "field") {
    if (auto it = cls.accessors.find(name); it != cls.accessors.end()) {
      group = it->second.get;
      setter = it->second.set;
    }
    self = true;
  } else if (kind == "staticProperty" || kind == "staticField") {
    if (auto it = cls.staticAccessors.find(name); it != cls.staticAccessors.end()) {
      group = it->second.get;
      setter = it->second.set;
    }
  } else if (kind == "hotfix") {
    if (auto it = cls.hotfix.find(name); it != cls.hotfix.end() && it->second.luaSignature)
      out.push_back(it->second.luaSignature(L_));
    return out;
  }
  auto add = [&](const MethodGroup* g) {
    if (!g) return;
    for (const Overload* o : g->overloads) {
      LuaSignature sig{o->LuaParams(L_), o->LuaResults(L_)};
      // The object itself is the first parameter of an instance member, so (object, number) is
      // reported as (number). Metamethods keep all their operands.
      if (self && !sig.params.empty()) sig.params.erase(sig.params.begin());
      out.push_back(std::move(sig));
    }
  };
  add(group);
  add(setter);  // a setter's parameter is the value's type
  return out;
}

// ---- event handles

namespace detail {

// May be called repeatedly: a class that already has its name is complete, and adding the methods
// again would only double the overloads.
void EnsureEventHandleClass(Registry& r) {
  ClassInfo* cls = r.ClassOf(OpsOf<EventHandle>());
  if (!cls->name.empty()) return;
  r.DeclareClass(OpsOf<EventHandle>(), "luabind.EventHandle");
  r.AddMethod(cls, "Add", std::make_unique<HandleOp>(HandleOp::Add, false), "method");
  r.AddMethod(cls, "Remove", std::make_unique<HandleOp>(HandleOp::Remove, false), "method");
  r.AddMeta(cls, "__add", std::make_unique<HandleOp>(HandleOp::Add, true));
  r.AddMeta(cls, "__sub", std::make_unique<HandleOp>(HandleOp::Remove, true));
}

// In obj.E = obj.E + f the operator has already added f and returned the handle, so assigning a
// handle of the same event does nothing. Any other boxed object is refused; the remaining values
// go to the event's assign.
void AssignEvent(lua_State* L, int idx, const EventHandle& target) {
  if (ToBox(L, idx)) {
    std::shared_ptr<EventHandle> h;
    if (Converter<std::shared_ptr<EventHandle>>::Get(L, idx, h) && h && h->event == target.event) return;
    throw LuaException("an event takes a function, nil, or its own handle");
  }
  target.assign(L, idx);
}

// Finds the registry through the state's heap, and makes the class if it is not known yet. A state
// without an environment throws.
ClassInfo* ClassFor(lua_State* L, const TypeOps& ops) {
  const Heap* heap = HeapOf(L);
  Env* env = heap ? heap->env : nullptr;
  if (!env) throw LuaException("not a state of this binding");
  return env->registry().ClassOf(ops);
}

}  // namespace detail
}  // namespace luabind
