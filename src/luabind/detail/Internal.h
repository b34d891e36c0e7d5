// Private state of the binding, shared by its .cpp files.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "luabind/Registry.h"

namespace luabind::detail {

// The state's allocator data (see MemoryScope in Core.h). Main thread only, like the state.
struct Heap {
  std::size_t used = 0;  // bytes Lua holds
  std::size_t limit = 0;
  bool mayFail = false;        // Lua code runs inside a protected call
  bool closing = false;        // the state is being closed: no call into C++ runs
  void* reserve = nullptr;     // given up when the system is out of memory inside C++ code
  Env* env = nullptr;          // the owner of the state (Env::From)
  ~Heap();
};
// The allocator of every state of this binding (Env.cpp).
void* StateAlloc(void* ud, void* ptr, size_t osize, size_t nsize);
// The heap of a state of this binding; null for other states.
inline Heap* HeapOf(lua_State* L) {
  void* ud = nullptr;
  return lua_getallocf(L, &ud) == &StateAlloc ? static_cast<Heap*>(ud) : nullptr;
}

// What outlives the state for C++ holders: bridges keep the hub, not the Env.
struct Hub {
  std::recursive_mutex lock;  // every call into Lua
  std::atomic<bool> alive{true};
  std::atomic<bool> ignoreDelegateRef{false};
  lua_State* L = nullptr;
  Env* env = nullptr;
  int errorFunc = LUA_NOREF;   // custom error function (called by the message handler)
  int handler = LUA_NOREF;     // the message handler closure over it
  int enumHelper = LUA_NOREF;  // steps a Lua enumerator (Enumerator.cpp)

  // Main thread only, under `lock`.
  int depth = 0;  // entries into Lua running
  struct LendScope {
    int table = LUA_NOREF;  // the boxes lent during the entry (kept reachable until it ends)
    lua_Integer count = 0;
  };
  std::vector<LendScope> lendScopes;
  std::vector<std::shared_ptr<void>> released;  // owners dropped by the collector mid-entry

  std::mutex m;  // guards what follows; taken from any thread
  std::vector<int> pendingUnrefs;
  std::unordered_map<const void*, std::weak_ptr<HeldRef>> cache;  // Lua function -> bridge
  std::unordered_set<const HeldRef*> held;                       // delegate bridges alive
};

struct Accessor {
  MethodGroup* get = nullptr;
  MethodGroup* set = nullptr;
};

// What is registered of a class apart from one environment's Lua values: its members, their
// method groups and the manifest. Shared, read-only, by every environment that took a shared
// registration (Registry::RegisterShared) while `frozen`; a registration changing a frozen one
// works on its own copy.
struct ClassMembers {
  std::map<std::string, MethodGroup*> methodGroups, staticGroups, metaGroups;
  std::map<std::string, Accessor> accessors, staticAccessors;
  std::map<std::string, HotfixEntry> hotfix;
  MethodGroup* ctor = nullptr;
  // Methods that are also fields of the class table (base calls), and its constants.
  std::vector<std::string> classTableMethods;
  std::vector<std::pair<std::string, std::function<void(lua_State*)>>> constants;
  // What is registered; the C++ type names are filled in when the manifest is read.
  ManifestClass manifest;
  struct PendingTypes {
    std::size_t member;  // index into manifest.members
    const Overload* overload;                      // its Types(), or
    std::vector<std::string> (*typeNames)();       // a hotfix slot's, replacing the member's
  };
  std::vector<PendingTypes> pendingTypes;
  bool frozen = false;
};

// A class in one environment.
struct ClassInfo {
  const TypeOps* ops = nullptr;
  std::string name;  // dotted Lua name; empty for classes never registered by name
  std::vector<std::pair<ClassInfo*, void* (*)(void*)>> bases;
  std::vector<ClassInfo*> derived;  // classes that registered this one as a base
  int metatable = LUA_NOREF;     // of instances
  const void* metatableId = nullptr;  // its lua_topointer: a box's metatable is checked against it
  // Flattened over the bases (the class's own members first, then its bases breadth-first):
  int methods = LUA_NOREF;       // name -> closure
  int getters = LUA_NOREF;       // name -> group handle
  int setters = LUA_NOREF;       // name -> group handle, or false for a read-only member
  bool indexByGetters = false;   // __index is InstanceIndex (some getter exists), not `methods`
  // The flattened tables are made when the first instance is pushed (Registry::Flatten) and
  // kept current from then on; until then a registration only marks them stale.
  bool inUse = false;
  bool flatStale = false;
  int classTable = LUA_NOREF;    // the global table
  int hotfixValues = LUA_NOREF;  // slot name -> Lua function
  std::shared_ptr<ClassMembers> members;  // null while none is registered
  std::set<std::string> hotfixFilled;     // slots this environment filled from Lua
  const ClassMembers& m() const {
    static const ClassMembers kNone;
    return members ? *members : kNone;
  }
};

// Message handler of protected calls: the custom one, else traceback.
void PushMessageHandler(Hub& hub, lua_State* L);
// Text of the error value at idx (never raises).
std::string ErrorText(lua_State* L, int idx);
// Pushes the closure of a method group (made once per group).
void PushGroupClosure(lua_State* L, MethodGroup* g);
// Pushes the group's handle (a userdata checked by MethodGroupOf), made once per group.
void PushGroupHandle(lua_State* L, MethodGroup* g);
// The registry reference of the group's closure or handle in this environment.
int& GroupRef(lua_State* L, MethodGroup* g, bool handle);
// The group behind a handle at idx; null for anything else.
MethodGroup* MethodGroupOf(lua_State* L, int idx);
// Instance metatable of a class (Box.cpp): lookups through its flattened tables.
void FillInstanceMetatable(lua_State* L, int mt, ClassInfo* cls);
// Sets the metatable's __index for the flattened getter table as it now stands.
void UpdateInstanceIndex(lua_State* L, ClassInfo* cls);
// The message handler of every protected call (Bridge.cpp): adds one traceback to a message
// that has none, through the custom error function when one is set.
int MessageHandler(lua_State* L);
// Core value types and luabind.IsNull (CoreTypes.cpp).
void RegisterCoreTypes(Registry& r);
// Registry table holding the per-object userdata cache (weak values).
extern const char kObjectCacheKey;
// Keys marking the binding's metatables: objects, C++ callables, group handles.
extern const char kBoxTag;
extern const char kCallableMetaKey;
extern const char kGroupHandleMetaKey;

}  // namespace luabind::detail
