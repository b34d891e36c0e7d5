// Lua exports of the effect components: their public fields and operations. Hidden: customUI
// (the binding configuration) and the components' own callbacks and blocks.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/EffectControls.h"
#include "models/EffectDelays.h"
#include "models/EffectRendering.h"
#include "models/ModelsExports.h"

namespace QelGame {

namespace {

// Starts the export of a component and declares engine::MonoBehaviour as its base, so the blocks
// below chain just their own members. A class that derives from another component has to name that
// base itself, as EffectControlPointRot does.
template <class T>
luabind::ClassBuilder<T> Component(luabind::Registry& r, const char* name) {
  // The `template` keyword is required because the builder's type depends on T; without it the
  // compiler would read the following `<` as a comparison.
  return r.Class<T>(name).template Base<engine::MonoBehaviour>();
}

}  // namespace

// Each component has its own scope, so the alias C can be reused. A block first lists the members
// on the class builder and then exports the component type under the same name string, so a rename
// must change both strings.
void RegisterEffectComponentExports(luabind::Registry& r) {
  using engine::Ref;
  {
    using C = EffectConrolActivationByBoneScale;
    // Update reads both fields afresh on each run, so a value written by a script counts from the
    // next update.
    Component<C>(r, "QelGame.EffectConrolActivationByBoneScale").Field("target", &C::target).Field("scale", &C::scale);
    luabind::ExportComponentType<C>(r, "QelGame.EffectConrolActivationByBoneScale");
  }
  {
    using C = EffectControlEnding;
    // SetEnding does not compare its index with endingCount, so keeping within that count is up to
    // the calling script.
    Component<C>(r, "QelGame.EffectControlEnding")
        .Field("endingCount", &C::endingCount)
        .Field("animators", &C::animators)
        .Method("SetEnding", &C::SetEnding);
    luabind::ExportComponentType<C>(r, "QelGame.EffectControlEnding");
  }
  {
    using C = EffectControlPoint;
    // These numbers repeat the values of C::ControlMode by hand and must change together with it.
    r.Enum("QelGame.EffectControlPoint.ControlMode", {{"FaceTo", 0}, {"Stretching", 1}});
    // The mode crosses to Lua as an integer. The setter maps 0 to FaceTo and every other number to
    // Stretching, so the field cannot leave the enum: writing 7 stores Stretching, which reads
    // back as 1.
    Component<C>(r, "QelGame.EffectControlPoint")
        .Field("controlTargets", &C::controlTargets)
        .Field("controlPoint", &C::controlPoint)
        .Property("mode", [](const C& c) { return static_cast<std::int32_t>(c.mode); },
                  [](C& c, std::int32_t m) { c.mode = m == 0 ? C::ControlMode::FaceTo : C::ControlMode::Stretching; })
        .Method("SetGlobalControlPoint", &C::SetGlobalControlPoint)
        .Method("SetToLocalControlPoint", &C::SetToLocalControlPoint);
    luabind::ExportComponentType<C>(r, "QelGame.EffectControlPoint");
    // Built without the helper because its base is EffectControlPoint, whose members it shares; it
    // differs just in aiming by world positions.
    r.Class<EffectControlPointRot>("QelGame.EffectControlPointRot").Base<C>();
    luabind::ExportComponentType<EffectControlPointRot>(r, "QelGame.EffectControlPointRot");
  }
  // There are no members to list: the component works entirely in LateUpdate, from its parent's
  // scale.
  Component<EffectControlPointScaleInvert>(r, "QelGame.EffectControlPointScaleInvert");
  luabind::ExportComponentType<EffectControlPointScaleInvert>(r, "QelGame.EffectControlPointScaleInvert");
  {
    using C = EffectControlUI;
    Component<C>(r, "QelGame.EffectControlUI").Field("size", &C::size).Field("alpha", &C::alpha);
    luabind::ExportComponentType<C>(r, "QelGame.EffectControlUI");
  }
  {
    using C = EffectLocker;
    // Start skips its recording when isHadStartRecord is already true, so a script that sets that
    // flag and the two _start values beforehand keeps its own pose. The recording at enable does
    // not look at this flag.
    Component<C>(r, "QelGame.EffectLocker")
        .Field("lockRotation", &C::lockRotation)
        .Field("lockPosition", &C::lockPosition)
        .Field("lockScale", &C::lockScale)
        .Field("isHadStartRecord", &C::isHadStartRecord)
        .Field("isEnabledLockRecord", &C::isEnabledLockRecord)
        .Field("isStartLockRecord", &C::isStartLockRecord)
        .Field("_startPosition", &C::_startPosition)
        .Field("_startRotation", &C::_startRotation)
        .Method("Record", &C::Record);
    luabind::ExportComponentType<C>(r, "QelGame.EffectLocker");
  }
  {
    using C = EffectDelay;
    // isEnabling is the running state of the wait: while it is true, enabling the object starts no
    // new delay. delayTime is read when the wait starts, so a later change counts from the next
    // one.
    Component<C>(r, "QelGame.EffectDelay").Field("delayTime", &C::delayTime).Field("isEnabling", &C::isEnabling);
    luabind::ExportComponentType<C>(r, "QelGame.EffectDelay");
  }
  {
    using C = EffectDelayCut;
    // Registering with the manager sets curTime to 0 and curSpeed to 1, so a script has to write
    // them after the object was enabled, not before.
    Component<C>(r, "QelGame.EffectDelayCut")
        .Field("delayTime", &C::delayTime)
        .Field("isEnabling", &C::isEnabling)
        .Field("curTime", &C::curTime)
        .Field("curSpeed", &C::curSpeed);
    luabind::ExportComponentType<C>(r, "QelGame.EffectDelayCut");
    using M = EffectDelayManager;
    Component<M>(r, "QelGame.EffectDelayManager")
        .StaticMethod("GetInstance", [] { return M::GetInstance(); })
        .Method("InvokeDelay", &M::InvokeDelay)
        .Method("CancelDelay", &M::CancelDelay);
    luabind::ExportComponentType<M>(r, "QelGame.EffectDelayManager", false);
  }
  {
    using C = EffectTimeCut;
    // Cut matches a part with its time by index alone, so a script that edits one list must edit
    // its partner too. Collect has an empty body and fills none of them.
    Component<C>(r, "QelGame.EffectTimeCut")
        .Field("animators", &C::animators)
        .Field("animatorActiveTimes", &C::animatorActiveTimes)
        .Field("particleSystems", &C::particleSystems)
        .Field("particleSystemActiveTimes", &C::particleSystemActiveTimes)
        .Field("effectDelayCuts", &C::effectDelayCuts)
        .Field("effectDelayCutActiveTimes", &C::effectDelayCutActiveTimes)
        .Method("Cut", &C::Cut)
        .StaticMethod("CutEffect", &C::CutEffect)
        .StaticMethod("Collect", &C::Collect);
    luabind::ExportComponentType<C>(r, "QelGame.EffectTimeCut");
  }
  {
    using C = EffectPauseRecorder;
    // Init fills m_pastTime and m_speed and OnDestroy writes them back, so a script sets ps and
    // animator before Init, and a value changed afterwards is what the parts resume with.
    Component<C>(r, "QelGame.EffectPauseRecorder")
        .Field("m_pastTime", &C::m_pastTime)
        .Field("m_speed", &C::m_speed)
        .Field("ps", &C::ps)
        .Field("animator", &C::animator)
        .Method("Init", &C::Init);
    luabind::ExportComponentType<C>(r, "QelGame.EffectPauseRecorder");
  }
  {
    using C = EffectWithGrabPass;
    Component<C>(r, "QelGame.EffectWithGrabPass").Field("grabPass", &C::grabPass);
    luabind::ExportComponentType<C>(r, "QelGame.EffectWithGrabPass");
    using K = EffectWithGrabPassCurve;
    // The curve itself is not exported. A later startTime moves the evaluation back along the
    // curve, until the next enable overwrites it with the current time.
    Component<K>(r, "QelGame.EffectWithGrabPassCurve").Field("startTime", &K::startTime);
    luabind::ExportComponentType<K>(r, "QelGame.EffectWithGrabPassCurve");
  }
  {
    using C = TrailRenderAutoClear;
    Component<C>(r, "QelGame.TrailRenderAutoClear").Field("trails", &C::trails);
    luabind::ExportComponentType<C>(r, "QelGame.TrailRenderAutoClear");
  }
  {
    using C = EffectPlayEndCallback;
    // Both fields must be set before Call, which does nothing for a negative length or an empty
    // callback.
    Component<C>(r, "QelGame.EffectPlayEndCallback")
        .Field("length", &C::length)
        .Field("callback", &C::callback)
        .Method("Call", &C::Call);
    luabind::ExportComponentType<C>(r, "QelGame.EffectPlayEndCallback");
  }
  {
    using C = EffectClipPlane;
    Component<C>(r, "QelGame.EffectClipPlane").Field("visible", &C::visible).Field("renderers", &C::renderers);
    luabind::ExportComponentType<C>(r, "QelGame.EffectClipPlane");
  }
  {
    using C = EffectControlTexture;
    // &C::SetTexture would name two overloads, so lambdas pick one each. From Lua the forms differ
    // in their arguments: an offset and a scale, or a single rectangle.
    Component<C>(r, "QelGame.EffectControlTexture")
        .Field("materials", &C::materials)
        .Field("cloneMaterials", &C::cloneMaterials)
        .Method("SetTexture", [](C& c, std::int32_t id, const Ref<engine::Texture>& t, engine::Vector2 offset,
                                 engine::Vector2 scale) { c.SetTexture(id, t, offset, scale); })
        .Method("SetTexture",
                [](C& c, std::int32_t id, const Ref<engine::Texture>& t, engine::Rect rect) { c.SetTexture(id, t, rect); })
        .Method("CloneMaterial", &C::CloneMaterial);
    luabind::ExportComponentType<C>(r, "QelGame.EffectControlTexture");
  }
  {
    using C = OptimizedEffectPlayer;
    // ForceUpdate is what carries speed, timeSkip and startTime to the renderers, so a script
    // calls it after changing them. Enabling replaces startTime with the current time.
    Component<C>(r, "QelGame.OptimizedEffectPlayer")
        .Field("bakedRenderers", &C::bakedRenderers)
        .Field("speed", &C::speed)
        .Field("timeSkip", &C::timeSkip)
        .Field("startTime", &C::startTime)
        .Method("ForceUpdate", &C::ForceUpdate);
    luabind::ExportComponentType<C>(r, "QelGame.OptimizedEffectPlayer");
  }
}

}  // namespace QelGame
