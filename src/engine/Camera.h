// Cameras of the headless engine and the frame's render sequence. Main thread.
//
// Target: the screen, a render texture (targetTexture) or a colour and a depth buffer
// (SetTargetBuffers; the display's buffers, RenderBuffer{}, mean the screen). The last of these
// writes wins: setting targetTexture to null, or the display's buffers, targets the screen.
// pixelWidth and pixelHeight are the size of what the camera targets (the colour buffer's texture,
// the target texture, else the screen), read at once after a change.
//
// Matrices: worldToCameraMatrix is derived from the transform's position and rotation (camera
// space looks down -z, scale ignored) and projectionMatrix from the lens (perspective from the
// vertical field of view and aspect, or orthographic from orthographicSize), both in the GL form
// of Math.h. Either can be assigned (an oblique projection, a mirrored view) and then stays until
// its Reset call. The aspect follows the pixel size unless assigned (ResetAspect). With
// usePhysicalProperties the lens shift moves the projection's centre by (2 shift.x, 2 shift.y) in
// clip space; the sensor size and gate fit are kept for the rig but do not change the projection.
//
// Render sequence of one camera. The frame loop's camera phase (after LateUpdate) renders every
// enabled camera on an active object, in depth order (ties in creation order); Render() renders
// one now, also a disabled one, also from inside another camera's callbacks (at most
// kMaxRenderNesting deep; a camera already rendering is refused):
//  1. Pre-cull: Camera::onPreCull with the camera, then OnPreCull of the behaviours on its object.
//     In the frame loop, a camera that is no longer enabled on an active object afterwards does
//     not render this frame.
//  2. Culling: every enabled renderer on an active object whose layer (layer & 31) is in the
//     culling mask is visible (there is no bounds test); OnWillRenderObject runs on the behaviours
//     of each visible renderer's object, with Camera::current() the camera.
//  3. OnPreRender of the behaviours on the camera's object, then Camera::onPreRender.
//  4. The target is bound (journal "render 'Camera' into T") and cleared as clearFlags say
//     (Skybox and SolidColor: colour with the background and depth; Depth: depth; Nothing).
//  5. The forward sequence. At each of these events the command buffers attached there run in the
//     order attached: BeforeForwardOpaque, [renderers of queue <= 2500], AfterForwardOpaque,
//     BeforeImageEffectsOpaque, AfterImageEffectsOpaque, BeforeSkybox, AfterSkybox,
//     BeforeForwardAlpha, [renderers of queue > 2500], AfterForwardAlpha, BeforeHaloAndLensFlares,
//     AfterHaloAndLensFlares, BeforeImageEffects, AfterImageEffects, AfterEverything. The depth
//     texture, deferred and reflection events never run (no sky is drawn either). A renderer
//     draws, for each material i, sub-mesh min(i, subMeshCount - 1) of its mesh filter's mesh with
//     every pass and its property block, in queue order (ties in scene order); entries without
//     mesh or material draw nothing. With a replacement shader, a renderer whose material's shader
//     has a value for the replacement tag (every renderer for an empty tag) draws with a material
//     of the replacement shader; the others draw nothing.
//  6. OnPostRender of the behaviours on the camera's object, then Camera::onPostRender; the
//     journal's "end render 'Camera'".
// Temporaries taken by id inside the render live until it ends (RenderContext). A camera whose
// target is a destroyed texture renders to the screen; one that targets a temporary given back
// to the pool does not render (a render error). An exception from a callback is logged and the
// sequence goes on; a camera destroyed in a callback ends its render there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/CommandBuffer.h"
#include "engine/Component.h"
#include "engine/Delegate.h"
#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/RenderTarget.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"

namespace engine {

class Cubemap;

// The engine's codes.
enum class CameraClearFlags : int { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
 public:
  QEL_TYPE(Camera, "Engine.Camera", Behaviour)

  // How a physical camera's sensor fits the target when their aspects differ (the engine's codes).
  enum class GateFitMode : int { None = 0, Vertical = 1, Horizontal = 2, Fill = 3, Overscan = 4 };

