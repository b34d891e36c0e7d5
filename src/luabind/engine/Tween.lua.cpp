// Lua exports of the tween package, its 23 types: the 11 settings enumerations (Ease, LoopType,
// AutoStart, UpdatePhase, TweenKind, TweenLogLevel, AxisMask, RotationMode, PathCurve,
// PathLookMode, TargetLink); the entry Tween; VirtualTween; EaseFactory; the tweens Sequenceable,
// TweenBase, Tweener, Vector3Tweener and Sequence; TweenParams; and the extension classes
// TweenExtensions, TweenSettingsExtensions and ShortcutExtensions, whose functions are also the
// methods of the tweens (t:SetEase(...)) and of Engine.Transform (tr:TweenMove(...)).
// Callbacks take Lua functions: the tween callbacks (no argument; one float), getters and
// setters, and custom eases.
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/Tween.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {
namespace {

using namespace engine;
using TweenerPtr = std::shared_ptr<Tweener>;
using V3Ptr = std::shared_ptr<Vector3Tweener>;
using SeqPtr = std::shared_ptr<Sequence>;
using ParamsPtr = std::shared_ptr<TweenParams>;
using TSE = TweenSettingsExtensions;
using TE = TweenExtensions;
using SE = ShortcutExtensions;

// Fills the Lua registry with the tween system: enumerations as integers, tween classes from base
// to derived, and static tables of helper functions. RegisterTweenExports drives the work, and the
// helpers before it hold the long lists and those shared by two Lua classes. A script creates a
// tween with Engine.Tween.To, gets a shared pointer, and configures it through extension methods
// registered once on TweenBase and reached by the derived tweens through their base. Where
// arguments are optional or overloaded, one Lua name has a lambda per argument list, and a call is
// matched by argument count and type.
void RegisterEnums(Registry& r) {
  // The values run without gaps from 0 to 35 and are literals, so they must be kept equal to the
  // C++ Ease by hand. From InQuad on, the curves come in threes in the order In, Out, InOut:
  // InQuad is 2, OutQuad 3, InOutQuad 4, then InCubic 5. The Flash group at the end has four
  // members, because plain Flash at 32 comes before its three variants. Inserting a curve in the
  // middle would shift the number of each one after it.
  r.Enum("Engine.Ease",
         {{"Unset", 0},       {"Linear", 1},       {"InQuad", 2},       {"OutQuad", 3},       {"InOutQuad", 4},
          {"InCubic", 5},     {"OutCubic", 6},     {"InOutCubic", 7},   {"InSine", 8},        {"OutSine", 9},
          {"InOutSine", 10},  {"InQuart", 11},     {"OutQuart", 12},    {"InOutQuart", 13},   {"InQuint", 14},
          {"OutQuint", 15},   {"InOutQuint", 16},  {"InExpo", 17},      {"OutExpo", 18},      {"InOutExpo", 19},
          {"InCirc", 20},     {"OutCirc", 21},     {"InOutCirc", 22},   {"InElastic", 23},    {"OutElastic", 24},
          {"InOutElastic", 25}, {"InBack", 26},    {"OutBack", 27},     {"InOutBack", 28},    {"InBounce", 29},
          {"OutBounce", 30},  {"InOutBounce", 31}, {"Flash", 32},       {"InFlash", 33},      {"OutFlash", 34},
          {"InOutFlash", 35}});
  r.Enum("Engine.LoopType", {{"Restart", 0}, {"Yoyo", 1}, {"Incremental", 2}});
  // The values combine as bits: Sequences is 1, Tweeners is 2, and All is 1 + 2 = 3. A new member
  // would need 4 as its value to stay separate from these.
  r.Enum("Engine.AutoStart", {{"None", 0}, {"Sequences", 1}, {"Tweeners", 2}, {"All", 3}});
  r.Enum("Engine.UpdatePhase", {{"Normal", 0}, {"Late", 1}, {"Fixed", 2}, {"Manual", 3}});
  r.Enum("Engine.TweenKind", {{"Tweener", 0}, {"Sequence", 1}, {"Callback", 2}});
  r.Enum("Engine.TweenLogLevel", {{"Default", 0}, {"Verbose", 1}, {"ErrorsOnly", 2}});
  // Each axis is a single bit, starting at 2 rather than 1, so axes can be combined by adding: X
  // and Z together are 2 + 8 = 10. Adding the same axis twice gives another axis, since X + X is
  // 4, which is Y; a bitwise or avoids that.
  r.Enum("Engine.AxisMask", {{"None", 0}, {"X", 2}, {"Y", 4}, {"Z", 8}, {"W", 16}});
  r.Enum("Engine.RotationMode", {{"Fast", 0}, {"FastBeyond360", 1}, {"WorldAxisAdd", 2}, {"LocalAxisAdd", 3}});
  r.Enum("Engine.PathCurve", {{"Linear", 0}, {"CatmullRom", 1}});
  // Path shortcuts take a PathCurve and then a PathLookMode. Both are small integers in Lua and
  // their ranges overlap, so swapped arguments still look valid to a script.
  r.Enum("Engine.PathLookMode", {{"None", 0}, {"Full3D", 1}, {"TopDown2D", 2}});
  r.Enum("Engine.TargetLink", {{"KillOnDestroy", 0},
                               {"KillOnDisable", 1},
                               {"PauseOnDisable", 2},
                               {"PauseOnDisablePlayOnEnable", 3}});
}

// The settings and controls as methods of every tween (and as functions of the extension
// classes: the same callables under both names).
template <class C>
void SettingsAndControls(C& c) {
  // The tween comes in as a shared pointer in the first parameter, which lets a setting hand a
  // tween pointer back and a script chain calls such as t:SetLoops(2):SetDelay(1). The setting
  // lambdas return what the TSE function returns. The lambdas for Kill, Restart, Rewind and Goto
  // return nothing, so a chain ends there. SetEase is chosen first by count, then by type: one
  // argument is an Ease integer or a Lua function, two are an Ease and a float, three are an Ease
  // and two floats. Callbacks and strings are taken by value and moved on.
  c.ExtensionMethod("SetAutoKill", [](const TweenPtr& t) { return TSE::SetAutoKill(t, true); })
      .ExtensionMethod("SetAutoKill", [](const TweenPtr& t, bool v) { return TSE::SetAutoKill(t, v); })
      .ExtensionMethod("SetId", [](const TweenPtr& t, std::string id) { return TSE::SetId(t, std::move(id)); })
      .ExtensionMethod("SetTarget", [](const TweenPtr& t, Ref<Object> o) { return TSE::SetTarget(t, std::move(o)); })
      .ExtensionMethod("SetLoops", [](const TweenPtr& t, int n) { return TSE::SetLoops(t, n); })
      .ExtensionMethod("SetLoops", [](const TweenPtr& t, int n, LoopType type) { return TSE::SetLoops(t, n, type); })
      .ExtensionMethod("SetEase", [](const TweenPtr& t, Ease e) { return TSE::SetEase(t, e); })
      .ExtensionMethod("SetEase", [](const TweenPtr& t, EaseFunction f) { return TSE::SetEase(t, std::move(f)); })
      .ExtensionMethod("SetEase", [](const TweenPtr& t, Ease e, float o) { return TSE::SetEase(t, e, o); })
      .ExtensionMethod("SetEase", [](const TweenPtr& t, Ease e, float a, float p) { return TSE::SetEase(t, e, a, p); })
      .ExtensionMethod("SetDelay", [](const TweenPtr& t, float d) { return TSE::SetDelay(t, d); })
      .ExtensionMethod("SetRelative", [](const TweenPtr& t) { return TSE::SetRelative(t, true); })
      .ExtensionMethod("SetRelative", [](const TweenPtr& t, bool v) { return TSE::SetRelative(t, v); })
      .ExtensionMethod("SetSpeedBased", [](const TweenPtr& t) { return TSE::SetSpeedBased(t, true); })
      .ExtensionMethod("SetSpeedBased", [](const TweenPtr& t, bool v) { return TSE::SetSpeedBased(t, v); })
      .ExtensionMethod("SetUpdate", [](const TweenPtr& t, UpdatePhase p) { return TSE::SetUpdate(t, p); })
      .ExtensionMethod("SetUpdate", [](const TweenPtr& t, bool independent) {
        // The C++ call wants a phase before the independence flag, so the phase the tween already
        // has is read and passed back unchanged. For a tween in the Late phase, SetUpdate(true)
        // becomes SetUpdate(t, Late, true); passing a fixed phase would silently move it to
        // another update. The null check keeps updatePhase() from being called on an empty
        // pointer, in which case Normal is passed along with the empty pointer. This overload
        // differs from the phase-only one just by type: a Lua boolean here, an integer there.
        return TSE::SetUpdate(t, t ? t->updatePhase() : UpdatePhase::Normal, independent);
      })
      .ExtensionMethod("SetUpdate", [](const TweenPtr& t, UpdatePhase p, bool i) { return TSE::SetUpdate(t, p, i); })
      .ExtensionMethod("SetLink", [](const TweenPtr& t, const Ref<GameObject>& go) { return TSE::SetLink(t, go); })
      .ExtensionMethod("SetLink", [](const TweenPtr& t, const Ref<GameObject>& go, TargetLink l) {
        // The link mode is passed explicitly here, while the overload without it leaves the choice
        // to the default in TSE::SetLink.
        return TSE::SetLink(t, go, l);
      })
      .ExtensionMethod("SetAs", [](const TweenPtr& t, const TweenBase& from) { return TSE::SetAs(t, from); })
      .ExtensionMethod("SetAs", [](const TweenPtr& t, const TweenParams& p) { return TSE::SetAs(t, p); })
      .ExtensionMethod("OnStart", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnStart(t, std::move(cb)); })
      .ExtensionMethod("OnPlay", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnPlay(t, std::move(cb)); })
      .ExtensionMethod("OnPause", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnPause(t, std::move(cb)); })
      .ExtensionMethod("OnRewind", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnRewind(t, std::move(cb)); })
      .ExtensionMethod("OnUpdate", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnUpdate(t, std::move(cb)); })
      .ExtensionMethod("OnStepComplete",
                       [](const TweenPtr& t, TweenCallback cb) { return TSE::OnStepComplete(t, std::move(cb)); })
      .ExtensionMethod("OnComplete", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnComplete(t, std::move(cb)); })
      .ExtensionMethod("OnKill", [](const TweenPtr& t, TweenCallback cb) { return TSE::OnKill(t, std::move(cb)); })
      .ExtensionMethod("Complete", &TE::Complete)
      .ExtensionMethod("Kill", [](const TweenPtr& t) { TE::Kill(t); })
      .ExtensionMethod("Kill", [](const TweenPtr& t, bool complete) { TE::Kill(t, complete); })
      .ExtensionMethod("Pause", &TE::Pause)
      .ExtensionMethod("Play", &TE::Play)
      .ExtensionMethod("PlayForward", &TE::PlayForward)
      .ExtensionMethod("PlayBackwards", &TE::PlayBackwards)
      .ExtensionMethod("TogglePause", &TE::TogglePause)
      .ExtensionMethod("Flip", &TE::Flip)
      .ExtensionMethod("Restart", [](const TweenPtr& t) { TE::Restart(t); })
      .ExtensionMethod("Restart", [](const TweenPtr& t, bool includeDelay) { TE::Restart(t, includeDelay); })
      .ExtensionMethod("Rewind", [](const TweenPtr& t) { TE::Rewind(t); })
      .ExtensionMethod("Rewind", [](const TweenPtr& t, bool includeDelay) { TE::Rewind(t, includeDelay); })
      .ExtensionMethod("Goto", [](const TweenPtr& t, float to) { TE::Goto(t, to); })
      .ExtensionMethod("Goto", [](const TweenPtr& t, float to, bool andPlay) { TE::Goto(t, to, andPlay); })
      .ExtensionMethod("IsActive", &TE::IsActive)
      .ExtensionMethod("IsPlaying", &TE::IsPlaying)
      .ExtensionMethod("IsComplete", &TE::IsComplete)
      .ExtensionMethod("IsBackwards", &TE::IsBackwards)
      .ExtensionMethod("Duration", [](const TweenPtr& t) { return TE::Duration(t); })
      .ExtensionMethod("Duration", [](const TweenPtr& t, bool loops) { return TE::Duration(t, loops); })
      .ExtensionMethod("Elapsed", [](const TweenPtr& t) { return TE::Elapsed(t); })
      .ExtensionMethod("Elapsed", [](const TweenPtr& t, bool loops) { return TE::Elapsed(t, loops); })
      .ExtensionMethod("ElapsedPercentage", [](const TweenPtr& t) { return TE::ElapsedPercentage(t); })
      .ExtensionMethod("ElapsedPercentage", [](const TweenPtr& t, bool loops) { return TE::ElapsedPercentage(t, loops); })
      .ExtensionMethod("CompletedLoops", &TE::CompletedLoops)
      .ExtensionMethod("Loops", &TE::Loops)
      .ExtensionMethod("Delay", &TE::Delay);
}

