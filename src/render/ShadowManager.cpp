/*
 * Setters only record what is wanted and raise m_dirty; the work waits for the next Update. There
 * ToggleCameras turns the flags into camera states, pooled maps and keywords, then UpdateCameras
 * moves the cameras and publishes what the shaders read. m_enabledL2 holds the caller's wish,
 * while m_supportAndEnabledL2 also needs the map's consent and is what the tick obeys. The engine
 * later calls back into CustomStoreActionL2B, which runs the blur commands recorded when the maps
 * were taken.
 */
#include "render/ShadowManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Device.h"
#include "engine/GameObject.h"
#include "engine/Graphics.h"
#include "engine/Shader.h"
#include "engine/Texture.h"
#include "engine/Transform.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "render/CameraManager.h"
#include "render/CommandBufferEx.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

using engine::Camera;
using engine::Ref;
using engine::RenderTexture;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

constexpr const char* kRenderType = "RenderType";

bool ResolutionAllowed(int resolution) {
  if (resolution >= 1 && resolution <= engine::Texture::kMaxSize) return true;
  Logger::LogError("ShadowManager: a shadow-map resolution of " + std::to_string(resolution) +
                   " is refused (1 to " + std::to_string(engine::Texture::kMaxSize) + ")");
  return false;
}

void SetKeyword(const std::string& keyword, bool enabled) {
  if (enabled)
    Shader::EnableKeyword(keyword);
  else
    Shader::DisableKeyword(keyword);
}

// Puts a texture back in the temporary pool if it came from there, and clears the caller's
// reference in either case, so a second call does nothing. Detach cameras from the texture first,
// as the pool may hand it to another user.
void Give(Ref<RenderTexture>& texture) {
  if (texture && texture->isHeldTemporary()) RenderTexture::ReleaseTemporary(texture);
  texture = nullptr;
}

// The result may be null, in which case filter and name are skipped and the caller's map stays
// empty. Whatever is taken here must go back through Give.
Ref<RenderTexture> Take(int resolution, int depth, engine::RenderTextureFormat format, engine::FilterMode filter,
                        const char* name) {
  auto t = RenderTexture::GetTemporary(resolution, resolution, depth, format);
  if (t) {
    t->set_filterMode(filter);
    t->set_name(name);
  }
  return t;
}

// The world-to-camera matrix stands on the right, so a world position passes through camera space
// before it is projected.
engine::Matrix4x4 LightViewProjection(const Camera& camera) {
  return engine::GL::GetGPUProjectionMatrix(camera.projectionMatrix(), false) * camera.worldToCameraMatrix();
}

Vector4 Point(Vector3 p) { return {p.x, p.y, p.z, 0}; }

}  // namespace

// After Clear has dropped the singleton, the next call makes a new manager with default settings,
// not set up.
std::shared_ptr<ShadowManager> ShadowManager::instance() {
  if (!s_instance) s_instance = std::make_shared<ShadowManager>();
  return s_instance;
}

bool ShadowManager::supportL1() { return engine::SystemInfo::SupportsRenderTextureFormat(RT_FORMAT_L1); }
bool ShadowManager::supportL2() { return engine::SystemInfo::SupportsRenderTextureFormat(RT_FORMAT_L2); }

// ---- operations

void ShadowManager::EnableCascadeLevel1(bool enabled) {
  // The early return on an unchanged value also means that a failed set-up is not tried again by
  // repeating the same call; the level has to change first.
  if (!supportL1() || m_enabledL1 == enabled) return;
  m_enabledL1 = enabled;
  CheckInit();
  m_dirty = true;
}

// The wish is kept even when the map forbids L2. Switched on before a map has loaded, m_enabledL2
// is true and m_supportAndEnabledL2 false; OnSceneLoaded combines the two again once the map's
// setting is known.
void ShadowManager::EnableCascadeLevel2(bool enabled) {
  if (!supportL2() || m_enabledL2 == enabled) return;
  m_enabledL2 = enabled;
  m_supportAndEnabledL2 = enabled && m_supportL2;
  if (!m_supportL2) return;
  CheckInit();
  m_dirty = true;
}

void ShadowManager::SetShadowMapResolution(int resolution) {
  // Checked here as well as in the two setters, so that a refused value is logged once and not
  // twice.
  if (!ResolutionAllowed(resolution)) return;
  SetShadowMapResolutionL1(resolution);
  SetShadowMapResolutionL2(resolution);
}

