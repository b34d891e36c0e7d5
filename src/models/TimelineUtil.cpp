/*
 * Connects the binding records of a timeline to live objects and hands them to its director. Open
 * gathers the runtime info, the director and its outputs, or throws; then each record is resolved
 * by type, hung below its parent and bound to a track or clip. The records are shared, so the
 * objects written into bindingObject are visible to scripts and to later records, which find their
 * parent model there. That makes list order matter: a parent record has to come before the records
 * that name it.
 */
#include "models/TimelineUtil.h"

#include <stdexcept>

#include "engine/rig/CameraBrain.h"
#include "engine/rig/CameraShot.h"
#include "engine/rig/VirtualCamera.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningBoneDriver.h"
#include "render/CameraManager.h"

namespace QelGame {

namespace {

using Type = TimelineBindingObjectType;

// The enum has a fixed 32-bit base, so a number outside the named values is still a legal value
// and simply matches no type.
Type TypeOf(const TimelineBindingInfo& r) { return static_cast<Type>(r.objectType); }
bool IsModelRecord(const TimelineBindingInfo& r) { return TypeOf(r) == Type::GPUModel || TypeOf(r) == Type::Hero; }

// The pose is relative to the parent, so callers set the parent first. The transform must not be
// null.
void SetLocalPose(const engine::Ref<engine::Transform>& t, const TimelineBindingInfo& r) {
  t->set_localPosition(r.position);
  t->set_localEulerAngles(r.eulerAngles);
  t->set_localScale(r.scale);
}

// What Open collects for one preparation; outputs is a snapshot that trackIndex values are checked
// against.
struct Timeline {
  engine::Ref<TimelineRuntimeInfo> info;
  engine::Ref<timeline::PlayableDirector> director;
  std::vector<timeline::PlayableBinding> outputs;
};

// Step 1 of both preparations; every missing piece is an error before anything changes.
Timeline Open(const engine::Ref<engine::GameObject>& go, const char* what) {
  Timeline t;
  if (!go) throw std::invalid_argument(std::string(what) + ": the object is missing");
  t.info = go->GetComponent<TimelineRuntimeInfo>();
  if (!t.info) throw std::invalid_argument(std::string(what) + ": the object has no TimelineRuntimeInfo");
  t.director = t.info->director();
  if (!t.director) throw std::invalid_argument(std::string(what) + ": the timeline has no director");
  if (!t.director->playableAsset) throw std::invalid_argument(std::string(what) + ": the director has no playable asset");
  t.outputs = t.director->playableAsset->outputs();
  return t;
}

// A record's object as a GPU-skinned model, when it is a live scene object.
void TakeModelComponent(TimelineBindingInfo& r) {
  // A game object without a GPUSkinning leaves the record with null. A record that already holds
  // the component fails the cast and stays as it is, so preparing it again does no harm to it.
  if (const auto go = engine::RefCast<engine::GameObject>(r.bindingObject))
    r.bindingObject = engine::Ref<engine::Object>(go->GetComponent<GPUSkinning>());
}

}  // namespace

void TimelineUtil::Prepare(const GameObjectRef& gameObject) {
  QEL_HOTFIX(Hotfix0_Prepare, gameObject);
  const Timeline t = Open(gameObject, "TimelineUtil.Prepare");
  // The copy holds the same shared records, so changes to a record are still seen, while adding or
  // removing entries does not disturb the loop.
  const Records records = t.info->bindingInfos;  // a script may change the list while we walk
  for (const auto& record : records) {
    if (!record) continue;
    TimelineBindingInfo& r = *record;
    if (TypeOf(r) == Type::VirtualCamera) {
      auto go = engine::RefCast<engine::GameObject>(r.bindingObject);
      if (!go) {
        go = engine::GameObject::Create(r.name);
        go->transform()->SetParent(r.parent, false);
      }
      SetLocalPose(go->transform(), r);
      auto vcam = go->AddComponent<rig::VirtualCamera>();
      vcam->lens.fieldOfView = r.fov;
      r.bindingObject = engine::Ref<engine::Object>(vcam);
    } else if (TypeOf(r) == Type::CameraBarin) {
      // Searched upward from the scene camera. Without a manager, a camera or a brain this stays
      // null and replaces whatever the record held.
      engine::Ref<rig::CameraBrain> brain;
      if (const auto manager = CameraManager::instance())
        if (const auto camera = manager->sceneCamera()) brain = camera->gameObject()->GetComponentInParent<rig::CameraBrain>();
      r.bindingObject = engine::Ref<engine::Object>(brain);
    }
    // Hang needs a game object in bindingObject, so it runs before TakeModelComponent swaps that
    // for the component. Binding comes last because it passes on the final object.
    Hang(records, record);
    if (IsModelRecord(r)) TakeModelComponent(r);
    Binding(t.director, t.outputs, record);
  }
}

void TimelineUtil::PrepareHeroOnly(const GameObjectRef& gameObject) {
  QEL_HOTFIX(Hotfix0_PrepareHeroOnly, gameObject);
  const Timeline t = Open(gameObject, "TimelineUtil.PrepareHeroOnly");
  const Records records = t.info->bindingInfos;
  for (const auto& record : records) {
    // Other records are not converted here: a hero whose parentIndex names a GPUModel record is
    // hung only if that record already holds its GPUSkinning.
    if (!record || TypeOf(*record) != Type::Hero) continue;
    Hang(records, record);
    TakeModelComponent(*record);
    Binding(t.director, t.outputs, record);
  }
}

void TimelineUtil::Hang(const Records& bindingInfos, const TimelineBindingInfoPtr& info) {
  QEL_HOTFIX(Hotfix0_Hang, bindingInfos, info);
  if (!info) return;
  const auto go = engine::RefCast<engine::GameObject>(info->bindingObject);
  if (!go) return;
  engine::Ref<engine::Transform> parent;
  // Here -1 selects the directly set parent; another negative index, or one past the end, gives no
  // parent and the object stays where it is.
  if (info->parentIndex == -1) {
    parent = info->parent;
  } else if (info->parentIndex >= 0 && static_cast<std::size_t>(info->parentIndex) < bindingInfos.size()) {
    const auto& p = bindingInfos[static_cast<std::size_t>(info->parentIndex)];
    if (p && IsModelRecord(*p))
      if (const auto model = engine::RefCast<GPUSkinning>(p->bindingObject)) parent = model->transform();
  }
  // With a bone named, the parent must have a model whose driver knows that bone. If not, the
  // parent is dropped and the object is not hung at the model's root instead.
  if (parent && !info->bone.empty()) {
    const auto model = parent->gameObject() ? parent->gameObject()->GetComponent<GPUSkinning>() : nullptr;
    parent = model && model->boneDriver ? model->boneDriver->GetBoneNode(info->bone) : nullptr;
  }
  if (!parent) return;
  go->transform()->SetParent(parent, false);
  SetLocalPose(go->transform(), *info);
}

void TimelineUtil::Binding(const DirectorRef& director, const Outputs& outputs, const TimelineBindingInfoPtr& info) {
  QEL_HOTFIX(Hotfix0_Binding, director, outputs, info);
  if (!director || !info) return;
  if (info->trackIndex < 0 || static_cast<std::size_t>(info->trackIndex) >= outputs.size()) return;
  const auto& track = outputs[static_cast<std::size_t>(info->trackIndex)].sourceObject;
  // A clipIndex of -1 binds the object to the whole track; other values look for a single clip
  // below.
  if (info->clipIndex == -1) {
    director->SetGenericBinding(track, info->bindingObject);
    return;
  }
  const auto trackAsset = engine::RefCast<timeline::TrackAsset>(track);
  if (!trackAsset || info->clipIndex < 0) return;
  const auto& clips = trackAsset->GetClips();
  if (static_cast<std::size_t>(info->clipIndex) >= clips.size()) return;
  const auto& asset = clips[static_cast<std::size_t>(info->clipIndex)].asset;
  // The key ties the clip's exposed reference to the director's table, so both sides must use the
  // same text: track 2, clip 1 gives "exposedName_2_1". The two indexes keep keys of different
  // clips apart.
  const std::string key = "exposedName_" + std::to_string(info->trackIndex) + "_" + std::to_string(info->clipIndex);
  if (const auto control = engine::RefCast<timeline::ControlPlayableAsset>(asset)) {
    control->sourceGameObject.exposedName = key;
    director->SetReferenceValue(key, info->bindingObject);
  } else if (const auto shot = engine::RefCast<rig::CameraShot>(asset)) {
    shot->virtualCamera.exposedName = key;
    director->SetReferenceValue(key, info->bindingObject);
  }
}

}  // namespace QelGame