// The extension classes' own tables: the same functions, called with the tween first.
void RegisterExtensionClasses(Registry& r) {
  auto te = r.Class<TweenExtensions>("Engine.TweenExtensions");
  // Each entry takes the tween as an ordinary first argument, so TweenExtensions.Goto(t, 1.5,
  // true) does the same as t:Goto(1.5, true). The entries bound by address need a single C++
  // signature; Kill, Restart, Rewind, Goto, Duration, Elapsed and ElapsedPercentage have two forms
  // and go through lambdas. This list repeats the controls in SettingsAndControls, so a control
  // that is added or changed must be edited in both places.
  te.StaticMethod("Complete", &TE::Complete)
      .StaticMethod("Kill", [](const TweenPtr& t) { TE::Kill(t); })
      .StaticMethod("Kill", [](const TweenPtr& t, bool complete) { TE::Kill(t, complete); })
      .StaticMethod("Pause", &TE::Pause)
      .StaticMethod("Play", &TE::Play)
      .StaticMethod("PlayForward", &TE::PlayForward)
      .StaticMethod("PlayBackwards", &TE::PlayBackwards)
      .StaticMethod("TogglePause", &TE::TogglePause)
      .StaticMethod("Flip", &TE::Flip)
      .StaticMethod("Restart", [](const TweenPtr& t) { TE::Restart(t); })
      .StaticMethod("Restart", [](const TweenPtr& t, bool d) { TE::Restart(t, d); })
      .StaticMethod("Rewind", [](const TweenPtr& t) { TE::Rewind(t); })
      .StaticMethod("Rewind", [](const TweenPtr& t, bool d) { TE::Rewind(t, d); })
      .StaticMethod("Goto", [](const TweenPtr& t, float to) { TE::Goto(t, to); })
      .StaticMethod("Goto", [](const TweenPtr& t, float to, bool play) { TE::Goto(t, to, play); })
      .StaticMethod("IsActive", &TE::IsActive)
      .StaticMethod("IsPlaying", &TE::IsPlaying)
      .StaticMethod("IsComplete", &TE::IsComplete)
      .StaticMethod("IsBackwards", &TE::IsBackwards)
      .StaticMethod("Duration", [](const TweenPtr& t) { return TE::Duration(t); })
      .StaticMethod("Duration", [](const TweenPtr& t, bool loops) { return TE::Duration(t, loops); })
      .StaticMethod("Elapsed", [](const TweenPtr& t) { return TE::Elapsed(t); })
      .StaticMethod("Elapsed", [](const TweenPtr& t, bool loops) { return TE::Elapsed(t, loops); })
      .StaticMethod("ElapsedPercentage", [](const TweenPtr& t) { return TE::ElapsedPercentage(t); })
      .StaticMethod("ElapsedPercentage", [](const TweenPtr& t, bool loops) { return TE::ElapsedPercentage(t, loops); })
      .StaticMethod("CompletedLoops", &TE::CompletedLoops)
      .StaticMethod("Loops", &TE::Loops)
      .StaticMethod("Delay", &TE::Delay);

  // This table asks for more explicit arguments than the tween methods do. SetAutoKill,
  // SetRelative and SetSpeedBased need their boolean, SetUpdate needs both phase and flag, and
  // SetLink needs the TargetLink. SetEase has just the Ease and function forms, and SetAs accepts
  // TweenParams. From and SetOptions take narrower pointers than the general settings: From wants
  // a Tweener, which a Sequence is not, and SetOptions wants a Vector3Tweener.
  r.Class<TweenSettingsExtensions>("Engine.TweenSettingsExtensions")
      .StaticMethod("SetAutoKill", [](const TweenPtr& t, bool v) { return TSE::SetAutoKill(t, v); })
      .StaticMethod("SetId", &TSE::SetId)
      .StaticMethod("SetTarget", &TSE::SetTarget)
      .StaticMethod("SetLoops", [](const TweenPtr& t, int n) { return TSE::SetLoops(t, n); })
      .StaticMethod("SetLoops", [](const TweenPtr& t, int n, LoopType type) { return TSE::SetLoops(t, n, type); })
      .StaticMethod("SetEase", [](const TweenPtr& t, Ease e) { return TSE::SetEase(t, e); })
      .StaticMethod("SetEase", [](const TweenPtr& t, EaseFunction f) { return TSE::SetEase(t, std::move(f)); })
      .StaticMethod("SetDelay", &TSE::SetDelay)
      .StaticMethod("SetRelative", [](const TweenPtr& t, bool v) { return TSE::SetRelative(t, v); })
      .StaticMethod("SetSpeedBased", [](const TweenPtr& t, bool v) { return TSE::SetSpeedBased(t, v); })
      .StaticMethod("SetUpdate", [](const TweenPtr& t, UpdatePhase p, bool i) { return TSE::SetUpdate(t, p, i); })
      .StaticMethod("SetLink", [](const TweenPtr& t, const Ref<GameObject>& go, TargetLink l) {
        return TSE::SetLink(t, go, l);
      })
      .StaticMethod("SetAs", [](const TweenPtr& t, const TweenParams& p) { return TSE::SetAs(t, p); })
      .StaticMethod("OnStart", &TSE::OnStart)
      .StaticMethod("OnPlay", &TSE::OnPlay)
      .StaticMethod("OnPause", &TSE::OnPause)
      .StaticMethod("OnRewind", &TSE::OnRewind)
      .StaticMethod("OnUpdate", &TSE::OnUpdate)
      .StaticMethod("OnStepComplete", &TSE::OnStepComplete)
      .StaticMethod("OnComplete", &TSE::OnComplete)
      .StaticMethod("OnKill", &TSE::OnKill)
      .StaticMethod("From", [](const TweenerPtr& t) { return TSE::From(t); })
      .StaticMethod("From", [](const TweenerPtr& t, bool relative) { return TSE::From(t, relative); })
      .StaticMethod("SetOptions", [](const V3Ptr& t, AxisMask a, bool snap) { return TSE::SetOptions(t, a, snap); })
      .StaticMethod("Append", &TSE::Append)
      .StaticMethod("Prepend", &TSE::Prepend)
      .StaticMethod("Join", &TSE::Join)
      .StaticMethod("Insert", &TSE::Insert)
      .StaticMethod("AppendInterval", &TSE::AppendInterval)
      .StaticMethod("PrependInterval", &TSE::PrependInterval)
      .StaticMethod("AppendCallback", &TSE::AppendCallback)
      .StaticMethod("PrependCallback", &TSE::PrependCallback)
      .StaticMethod("InsertCallback", &TSE::InsertCallback);
}