void ShadowManager::SetShadowMapResolutionL1(int resolution) {
  if (!ResolutionAllowed(resolution) || m_shadowMapResolutionL1 == resolution) return;
  m_shadowMapResolutionL1 = resolution;
  m_dirty = true;
  // The dirty flag alone would keep the old texture, because UpdateRenderTextures replaces an
  // existing map only when this flag is set or the level is off.
  m_resolutionChangedL1 = true;
}

void ShadowManager::SetShadowMapResolutionL2(int resolution) {
  if (!ResolutionAllowed(resolution) || m_shadowMapResolutionL2 == resolution) return;
  m_shadowMapResolutionL2 = resolution;
  m_dirty = true;
  m_resolutionChangedL2 = true;
}

// The size is stored even without a camera; InitCameras applies it later.
void ShadowManager::SetCameraSizeL1(float size) {
  m_cameraSizeL1 = size;
  if (m_cameraL1) m_cameraL1->set_orthographicSize(size);
}

// Both L2 cameras must have the same size: they draw into one map, and only the matrix of L2b is
// published for it.
void ShadowManager::SetCameraSizeL2(float size) {
  m_cameraSizeL2 = size;
  if (m_cameraL2b) m_cameraL2b->set_orthographicSize(size);
  if (m_cameraL2a) m_cameraL2a->set_orthographicSize(size);
}

void ShadowManager::Pause() {
  if (m_paused) return;
  m_paused = true;
  m_dirty = true;
}

void ShadowManager::Resume() {
  if (!m_paused) return;
  m_paused = false;
  // Update switched the cameras off while paused, and ToggleCameras does nothing on a tick that is
  // not dirty, so without this the L1 camera would stay off.
  m_dirty = true;
}

// With a null mapRootInfo the previous map's settings stay in force, but the optimised flag and
// the shaders still change.
void ShadowManager::OnSceneLoaded(const Ref<MapRootInfo>& mapRootInfo, bool optimizedMap) {
  if (mapRootInfo) {
    m_supportL2 = mapRootInfo->shadowEnable;
    m_supportAndEnabledL2 = mapRootInfo->shadowEnable && m_enabledL2;
    // Model shadows are on by default: only a map that has realtime settings with
    // entityShadowCombine set turns them off.
    m_supportModelShadow = !(mapRootInfo->realtimeShadowSetting && mapRootInfo->realtimeShadowSetting->entityShadowCombine);
    m_shadowDirection = mapRootInfo->shadowDirection;
    m_shadowAngle = mapRootInfo->shadowAngle;
    m_dirty = true;
    m_mapChanged = true;
  }
  m_optimizedMap = optimizedMap;
  ChooseL2Shaders();
}

// ---- set-up

void ShadowManager::CheckInit() {
  if (m_inited) return;
  const auto rig = CameraManager::instance();
  const Ref<Camera> l1 = rig ? rig->shadowCameraL1() : nullptr;
  const auto parent = l1 && l1->transform() ? l1->transform()->parent() : nullptr;
  // Everything is checked before any member is assigned, so a failure leaves the manager untouched
  // and a later call can try again.
  if (!rig || !l1 || !rig->shadowCameraL2a() || !rig->shadowCameraL2b() || !parent) {
    Logger::LogError("ShadowManager: the camera rig has no shadow cameras or the L1 camera has no parent; shadows stay off");
    return;
  }
  m_inited = true;
  m_cameraL1 = l1;
  m_cameraL2a = rig->shadowCameraL2a();
  m_cameraL2b = rig->shadowCameraL2b();
  m_materialBlur = ShaderManager::CreateMaterial("Hidden/Qel/ShadowBlur");
  m_materialBackup = ShaderManager::CreateMaterial("Hidden/Qel/ShadowBackup");
  for (const auto& m : {m_materialBlur, m_materialBackup})
    if (m) m->set_hideFlags(engine::HideFlags::HideAndDontSave);
  InitCameras();
  // An existing helper is reused, so that the parent does not gain a second one that would tick
  // the manager twice a frame.
  m_lateUpdateHelper = parent->gameObject()->GetComponent<LateUpdateHelper>();
  if (!m_lateUpdateHelper) m_lateUpdateHelper = parent->gameObject()->AddComponent<LateUpdateHelper>();
  if (m_lateUpdateHelper) m_lateUpdateHelper->SetLateUpdateFunc(&ShadowManager::Tick);
}