  static constexpr int kMaxRenderNesting = 8;

  Camera() = default;
  // Copies the settings (Instantiate); not the command buffers, target buffers, assigned matrices
  // or replacement shader.
  Camera(const Camera& other);
  ~Camera() override;

  // ---- the cameras
  // The first enabled camera on an active object tagged "MainCamera", in creation order; null
  // when there is none.
  static Ref<Camera> main();
  // The camera rendering now (inside its sequence, nested renders included); null outside.
  static Ref<Camera> current();
  // Enabled cameras on active objects, in render order.
  static std::vector<Ref<Camera>> allCameras();
  static int allCamerasCount();
  // Before every camera's culling, with the camera (see the header comment).
  static inline Event<Ref<Camera>> onPreCull;
  static inline Event<Ref<Camera>> onPreRender;
  static inline Event<Ref<Camera>> onPostRender;

  // ---- settings
  float depth() const { return depth_; }
  void set_depth(float v) { depth_ = v; }
  CameraClearFlags clearFlags() const { return clearFlags_; }
  void set_clearFlags(CameraClearFlags f) { clearFlags_ = f; }
  Color backgroundColor() const { return backgroundColor_; }
  void set_backgroundColor(Color c) { backgroundColor_ = c; }
  int cullingMask() const { return cullingMask_; }
  void set_cullingMask(int mask) { cullingMask_ = mask; }

  // ---- target
  // The target texture (null while the camera targets the screen or buffers).
  Ref<RenderTexture> targetTexture() const { return targetTexture_; }
  void set_targetTexture(Ref<RenderTexture> texture);
  void SetTargetBuffers(const RenderBuffer& colorBuffer, const RenderBuffer& depthBuffer);
  // The buffers set by SetTargetBuffers (the display's while the camera targets something else).
  const RenderBuffer& targetColorBuffer() const { return colorBuffer_; }
  const RenderBuffer& targetDepthBuffer() const { return depthBuffer_; }
  int pixelWidth() const;
  int pixelHeight() const;

  // ---- lens
  float fieldOfView() const { return fieldOfView_; }
  void set_fieldOfView(float degrees) { fieldOfView_ = degrees; }
  float nearClipPlane() const { return nearClipPlane_; }
  void set_nearClipPlane(float v) { nearClipPlane_ = v; }
  float farClipPlane() const { return farClipPlane_; }
  void set_farClipPlane(float v) { farClipPlane_ = v; }
  bool orthographic() const { return orthographic_; }
  void set_orthographic(bool v) { orthographic_ = v; }
  float orthographicSize() const { return orthographicSize_; }
  void set_orthographicSize(float v) { orthographicSize_ = v; }
  // Width over height: the pixel size's unless assigned (a zero height reads as 1).
  float aspect() const;
  void set_aspect(float v);
  void ResetAspect() { aspectAssigned_ = false; }
  bool usePhysicalProperties() const { return usePhysicalProperties_; }
  void set_usePhysicalProperties(bool v) { usePhysicalProperties_ = v; }
  Vector2 sensorSize() const { return sensorSize_; }
  void set_sensorSize(Vector2 v) { sensorSize_ = v; }
  Vector2 lensShift() const { return lensShift_; }
  void set_lensShift(Vector2 v) { lensShift_ = v; }
  GateFitMode gateFit() const { return gateFit_; }
  void set_gateFit(GateFitMode v) { gateFit_ = v; }

  // ---- matrices
  Matrix4x4 worldToCameraMatrix() const;
  void set_worldToCameraMatrix(const Matrix4x4& m);
  void ResetWorldToCameraMatrix() { worldToCameraAssigned_ = false; }
  Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
  Matrix4x4 projectionMatrix() const;
  void set_projectionMatrix(const Matrix4x4& m);
  void ResetProjectionMatrix() { projectionAssigned_ = false; }

