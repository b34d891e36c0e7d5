// Private state of the binding, shared by its .cpp files.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "luabind/Registry.h"

namespace luabind::detail {

// What outlives the state for C++ holders: bridges keep the hub, not the Env.
struct Hub {
  std::recursive_mutex lock;  // every call into Lua
  std::atomic<bool> alive{true};
  std::atomic<bool> ignoreDelegateRef{false};
  lua_State* L = nullptr;
  Env* env = nullptr;
  int errorFunc = LUA_NOREF;   // custom message handler
  int enumHelper = LUA_NOREF;  // steps a Lua enumerator (Enumerator.cpp)

  std::mutex m;  // guards what follows; taken from any thread
  std::vector<int> pendingUnrefs;
  std::unordered_map<const void*, std::weak_ptr<HeldRef>> cache;  // Lua function -> bridge
  std::unordered_set<const HeldRef*> held;                       // delegate bridges alive
};

struct Accessor {
  MethodGroup* get = nullptr;
  MethodGroup* set = nullptr;
};

struct ClassInfo {
  const TypeOps* ops = nullptr;
  std::string name;  // dotted Lua name; empty for classes never registered by name
  std::vector<std::pair<ClassInfo*, void* (*)(void*)>> bases;
  int metatable = LUA_NOREF;     // of instances
  int methods = LUA_NOREF;       // name -> closure
  int classTable = LUA_NOREF;    // the global table
  int hotfixValues = LUA_NOREF;  // slot name -> Lua function
  std::map<std::string, MethodGroup*> methodGroups, staticGroups, metaGroups;
  std::map<std::string, Accessor> accessors, staticAccessors;
  std::map<std::string, HotfixEntry> hotfix;
  MethodGroup* ctor = nullptr;
  ManifestClass manifest;
};

// Message handler of protected calls: the custom one, else traceback.
void PushMessageHandler(Hub& hub, lua_State* L);
// Text of the error value at idx (never raises).
std::string ErrorText(lua_State* L, int idx);
// Pushes a closure of a method group.
void PushGroupClosure(lua_State* L, MethodGroup* g);
// Instance metatable functions (Box.cpp).
void FillInstanceMetatable(lua_State* L, int mt, const std::string& name);
// Core value types and luabind.IsNull (CoreTypes.cpp).
void RegisterCoreTypes(Registry& r);
// Registry table holding the per-object userdata cache (weak values).
extern const char kObjectCacheKey;
extern const char kBoxTag;

}  // namespace luabind::detail