// Needs all three cameras, which CheckInit has just assigned.
void ShadowManager::InitCameras() {
  m_cameraTargetStoreActionL1 = CameraTargetStoreAction::GetOrCreate(m_cameraL1->gameObject());
  if (m_cameraTargetStoreActionL1) m_cameraTargetStoreActionL1->discardDepth = true;
  // The weak reference locks only if a shared_ptr owns the manager, as instance() arranges;
  // otherwise the callback would do nothing and L2 would go without its blur.
  m_cameraTargetStoreActionL2b = CameraTargetStoreAction::GetOrCreate(m_cameraL2b->gameObject());
  // The action outlives a dropped manager: it reaches the manager only while it exists.
  if (m_cameraTargetStoreActionL2b)
    m_cameraTargetStoreActionL2b->set_custom([weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->CustomStoreActionL2B();
    });
  SetCameraSizeL1(m_cameraSizeL1);
  SetCameraSizeL2(m_cameraSizeL2);
  m_cameraL1->SetReplacementShader(ShaderManager::Get("Hidden/Qel/ShadowDepthL1"), kRenderType);
  ChooseL2Shaders();
  // Both buffers start empty and are refilled in place by UpdateRenderTextures, so the camera
  // keeps the same buffer when maps change. Only the backup buffer is attached to a camera; the
  // blur buffer is run by hand in CustomStoreActionL2B.
  m_bufferL2BackupA = std::make_shared<engine::CommandBuffer>("ShadowBackupA");
  m_bufferL2BlurB = std::make_shared<engine::CommandBuffer>("ShadowBlurB");
  m_cameraL2b->AddCommandBuffer(engine::CameraEvent::BeforeForwardOpaque, m_bufferL2BackupA);
}

// Called both at set-up and after a map load, in whichever order they come; before set-up the
// cameras are null and only m_optimizedMap is remembered.
void ShadowManager::ChooseL2Shaders() {
  if (m_cameraL2a)
    m_cameraL2a->SetReplacementShader(
        ShaderManager::Get(m_optimizedMap ? "Hidden/Qel/ShadowDepthL2AOptimized" : "Hidden/Qel/ShadowDepthL2AOrigin"),
        kRenderType);
  if (m_cameraL2b)
    m_cameraL2b->SetReplacementShader(
        ShaderManager::Get(m_optimizedMap ? "Hidden/Qel/ShadowDepthL2B" : "Hidden/Qel/ShadowDepthL2BOrigin"),
        kRenderType);
}

// ---- ticks

void ShadowManager::Tick() { instance()->Update(); }

void ShadowManager::SetCamerasOff() {
  for (const auto& c : {m_cameraL1, m_cameraL2b, m_cameraL2a})
    if (c) c->set_enabled(false);
}

void ShadowManager::Update() {
  // Returning here leaves m_dirty set, so changes made during a pause are applied on the first
  // tick after Resume.
  if (m_paused) {
    SetCamerasOff();
    return;
  }
  ToggleCameras();
  UpdateCameras();
  // Cleared last because UpdateCameras passes m_dirty on to force an L2 render. Cleared earlier, a
  // newly taken map could stay undrawn until the view had moved far enough.
  m_dirty = false;
}

void ShadowManager::ToggleCameras() {
  if (!m_dirty) return;
  const auto rig = CameraManager::instance();
  if (m_mapChanged && rig) {
    if (const auto root = rig->shadowCameraRotationL2(); root && !CUSTOM_CAMERA_L2_ROTATION)
      root->set_localEulerAngles({m_shadowAngle, m_shadowDirection, 45});
    if (const auto root = rig->shadowCameraRotationL1(); root && !CUSTOM_CAMERA_L1_ROTATION) {
      // With the default limit of 35 the pitch stays within 55 to 125: a map angle of 30 gives 55
      // here, while the L2 root above takes 30 unchanged. The limit must not be negative, as
      // std::clamp needs ordered bounds.
      const float pitch = std::clamp(m_shadowAngle, 90 - CAMERA_L1_MAX_ANGLE, 90 + CAMERA_L1_MAX_ANGLE);
      root->set_localEulerAngles({pitch, m_shadowDirection, 45});
    }
  }
  if (m_cameraL1) m_cameraL1->set_enabled(m_enabledL1);
  if (m_cameraL2b) m_cameraL2b->set_enabled(m_supportAndEnabledL2);
  if (m_cameraL2a) m_cameraL2a->set_enabled(m_supportAndEnabledL2);
  UpdateRenderTextures();
  // Follows L1 alone, so it is set even when L2 is on.
  SetKeyword(ShaderKeywords::QEL_SHADOW_OFF, !m_enabledL1);
  SetKeyword(ShaderKeywords::QEL_SHADOW_SCENE, m_supportAndEnabledL2);
  SetKeyword(ShaderKeywords::QEL_MODEL_SELF_SHADOW, m_supportAndEnabledL2 && m_supportModelShadow);
}

