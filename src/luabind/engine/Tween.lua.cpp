// Lua exports of the tween package's minimal surface: Tweener (settings, Kill, state), Tween
// (float tweens, KillAll) and the Ease and LoopType enumerations. The completion callback and
// the float tween of components come through the framework's tween extensions.
#include "engine/Tween.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

void RegisterTweenExports(Registry& r) {
  using engine::Tween;
  using engine::Tweener;
  using TweenerPtr = std::shared_ptr<Tweener>;
  r.Enum("Engine.Ease", {{"Linear", 1},
                         {"InQuad", 2},
                         {"OutQuad", 3},
                         {"InOutQuad", 4},
                         {"InCubic", 5},
                         {"OutCubic", 6},
                         {"InOutCubic", 7},
                         {"InSine", 8},
                         {"OutSine", 9},
                         {"InOutSine", 10}});
  r.Enum("Engine.LoopType", {{"Restart", 0}, {"Yoyo", 1}});

  r.Class<Tweener>("Engine.Tweener")
      .Method("SetEase", &Tweener::SetEase)
      .Method("SetDelay", &Tweener::SetDelay)
      .Method("SetLoops", [](Tweener& t, int loops) { return t.SetLoops(loops); })
      .Method("SetLoops", [](Tweener& t, int loops, engine::LoopType type) { return t.SetLoops(loops, type); })
      .Method("Kill", [](Tweener& t) { t.Kill(); })
      .Method("Kill", [](Tweener& t, bool complete) { t.Kill(complete); })
      .Method("IsActive", &Tweener::IsActive)
      .Method("IsComplete", &Tweener::IsComplete)
      .Property("duration", &Tweener::duration)
      .Property("elapsed", &Tweener::elapsed);

  r.Class<Tween>("Engine.Tween")
      .StaticMethod("To",
                    [](Tweener::Setter setter, float start, float end, float duration) -> TweenerPtr {
                      return Tween::To(std::move(setter), start, end, duration);
                    })
      .StaticMethod("KillAll", [] { return Tween::KillAll(); })
      .StaticMethod("KillAll", [](bool complete) { return Tween::KillAll(complete); })
      .StaticProperty("Count", [] { return static_cast<int>(Tween::Count()); });
}

}  // namespace luabind::detail