  // ---- conversions (pixel coordinates from the lower-left corner of what the camera targets)
  // A world point to (x, y) in pixels and z the distance in front of the camera, in world units.
  Vector3 WorldToScreenPoint(Vector3 position) const;
  // A pixel point with z the distance in front of the camera to the world point there.
  Vector3 ScreenToWorldPoint(Vector3 position) const;
  // The ray from the near plane through the pixel point (z is ignored).
  Ray ScreenPointToRay(Vector3 position) const;

  // ---- replacement shader
  // Renderers draw with `shader` as said in the header comment; a null shader resets.
  void SetReplacementShader(const Ref<Shader>& shader, const std::string& replacementTag);
  void ResetReplacementShader();
  Ref<Shader> replacementShader() const { return replacementShader_; }
  const std::string& replacementTag() const { return replacementTag_; }

  // ---- command buffers at camera events
  // Adds at the end of the event's list (null is ignored).
  void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
  // Removes every attachment of this buffer at the event.
  void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
  void RemoveCommandBuffers(CameraEvent event);
  void RemoveAllCommandBuffers() { buffers_.clear(); }
  std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent event) const;
  int commandBufferCount() const { return static_cast<int>(buffers_.size()); }

  // ---- rendering
  // Renders now (see the header comment); false when refused (destroyed, already rendering, too
  // deep, or a target given back to the pool).
  bool Render();
  // Renders the faces of the mask (bit i: CubemapFace i), each through the whole render sequence
  // (a manual render) from the camera's position, with a square 90-degree view along the face,
  // into the face's target (Cubemap.h). The camera's target, matrices and aspect are put back
  // afterwards. False, with nothing rendered, for a dead cube map or camera, a camera already
  // rendering, or a mask naming no face; otherwise whether every face rendered.
  bool RenderToCubemap(const Ref<Cubemap>& cubemap, int faceMask = 63);

  static void ResetForTests();

 protected:
  void SyncLifecycle() override;
  void OnComponentDestroy() override;

 private:
  friend struct CameraOps;

  float depth_ = 0;
  CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
  Color backgroundColor_{0.19215687f, 0.3019608f, 0.4745098f, 0};
  int cullingMask_ = -1;
  Ref<RenderTexture> targetTexture_;
  RenderBuffer colorBuffer_;
  RenderBuffer depthBuffer_;
  bool targetsBuffers_ = false;
  float fieldOfView_ = 60;
  float nearClipPlane_ = 0.3f;
  float farClipPlane_ = 1000;
  bool orthographic_ = false;
  float orthographicSize_ = 5;
  float aspect_ = 1;
  bool aspectAssigned_ = false;
  bool usePhysicalProperties_ = false;
  Vector2 sensorSize_{36, 24};
  Vector2 lensShift_{0, 0};
  GateFitMode gateFit_ = GateFitMode::Horizontal;
  Matrix4x4 worldToCamera_;
  bool worldToCameraAssigned_ = false;
  Matrix4x4 projection_;
  bool projectionAssigned_ = false;
  Ref<Shader> replacementShader_;
  std::string replacementTag_;
  Ref<Material> replacementMaterial_;  // made on the first replaced draw
  std::vector<std::pair<CameraEvent, std::shared_ptr<CommandBuffer>>> buffers_;
  std::uint64_t order_ = 0;  // creation order (0: not registered yet)
  bool rendering_ = false;
  std::string label_;  // "camera 'name'" for render errors, kept to avoid allocating per frame
};

// The engine's render settings that cameras read.
class GL {
 public:
  // Renders with the back-face winding inverted while set (mirrored views); journaled on change.
  static bool invertCulling();
  static void set_invertCulling(bool value);
  // The projection as the device takes it. GL devices (OpenGLCore, OpenGLES2, OpenGLES3) take the
  // GL form unchanged; the others take clip z in [0, w] and, rendering into a texture, y flipped.
  static Matrix4x4 GetGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture);
};

class QualitySettings {
 public:
  // The multisample count of the screen's buffers (0 or 1: none); journaled on change. Negative
  // values read as 0.
  static int antiAliasing();
  static void set_antiAliasing(int samples);
};

namespace detail {
// The frame loop's camera phase.
void RenderFrameCameras();
}  // namespace detail

}  // namespace engine