// Works in three steps: give back maps that are stale or unwanted, take the missing ones, then
// rewire cameras, globals and buffers for a level that changed. Going from 512 to 1024 passes
// through all three in one call; switching a level off skips the taking, so the rewiring publishes
// null in place of the returned map.
void ShadowManager::UpdateRenderTextures() {
  const ShaderIDs& ids = ShaderIDs::Get();
  bool changedL1 = false;
  bool changedL2 = false;
  if (m_shadowMapL1 && (m_resolutionChangedL1 || !m_enabledL1)) {
    if (m_cameraL1) m_cameraL1->set_targetTexture(nullptr);
    if (m_cameraTargetStoreActionL1) m_cameraTargetStoreActionL1->set_targetTexture(nullptr);
    Give(m_shadowMapL1);
    changedL1 = true;
  }
  if (m_enabledL1 && !m_shadowMapL1) {
    m_shadowMapL1 = Take(m_shadowMapResolutionL1, DEPTH_BUFFER_SIZE_L1, RT_FORMAT_L1, engine::FilterMode::Point,
                         "RenderTexture_ShadowMapL1");
    changedL1 = true;
  }
  if (m_shadowMapL2 && (m_resolutionChangedL2 || !m_supportAndEnabledL2)) {
    for (const auto& c : {m_cameraL2a, m_cameraL2b})
      if (c) c->set_targetTexture(nullptr);
    Give(m_shadowMapL2);
    // The blur texture matches the L2 map in size and format, so the two are taken and given back
    // together.
    Give(m_blurTemp);
    changedL2 = true;
  }
  if (m_supportAndEnabledL2 && !m_shadowMapL2) {
    m_shadowMapL2 = Take(m_shadowMapResolutionL2, DEPTH_BUFFER_SIZE_L2, RT_FORMAT_L2, engine::FilterMode::Bilinear,
                         "RenderTexture_ShadowMapL2");
    m_blurTemp = Take(m_shadowMapResolutionL2, 0, RT_FORMAT_L2, engine::FilterMode::Bilinear,
                      "RenderTexture_ShadowMapBlur");
    changedL2 = true;
  }
  // Cleared even when a level is off, since the next Take reads the current resolution anyway.
  m_resolutionChangedL1 = false;
  m_resolutionChangedL2 = false;
  if (changedL1) {
    if (m_cameraL1) m_cameraL1->set_targetTexture(m_shadowMapL1);
    if (m_cameraTargetStoreActionL1) m_cameraTargetStoreActionL1->set_targetTexture(m_shadowMapL1);
    Shader::SetGlobalTexture(ids.LightDepthTextureL1, m_shadowMapL1);
  }
  if (changedL2) {
    for (const auto& c : {m_cameraL2a, m_cameraL2b})
      if (c) c->set_targetTexture(m_shadowMapL2);
    // m_blurTemp serves twice: the backup buffer copies the shared map into it before L2b draws
    // opaque geometry, then the blur uses it as its intermediate. The copy therefore lasts only
    // until the blur runs.
    Shader::SetGlobalTexture(ids.LightDepthTextureL2a, m_blurTemp);
    Shader::SetGlobalTexture(ids.LightDepthTextureL2b, m_shadowMapL2);
    // Without maps (L2 off) the buffers stay empty rather than blit between nothing and the screen.
    if (m_bufferL2BackupA) {
      // Commands add up in a buffer, and the old ones refer to maps already given back, so it is
      // emptied before recording.
      m_bufferL2BackupA->Clear();
      if (m_shadowMapL2 && m_blurTemp)
        CommandBufferEx::BlitFullscreenTriangle(*m_bufferL2BackupA, m_shadowMapL2, m_blurTemp, m_materialBackup, false);
    }
    if (m_bufferL2BlurB) {
      m_bufferL2BlurB->Clear();
      if (m_shadowMapL2 && m_blurTemp) {
        const int offsets = Shader::PropertyToID("offsets");
        // Two texels in texture coordinates: 2 / 512 = 0.00390625 at the default resolution.
        const float step = 2.0f / static_cast<float>(m_shadowMapResolutionL2);
        // Recorded into the buffer rather than set at once, so that each pass sees its own
        // direction: horizontal into m_blurTemp, then vertical back into the L2 map, where the
        // result must end up.
        m_bufferL2BlurB->SetGlobalVector(offsets, {step, 0, 0, 0});
        CommandBufferEx::BlitFullscreenTriangle(*m_bufferL2BlurB, m_shadowMapL2, m_blurTemp, m_materialBlur, false);
        m_bufferL2BlurB->SetGlobalVector(offsets, {0, step, 0, 0});
        CommandBufferEx::BlitFullscreenTriangle(*m_bufferL2BlurB, m_blurTemp, m_shadowMapL2, m_materialBlur, false);
      }
    }
  }
}

