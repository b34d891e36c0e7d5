/*
 * Keeps disposed UI and display objects for reuse, in one stack per full type name. ReturnObject
 * runs the object's entry hook, stacks it and parks its transform under an inactive holder;
 * GetObject pops the newest and runs its exit hook. Shallow and Clear take objects off the stacks
 * before destroying them, and returns are refused meanwhile. All state sits in one PoolState
 * reached through S(), with no locking, so calls must come from one thread.
 */
#include "ui/FObjectPool.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "ui/GObject.h"

namespace ui {
namespace {

struct PoolState {
  bool enable = true;
  // Kinds in the order they were first seen; the map finds them.
  std::vector<std::pair<std::string, std::unique_ptr<FObjectPool::TypePool>>> kinds;
  // Holds positions in kinds, which stay valid because kinds are only appended until Clear empties
  // both together.
  std::map<std::string, std::size_t, std::less<>> index;
  engine::Ref<engine::Transform> root;
  std::string poolInfo;
  bool poolDirty = false;
  int busy = 0;  // inside Clear or Shallow: returns are refused
};

PoolState& S() {
  static PoolState* s = new PoolState;  // never freed: pooled objects may be reached at exit
  return *s;
}

// The TypePool is held by unique_ptr, so the pointer survives growth of kinds but not a Clear.
FObjectPool::TypePool* Find(const std::string& name) {
  auto it = S().index.find(name);
  return it == S().index.end() ? nullptr : S().kinds[it->second].second.get();
}

FObjectPool::TypePool& Ensure(const std::string& name) {
  if (auto* p = Find(name)) return *p;
  auto& s = S();
  // The size is read before the append, so it is the position the new kind is about to take: 0 for
  // the first.
  s.index.emplace(name, s.kinds.size());
  s.kinds.emplace_back(name, std::make_unique<FObjectPool::TypePool>());
  s.kinds.back().second->stack.reserve(50);
  return *s.kinds.back().second;
}

// Made on first need and again after a Clear. The holder is inactive, so what is parked under it
// is inactive too, and it outlives scene loads along with the pooled objects.
engine::Ref<engine::Transform> EnsureHolder() {
  auto& s = S();
  if (s.root) return s.root;
  auto go = engine::GameObject::Create("FObjectPool");
  const int layer = engine::LayerMask::NameToLayer("UI");
  if (layer >= 0) go->set_layer(layer);
  engine::DontDestroyOnLoad(go);
  go->SetActive(false);
  s.root = go->transform();
  return s.root;
}

// A counter instead of a flag, so a Clear started by a hook during Shallow does not lift the
// refusal early. The destructor also restores it when a hook throws.
struct Busy {
  Busy() { ++S().busy; }
  ~Busy() { --S().busy; }
};

}  // namespace

bool FObjectPool::s_enable() { return S().enable; }

void FObjectPool::set_s_enable(bool value) {
  if (S().enable == value) return;
  // Set before Clear, so the pool already counts as off while the destroy hooks run.
  S().enable = value;
  if (!value) Clear();
}

void FObjectPool::SetTypeMax(const std::string& typeFullName, int max) {
  if (typeFullName.empty()) return;
  // The limit lives in the kind's TypePool, so Clear discards it as well.
  Ensure(typeFullName).max = max;
}

void FObjectPool::SetTypeMax(const engine::TypeInfo* type, int max) {
  if (type) SetTypeMax(type->fullName, max);
}

// True means the pool now holds the object; false leaves its destruction to the caller. An object
// already pooled, or on its way in, is refused, so it cannot be stacked twice.
bool FObjectPool::ReturnObject(const std::shared_ptr<EventDispatcher>& obj) {
  auto& s = S();
  if (!s.enable || s.busy > 0 || !obj || obj->isInPool()) return false;
  const std::string& kind = obj->GetType().fullName;
  {
    TypePool& pool = Ensure(kind);
    if (pool.max >= 1 && static_cast<int>(pool.stack.size()) > pool.max) return false;
  }
  // The hooks may run listeners that dispose this object again, return others or clear the
  // pool: the object counts as pooled meanwhile, and the pool is looked up again after.
  obj->enteringPool_ = true;
  try {
    obj->OnEnterPool();
  } catch (...) {
    obj->enteringPool_ = false;
    // The entry hook may have got partway, so the object is told it is leaving before the
    // exception goes on to the caller.
    obj->OnDestroyFromPool();
    throw;
  }
  obj->enteringPool_ = false;
  // Asked again because the hook may have switched the pool off. OnDestroyFromPool then undoes the
  // pooled state.
  if (!s.enable || s.busy > 0) {
    obj->OnDestroyFromPool();
    return false;
  }
  Ensure(kind).stack.push_back(obj);
  s.poolDirty = true;
  if (auto t = obj->rootTransform()) t->SetParent(EnsureHolder(), false);
  return true;
}

// Null means the caller has to make a new object: pooling is off, the kind is unknown or its stack
// is empty.
std::shared_ptr<EventDispatcher> FObjectPool::GetObject(const std::string& typeFullName) {
  if (!S().enable) return nullptr;
  TypePool* pool = Find(typeFullName);
  if (!pool || pool->stack.empty()) return nullptr;
  auto obj = std::move(pool->stack.back());
  // Popped before the exit hook runs, so a hook that uses the pool cannot be handed the same
  // object.
  pool->stack.pop_back();
  obj->OnExitPool();
  S().poolDirty = true;
  return obj;
}

std::shared_ptr<EventDispatcher> FObjectPool::GetObject(const engine::TypeInfo* type) {
  return type ? GetObject(type->fullName) : nullptr;
}

void FObjectPool::Shallow(float deletePercent) {
  // NaN would pass through clamp unchanged, so it is turned into 0, which destroys nothing.
  if (std::isnan(deletePercent)) deletePercent = 0;
  deletePercent = std::clamp(deletePercent, 0.0f, 1.0f);
  // Everything to destroy is taken out first: destroying one object may return others.
  std::vector<std::shared_ptr<EventDispatcher>> doomed;
  for (auto& [name, pool] : S().kinds) {
    const auto count = pool->stack.size();
    // Rounds up per kind: 0.5 of 5 objects is 2.5, so 3 go and 2 stay. Any fraction above 0 takes
    // at least one from a stack that is not empty.
    auto n = static_cast<std::size_t>(std::ceil(deletePercent * static_cast<double>(count)));
    n = std::min(n, count);
    for (std::size_t i = 0; i < n; ++i) {
      doomed.push_back(std::move(pool->stack.back()));
      pool->stack.pop_back();
    }
  }
  if (doomed.empty()) return;
  S().poolDirty = true;
  Busy busy;
  for (auto& obj : doomed) obj->OnDestroyFromPool();
}

void FObjectPool::Clear() {
  auto& s = S();
  // Moved out first, so a hook that looks into the pool finds it empty and cannot disturb the loop
  // below.
  auto kinds = std::move(s.kinds);
  s.kinds.clear();
  s.index.clear();
  s.poolInfo.clear();
  s.poolDirty = false;
  {
    Busy busy;
    for (auto& [name, pool] : kinds)
      for (auto& obj : pool->stack) obj->OnDestroyFromPool();
  }
  // The holder goes last, after the pooled objects have handled their own destruction, since
  // destroying it takes whatever is still parented to it.
  if (auto root = std::move(s.root)) {
    s.root = nullptr;
    if (auto go = root->gameObject()) engine::Destroy(go);
  }
}

std::string FObjectPool::Dump() {
  auto& s = S();
  // The text is rebuilt only after a change; otherwise the last one is returned, which is empty
  // after a Clear.
  if (!s.poolDirty) return s.poolInfo;
  s.poolDirty = false;
  std::vector<std::string> gLines, dLines;
  int gCount = 0, dCount = 0;
  for (auto& [name, pool] : s.kinds) {
    if (pool->stack.empty()) continue;
    const int n = static_cast<int>(pool->stack.size());
    std::string line = name + ": " + std::to_string(n) + "\n";
    // The top object decides the group for its whole stack, since a stack holds a single type. The
    // skip of empty stacks above makes back() valid.
    if (std::dynamic_pointer_cast<GObject>(pool->stack.back())) {
      gLines.push_back(std::move(line));
      gCount += n;
    } else {
      dLines.push_back(std::move(line));
      dCount += n;
    }
  }
  // Each line starts with the type name, so sorting makes the text independent of the order in
  // which kinds were first seen.
  std::sort(gLines.begin(), gLines.end());
  std::sort(dLines.begin(), dLines.end());
  std::string out;
  for (auto& l : gLines) out += l;
  out += "\n";
  for (auto& l : dLines) out += l;
  out += "\n";
  out += "gObjCount: " + std::to_string(gCount) + "\n";
  out += "displayObjCount: " + std::to_string(dCount) + "\n";
  s.poolInfo = out;
  return out;
}

bool FObjectPool::poolDirty() { return S().poolDirty; }
void FObjectPool::set_poolDirty(bool value) { S().poolDirty = value; }

int FObjectPool::Count(const std::string& typeFullName) {
  TypePool* p = Find(typeFullName);
  return p ? static_cast<int>(p->stack.size()) : 0;
}

// Null until the first object with a transform is parked, and again after Clear.
engine::Ref<engine::Transform> FObjectPool::holder() { return S().root; }

void FObjectPool::ResetForTests() {
  Clear();
  S().enable = true;
}

}  // namespace ui
