// Lua exports of animators (speed, warnings, the optimisable query, the controller and its clips,
// Play and CrossFade with the engine's optional arguments, the manual Update, layer-0 queries), and
// the legacy animation component with its states.
#include "engine/Animation.h"
#include "engine/Animator.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

// Fills the registry with the clip and controller types first, then Animator, then the older
// Animation component and its AnimationState. The two components also go through
// ExportComponentType, while clips, controllers and states are registered as plain classes based
// on engine::Object. A property given one accessor is read-only for scripts; a second accessor
// makes it writable.
void RegisterAnimatorExports(Registry& r) {
  using engine::AnimationClip;
  using engine::Animator;
  using engine::RuntimeAnimatorController;
  using S = const std::string&;

  r.Class<AnimationClip>("Engine.AnimationClip")
      .Base<engine::Object>()
      .CtorWith([](S name, float length, bool isLooping) { return engine::New<AnimationClip>(name, length, isLooping); })
      .Property("length", &AnimationClip::length)
      .Property("isLooping", &AnimationClip::isLooping);
  // The lambda returns by value, so a script gets a copy of the animationClips field, and changing
  // that copy leaves the controller's own field as it was.
  r.Class<RuntimeAnimatorController>("Engine.RuntimeAnimatorController")
      .Base<engine::Object>()
      .Property("animationClips", [](RuntimeAnimatorController& c) { return c.animationClips; });
  // A C++ member pointer carries no default arguments, so Play and CrossFade have one lambda per
  // argument count. For example, CrossFade("Run", 0.2, 0) reaches the three-argument form, and the
  // engine's own defaults fill in offset and t.
  r.Class<Animator>("Engine.Animator")
      .Base<engine::Behaviour>()
      .Property("speed", &Animator::speed, &Animator::set_speed)
      .Property("logWarnings", &Animator::logWarnings, &Animator::set_logWarnings)
      .Property("isOptimizable", &Animator::isOptimizable)
      .Property("runtimeAnimatorController", &Animator::runtimeAnimatorController,
                &Animator::set_runtimeAnimatorController)
      .Property("layerCount", &Animator::layerCount)
      .Method("Play", [](Animator& a, S state) { a.Play(state); })
      .Method("Play", [](Animator& a, S state, int layer) { a.Play(state, layer); })
      .Method("Play", [](Animator& a, S state, int layer, float t) { a.Play(state, layer, t); })
      .Method("CrossFade", [](Animator& a, S state, float d) { a.CrossFade(state, d); })
      .Method("CrossFade", [](Animator& a, S state, float d, int layer) { a.CrossFade(state, d, layer); })
      .Method("CrossFade",
              [](Animator& a, S state, float d, int layer, float offset) { a.CrossFade(state, d, layer, offset); })
      .Method("CrossFade", [](Animator& a, S state, float d, int layer, float offset, float t) {
        // The longest form passes every argument on, so no engine default applies here.
        a.CrossFade(state, d, layer, offset, t);
      })
      .Method("Update", &Animator::Update)
      .Method("IsInTransition", &Animator::IsInTransition);
  ExportComponentType<Animator>(r, "Engine.Animator");

  using engine::Animation;
  using engine::AnimationState;
  r.Class<AnimationState>("Engine.AnimationState")
      .Base<engine::Object>()
      .Property("clip", &AnimationState::clip)
      .Property("length", &AnimationState::length)
      .Property("time", &AnimationState::time, &AnimationState::set_time)
      .Property("speed", &AnimationState::speed, &AnimationState::set_speed);
  r.Class<Animation>("Engine.Animation")
      .Base<engine::Behaviour>()
      .Property("clip", &Animation::clip, &Animation::set_clip)
      .Method("AddClip", &Animation::AddClip)
      .Method("GetState", [](const Animation& a, S name) { return a.GetState(name); })
      .Method("GetClipCount", &Animation::GetClipCount);
  // The name repeats the one given to Class above, so a rename has to touch both.
  ExportComponentType<Animation>(r, "Engine.Animation");
}

}  // namespace luabind::detail