void ShadowManager::CustomStoreActionL2B() {
  // The engine may call this after the maps were given back.
  if (!m_shadowMapL2 || !m_bufferL2BlurB) return;
  RenderTexture::set_active(m_shadowMapL2);
  // Drops the depth but keeps the colour, which the blur is about to read.
  m_shadowMapL2->DiscardContents(false, true);
  engine::Graphics::ExecuteCommandBuffer(*m_bufferL2BlurB);
  if (m_shadowMapL2) m_shadowMapL2->DiscardContents(false, true);
  RenderTexture::set_active(nullptr);
}

void ShadowManager::UpdateCameras() {
  const ShaderIDs& ids = ShaderIDs::Get();
  const auto rig = CameraManager::instance();
  const Ref<Camera> scene = rig ? rig->sceneCamera() : nullptr;
  Vector3 f = Vector3::zero();
  if (scene && scene->transform()) {
    const Vector3 forward = scene->transform()->forward();
    // Dropping the height keeps the offset independent of the view's pitch. A forward of (0.6,
    // -0.8, 0) gives (1, 0, 0), so an offset of 4 moves the root by (4, 0, 0); looking straight
    // down leaves it centred.
    f = Vector3{forward.x, 0, forward.z}.normalized();  // zero for a length of 1e-5 or less
  }
  if (!m_enabledL1 && !m_supportAndEnabledL2) return;
  if (m_cameraL1) {
    const float far = m_cameraL1->farClipPlane();
    Shader::SetGlobalVector(ids.LightFarReciprocal, {far, 1 / far, 0, 0});
  }
  if (m_enabledL1 && m_cameraL1) {
    // The root moves before the camera's position and matrix are read below; the other way round,
    // the shaders would get last tick's values.
    if (const auto root = rig ? rig->shadowCameraRotationL1() : nullptr; root && scene)
      root->set_localPosition(f * m_cameraOffsetL1);
    Shader::SetGlobalVector(ids.LightPositionL1, Point(m_cameraL1->transform()->position()));
    Shader::SetGlobalMatrix(ids.LightViewProjectionL1, LightViewProjection(*m_cameraL1));
  }
  if (!m_supportAndEnabledL2 || !rig || !m_cameraL2b || !m_cameraL2a) return;
  const auto rootL2 = rig->shadowCameraRotationL2();
  const auto mover = rig->sceneCameraMover();
  if (!rootL2 || !scene || !mover) return;
  rootL2->set_localPosition(f * m_cameraOffsetL2);
  ForceFitScene(*m_cameraL2b, m_shadowMapResolutionL2, m_closeFitDistance, m_enabledRealtimeL2 || m_dirty);
  if (!m_cameraL2b || !m_cameraL2a) return;
  // L2a follows the decision made for L2b, as both draw into the same map and must share one
  // position.
  m_cameraL2a->set_enabled(m_cameraL2b->enabled());
  // When L2 is not rendered, the published position and matrix stay those of the last render,
  // which is what the map still shows.
  if (m_cameraL2b->enabled()) {
    m_cameraL2a->transform()->set_localPosition(m_cameraL2b->transform()->localPosition());
    Shader::SetGlobalVector(ids.LightPositionL2, Point(m_cameraL2b->transform()->position()));
    m_lightViewProjecionMatrixL2 = LightViewProjection(*m_cameraL2b);
    Shader::SetGlobalMatrix(ids.LightViewProjectionL2, m_lightViewProjecionMatrixL2);
  }
  // Projects the current focus point with the matrix of the last render, so q shows how far the
  // view has drifted within the existing map.
  const Vector3 q = m_lightViewProjecionMatrixL2.MultiplyPoint(f * m_cameraOffsetL2 + mover->localPosition());
  // The share of the map's half-size left after the largest drift allowed without a new render: 1
  // - 0.3 / 16 = 0.98125 by default, with a reciprocal of about 1.019. The distance must stay
  // below the camera size for k to be positive.
  const float k = 1 - m_closeFitDistance / m_cameraL2b->orthographicSize();
  Shader::SetGlobalVector(ids.LightCenterInfoL2, {q.x, q.y, k, 1 / k});
}

