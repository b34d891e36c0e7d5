#include "engine/Object.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/Debug.h"
#include "engine/SceneOps.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace engine {
namespace {

int NextInstanceId() {
  // Objects may be made on worker threads (decoded assets); ids stay unique and positive.
  static std::atomic<int> next{1};
  int id = next.fetch_add(1, std::memory_order_relaxed);
  if (id <= 0) {  // wrapped after 2^31 objects: start over rather than overflow
    next.store(2, std::memory_order_relaxed);
    id = 1;
  }
  return id;
}

// Objects whose destruction is running (main thread only); guards re-entrant destroys.
std::vector<const Object*>& InProgress() {
  static std::vector<const Object*> list;
  return list;
}

struct PendingDestroy {
  std::shared_ptr<Object> obj;
  double due;
};
std::vector<PendingDestroy>& Pending() {
  static std::vector<PendingDestroy> list;
  return list;
}

// A Transform goes only with its object.
bool RefusedTransform(const Object* obj) {
  auto* t = dynamic_cast<const Transform*>(obj);
  if (!t) return false;
  auto go = t->gameObject();
  if (go && detail::IsBeingDestroyed(go.get())) return false;
  Debug::LogError("Can't destroy Transform component of '" + obj->name() +
                  "'. Destroy the game object instead.");
  return true;
}

}  // namespace

Object::Object() : instanceId_(NextInstanceId()) {}
Object::Object(std::string name) : name_(std::move(name)), instanceId_(NextInstanceId()) {}
Object::Object(const Object& other)
    : ObjectBase(other), name_(other.name_), instanceId_(NextInstanceId()), hideFlags_(other.hideFlags_) {}
Object& Object::operator=(const Object& other) {
  name_ = other.name_;
  hideFlags_ = other.hideFlags_;
  return *this;
}
Object::~Object() = default;

std::string Object::ToString() const { return name_ + " (" + GetType().fullName + ")"; }

void DestroyObjectNow(Object* obj) {
  if (!obj || obj->destroyed_ || detail::IsBeingDestroyed(obj)) return;
  // The object may lose its last owner while it unlinks itself.
  auto keep = obj->weak_from_this().lock();
  auto& running = InProgress();
  running.push_back(obj);
  detail::Safely([&] { obj->OnObjectDestroy(); });
  obj->destroyed_ = true;
  running.erase(std::find(running.begin(), running.end(), obj));
}

void Destroy(const Ref<Object>& obj) { Destroy(obj, 0.0f); }

void Destroy(const Ref<Object>& obj, float delaySeconds) {
  if (!obj || RefusedTransform(obj.get())) return;
  double delay = delaySeconds > 0 ? delaySeconds : 0.0;  // NaN and negatives: this frame
  Pending().push_back({obj.shared(), Time::time() + delay});
}

void DestroyImmediate(const Ref<Object>& obj) {
  if (!obj || RefusedTransform(obj.get())) return;
  DestroyObjectNow(obj.get());
}

namespace detail {

bool IsBeingDestroyed(const Object* obj) {
  auto& running = InProgress();
  return std::find(running.begin(), running.end(), obj) != running.end();
}

void RunDeferredDestroys() {
  auto& list = Pending();
  double now = Time::time();
  std::vector<PendingDestroy> later;
  // Index walk: destroy callbacks may queue more; those due now go in this pass.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].due > now) {
      later.push_back(std::move(list[i]));
      continue;
    }
    auto obj = std::move(list[i].obj);
    DestroyObjectNow(obj.get());
  }
  list = std::move(later);
}

void ClearDeferredDestroys() { Pending().clear(); }

}  // namespace detail
}  // namespace engine
