/*
 * Renders the scene mirrored about the object's own plane into a half-size temporary and hands
 * that image to the surface's shared material. Start finds the camera and material;
 * OnWillRenderObject then drives each frame, choosing the target before RenderReflectionFor runs,
 * because that method passes m_renderTexture on to the camera's store action. The static helpers
 * build the mirror and the clipped projection. A size change and destruction both give the target
 * back through ReleaseTarget.
 */
#include "render/PlanarReflection.h"

#include <cmath>

#include "engine/Device.h"
#include "engine/GameObject.h"
#include "engine/Renderer.h"
#include "engine/Transform.h"
#include "render/CameraManager.h"
#include "render/CameraTargetStoreAction.h"

namespace QelGame {

using engine::Matrix4x4;
using engine::Vector3;
using engine::Vector4;

// Both lookups happen once. If there is no rig yet, the reflection camera stays null and
// OnWillRenderObject stops right after setting the layer.
void PlanarReflection::Start() {
  if (const auto rig = CameraManager::instance()) m_reflectionCamera = rig->reflectionCamera();
  if (!shareMaterial)
    if (const auto go = gameObject())
      if (const auto r = go->GetComponent<engine::Renderer>()) shareMaterial = r->sharedMaterial();
}

void PlanarReflection::OnWillRenderObject() {
  const auto rig = CameraManager::instance();
  const engine::Ref<engine::Camera> c = engine::Camera::current();
  // Also ends recursion: the Render call further down can bring this callback back with the
  // reflection camera as the current one.
  if (!rig || !c || c != rig->sceneCamera()) return;
  if (const auto go = gameObject()) go->set_layer(kReflectiveLayer);
  if (!m_reflectionCamera) return;
  m_reflectionCamera->set_targetTexture(GetRenderTexture(*c));
  if (!shareMaterial) return;
  RenderReflectionFor(*c, *m_reflectionCamera);
  // Both references are tested again because the nested render runs in between and shareMaterial
  // is public.
  if (m_reflectionCamera && shareMaterial) shareMaterial->SetTexture(kReflectionTex, m_reflectionCamera->targetTexture());
}

void PlanarReflection::OnDestroy() { ReleaseTarget(); }

engine::Ref<engine::RenderTexture> PlanarReflection::GetRenderTexture(const engine::Camera& c) {
  // Half the camera's size; at least one texel, as the pool refuses an empty target.
  const int w = std::max(1, c.pixelWidth() / 2);
  const int h = std::max(1, c.pixelHeight() / 2);
  // Halves are whole numbers, so 1920 x 1080 gives 960 x 540 and a height of 1081 still gives 540
  // and keeps the target.
  if (m_renderTexture && m_renderTexture->width() == w && m_renderTexture->height() == h) return m_renderTexture;
  ReleaseTarget();
  const auto format = engine::SystemInfo::SupportsRenderTextureFormat(engine::RenderTextureFormat::RGB565)
                          ? engine::RenderTextureFormat::RGB565
                          : engine::RenderTextureFormat::Default;
  m_renderTexture = engine::RenderTexture::GetTemporary(w, h, 16, format);
  if (m_renderTexture) {
    m_renderTexture->set_name("WaterReflection");
    m_renderTexture->set_hideFlags(engine::HideFlags::DontSave);
  }
  return m_renderTexture;
}

void PlanarReflection::ReleaseTarget() {
  // The local reference keeps the texture alive while it is detached, and the cleared member makes
  // a second call return at once. Each holder is compared with it first, so a different target set
  // by someone else stays.
  const engine::Ref<engine::RenderTexture> rt = std::move(m_renderTexture);
  m_renderTexture = nullptr;
  if (!rt) return;
  if (m_reflectionCamera) {
    if (m_reflectionCamera->targetTexture() == rt) m_reflectionCamera->set_targetTexture(nullptr);
    if (const auto go = m_reflectionCamera->gameObject())
      if (const auto action = go->GetComponent<CameraTargetStoreAction>(); action && action->targetTexture() == rt)
        action->set_targetTexture(nullptr);
  }
  if (shareMaterial && shareMaterial->GetTexture(kReflectionTex) == engine::Ref<engine::Texture>(rt))
    shareMaterial->SetTexture(kReflectionTex, nullptr);
  if (rt->isHeldTemporary()) engine::RenderTexture::ReleaseTemporary(rt);
}

// Needs a unit normal. For the plane y = 2, p is (0, 1, 0, -2) and row 1 becomes (0, -1, 0, 4), so
// a point at y = 5 lands at -5 + 4 = -1.
Matrix4x4 PlanarReflection::CalculateReflectionMatrix(Vector4 p) {
  Matrix4x4 r;
  r.SetRow(0, {1 - 2 * p.x * p.x, -2 * p.x * p.y, -2 * p.x * p.z, -2 * p.w * p.x});
  r.SetRow(1, {-2 * p.y * p.x, 1 - 2 * p.y * p.y, -2 * p.y * p.z, -2 * p.w * p.y});
  r.SetRow(2, {-2 * p.z * p.x, -2 * p.z * p.y, 1 - 2 * p.z * p.z, -2 * p.w * p.z});
  r.SetRow(3, {0, 0, 0, 1});
  return r;
}

Vector4 PlanarReflection::CameraSpacePlane(const engine::Camera& cam, Vector3 pos, Vector3 normal,
                                           float sideSign) const {
  const Vector3 o = pos + normal * clipPlaneOffset;
  const Matrix4x4 m = cam.worldToCameraMatrix();
  const Vector3 q = m.MultiplyPoint(o);
  // The normal is turned as a direction, without translation. The last component returned makes
  // n.x + w zero on the plane, and a sideSign of -1 flips both parts together.
  const Vector3 n = m.MultiplyVector(normal).normalized() * sideSign;
  return {n.x, n.y, n.z, -Vector3::Dot(q, n)};
}

Matrix4x4 PlanarReflection::CalculateObliqueMatrix(const Matrix4x4& projection, Vector4 clip) {
  // The view-space point that projects to the far corner on the side the plane faces; its clip w
  // is 1.
  const Vector4 s = projection.inverse() * Vector4{Sgn(clip.x), Sgn(clip.y), 1, 1};
  const float dot = Vector4::Dot(clip, s);
  // A plane through the eye (or a singular projection) has no oblique form.
  if (dot == 0 || !std::isfinite(dot)) return projection;
  // Scaled so that k.s = 2. Replacing the third row by k minus the fourth gives depth 2 - 1 = 1 =
  // w at that corner, the far limit, and depth -w on the plane itself, the near limit.
  const Vector4 k = clip * (2.0f / dot);
  Matrix4x4 r = projection;
  r.m[2] = k.x - r.m[3];
  r.m[6] = k.y - r.m[7];
  r.m[10] = k.z - r.m[11];
  r.m[14] = k.w - r.m[15];
  for (float v : r.m)
    if (!std::isfinite(v)) return projection;
  return r;
}

void PlanarReflection::RenderReflectionFor(engine::Camera& c, engine::Camera& reflectionCamera) {
  const auto own = transform();
  const auto camT = c.transform();
  const auto rt = reflectionCamera.transform();
  const auto go = reflectionCamera.gameObject();
  if (!own || !camT || !rt || !go) return;
  // Mirroring reverses triangle winding, so culling is inverted. The destructor switches it back
  // to normal however the function is left, and the early return above comes before it is touched.
  struct Culling {
    Culling() { engine::GL::set_invertCulling(true); }
    ~Culling() { engine::GL::set_invertCulling(false); }
  } culling;
  const Vector3 n = own->up();
  const Vector3 p = own->position();
  // Lifts the mirror plane by clipPlaneOffset, the same plane CameraSpacePlane clips at: a surface
  // at y = 2 with offset 0.07 gives d = -2.07.
  const float d = -Vector3::Dot(n, p) - clipPlaneOffset;
  const Matrix4x4 reflection = CalculateReflectionMatrix({n.x, n.y, n.z, d});
  // Mirrors the world first, then applies the scene camera's view. This must precede
  // CameraSpacePlane, which reads the matrix back from the reflection camera.
  reflectionCamera.set_worldToCameraMatrix(c.worldToCameraMatrix() * reflection);
  const Vector4 clip = CameraSpacePlane(reflectionCamera, p, n, 1.0f);
  reflectionCamera.set_projectionMatrix(CalculateObliqueMatrix(c.projectionMatrix(), clip));
  rt->set_position(reflection.MultiplyPoint(camT->position()));
  const Vector3 e = camT->eulerAngles();
  rt->set_eulerAngles({-e.x, e.y, e.z});
  auto action = go->GetComponent<CameraTargetStoreAction>();
  // Added once and then reused; a component that was already there keeps its own discardDepth.
  if (!action) {
    action = go->AddComponent<CameraTargetStoreAction>();
    if (action) action->discardDepth = true;
  }
  if (action) action->set_targetTexture(m_renderTexture);
  reflectionCamera.Render();
}

}  // namespace QelGame