// The shortcuts, under the class and as methods of a transform.
template <class Reg>
void Shortcuts(Reg reg) {
  // The caller supplies reg, a callable that takes a Lua name and a function, so this list does
  // not know where its entries end up. Each function takes the transform first, which suits both a
  // static call and a method call. The Tween prefix matters on the transform itself:
  // Engine.Transform already has Rotate with a vector and a number, the same argument shape as
  // TweenRotate, and without the prefix the two would share one name.
  reg("TweenMove", [](const Ref<Transform>& t, Vector3 e, float d) { return SE::Move(t, e, d); });
  reg("TweenMove", [](const Ref<Transform>& t, Vector3 e, float d, bool snap) { return SE::Move(t, e, d, snap); });
  // The single-axis forms take the end value as one float and have no snapping overload, unlike
  // TweenMove, so a fourth argument has no matching entry here.
  reg("TweenMoveX", [](const Ref<Transform>& t, float e, float d) { return SE::MoveX(t, e, d); });
  reg("TweenMoveY", [](const Ref<Transform>& t, float e, float d) { return SE::MoveY(t, e, d); });
  reg("TweenMoveZ", [](const Ref<Transform>& t, float e, float d) { return SE::MoveZ(t, e, d); });
  reg("TweenLocalMove", [](const Ref<Transform>& t, Vector3 e, float d) { return SE::LocalMove(t, e, d); });
  reg("TweenLocalMove",
      [](const Ref<Transform>& t, Vector3 e, float d, bool snap) { return SE::LocalMove(t, e, d, snap); });
  reg("TweenLocalMoveX", [](const Ref<Transform>& t, float e, float d) { return SE::LocalMoveX(t, e, d); });
  reg("TweenLocalMoveY", [](const Ref<Transform>& t, float e, float d) { return SE::LocalMoveY(t, e, d); });
  reg("TweenLocalMoveZ", [](const Ref<Transform>& t, float e, float d) { return SE::LocalMoveZ(t, e, d); });
  reg("TweenRotate", [](const Ref<Transform>& t, Vector3 e, float d) { return SE::Rotate(t, e, d); });
  // The mode is an integer in Lua, whereas the fourth argument of TweenMove is a boolean.
  // TweenRotate(v, 1, 3) therefore passes LocalAxisAdd; without the mode, SE::Rotate uses its own
  // default.
  reg("TweenRotate", [](const Ref<Transform>& t, Vector3 e, float d, RotationMode m) { return SE::Rotate(t, e, d, m); });
  reg("TweenLocalRotate", [](const Ref<Transform>& t, Vector3 e, float d) { return SE::LocalRotate(t, e, d); });
  reg("TweenLocalRotate",
      [](const Ref<Transform>& t, Vector3 e, float d, RotationMode m) { return SE::LocalRotate(t, e, d, m); });
  // Both TweenScale forms have the same number of arguments, so the type of the end value decides.
  // tr:TweenScale(2, 0.5) goes to this float form, and a Vector3 in place of the 2 goes to the
  // next one.
  reg("TweenScale", [](const Ref<Transform>& t, float e, float d) { return SE::Scale(t, e, d); });
  reg("TweenScale", [](const Ref<Transform>& t, Vector3 e, float d) { return SE::Scale(t, e, d); });
  reg("TweenScaleX", [](const Ref<Transform>& t, float e, float d) { return SE::ScaleX(t, e, d); });
  reg("TweenScaleY", [](const Ref<Transform>& t, float e, float d) { return SE::ScaleY(t, e, d); });
  reg("TweenScaleZ", [](const Ref<Transform>& t, float e, float d) { return SE::ScaleZ(t, e, d); });
  // The points arrive as a vector owned by this call and are moved into SE::Path, which avoids
  // copying a long path a second time.
  reg("TweenPath", [](const Ref<Transform>& t, std::vector<Vector3> p, float d) { return SE::Path(t, std::move(p), d); });
  // Curve and look mode have to be given together, since there is no form with the curve alone.
  // After the duration, the pair 1, 0 means CatmullRom with None, while 0, 1 means Linear with
  // Full3D.
  reg("TweenPath", [](const Ref<Transform>& t, std::vector<Vector3> p, float d, PathCurve c, PathLookMode l) {
    return SE::Path(t, std::move(p), d, c, l);
  });
  reg("TweenLocalPath",
      [](const Ref<Transform>& t, std::vector<Vector3> p, float d) { return SE::LocalPath(t, std::move(p), d); });
  reg("TweenLocalPath", [](const Ref<Transform>& t, std::vector<Vector3> p, float d, PathCurve c, PathLookMode l) {
    return SE::LocalPath(t, std::move(p), d, c, l);
  });
  // Unlike the Kill methods of a tween, which drop any result, these lambdas pass on whatever
  // SE::Kill returns. They start from a transform, so a script needs no tween handle to call them.
  reg("TweenKill", [](const Ref<Transform>& t) { return SE::Kill(t); });
  reg("TweenKill", [](const Ref<Transform>& t, bool complete) { return SE::Kill(t, complete); });
  // These four are passed by address to a parameter of deduced type, which compiles only while
  // each name stands for a single function. Adding a C++ overload of one of them means replacing
  // its entry with lambdas, as was done for TweenKill.
  reg("TweenComplete", &SE::Complete);
  reg("TweenPause", &SE::Pause);
  reg("TweenPlay", &SE::Play);
  reg("TweenRestart", &SE::Restart);
}

}  // namespace

