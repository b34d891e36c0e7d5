// Lua exports of the camera-rig package stand-in: lens records, blend definitions, virtual
// cameras, the brain and its events. The framework's members of the brain are registered by the
// rendering library (src/render/CameraBrainExtension.lua.cpp).
#include "engine/rig/CameraBrain.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

// Goes from plain records to the components that hold them: lens and blend first, then the event
// class, the virtual camera and the brain. Both components build on Engine.MonoBehaviour.
void RegisterRigExports(Registry& r) {
  using rig::BlendDefinition;
  using rig::BrainEvent;
  using rig::CameraBrain;
  using rig::LensSettings;
  using rig::VirtualCamera;

  // Lua names are case-sensitive, so orthographic and IsOrthographic are two members. The
  // lower-case one is a stored field that scripts can set, the other a getter without a setter.
  // The same goes for isPhysicalCamera and IsPhysical.
  r.Class<LensSettings>("Rig.LensSettings")
      .CtorWith([] { return LensSettings{}; })
      .StaticProperty("Default", &LensSettings::Default)
      .Field("fieldOfView", &LensSettings::fieldOfView)
      .Field("orthographicSize", &LensSettings::orthographicSize)
      .Field("nearClipPlane", &LensSettings::nearClipPlane)
      .Field("farClipPlane", &LensSettings::farClipPlane)
      .Field("dutch", &LensSettings::dutch)
      .Field("lensShift", &LensSettings::lensShift)
      .Field("modeOverride", &LensSettings::modeOverride)
      .Field("orthographic", &LensSettings::orthographic)
      .Field("isPhysicalCamera", &LensSettings::isPhysicalCamera)
      .Field("sensorSize", &LensSettings::sensorSize)
      .Field("gateFit", &LensSettings::gateFit)
      .Property("IsOrthographic", &LensSettings::IsOrthographic)
      .Property("IsPhysical", &LensSettings::IsPhysical);
  r.Enum("Rig.LensSettings.OverrideModes", {{"None", 0}, {"Orthographic", 1}, {"Perspective", 2}, {"Physical", 3}});

  // The two-argument constructor fills style and then time by position, so style 1 with time 0.5
  // gives an EaseInOut blend of 0.5. Reordering those struct members would break it.
  r.Class<BlendDefinition>("Rig.BlendDefinition")
      .CtorWith([] { return BlendDefinition{}; })
      .CtorWith([](BlendDefinition::Style style, float time) { return BlendDefinition{style, time}; })
      .Field("style", &BlendDefinition::style)
      .Field("time", &BlendDefinition::time);
  r.Enum("Rig.BlendDefinition.Style", {{"Cut", 0}, {"EaseInOut", 1}, {"EaseIn", 2}, {"EaseOut", 3}, {"Linear", 4}});

  // No constructor is registered here. Scripts get an event from the brain's cameraUpdatedEvent or
  // cameraCutEvent and add listeners to it.
  r.Class<BrainEvent>("Rig.BrainEvent")
      .Method("AddListener", &BrainEvent::AddListener)
      .Method("RemoveListener", &BrainEvent::RemoveListener)
      .Method("RemoveAllListeners", &BrainEvent::RemoveAllListeners)
      .Property("listenerCount", &BrainEvent::listenerCount);

  // priority and lens are fields, while isLive is a result and has no setter.
  r.Class<VirtualCamera>("Rig.VirtualCamera")
      .Base<engine::MonoBehaviour>()
      .Field("priority", &VirtualCamera::priority)
      .Field("lens", &VirtualCamera::lens)
      .Property("isLive", &VirtualCamera::isLive);
  ExportComponentType<VirtualCamera>(r, "Rig.VirtualCamera");

  // The two events have getters only, so a script can change their listeners but can't put another
  // event in their place. defaultBlend is a field and can be assigned.
  r.Class<CameraBrain>("Rig.CameraBrain")
      .Base<engine::MonoBehaviour>()
      .Field("defaultBlend", &CameraBrain::defaultBlend)
      .Property("cameraUpdatedEvent", &CameraBrain::cameraUpdatedEvent)
      .Property("cameraCutEvent", &CameraBrain::cameraCutEvent)
      .Property("activeVirtualCamera", &CameraBrain::activeVirtualCamera)
      .Property("isBlending", &CameraBrain::isBlending);
  ExportComponentType<CameraBrain>(r, "Rig.CameraBrain");
}

}  // namespace luabind::detail