// Texel snapping: the camera goes to its root's origin; t, the translation of its world-to-local
// matrix, is its light-space position. Unless forced, it renders only when t moved by at least
// `distance` since its last render (otherwise it stays off, at the origin). Then it moves to t
// modulo the world size of one map texel (each component in [0, texel)).
void ShadowManager::ForceFitScene(Camera& camera, int resolution, float distance, bool realtime) {
  const auto t = camera.transform();
  if (!t) return;
  // Otherwise the offset left by the previous snap would be part of the position measured next.
  t->set_localPosition(Vector3::zero());
  const engine::Matrix4x4 w2l = t->worldToLocalMatrix();
  const Vector3 p{w2l(0, 3), w2l(1, 3), w2l(2, 3)};
  if (enableRuntime || realtime) {
    camera.set_enabled(true);
  } else {
    // Compares squares to avoid a root. With a distance of 0.3 the threshold is 0.09: a move of
    // (0.2, 0.2, 0) gives 0.08 and is skipped, (0.3, 0.1, 0) gives 0.10 and renders.
    const bool moved = (p - m_lastCameraL2WolrdPos).sqrMagnitude() >= distance * distance;
    camera.set_enabled(moved);
    if (!moved) return;
  }
  // Stored only when rendering, so that small moves over many ticks add up until they reach the
  // distance.
  m_lastCameraL2WolrdPos = p;
  // The orthographic size is half the height, hence the 2: 16 / 512 * 2 = 0.0625.
  const float texel = camera.orthographicSize() / static_cast<float>(resolution) * 2;
  // floor rounds down for negative values too, so the result is never negative: with a texel of
  // 0.0625, 1.1 gives 0.0375 and -0.1 gives 0.025.
  const auto snap = [texel](float v) { return v - std::floor(v / texel) * texel; };
  t->set_localPosition({snap(p.x), snap(p.y), snap(p.z)});
}

// ---- clear

void ShadowManager::Clear() {
  // Kept alive while it clears, as dropping the singleton may release the last owner.
  const auto self = shared_from_this();
  if (m_inited) {
    // Goes first, because its tick calls instance() and would create a new manager once this one
    // is dropped.
    Memory::DestroyNull(m_lateUpdateHelper);
    m_paused = false;  // the maps go back to the pool whatever the pause state
    EnableCascadeLevel1(false);
    EnableCascadeLevel2(false);
    m_enabledL1 = m_enabledL2 = m_supportAndEnabledL2 = false;  // also where the device refused the call
    // Set by hand because the calls above return early for a level that is already off or that the
    // map does not support.
    m_dirty = true;
    // This tick gives the maps back, detaches them from the cameras and sets the keywords to off.
    // It must run before the buffers are released, as it may still clear them.
    Update();
    if (m_bufferL2BackupA) {
      if (m_cameraL2b) m_cameraL2b->RemoveCommandBuffer(engine::CameraEvent::BeforeForwardOpaque, m_bufferL2BackupA);
      m_bufferL2BackupA->Release();
      m_bufferL2BackupA = nullptr;
    }
    if (m_bufferL2BlurB) {
      m_bufferL2BlurB->Release();
      m_bufferL2BlurB = nullptr;
    }
    if (m_cameraTargetStoreActionL2b) m_cameraTargetStoreActionL2b->set_custom(nullptr);
    Memory::DestroyNull(m_materialBlur);
    Memory::DestroyNull(m_materialBackup);
  }
  // A manager that is no longer the current singleton must not drop its successor.
  if (s_instance.get() == this) s_instance = nullptr;
}

}  // namespace QelGame
