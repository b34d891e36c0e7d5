// Lua exports of cameras (settings, target, lens, matrices, replacement shader, command buffers at
// camera events, Render, the main and current camera, the global render events), GL (inverted
// culling, the GPU projection) and QualitySettings (anti-aliasing); the ambient modes of the
// render settings.
#include "engine/Camera.h"
#include "luabind/engine/EngineExports.h"

namespace luabind::detail {

// Builds the Lua face of the camera from member pointers. A property given a getter and a setter
// can be read and written, while pixelWidth, cameraToWorldMatrix or commandBufferCount get a
// getter alone because C++ derives them. RegisterEngineExports calls this after the graphics
// exports, which supply the command buffer class that AddCommandBuffer takes.
void RegisterCameraExports(Registry& r) {
  using engine::Camera;
  using engine::CameraEvent;
  using engine::Ref;
  using BufferPtr = std::shared_ptr<engine::CommandBuffer>;

  // The numbers are values, not positions: Flat is 3 because 2 has no name here. The clear flags
  // start at 1, so 0 matches none of their names.
  r.Enum("Engine.AmbientMode", {{"Skybox", 0}, {"Trilight", 1}, {"Flat", 3}, {"Custom", 4}});
  r.Enum("Engine.CameraClearFlags", {{"Skybox", 1}, {"SolidColor", 2}, {"Depth", 3}, {"Nothing", 4}});
  // AddCommandBuffer goes through a lambda that takes the buffer as a shared pointer, the form in
  // which Graphics.lua.cpp creates it, and returns nothing to Lua. The methods bound by member
  // pointer show Lua their full parameter list and their C++ result.
  r.Class<Camera>("Engine.Camera")
      .Base<engine::Behaviour>()
      .StaticProperty("main", &Camera::main)
      .StaticProperty("current", &Camera::current)
      .StaticProperty("allCameras", &Camera::allCameras)
      .StaticProperty("allCamerasCount", &Camera::allCamerasCount)
      .StaticEvent("onPreCull", &Camera::onPreCull)
      .StaticEvent("onPreRender", &Camera::onPreRender)
      .StaticEvent("onPostRender", &Camera::onPostRender)
      .Property("depth", &Camera::depth, &Camera::set_depth)
      .Property("clearFlags", &Camera::clearFlags, &Camera::set_clearFlags)
      .Property("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor)
      .Property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask)
      .Property("targetTexture", &Camera::targetTexture, &Camera::set_targetTexture)
      .Method("SetTargetBuffers", &Camera::SetTargetBuffers)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView)
      .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane)
      .Property("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane)
      .Property("orthographic", &Camera::orthographic, &Camera::set_orthographic)
      .Property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize)
      .Property("aspect", &Camera::aspect, &Camera::set_aspect)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Property("usePhysicalProperties", &Camera::usePhysicalProperties, &Camera::set_usePhysicalProperties)
      .Property("sensorSize", &Camera::sensorSize, &Camera::set_sensorSize)
      .Property("lensShift", &Camera::lensShift, &Camera::set_lensShift)
      .Property("gateFit", &Camera::gateFit, &Camera::set_gateFit)
      .Property("worldToCameraMatrix", &Camera::worldToCameraMatrix, &Camera::set_worldToCameraMatrix)
      .Method("ResetWorldToCameraMatrix", &Camera::ResetWorldToCameraMatrix)
      .Property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix)
      .Property("projectionMatrix", &Camera::projectionMatrix, &Camera::set_projectionMatrix)
      .Method("ResetProjectionMatrix", &Camera::ResetProjectionMatrix)
      .Method("SetReplacementShader", &Camera::SetReplacementShader)
      .Method("ResetReplacementShader", &Camera::ResetReplacementShader)
      .Method("AddCommandBuffer", [](Camera& c, CameraEvent e, const BufferPtr& b) { c.AddCommandBuffer(e, b); })
      .Method("RemoveCommandBuffer", &Camera::RemoveCommandBuffer)
      .Method("RemoveCommandBuffers", &Camera::RemoveCommandBuffers)
      .Method("RemoveAllCommandBuffers", &Camera::RemoveAllCommandBuffers)
      .Method("GetCommandBuffers", &Camera::GetCommandBuffers)
      .Property("commandBufferCount", &Camera::commandBufferCount)
      .Method("Render", &Camera::Render);
  // The dotted name puts this enum beneath the Engine.Camera class, so scripts reach a value as
  // Engine.Camera.GateFitMode.Fill.
  r.Enum("Engine.Camera.GateFitMode", {{"None", 0}, {"Vertical", 1}, {"Horizontal", 2}, {"Fill", 3}, {"Overscan", 4}});
  // The string must match the one given to r.Class above. NoteExportedType looks that path up in
  // each Lua state to tie the class table to the type; with a wrong path it finds nil and adds no
  // entry, and passing the class table as a type would fail although the type's names still
  // resolve.
  ExportComponentType<Camera>(r, "Engine.Camera");

  // Static entries without a constructor: scripts use Engine.GL as a table of functions.
  // GetGPUProjectionMatrix is bound by pointer, and a function pointer carries no default
  // arguments, so its whole parameter list counts.
  r.Class<engine::GL>("Engine.GL")
      .StaticProperty("invertCulling", &engine::GL::invertCulling, &engine::GL::set_invertCulling)
      .StaticMethod("GetGPUProjectionMatrix", &engine::GL::GetGPUProjectionMatrix);
  // Getter and setter are both static, so no instance is involved and a write from Lua reaches
  // set_antiAliasing directly.
  r.Class<engine::QualitySettings>("Engine.QualitySettings")
      .StaticProperty("antiAliasing", &engine::QualitySettings::antiAliasing,
                      &engine::QualitySettings::set_antiAliasing);
}

}  // namespace luabind::detail