// Registers the enumerations first and then each tween class after its base: Sequenceable,
// TweenBase, then Tweener with Vector3Tweener below it, and Sequence beside Tweener. The
// parameter, entry and helper classes follow, and the shortcuts come last because they add to two
// classes at once. A new tween type belongs after its base and gets the common settings by naming
// TweenBase, directly or through Tweener, as its base.
void RegisterTweenExports(Registry& r) {
  RegisterEnums(r);

  r.Class<Sequenceable>("Engine.Sequenceable")
      .Property("kind", &Sequenceable::kind)
      .Property("sequencedPosition", &Sequenceable::sequencedPosition)
      .Property("sequencedEndPosition", &Sequenceable::sequencedEndPosition);

  // The description is kept in a variable because it is filled in two steps, first by the chain
  // below and then by SettingsAndControls. Field binds the data member itself, so a script can
  // read or assign t.onComplete directly. The duration, elapsed and isInSequence properties are
  // given a getter alone and cannot be assigned.
  auto base = r.Class<TweenBase>("Engine.TweenBase");
  base.Base<Sequenceable>()
      .Field("id", &TweenBase::id)
      .Field("target", &TweenBase::target)
      .Field("timeScale", &TweenBase::timeScale)
      .Field("onStart", &TweenBase::onStart)
      .Field("onPlay", &TweenBase::onPlay)
      .Field("onPause", &TweenBase::onPause)
      .Field("onRewind", &TweenBase::onRewind)
      .Field("onUpdate", &TweenBase::onUpdate)
      .Field("onStepComplete", &TweenBase::onStepComplete)
      .Field("onComplete", &TweenBase::onComplete)
      .Field("onKill", &TweenBase::onKill)
      .Property("duration", &TweenBase::duration)
      .Property("elapsed", &TweenBase::elapsed)
      .Property("isInSequence", &TweenBase::IsInSequence);
  // This is the one place where the settings are attached to a class. Tweener, Vector3Tweener and
  // Sequence register no copies of them and depend on their Base link to TweenBase.
  SettingsAndControls(base);

  // Start and end values are floats at this level. The optional last float is a new duration:
  // ChangeValues(0, 10) sets the two ends, and ChangeValues(0, 10, 2) also passes a duration of 2.
  // From is an extension method rather than a plain one because the TSE function needs the shared
  // pointer, not a reference to the tween.
  r.Class<Tweener>("Engine.Tweener")
      .Base<TweenBase>()
      .Property("startValue", &Tweener::startValue)
      .Property("endValue", &Tweener::endValue)
      .Method("ChangeStartValue", [](Tweener& t, float v) { t.ChangeStartValue(v); })
      .Method("ChangeStartValue", [](Tweener& t, float v, float d) { t.ChangeStartValue(v, d); })
      .Method("ChangeEndValue", [](Tweener& t, float v) { t.ChangeEndValue(v); })
      .Method("ChangeEndValue", [](Tweener& t, float v, float d) { t.ChangeEndValue(v, d); })
      .Method("ChangeValues", [](Tweener& t, float s, float e) { t.ChangeValues(s, e); })
      .Method("ChangeValues", [](Tweener& t, float s, float e, float d) { t.ChangeValues(s, e, d); })
      .ExtensionMethod("From", [](const TweenerPtr& t) { return TSE::From(t); })
      .ExtensionMethod("From", [](const TweenerPtr& t, bool relative) { return TSE::From(t, relative); });

  // Registers the value properties and Change functions again under the names used by Tweener,
  // this time with Vector3 values. The lambdas take a Vector3Tweener reference so that the calls
  // resolve to the vector versions. In ChangeValues the two ends are vectors and the optional
  // third argument is a float duration.
  r.Class<Vector3Tweener>("Engine.Vector3Tweener")
      .Base<Tweener>()
      .Property("startValue", &Vector3Tweener::startValue)
      .Property("endValue", &Vector3Tweener::endValue)
      .Property("changeValue", &Vector3Tweener::changeValue)
      .Method("ChangeStartValue", [](Vector3Tweener& t, Vector3 v) { t.ChangeStartValue(v); })
      .Method("ChangeStartValue", [](Vector3Tweener& t, Vector3 v, float d) { t.ChangeStartValue(v, d); })
      .Method("ChangeEndValue", [](Vector3Tweener& t, Vector3 v) { t.ChangeEndValue(v); })
      .Method("ChangeEndValue", [](Vector3Tweener& t, Vector3 v, float d) { t.ChangeEndValue(v, d); })
      .Method("ChangeValues", [](Vector3Tweener& t, Vector3 s, Vector3 e) { t.ChangeValues(s, e); })
      .Method("ChangeValues", [](Vector3Tweener& t, Vector3 s, Vector3 e, float d) { t.ChangeValues(s, e, d); })
      .ExtensionMethod("SetOptions", [](const V3Ptr& t, bool snap) {
        // With one argument, a boolean means snapping and reaches the tween's own SetOptions,
        // while an integer such as 4 means the Y axis and reaches the overload below. The check
        // lets an empty pointer pass through without a call.
        if (t) t->SetOptions(snap);
        // Returning the same pointer keeps the call chainable, in line with the two overloads
        // below that return the result of TSE::SetOptions.
        return t;
      })
      .ExtensionMethod("SetOptions", [](const V3Ptr& t, AxisMask a) { return TSE::SetOptions(t, a); })
      .ExtensionMethod("SetOptions", [](const V3Ptr& t, AxisMask a, bool snap) { return TSE::SetOptions(t, a, snap); });

  // The same function addresses stand in the Engine.TweenSettingsExtensions table, so s:Append(t)
  // and TweenSettingsExtensions.Append(s, t) run the same code. They are extension methods because
  // the sequence is their first parameter. Being bound by address, they have no shorter forms, and
  // a script has to supply all of their arguments.
  r.Class<Sequence>("Engine.Sequence")
      .Base<TweenBase>()
      .ExtensionMethod("Append", &TSE::Append)
      .ExtensionMethod("Prepend", &TSE::Prepend)
      .ExtensionMethod("Join", &TSE::Join)
      .ExtensionMethod("Insert", &TSE::Insert)
      .ExtensionMethod("AppendInterval", &TSE::AppendInterval)
      .ExtensionMethod("PrependInterval", &TSE::PrependInterval)
      .ExtensionMethod("AppendCallback", &TSE::AppendCallback)
      .ExtensionMethod("PrependCallback", &TSE::PrependCallback)
      .ExtensionMethod("InsertCallback", &TSE::InsertCallback);

  using P = TweenParams;
  // Holds settings apart from any tween, to be applied later with t:SetAs(params). The names
  // follow the tween methods so that scripts can use either in the same way, but the lists differ:
  // there is no OnPause here, and SetUpdate wants a phase first in both forms. A setting added to
  // the tweens is not picked up here by itself and needs its own entry.
  r.Class<P>("Engine.TweenParams")
      .Ctor<>()
      .StaticProperty("Params", &P::Params)
      .Method("Clear", &P::Clear)
      .Method("SetAutoKill", [](P& p) { return p.SetAutoKill(); })
      .Method("SetAutoKill", [](P& p, bool v) { return p.SetAutoKill(v); })
      .Method("SetId", &P::SetId)
      .Method("SetTarget", &P::SetTarget)
      .Method("SetLoops", [](P& p, int n) { return p.SetLoops(n); })
      .Method("SetLoops", [](P& p, int n, LoopType t) { return p.SetLoops(n, t); })
      .Method("SetEase", [](P& p, Ease e) { return p.SetEase(e); })
      .Method("SetEase", [](P& p, EaseFunction f) { return p.SetEase(std::move(f)); })
      .Method("SetEase", [](P& p, Ease e, float o) { return p.SetEase(e, o); })
      .Method("SetEase", [](P& p, Ease e, float a, float per) { return p.SetEase(e, a, per); })
      .Method("SetDelay", &P::SetDelay)
      .Method("SetRelative", [](P& p) { return p.SetRelative(); })
      .Method("SetRelative", [](P& p, bool v) { return p.SetRelative(v); })
      .Method("SetSpeedBased", [](P& p) { return p.SetSpeedBased(); })
      .Method("SetSpeedBased", [](P& p, bool v) { return p.SetSpeedBased(v); })
      .Method("SetUpdate", [](P& p, UpdatePhase ph) { return p.SetUpdate(ph); })
      .Method("SetUpdate", [](P& p, UpdatePhase ph, bool i) { return p.SetUpdate(ph, i); })
      .Method("OnStart", &P::OnStart)
      .Method("OnPlay", &P::OnPlay)
      .Method("OnRewind", &P::OnRewind)
      .Method("OnUpdate", &P::OnUpdate)
      .Method("OnStepComplete", &P::OnStepComplete)
      .Method("OnComplete", &P::OnComplete)
      .Method("OnKill", &P::OnKill);

  // All three To forms take four arguments and are told apart by type. A number in second place
  // selects the setter-only form, and a function there selects one of the getter forms, where the
  // third argument, float or Vector3, decides. Kill likewise separates a string id from an object
  // target, each with an optional boolean. The static fields at the end bind variables shared by
  // the whole program, so a script that assigns Tween.timeScale or a default changes it for all
  // other code that reads it.
  r.Class<Tween>("Engine.Tween")
      .StaticMethod("To", [](Tweener::Setter setter, float start, float end, float duration) -> TweenerPtr {
        // There is no getter in this form, so the start value has to be given: To(f, 0, 10, 2)
        // runs from 0 to 10 with a duration of 2. The declared return type fixes what Lua receives
        // as a Tweener pointer.
        return Tween::To(std::move(setter), start, end, duration);
      })
      .StaticMethod("To", [](FloatGetter g, FloatSetter s, float end, float duration) -> TweenerPtr {
        // The getter takes the place of an explicit start value, so To(g, s, 10, 2) names just the
        // end and the duration. Both functions are moved, since they may carry captured state.
        return Tween::To(std::move(g), std::move(s), end, duration);
      })
      .StaticMethod("To", [](Vector3Getter g, Vector3Setter s, Vector3 end, float duration) -> V3Ptr {
        // Returns the Vector3Tweener pointer rather than the general one, so that a script can go
        // on to call SetOptions and the vector forms of ChangeEndValue on the result.
        return Tween::To(std::move(g), std::move(s), end, duration);
      })
      .StaticMethod("Sequence", &Tween::NewSequence)
      .StaticMethod("Kill", [](const std::string& id) { return Tween::Kill(id); })
      .StaticMethod("Kill", [](const Ref<Object>& target) { return Tween::Kill(target); })
      .StaticMethod("Kill", [](const std::string& id, bool complete) { return Tween::Kill(id, complete); })
      .StaticMethod("Kill", [](const Ref<Object>& target, bool complete) { return Tween::Kill(target, complete); })
      .StaticMethod("KillAll", [] { return Tween::KillAll(); })
      .StaticMethod("KillAll", [](bool complete) { return Tween::KillAll(complete); })
      .StaticMethod("Complete", &Tween::Complete)
      .StaticMethod("CompleteAll", &Tween::CompleteAll)
      .StaticMethod("Pause", &Tween::Pause)
      .StaticMethod("PauseAll", &Tween::PauseAll)
      .StaticMethod("Play", &Tween::Play)
      .StaticMethod("PlayAll", &Tween::PlayAll)
      .StaticMethod("Restart", &Tween::Restart)
      .StaticMethod("RestartAll", &Tween::RestartAll)
      .StaticMethod("Rewind", &Tween::Rewind)
      .StaticMethod("RewindAll", &Tween::RewindAll)
      .StaticMethod("IsTweening", &Tween::IsTweening)
      .StaticMethod("TotalPlayingTweens", &Tween::TotalPlayingTweens)
      .StaticMethod("ManualUpdate", &Tween::ManualUpdate)
      .StaticProperty("Count", [] { return static_cast<int>(Tween::Count()); })
      .StaticField("defaultEase", &Tween::defaultEase)
      .StaticField("defaultLoopType", &Tween::defaultLoopType)
      .StaticField("defaultAutoStart", &Tween::defaultAutoStart)
      .StaticField("defaultAutoKill", &Tween::defaultAutoKill)
      .StaticField("defaultUpdatePhase", &Tween::defaultUpdatePhase)
      .StaticField("defaultTimeScaleIndependent", &Tween::defaultTimeScaleIndependent)
      .StaticField("timeScale", &Tween::timeScale)
      .StaticField("logLevel", &Tween::logLevel);

  using VT = VirtualTween;
  // The Lua name Vector3 stands for the C++ function Vector3To. EasedValue has two forms with four
  // arguments, chosen by whether the last is an Ease integer or a Lua function; a fifth argument
  // adds one float to the Ease, and a sixth makes it two. The Lua function form has no variant
  // with extra floats.
  r.Class<VirtualTween>("Engine.VirtualTween")
      .StaticMethod("Float", &VT::Float)
      .StaticMethod("Vector3", &VT::Vector3To)
      .StaticMethod("DelayedCall", [](float d, TweenCallback cb) { return VT::DelayedCall(d, std::move(cb)); })
      .StaticMethod("DelayedCall", [](float d, TweenCallback cb, bool ignoreTimeScale) {
        // The flag is passed on explicitly; the two-argument form leaves it to the default of
        // VT::DelayedCall.
        return VT::DelayedCall(d, std::move(cb), ignoreTimeScale);
      })
      .StaticMethod("EasedValue", [](float a, float b, float p, Ease e) { return VT::EasedValue(a, b, p, e); })
      .StaticMethod("EasedValue", [](float a, float b, float p, EaseFunction f) { return VT::EasedValue(a, b, p, f); })
      .StaticMethod("EasedValue", [](float a, float b, float p, Ease e, float o) { return VT::EasedValue(a, b, p, e, o); })
      .StaticMethod("EasedValue",
                    [](float a, float b, float p, Ease e, float am, float per) { return VT::EasedValue(a, b, p, e, am, per); });

  // With just a frame rate, the C++ default decides the easing. The second argument may be an Ease
  // integer or a Lua function, so StopMotion(12, 3) passes 12 and OutQuad.
  r.Class<EaseFactory>("Engine.EaseFactory")
      .StaticMethod("StopMotion", [](int fps) { return EaseFactory::StopMotion(fps); })
      .StaticMethod("StopMotion", [](int fps, Ease e) { return EaseFactory::StopMotion(fps, e); })
      .StaticMethod("StopMotion", [](int fps, EaseFunction f) { return EaseFactory::StopMotion(fps, std::move(f)); });

  RegisterExtensionClasses(r);
  auto se = r.Class<ShortcutExtensions>("Engine.ShortcutExtensions");
  // Names the same class and Lua name as RegisterTransformExports in order to add to it. No base
  // or properties are repeated here, so that function remains the one that describes the transform
  // itself.
  auto tr = r.Class<Transform>("Engine.Transform");
  // Shortcuts receives this lambda by value, but it captures se and tr by reference, so both lists
  // grow in these two variables. They outlive the call, as the lambda is used only while Shortcuts
  // runs. The auto parameter is needed because each shortcut has its own function type.
  Shortcuts([&](const char* name, auto f) {
    // The function is passed as a plain copy and not moved, because the next line registers it a
    // second time and must find it intact.
    se.StaticMethod(name, f);
    // Makes the transform the implicit first argument: tr:TweenMove(v, 1) and
    // ShortcutExtensions.TweenMove(tr, v, 1) end in the same call to SE::Move.
    tr.ExtensionMethod(name, f);
  });
}

}  // namespace luabind::detail
