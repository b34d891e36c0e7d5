// Lua exports of animators (speed, warnings, the optimisable query, the controller and its clips,
// Play and CrossFade with the engine's optional arguments, the manual Update, layer-0 queries).
#include "engine/Animator.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

void RegisterAnimatorExports(Registry& r) {
  using engine::AnimationClip;
  using engine::Animator;
  using engine::RuntimeAnimatorController;
  using S = const std::string&;

  r.Class<AnimationClip>("Engine.AnimationClip")
      .Base<engine::Object>()
      .Property("length", &AnimationClip::length)
      .Property("isLooping", &AnimationClip::isLooping);
  r.Class<RuntimeAnimatorController>("Engine.RuntimeAnimatorController")
      .Base<engine::Object>()
      .Property("animationClips", [](RuntimeAnimatorController& c) { return c.animationClips; });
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
        a.CrossFade(state, d, layer, offset, t);
      })
      .Method("Update", &Animator::Update)
      .Method("IsInTransition", &Animator::IsInTransition);
  ExportComponentType<Animator>(r, "Engine.Animator");
}

}  // namespace luabind::detail
