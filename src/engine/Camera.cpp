/*
 * Renders cameras to their targets and converts points between world, view and screen space.
 * Cameras sit as weak references in a main-thread State() that also holds the stack of running
 * renders and the culling and antialiasing settings. RenderFrameCameras sorts the active ones by
 * depth and passes them to CameraOps::RenderOne, which Render and RenderToCubemap also call
 * directly. RenderOne runs callbacks, culls and sorts renderers into the lists of its nesting
 * level, then binds a target, clears it and alternates draw ranges with command buffers. Callbacks
 * may destroy objects or start nested renders, so liveness is checked again after them.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <array>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/GameObject.h"
#include "engine/Mesh.h"
#include "engine/Cubemap.h"
#include "engine/RenderContext.h"
#include "engine/Renderer.h"
#include "engine/SceneOps.h"
#include "engine/Screen.h"
#include "engine/Transform.h"

namespace engine {

using detail::RenderContext;
using detail::SceneOps;

namespace {

// Splits the two draw passes: queue 2500 still belongs to the opaque pass, 2501 is drawn after the
// skybox events.
constexpr int kOpaqueQueueMax = 2500;

// One material of a visible renderer, in draw order.
struct DrawItem {
  Renderer* renderer = nullptr;  // held by `visible` of the same level
  int material = 0;
  int queue = 0;
  std::uint32_t order = 0;  // scene order of the renderer
};

// The lists of one render, kept per nesting level so steady frames reuse their capacity.
struct Level {
  std::vector<std::shared_ptr<Renderer>> visible;
  std::vector<DrawItem> items;
};

// A render started from inside another takes the next entry of `levels`, so the lists of the outer
// render stay intact while it waits. nextOrder starts at 1 because an order of 0 marks a camera
// not yet registered.
struct CameraState {
  std::vector<std::weak_ptr<Camera>> cameras;  // creation order
  std::uint64_t nextOrder = 1;
  std::vector<std::shared_ptr<Camera>> frameList;
  std::vector<Ref<Camera>> rendering;  // the camera rendering now is the last
  std::array<Level, Camera::kMaxRenderNesting> levels;
  bool invertCulling = false;
  int antiAliasing = 0;
  bool compact = false;

  CameraState() {
    cameras.reserve(16);
    frameList.reserve(16);
    // RenderOne refuses deeper nesting before it pushes, so this capacity is never exceeded and
    // the push does not reallocate.
    rendering.reserve(Camera::kMaxRenderNesting);
  }
};

CameraState& State() {
  static auto* s = new CameraState;  // main thread only; never destroyed (it holds objects)
  return *s;
}

bool IsGLDevice(GraphicsDeviceType t) {
  return t == GraphicsDeviceType::OpenGLCore || t == GraphicsDeviceType::OpenGLES2 ||
         t == GraphicsDeviceType::OpenGLES3;
}

bool Alive(const Ref<RenderTexture>& t) { return t.get() && !t->IsDestroyed(); }

// True for a temporary texture that still exists but is no longer held. Such a texture may not be
// rendered into, which ResolveTarget enforces.
bool Released(const Ref<RenderTexture>& t) { return Alive(t) && t->isTemporary() && !t->isHeldTemporary(); }

bool RenderBefore(const std::shared_ptr<Camera>& a, const std::shared_ptr<Camera>& b);

}  // namespace

// The render sequence (Camera.h), with access to the camera's state.
struct CameraOps {
  static std::uint64_t Order(const Camera& c) { return c.order_; }
  static bool RenderOne(Camera& cam, bool manual);
  static bool RenderToCubemap(Camera& cam, Cubemap& cube, int faceMask);

 private:
  static void Cull(Camera& cam, Level& level);
  static void SortItems(Level& level);
  static void DrawRange(Camera& cam, Level& level, bool opaque);
  static void RunEvent(Camera& cam, CameraEvent event);
  static Material* ReplacementFor(Camera& cam, const Material& material);
  // The camera's render target, or false (refused) when it names a temporary given back.
  static bool ResolveTarget(Camera& cam, TargetBinding& binding, Ref<RenderTexture>& cameraTarget);
};

namespace {
// A lower depth renders first, so a camera of depth 1 draws after one of depth 0. Equal depths
// fall back to creation order, which keeps the result fixed although std::sort is not stable.
bool RenderBefore(const std::shared_ptr<Camera>& a, const std::shared_ptr<Camera>& b) {
  if (a->depth() != b->depth()) return a->depth() < b->depth();
  return CameraOps::Order(*a) < CameraOps::Order(*b);
}
}  // namespace

// ---- camera

Camera::Camera(const Camera& o)
    : Behaviour(o),
      depth_(o.depth_),
      clearFlags_(o.clearFlags_),
      backgroundColor_(o.backgroundColor_),
      cullingMask_(o.cullingMask_),
      targetTexture_(o.targetTexture_),
      fieldOfView_(o.fieldOfView_),
      nearClipPlane_(o.nearClipPlane_),
      farClipPlane_(o.farClipPlane_),
      orthographic_(o.orthographic_),
      orthographicSize_(o.orthographicSize_),
      aspect_(o.aspect_),
      aspectAssigned_(o.aspectAssigned_),
      usePhysicalProperties_(o.usePhysicalProperties_),
      sensorSize_(o.sensorSize_),
      lensShift_(o.lensShift_),
      gateFit_(o.gateFit_) {}

Camera::~Camera() = default;

// Registers the camera once; later calls return at the order_ test. It needs shared_from_this, so
// the camera must already be owned by a shared_ptr, which rules out doing this in the constructor.
void Camera::SyncLifecycle() {
  if (order_ != 0 || IsDestroyed()) return;
  auto& s = State();
  order_ = s.nextOrder++;
  s.cameras.push_back(std::static_pointer_cast<Camera>(shared_from_this()));
}

// Emptying buffers_ also ends a RunEvent loop that is walking it. The list entry is not erased
// here; the compact flag leaves that to the next RenderFrameCameras.
void Camera::OnComponentDestroy() {
  buffers_.clear();
  if (replacementMaterial_) DestroyImmediate(replacementMaterial_);
  replacementMaterial_ = nullptr;
  State().compact = true;
}

// Goes by creation order and not by depth: with two active tagged cameras, the one registered
// first wins. Null when there is none.
Ref<Camera> Camera::main() {
  for (const auto& w : State().cameras) {
    auto c = w.lock();
    if (c && c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return Ref<Camera>(c);
  }
  return nullptr;
}

Ref<Camera> Camera::current() {
  const auto& r = State().rendering;
  return r.empty() ? nullptr : r.back();
}

// Returns the active cameras in the order in which a frame renders them, since it sorts with the
// same comparison as RenderFrameCameras.
std::vector<Ref<Camera>> Camera::allCameras() {
  std::vector<std::shared_ptr<Camera>> list;
  for (const auto& w : State().cameras)
    if (auto c = w.lock(); c && c->isActiveAndEnabled()) list.push_back(std::move(c));
  std::sort(list.begin(), list.end(), RenderBefore);
  std::vector<Ref<Camera>> out;
  out.reserve(list.size());
  for (auto& c : list) out.emplace_back(std::move(c));
  return out;
}

int Camera::allCamerasCount() {
  int n = 0;
  for (const auto& w : State().cameras)
    if (auto c = w.lock(); c && c->isActiveAndEnabled()) ++n;
  return n;
}

// A target texture and target buffers exclude each other, so setting one drops the other, even
// when the new texture is null.
void Camera::set_targetTexture(Ref<RenderTexture> texture) {
  targetTexture_ = std::move(texture);
  targetsBuffers_ = false;
  colorBuffer_ = {};
  depthBuffer_ = {};
}

void Camera::SetTargetBuffers(const RenderBuffer& colorBuffer, const RenderBuffer& depthBuffer) {
  targetTexture_ = nullptr;
  colorBuffer_ = colorBuffer;
  depthBuffer_ = depthBuffer;
  // Two buffers without textures switch buffer targeting off again, so the camera goes back to
  // having no texture target.
  targetsBuffers_ = colorBuffer.texture.get() || depthBuffer.texture.get();
}

// Only the colour buffer gives a size. With a depth buffer alone, or once the target is destroyed,
// the screen's size is used.
int Camera::pixelWidth() const {
  if (targetsBuffers_ && Alive(colorBuffer_.texture)) return colorBuffer_.texture->width();
  if (!targetsBuffers_ && Alive(targetTexture_)) return targetTexture_->width();
  return Screen::width();
}

int Camera::pixelHeight() const {
  if (targetsBuffers_ && Alive(colorBuffer_.texture)) return colorBuffer_.texture->height();
  if (!targetsBuffers_ && Alive(targetTexture_)) return targetTexture_->height();
  return Screen::height();
}

float Camera::aspect() const {
  if (aspectAssigned_) return aspect_;
  const int w = pixelWidth(), h = pixelHeight();
  // Avoids a division by zero while the target or window has no area, and keeps the projection
  // finite.
  if (w <= 0 || h <= 0) return 1;
  return static_cast<float>(w) / static_cast<float>(h);
}

void Camera::set_aspect(float v) {
  aspect_ = v;
  aspectAssigned_ = true;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  if (worldToCameraAssigned_) return worldToCamera_;
  const auto t = transform();
  if (!t) return Matrix4x4::Scale({1, 1, -1});
  // View space looks down negative z, hence the flip: a point 5 units in front of the camera gets
  // view z = -5. The scale passed to TRS is one, so the scale of the transform does not distort
  // the view.
  return Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one()).inverse();
}

void Camera::set_worldToCameraMatrix(const Matrix4x4& m) {
  worldToCamera_ = m;
  worldToCameraAssigned_ = true;
}

Matrix4x4 Camera::projectionMatrix() const {
  if (projectionAssigned_) return projection_;
  const float a = aspect();
  if (orthographic_) {
    // The size is half the height of the view: size 5 with aspect 2 covers x from -10 to 10 and y
    // from -5 to 5.
    const float s = orthographicSize_;
    return Matrix4x4::Ortho(-s * a, s * a, -s, s, nearClipPlane_, farClipPlane_);
  }
  Matrix4x4 p = Matrix4x4::Perspective(fieldOfView_, a, nearClipPlane_, farClipPlane_);
  if (usePhysicalProperties_) {
    // Normalised coordinates run from -1 to 1, a width of 2, so a lens shift of 0.1 is written as
    // 0.2, a tenth of the view. An orthographic camera has returned above and ignores the shift.
    p(0, 2) = 2 * lensShift_.x;
    p(1, 2) = 2 * lensShift_.y;
  }
  return p;
}

void Camera::set_projectionMatrix(const Matrix4x4& m) {
  projection_ = m;
  projectionAssigned_ = true;
}

namespace {

// Pixels to normalised device coordinates; a side of 0 pixels counts as 1.
float ToNdc(float pixel, int size) { return pixel / static_cast<float>(size > 0 ? size : 1) * 2 - 1; }

}  // namespace

// x and y come out in pixels: a normalised x of 0 on a target 800 wide gives 400. z is the
// distance along the view direction in world units, not a depth buffer value, and
// ScreenToWorldPoint expects it in that form.
Vector3 Camera::WorldToScreenPoint(Vector3 position) const {
  const Matrix4x4 view = worldToCameraMatrix();
  const Vector3 ndc = (projectionMatrix() * view).MultiplyPoint(position);
  return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(pixelWidth()),
          (ndc.y * 0.5f + 0.5f) * static_cast<float>(pixelHeight()), -view.MultiplyPoint3x4(position).z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position) const {
  // The line of view-space points under the pixel, from the near to the far plane.
  const Matrix4x4 inverseProjection = projectionMatrix().inverse();
  const float x = ToNdc(position.x, pixelWidth()), y = ToNdc(position.y, pixelHeight());
  const Vector3 a = inverseProjection.MultiplyPoint({x, y, -1});
  const Vector3 b = inverseProjection.MultiplyPoint({x, y, 1});
  const float dz = b.z - a.z;
  // Finds where the line reaches view z = -position.z. With near 1, far 101 and a distance of 26,
  // a.z is -1 and dz is -100, so t = (-26 + 1) / -100 = 0.25. Distances outside the planes give t
  // below 0 or above 1, which is why the interpolation is unclamped.
  const float t = dz != 0 ? (-position.z - a.z) / dz : 0;
  return cameraToWorldMatrix().MultiplyPoint3x4(Vector3::LerpUnclamped(a, b, t));
}

// Unprojects the pixel on the near and far planes straight into world space. position.z is not
// used, and the ray starts on the near plane rather than at the camera's position.
Ray Camera::ScreenPointToRay(Vector3 position) const {
  const Matrix4x4 inverseViewProjection = (projectionMatrix() * worldToCameraMatrix()).inverse();
  const float x = ToNdc(position.x, pixelWidth()), y = ToNdc(position.y, pixelHeight());
  const Vector3 nearPoint = inverseViewProjection.MultiplyPoint({x, y, -1});
  const Vector3 farPoint = inverseViewProjection.MultiplyPoint({x, y, 1});
  return Ray(nearPoint, farPoint - nearPoint);
}

void Camera::SetReplacementShader(const Ref<Shader>& shader, const std::string& replacementTag) {
  if (!shader) {
    ResetReplacementShader();
    return;
  }
  // ReplacementFor reuses an existing material without comparing shaders, so one made for another
  // shader has to go here. Setting the same shader again keeps it and changes only the tag.
  if (replacementMaterial_ && replacementMaterial_->shader().get() != shader.get()) {
    DestroyImmediate(replacementMaterial_);
    replacementMaterial_ = nullptr;
  }
  replacementShader_ = shader;
  replacementTag_ = replacementTag;
}

void Camera::ResetReplacementShader() {
  replacementShader_ = nullptr;
  replacementTag_.clear();
  if (replacementMaterial_) DestroyImmediate(replacementMaterial_);
  replacementMaterial_ = nullptr;
}

// Buffers of one event run in the order they were added. Nothing filters duplicates, so a buffer
// added twice runs twice.
void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
  if (!buffer) return;
  buffers_.emplace_back(event, std::move(buffer));
}

// Removes every entry that matches both event and buffer, including duplicates; the same buffer
// stays attached to other events.
void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
  std::erase_if(buffers_, [&](const auto& e) { return e.first == event && e.second == buffer; });
}

void Camera::RemoveCommandBuffers(CameraEvent event) {
  std::erase_if(buffers_, [&](const auto& e) { return e.first == event; });
}

std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent event) const {
  std::vector<std::shared_ptr<CommandBuffer>> out;
  for (const auto& [e, b] : buffers_)
    if (e == event) out.push_back(b);
  return out;
}

// Passing true lets a disabled camera render on request, which the frame loop does not do.
bool Camera::Render() { return CameraOps::RenderOne(*this, true); }

bool Camera::RenderToCubemap(const Ref<Cubemap>& cubemap, int faceMask) {
  // A camera in the middle of a render is refused here, before its target and matrices are
  // replaced under the running render. A mask without any face bit counts as failure.
  if (!cubemap || IsDestroyed() || !gameObject() || rendering_ || (faceMask & Cubemap::kAllFaces) == 0) return false;
  return CameraOps::RenderToCubemap(*this, *cubemap, faceMask);
}

bool CameraOps::RenderToCubemap(Camera& cam, Cubemap& cube, int faceMask) {
  struct Saved {
    Ref<RenderTexture> targetTexture;
    bool targetsBuffers;
    Matrix4x4 view, projection;
    bool viewAssigned, projectionAssigned;
    float aspect;
    bool aspectAssigned;
  } saved{cam.targetTexture_, cam.targetsBuffers_, cam.worldToCamera_, cam.projection_,
          cam.worldToCameraAssigned_, cam.projectionAssigned_, cam.aspect_, cam.aspectAssigned_};
  // Undoes the per-face overrides. It is a plain call and not tied to scope, so a new exit between
  // the overrides and this call would leave the camera aimed at a cube face.
  const auto restore = [&] {
    cam.targetTexture_ = saved.targetTexture;
    cam.targetsBuffers_ = saved.targetsBuffers;
    cam.worldToCamera_ = saved.view;
    cam.projection_ = saved.projection;
    cam.worldToCameraAssigned_ = saved.viewAssigned;
    cam.projectionAssigned_ = saved.projectionAssigned;
    cam.aspect_ = saved.aspect;
    cam.aspectAssigned_ = saved.aspectAssigned;
  };
  bool all = true;
  for (int i = 0; i < Cubemap::kFaceCount; ++i) {
    // Bit i selects face i: a mask of 5 (binary 101) renders faces 0 and 2.
    if (!((faceMask >> i) & 1)) continue;
    const auto face = static_cast<CubemapFace>(i);
    const Ref<RenderTexture> target = cube.FaceTarget(face);
    const auto t = cam.transform();
    // Checked for each face because callbacks of the previous one may have destroyed the camera.
    // Returning is fine at this point, as the overrides of that face are already restored.
    if (!target || !t || cam.IsDestroyed()) return false;
    const Vector3 position = t->position();
    const Quaternion rotation = Quaternion::LookRotation(Cubemap::FaceForward(face), Cubemap::FaceUp(face));
    cam.targetTexture_ = target;
    cam.targetsBuffers_ = false;
    cam.worldToCamera_ = Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS(position, rotation, Vector3::one()).inverse();
    cam.worldToCameraAssigned_ = true;
    // A 90 degree view with aspect 1 spans exactly one side of a cube, so the six faces meet
    // without gap or overlap.
    cam.projection_ = Matrix4x4::Perspective(90, 1, cam.nearClipPlane_, cam.farClipPlane_);
    cam.projectionAssigned_ = true;
    cam.aspect_ = 1;
    cam.aspectAssigned_ = true;
    const bool rendered = RenderOne(cam, true);
    restore();
    // Counts successful renders per face; a failed face leaves its count alone, makes the result
    // false and does not stop the remaining faces.
    if (rendered) ++cube.renders_[static_cast<std::size_t>(i)];
    all = all && rendered;
  }
  return all;
}

// Cameras that already have an order are not listed again, because SyncLifecycle skips them;
// create new ones after a reset.
void Camera::ResetForTests() {
  auto& s = State();
  s.cameras.clear();
  s.nextOrder = 1;
  s.frameList.clear();
  s.rendering.clear();
  for (auto& l : s.levels) {
    l.visible.clear();
    l.items.clear();
  }
  s.invertCulling = false;
  s.antiAliasing = 0;
  onPreCull.Clear();
  onPreRender.Clear();
  onPostRender.Clear();
}

// ---- the render sequence

bool CameraOps::ResolveTarget(Camera& cam, TargetBinding& b, Ref<RenderTexture>& cameraTarget) {
  b = TargetBinding{};
  b.origin = BindingOrigin::Implicit;
  Ref<RenderTexture> color, depth;
  // A destroyed texture is treated as no texture. When targetsBuffers_ is set, targetTexture_ is
  // not consulted, even if both buffers are gone.
  if (cam.targetsBuffers_) {
    color = Alive(cam.colorBuffer_.texture) ? cam.colorBuffer_.texture : nullptr;
    depth = Alive(cam.depthBuffer_.texture) ? cam.depthBuffer_.texture : nullptr;
  } else if (Alive(cam.targetTexture_)) {
    color = depth = cam.targetTexture_;
  }
  for (const auto* t : {&color, &depth})
    if (Released(*t)) {
      RenderContext::Get().Fail(cam.label_ + " renders into the released temporary '" + (*t)->name() + "'");
      return false;
    }
  b.colors[0].texture = color;
  // Depth is bound separately only when it differs from colour. A plain target texture serves as
  // both, and two nulls also compare equal.
  if (depth.get() != color.get()) {
    b.separateDepth = true;
    b.depth.texture = depth;
  }
  cameraTarget = color;
  return true;
}

// Selects by enabled state and layer mask; there is no test against the view volume. The lists
// hold shared pointers, so a renderer stays in memory until RenderOne's Pop clears them.
void CameraOps::Cull(Camera& cam, Level& level) {
  level.visible.clear();
  level.items.clear();
  const unsigned mask = static_cast<unsigned>(cam.cullingMask_);
  if (mask == 0) return;
  SceneOps::VisitActiveComponents([&level, mask](const std::shared_ptr<Component>& c) {
    auto* r = dynamic_cast<Renderer*>(c.get());
    if (!r || !r->enabled()) return true;
    const auto go = r->gameObject();
    // Layer 8 with mask 0x100 gives (0x100 >> 8) & 1 = 1, so it is visible. Masking the layer with
    // 31 keeps the shift within the width of the mask, and the unsigned type makes it well defined
    // for a negative cullingMask_.
    if (go && (mask >> (static_cast<unsigned>(go->layer()) & 31u)) & 1u)
      level.visible.push_back(std::static_pointer_cast<Renderer>(c));
    return true;
  });
}

// Makes one item per non-null material. It runs after the OnWillRenderObject callbacks so that it
// sees their changes to materials and queues, and skips renderers they destroyed.
void CameraOps::SortItems(Level& level) {
  std::uint32_t order = 0;
  for (const auto& r : level.visible) {
    if (r->IsDestroyed()) continue;
    const auto& materials = r->sharedMaterials();
    for (std::size_t i = 0; i < materials.size(); ++i) {
      const Ref<Material>& m = materials[i];
      if (!m) continue;
      level.items.push_back({r.get(), static_cast<int>(i), m->renderQueue(), order});
    }
    ++order;
  }
  // Queue comes first, then scene order, then material index. The last two make the order
  // complete, so equal queues draw the same way each time; distance to the camera plays no part,
  // not even for transparent queues.
  std::sort(level.items.begin(), level.items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.order != b.order) return a.order < b.order;
    return a.material < b.material;
  });
}

// Returns the material itself when no replacement is set, null when the draw must be skipped
// because its shader lacks the tag, and otherwise the camera's replacement material. That one is
// built on first use and shared by all replaced draws, so values of the original material do not
// carry over.
Material* CameraOps::ReplacementFor(Camera& cam, const Material& material) {
  if (!cam.replacementShader_) return const_cast<Material*>(&material);
  if (!cam.replacementTag_.empty()) {
    const Shader* own = material.shader().get();
    if (!own || own->IsDestroyed() || own->GetTag(cam.replacementTag_).empty()) return nullptr;
  }
  if (!cam.replacementMaterial_) {
    cam.replacementMaterial_ = New<Material>(cam.replacementShader_);
    cam.replacementMaterial_->set_name(cam.replacementShader_->name());
    cam.replacementMaterial_->set_hideFlags(HideFlags::HideAndDontSave);
  }
  return cam.replacementMaterial_.get();
}

// Draws one side of the queue split. Command buffers and callbacks run between sorting and
// drawing, so renderer, object, mesh and material are looked up again instead of being trusted
// from the sorted item.
void CameraOps::DrawRange(Camera& cam, Level& level, bool opaque) {
  for (const DrawItem& item : level.items) {
    if ((item.queue <= kOpaqueQueueMax) != opaque) continue;
    Renderer* r = item.renderer;
    if (r->IsDestroyed() || !r->enabled()) continue;
    const auto go = r->gameObject();
    if (!go || !go->activeInHierarchy()) continue;
    const auto filter = go->GetComponent<MeshFilter>();
    const Ref<Mesh> mesh = filter ? filter->sharedMesh() : nullptr;
    const auto& materials = r->sharedMaterials();
    // The material list may have become shorter since SortItems stored the index.
    if (!mesh || static_cast<std::size_t>(item.material) >= materials.size()) continue;
    const Ref<Material>& own = materials[static_cast<std::size_t>(item.material)];
    if (!own) continue;
    Material* material = ReplacementFor(cam, *own);
    if (!material) continue;
    const Renderer::StaticBatch& batch = r->staticBatch();
    const bool batched = batch.subMeshCount > 0;
    // Batched geometry is placed relative to the batch root, or in world space without one, so the
    // object's own matrix must not be applied to it. The local must outlive DrawRenderer, since op
    // keeps its address.
    const Matrix4x4 matrix = batched ? (batch.root ? batch.root->localToWorldMatrix() : Matrix4x4::identity())
                                     : go->transform()->localToWorldMatrix();
    DrawOp op;
    op.mesh = mesh.get();
    op.material = material;
    op.matrix = &matrix;
    // Surplus materials draw the last submesh again: material 3 on a mesh with 2 submeshes uses
    // submesh 1. In a batch starting at submesh 4 with 2 submeshes, it uses 4 + 1 = 5.
    op.subMesh = batched ? batch.firstSubMesh + std::min(item.material, batch.subMeshCount - 1)
                         : std::max(0, std::min(item.material, mesh->subMeshCount() - 1));
    if (op.subMesh >= mesh->subMeshCount()) continue;  // the batch's mesh was replaced
    op.block = r->HasPropertyBlock() ? &r->propertyValues() : nullptr;
    RenderContext::Get().DrawRenderer(op, cam.label_);
  }
  if ((static_cast<unsigned>(cam.cullingMask_) & 1u) == 0) return;  // frame draws are on layer 0
  // Frame draws follow the renderers of the same pass whatever their queue: one with queue 1000
  // still comes after a renderer with queue 2000. Each goes out as a single instanced draw over
  // its matrices.
  for (const auto& d : RenderContext::Get().frameDraws()) {
    if (!d.material || !d.mesh || (d.material->renderQueue() <= kOpaqueQueueMax) != opaque) continue;
    Material* material = ReplacementFor(cam, *d.material);
    if (!material) continue;
    DrawOp op;
    op.mesh = d.mesh.get();
    op.material = material;
    op.matrix = d.matrices.data();
    op.instances = static_cast<int>(d.matrices.size());
    op.subMesh = d.subMesh;
    op.block = d.hasBlock ? &d.block : nullptr;
    RenderContext::Get().DrawRenderer(op, cam.label_);
  }
}

void CameraOps::RunEvent(Camera& cam, CameraEvent event) {
  // Index walk: a buffer's work cannot change the list, but a destroyed camera empties it.
  for (std::size_t i = 0; i < cam.buffers_.size(); ++i) {
    if (cam.buffers_[i].first != event) continue;
    // The copied pointer keeps the buffer alive while it executes, even if the camera's list is
    // emptied meanwhile.
    const std::shared_ptr<CommandBuffer> buffer = cam.buffers_[i].second;
    ExecutionScope scope;
    scope.buffer = buffer.get();
    scope.atCameraEvent = true;
    scope.event = event;
    scope.camera = &cam;
    RenderContext::Get().Execute(*buffer, scope);
  }
}

// Returns true only when the whole sequence ran. `manual` lifts the requirement that the camera be
// active and enabled; the limits on nesting and on re-entering the same camera hold either way.
bool CameraOps::RenderOne(Camera& cam, bool manual) {
  if (cam.IsDestroyed() || !cam.gameObject()) return false;
  auto& s = State();
  cam.label_.assign("camera '");
  cam.label_.append(cam.name());
  cam.label_.push_back('\'');
  // A callback may call Render on the camera that triggered it; without this test that would
  // recurse.
  if (cam.rendering_) {
    RenderContext::Get().Fail(cam.label_ + " is already rendering");
    return false;
  }
  // The depth of the stack before the push is also the index of this render's lists: 0 for an
  // outermost render, 1 for one started from its callbacks.
  const std::size_t nesting = s.rendering.size();
  if (nesting >= static_cast<std::size_t>(Camera::kMaxRenderNesting)) {
    RenderContext::Get().Fail(cam.label_ + ": renders nested deeper than " +
                              std::to_string(Camera::kMaxRenderNesting));
    return false;
  }
  const Ref<Camera> self = RefOf(&cam);
  s.rendering.push_back(self);
  cam.rendering_ = true;
  Level& level = s.levels[nesting];
  // The destructor does the cleanup on every return below. A leftover stack entry would make
  // Camera::current wrong and use up a nesting level, and a set rendering_ would block the camera
  // for good.
  struct Pop {
    CameraState& s;
    Camera& cam;
    Level& level;
    ~Pop() {
      level.visible.clear();  // holds no renderer past the render
      level.items.clear();
      s.rendering.pop_back();
      cam.rendering_ = false;
    }
  } pop{s, cam, level};
  const auto gone = [&] { return cam.IsDestroyed() || !cam.gameObject(); };

  // 1. pre-cull
  detail::Safely([&] { Camera::onPreCull.Invoke(self); });
  if (auto go = cam.gameObject()) SceneOps::SendToObject(*go, &MonoBehaviour::OnPreCull);
  // If a pre-cull callback disables the camera, a frame render stops here while a manual one
  // continues.
  if (gone() || (!manual && !cam.isActiveAndEnabled())) return false;

  // 2. culling and the renderers' callbacks
  Cull(cam, level);
  for (std::size_t i = 0; i < level.visible.size(); ++i) {
    const auto go = level.visible[i]->gameObject();
    if (go && !level.visible[i]->IsDestroyed()) SceneOps::SendToObject(*go, &MonoBehaviour::OnWillRenderObject);
    if (gone()) return false;
  }
  // Nested renders used the levels above this one only.
  SortItems(level);

  // 3. before render
  if (auto go = cam.gameObject()) SceneOps::SendToObject(*go, &MonoBehaviour::OnPreRender);
  detail::Safely([&] { Camera::onPreRender.Invoke(self); });
  if (gone()) return false;

  // 4. target and clear
  TargetBinding binding;
  Ref<RenderTexture> cameraTarget;
  // The last early return. From BeginCamera on, the code runs through to EndCamera, so the begin
  // and end calls on context and device stay paired.
  if (!ResolveTarget(cam, binding, cameraTarget)) return false;
  CameraRenderOp op;
  op.camera = &cam;
  op.color = binding.colors[0];
  op.depth = binding.depth;
  op.separateDepth = binding.separateDepth;
  op.manual = manual;
  op.invertCulling = s.invertCulling;
  op.replacement = cam.replacementShader_ ? cam.replacementShader_.get() : nullptr;
  op.replacementTag = op.replacement ? RenderNameId(cam.replacementTag_) : 0;
  op.nesting = static_cast<int>(nesting);
  auto& ctx = RenderContext::Get();
  CurrentRenderDevice().BeginCamera(op);
  ctx.BeginCamera(binding, cameraTarget);
  ClearOp clear;
  clear.background = cam.backgroundColor_;
  // Skybox clears to the background colour just as SolidColor does. Depth is cleared for every
  // flag but Nothing, so a depth-only camera draws over the existing picture.
  clear.color = cam.clearFlags_ == CameraClearFlags::Skybox || cam.clearFlags_ == CameraClearFlags::SolidColor;
  clear.depth = cam.clearFlags_ != CameraClearFlags::Nothing;
  ctx.ClearTargets(clear, cam.label_);

  // 5. the forward sequence
  static constexpr CameraEvent kBeforeSky[] = {CameraEvent::AfterForwardOpaque, CameraEvent::BeforeImageEffectsOpaque,
                                               CameraEvent::AfterImageEffectsOpaque, CameraEvent::BeforeSkybox,
                                               CameraEvent::AfterSkybox, CameraEvent::BeforeForwardAlpha};
  static constexpr CameraEvent kAfterAlpha[] = {CameraEvent::AfterForwardAlpha, CameraEvent::BeforeHaloAndLensFlares,
                                                CameraEvent::AfterHaloAndLensFlares, CameraEvent::BeforeImageEffects,
                                                CameraEvent::AfterImageEffects, CameraEvent::AfterEverything};
  RunEvent(cam, CameraEvent::BeforeForwardOpaque);
  DrawRange(cam, level, true);
  for (CameraEvent e : kBeforeSky) RunEvent(cam, e);
  DrawRange(cam, level, false);
  for (CameraEvent e : kAfterAlpha) RunEvent(cam, e);

  // 6. after render, still on the camera's target
  if (auto go = cam.gameObject()) SceneOps::SendToObject(*go, &MonoBehaviour::OnPostRender);
  detail::Safely([&] { Camera::onPostRender.Invoke(self); });
  ctx.EndCamera();
  CurrentRenderDevice().EndCamera(op);
  return true;
}

void detail::RenderFrameCameras() {
  auto& s = State();
  if (s.compact) {
    std::erase_if(s.cameras, [](const std::weak_ptr<Camera>& w) {
      auto c = w.lock();
      return !c || c->IsDestroyed();
    });
    s.compact = false;
  }
  // The list is a snapshot: a camera enabled or given a new depth during the loop takes effect at
  // the next call. Its shared pointers keep the listed cameras in memory while callbacks run.
  s.frameList.clear();
  for (const auto& w : s.cameras)
    if (auto c = w.lock(); c && c->isActiveAndEnabled()) s.frameList.push_back(std::move(c));
  std::sort(s.frameList.begin(), s.frameList.end(), RenderBefore);
  // A camera switched off by an earlier camera's callbacks does not render.
  for (std::size_t i = 0; i < s.frameList.size(); ++i)
    if (const auto& c = s.frameList[i]; c->isActiveAndEnabled()) CameraOps::RenderOne(*c, false);
  s.frameList.clear();
}

// ---- render settings

bool GL::invertCulling() { return State().invertCulling; }

void GL::set_invertCulling(bool value) {
  auto& s = State();
  // The device hears about real changes only; writing the same value again sends nothing.
  if (s.invertCulling == value) return;
  s.invertCulling = value;
  CurrentRenderDevice().SettingChanged(SettingWrite{SettingWrite::Kind::InvertCulling, value ? 1 : 0});
}

// Adapts a projection with OpenGL conventions to the current device; OpenGL devices get it back
// unchanged.
Matrix4x4 GL::GetGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture) {
  if (IsGLDevice(SystemInfo::graphicsDeviceType())) return projection;
  Matrix4x4 p = projection;
  for (int col = 0; col < 4; ++col) {
    // Maps depth from -1..1 to 0..1 as z' = 0.5z + 0.5w: z = -w becomes 0 and z = w stays w, which
    // is 1 after the divide. Rows are read from the untouched input, and y is negated only for
    // render textures.
    p(2, col) = 0.5f * projection(2, col) + 0.5f * projection(3, col);
    if (renderIntoTexture) p(1, col) = -projection(1, col);
  }
  return p;
}

int QualitySettings::antiAliasing() { return State().antiAliasing; }

void QualitySettings::set_antiAliasing(int samples) {
  auto& s = State();
  // Clamped before the comparison, so -1 while the setting is 0 counts as no change.
  const int v = std::max(0, samples);
  if (s.antiAliasing == v) return;
  s.antiAliasing = v;
  CurrentRenderDevice().SettingChanged(SettingWrite{SettingWrite::Kind::AntiAliasing, v});
}

}  // namespace engine
