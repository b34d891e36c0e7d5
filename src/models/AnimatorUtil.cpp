/*
 * Static helpers that query and drive animators, hang a camera node on a model and adjust the
 * scene and depth cameras. Every public operation starts with its hotfix line, ahead of the null
 * checks, so a slot is offered the arguments exactly as the caller passed them. After that come
 * the guards, then the engine calls. The state queries and the camera action work on layer 0; only
 * Play and CrossFade let the caller choose a layer. Nothing is remembered between calls apart from
 * the slots.
 */
#include "models/AnimatorUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Transform.h"
#include "foundation/GameObjectExtensions.h"
#include "foundation/Logger.h"
#include "render/CameraManager.h"

namespace QelGame {

namespace {

// |x| < max(1e-6 |x|, 8 x the smallest positive float).
bool ApproximatelyZero(float x) {
  // For a nonzero x the relative term is always smaller than |x|, so the fixed term decides: about
  // 9.4e-38. Thus 0 passes while 0.001 does not, since 0.001 is not below 1e-9. NaN fails as well.
  return std::fabs(x) < std::max(1e-6f * std::fabs(x), std::numeric_limits<float>::min() * 8.0f);
}

// The first clip of layer 0's current clip list loops.
bool FirstCurrentClipLoops(const engine::Animator& a) {
  // The list can be empty and its first entry can lack a clip; both are ruled out before the clip
  // is read. Later clips of a blend do not count, so a one-shot clip followed by a looping one
  // gives false.
  const auto clips = a.GetCurrentAnimatorClipInfo(0);
  return !clips.empty() && clips.front().clip && clips.front().clip->isLooping();
}

}  // namespace

bool AnimatorUtil::IsOptimizable(const GameObjectRef& go) {
  QEL_HOTFIX(Hotfix0_IsOptimizable, go);
  if (!go) return false;
  const auto animator = go->GetComponent<engine::Animator>();
  return animator && animator->isOptimizable();
}

void AnimatorUtil::ResetPlayRate(const GameObjectRef& gameObject, float leftTime, float totalTime) {
  QEL_HOTFIX(Hotfix0_ResetPlayRate, gameObject, leftTime, totalTime);
  if (!gameObject) return;
  // Written as a negated comparison so that NaN is refused too; leftTime <= 0 would let it
  // through. Zero must stop here because it is the divisor below.
  if (!(leftTime > 0)) {
    Logger::LogWarning("[ResetPlayRate] leftTime must be positive");
    return;
  }
  // With totalTime 3 and leftTime 1.5 the speed becomes 2, so the remaining time is played at
  // double rate. A totalTime of 0 gives speed 0.
  for (const auto& animator : gameObject->GetComponentsInChildren<engine::Animator>(false))
    if (animator) animator->set_speed(totalTime / leftTime);
}

float AnimatorUtil::GetLength(const AnimatorRef& animator, const std::string& name) {
  QEL_HOTFIX(Hotfix0_GetLength, animator, name);
  if (!animator) return 0;
  const auto& controller = animator->runtimeAnimatorController();
  if (!controller) return 0;
  // Names must match exactly, and null entries are skipped. A result of 0 does not tell a missing
  // clip from one whose length is 0.
  for (const auto& clip : controller->animationClips)
    if (clip && clip->name() == name) return clip->length();
  return 0;
}

std::vector<float> AnimatorUtil::GetCurStateInfo(const AnimatorRef& animator) {
  QEL_HOTFIX(Hotfix0_GetCurStateInfo, animator);
  // Three zeros, not an empty vector, so callers can index 0 to 2 without checking the size.
  if (!animator) return {0, 0, 0};
  const engine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
  // Either source is enough. A state of length 2 with a looping clip, halfway through, gives {2,
  // 1, 0.5} even when the state's own flag is off.
  const bool loops = FirstCurrentClipLoops(*animator) || info.loop;
  return {info.length, loops ? 1.0f : 0.0f, info.normalizedTime};
}

int AnimatorUtil::IsCurChipLoopOrOver(const AnimatorRef& animator) {
  QEL_HOTFIX(Hotfix0_IsCurChipLoopOrOver, animator);
  // Goes through the Ex form including its hotfix line, so a change to that slot concerns callers
  // of this one too.
  return IsCurChipLoopOrOverEx(animator, 0);
}

int AnimatorUtil::IsCurChipLoopOrOverEx(const AnimatorRef& animator, float exNorTime) {
  QEL_HOTFIX(Hotfix0_IsCurChipLoopOrOverEx, animator, exNorTime);
  if (!animator) return kLoopsOrNoLength;
  if (FirstCurrentClipLoops(*animator)) return kLoopsOrNoLength;
  const engine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
  // The negated test catches zero, negative and NaN lengths, for which progress through the state
  // says nothing about an end.
  if (!(info.length > 0) || info.loop) return kLoopsOrNoLength;
  // One full pass is 1, and exNorTime adds to it. With 0.5 the limit is 1.5: 1.2 is still playing,
  // 1.6 goes on to the next test.
  if (info.normalizedTime < exNorTime + 1) return kPlaying;
  // Without extra time, a state that has reached 1 still counts as playing while layer 0 blends.
  // With exNorTime 0.5 this test is skipped, and 1.6 is over even during a transition.
  if (ApproximatelyZero(exNorTime) && animator->IsInTransition(0)) return kPlaying;
  return kOver;
}

void AnimatorUtil::BindingCamera(const GameObjectRef& obj, const std::string& childName1,
                                 const std::string& childName2, const std::string& childName3) {
  QEL_HOTFIX(Hotfix0_BindingCamera, obj, childName1, childName2, childName3);
  if (!obj) return;
  engine::Ref<engine::Transform> t = obj->transform();
  if (!childName1.empty()) {
    t = t->Find(childName1);
    if (!t) {
      Logger::LogWarning("[BindingCamera] child1 error");
      return;
    }
  }
  // Only the first name may be skipped; the second and third are always looked up, each below the
  // node found before it.
  const auto t2 = t->Find(childName2);
  if (!t2) {
    Logger::LogWarning("[BindingCamera] child2 error");
    return;
  }
  const auto t3 = t2->Find(childName3);
  if (!t3) {
    Logger::LogWarning("[BindingCamera] child3 error");
    return;
  }
  // Makes repeated calls harmless: an existing mount is kept with whatever pose it has now.
  if (t3->Find("child4")) return;
  const auto mount = engine::GameObject::Create("child4");
  // Parent first, then zero the local position and rotation, since local values are measured from
  // the parent. The local scale is not set.
  mount->transform()->SetParent(t3, true);
  mount->transform()->set_localPosition({0, 0, 0});
  mount->transform()->set_localEulerAngles({0, 0, 0});
}

void AnimatorUtil::SetSceneCameraNearClip(float clip) {
  QEL_HOTFIX(Hotfix0_SetSceneCameraNearClip, clip);
  const auto manager = CameraManager::instance();
  if (!manager) return;
  // Each camera is tested separately, so one that is missing does not keep the other from getting
  // the value.
  if (const auto c = manager->sceneCamera()) c->set_nearClipPlane(clip);
  if (const auto c = manager->depthCamera()) c->set_nearClipPlane(clip);
}

void AnimatorUtil::SetSceneCameraFOV(int fov) {
  QEL_HOTFIX(Hotfix0_SetSceneCameraFOV, fov);
  const auto manager = CameraManager::instance();
  if (!manager) return;
  if (const auto c = manager->sceneCamera()) c->set_fieldOfView(static_cast<float>(fov));
  if (const auto c = manager->depthCamera()) c->set_fieldOfView(static_cast<float>(fov));
}

void AnimatorUtil::PlayCameraActionByLua(const GameObjectRef& obj, const std::string& childName,
                                         const std::string& actionName, float cut, float scalex, float scalez) {
  QEL_HOTFIX(Hotfix0_PlayCameraActionByLua, obj, childName, actionName, cut, scalex, scalez);
  // With an empty childName the target is obj itself, so a missing obj ends in the same child
  // warning.
  const GameObjectRef target = childName.empty() ? obj : GameObjectExtensions::FindChildGameObject(obj, childName);
  if (!target) {
    Logger::LogWarning("[PlayCameraAction] child error");
    return;
  }
  const auto t = target->transform();
  t->set_localPosition({0, 0, 0});
  t->set_localEulerAngles({0, 0, 0});
  t->set_localScale({scalex, 1, scalez});
  const auto animator = target->GetComponent<engine::Animator>();
  if (!animator) {
    Logger::LogWarning("[PlayCameraAction] animator error");
    return;
  }
  // cut takes the place of the normalised time in Play, so 0.25 starts a quarter of the way in.
  animator->Play(actionName, 0, cut);
}

bool AnimatorUtil::Play(const AnimatorRef& animator, const std::string& stateName, int layer, float normalizedTime) {
  QEL_HOTFIX(Hotfix0_Play, animator, stateName, layer, normalizedTime);
  if (!animator) return false;
  animator->Play(stateName, layer, normalizedTime);
  // True means the request reached an animator, not that a state of that name exists.
  return true;
}

bool AnimatorUtil::CrossFade(const AnimatorRef& animator, const std::string& stateName, float duration, int layer,
                             float normalizedOffset, float normalizedTime) {
  QEL_HOTFIX(Hotfix0_CrossFade, animator, stateName, duration, layer, normalizedOffset, normalizedTime);
  if (!animator) return false;
  // The layer sits between floats, and int and float convert silently, so a swapped argument would
  // still compile.
  animator->CrossFade(stateName, duration, layer, normalizedOffset, normalizedTime);
  return true;
}

}  // namespace QelGame
