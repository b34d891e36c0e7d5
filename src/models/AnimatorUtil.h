// Script helpers over the engine's animators: state queries with small integer answers, play and
// cross-fade that accept a missing animator, play-rate scaling, a camera mount node on a model,
// camera actions, and the near plane and field of view of the rig's scene and depth cameras.
//
// Every helper takes missing (null or destroyed) objects and animators: queries answer their
// neutral values (0, false, (0, 0, 0) or 1), the play helpers false. Hotfix class: every
// operation carries a slot. Main thread.
#pragma once

#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class AnimatorUtil {
 public:
  using GameObjectRef = engine::Ref<engine::GameObject>;
  using AnimatorRef = engine::Ref<engine::Animator>;

  // Answers of IsCurChipLoopOrOver(Ex).
  static constexpr int kPlaying = 0;
  static constexpr int kLoopsOrNoLength = 1;
  static constexpr int kOver = 2;

  // False for a missing object or one without an animator; else the animator's own answer.
  static bool IsOptimizable(const GameObjectRef& go);
  // Every animator on the object and its active children gets speed totalTime / leftTime. A
  // left time that is not positive (or not a number) is refused with a warning, nothing set.
  static void ResetPlayRate(const GameObjectRef& gameObject, float leftTime, float totalTime);
  // The length of the controller's first clip named `name`; 0 without animator, controller or
  // such a clip.
  static float GetLength(const AnimatorRef& animator, const std::string& name);
  // Layer 0: { length, 1 when the first current clip loops or the state loops else 0,
  // normalised time }; (0, 0, 0) without an animator.
  static std::vector<float> GetCurStateInfo(const AnimatorRef& animator);
  static int IsCurChipLoopOrOver(const AnimatorRef& animator);
  // 1 without an animator, when the first current clip of layer 0 loops, or when the state has
  // no length or loops; 0 while the normalised time is below exNorTime + 1, or when exNorTime is
  // 0 (approximately) and layer 0 is in a transition; else 2.
  static int IsCurChipLoopOrOverEx(const AnimatorRef& animator, float exNorTime);
  // Makes the camera mount "child4" under obj/childName1/childName2/childName3 (childName1 may be
  // empty: obj itself), once; a missing step is the warning "[BindingCamera] childN error".
  static void BindingCamera(const GameObjectRef& obj, const std::string& childName1, const std::string& childName2,
                            const std::string& childName3);
  static void SetSceneCameraNearClip(float clip);
  static void SetSceneCameraFOV(int fov);
  // Resets the pose of obj (or of its child or bone node `childName`) to zero with scale
  // (scalex, 1, scalez) and plays `actionName` on layer 0 from `cut`. A missing target is the
  // warning "[PlayCameraAction] child error"; a target without an animator keeps its reset pose
  // and is the warning "[PlayCameraAction] animator error".
  static void PlayCameraActionByLua(const GameObjectRef& obj, const std::string& childName,
                                    const std::string& actionName, float cut, float scalex, float scalez);
  static bool Play(const AnimatorRef& animator, const std::string& stateName, int layer, float normalizedTime);
  static bool CrossFade(const AnimatorRef& animator, const std::string& stateName, float duration, int layer,
                        float normalizedOffset, float normalizedTime);

  // ---- hotfix slots
  static inline HotfixSlot<bool(const GameObjectRef&)> Hotfix0_IsOptimizable;
  static inline HotfixSlot<void(const GameObjectRef&, float, float)> Hotfix0_ResetPlayRate;
  static inline HotfixSlot<float(const AnimatorRef&, const std::string&)> Hotfix0_GetLength;
  static inline HotfixSlot<std::vector<float>(const AnimatorRef&)> Hotfix0_GetCurStateInfo;
  static inline HotfixSlot<int(const AnimatorRef&)> Hotfix0_IsCurChipLoopOrOver;
  static inline HotfixSlot<int(const AnimatorRef&, float)> Hotfix0_IsCurChipLoopOrOverEx;
  static inline HotfixSlot<void(const GameObjectRef&, const std::string&, const std::string&, const std::string&)>
      Hotfix0_BindingCamera;
  static inline HotfixSlot<void(float)> Hotfix0_SetSceneCameraNearClip;
  static inline HotfixSlot<void(int)> Hotfix0_SetSceneCameraFOV;
  static inline HotfixSlot<void(const GameObjectRef&, const std::string&, const std::string&, float, float, float)>
      Hotfix0_PlayCameraActionByLua;
  static inline HotfixSlot<bool(const AnimatorRef&, const std::string&, int, float)> Hotfix0_Play;
  static inline HotfixSlot<bool(const AnimatorRef&, const std::string&, float, int, float, float)> Hotfix0_CrossFade;
};

}  // namespace QelGame
