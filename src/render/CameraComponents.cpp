/*
 * Makes a camera holder follow another transform, moves a component's own object, limits the frame
 * rate by sleeping, and renders an environment cube map. Setting a live target on the follower
 * fetches the holder from CameraManager and remembers its pose; Update then writes the target's
 * pose into it until paused, and RevertSettings puts the remembered pose back. In the limiter,
 * FixedUpdate stamps a start time, and Sleep, driven by a coroutine begun in Start, measures
 * against it. The cube map has to exist before Update can render into it, so Start creates it.
 */
#include "render/CameraComponents.h"

#include <algorithm>
#include <cmath>

#include "engine/Routine.h"
#include "engine/Shader.h"
#include "engine/Time.h"
#include "render/CameraManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

using engine::Ref;
using engine::Transform;
using engine::Vector3;

namespace {

// The null test comes first, so IsDestroyed is not called through an empty reference.
bool Alive(const Ref<Transform>& t) { return t && !t->IsDestroyed(); }

}  // namespace

// ---- CameraAttachmentNew

CameraAttachmentNew::CameraAttachmentNew() { RunCtorHotfix(); }

// The copy shares the original's holder and takes over its remembered pose instead of capturing a
// new one. While both run, both write to the same holder and the later Update wins.
CameraAttachmentNew::CameraAttachmentNew(const CameraAttachmentNew& other)
    : engine::MonoBehaviour(other),
      updateWorldPos(other.updateWorldPos),
      m_cameraHolder(other.m_cameraHolder),
      m_targetCamera(other.m_targetCamera),
      m_cameraHolderPosition(other.m_cameraHolderPosition),
      m_cameraHolderRotation(other.m_cameraHolderRotation),
      m_isPaused(other.m_isPaused) {
  RunCtorHotfix();
}

void CameraAttachmentNew::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

CameraAttachmentNew::TransformRef CameraAttachmentNew::cameraHolder() const {
  QEL_HOTFIX(Hotfix0_get_cameraHolder, this);
  return m_cameraHolder;
}

// Only stores the reference: no pose is captured, so RevertSettings would apply whatever InitVars
// last remembered. With a live holder set here, set_targetCamera does not run InitVars either.
void CameraAttachmentNew::set_cameraHolder(TransformRef value) {
  QEL_HOTFIX(Hotfix0_set_cameraHolder, this, value);
  m_cameraHolder = std::move(value);
}

CameraAttachmentNew::TransformRef CameraAttachmentNew::targetCamera() const {
  QEL_HOTFIX(Hotfix0_get_targetCamera, this);
  return m_targetCamera;
}

void CameraAttachmentNew::set_targetCamera(TransformRef value) {
  QEL_HOTFIX(Hotfix0_set_targetCamera, this, value);
  m_targetCamera = std::move(value);
  // Changing from one live target to another keeps the holder and its first remembered pose.
  // Clearing the target drops the holder, after which RevertSettings has nothing to act on, so
  // revert before clearing.
  if (!Alive(m_targetCamera))
    m_cameraHolder = nullptr;
  else if (!Alive(m_cameraHolder))
    InitVars();
}

void CameraAttachmentNew::InitVars() {
  QEL_HOTFIX(Hotfix0_InitVars, this);
  const auto rig = CameraManager::instance();
  if (!rig) return;
  m_cameraHolder = rig->sceneCameraHolder();
  if (!Alive(m_cameraHolder)) return;
  // A repeated call while following remembers the pose the follow has written, and the starting
  // pose is lost.
  m_cameraHolderPosition = m_cameraHolder->localPosition();
  m_cameraHolderRotation = m_cameraHolder->localEulerAngles();
}

void CameraAttachmentNew::DoUpdate() {
  QEL_HOTFIX(Hotfix0_DoUpdate, this);
  // The pause is not tested here but in Update, so a direct call moves the holder even while
  // paused.
  if (!Alive(m_cameraHolder) || !Alive(m_targetCamera)) return;
  if (updateWorldPos) {
    m_cameraHolder->set_position(m_targetCamera->position());
    m_cameraHolder->set_eulerAngles(m_targetCamera->eulerAngles());
  } else {
    // World values go into local fields, so the parent's transform is added on top. With an
    // unrotated, unscaled parent at (10, 0, 0) and the target at (1, 2, 3), the holder ends at
    // world (11, 2, 3).
    m_cameraHolder->set_localPosition(m_targetCamera->position());
    m_cameraHolder->set_localEulerAngles(m_targetCamera->eulerAngles());
  }
}

void CameraAttachmentNew::SetPause(bool pause) {
  QEL_HOTFIX(Hotfix0_SetPause, this, pause);
  m_isPaused = pause;
}

void CameraAttachmentNew::ForceUpdate() {
  QEL_HOTFIX(Hotfix0_ForceUpdate, this);
  Update();
}

void CameraAttachmentNew::RevertSettings() {
  QEL_HOTFIX(Hotfix0_RevertSettings, this);
  if (!Alive(m_cameraHolder)) return;
  // This does not stop the follow: the next Update overwrites the pose again unless the component
  // is paused or loses its target.
  m_cameraHolder->set_localPosition(m_cameraHolderPosition);
  m_cameraHolder->set_localEulerAngles(m_cameraHolderRotation);
}

void CameraAttachmentNew::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  // A pause set before Start runs is lost here.
  m_isPaused = false;
}

void CameraAttachmentNew::Update() {
  QEL_HOTFIX(Hotfix0_Update, this);
  if (Alive(m_targetCamera) && Alive(m_cameraHolder) && !m_isPaused) DoUpdate();
}

void CameraAttachmentNew::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  m_cameraHolder = nullptr;
  m_targetCamera = nullptr;
}

// ---- SceneCameraMover

SceneCameraMover::SceneCameraMover() { RunCtorHotfix(); }

// cachedTransform is not copied; the copy gets its own in Awake and so does not move the
// original's object.
SceneCameraMover::SceneCameraMover(const SceneCameraMover& other) : engine::MonoBehaviour(other) { RunCtorHotfix(); }

void SceneCameraMover::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void SceneCameraMover::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  cachedTransform = transform();
}

void SceneCameraMover::SetPosition(Vector3 position) {
  QEL_HOTFIX(Hotfix0_SetPosition, this, position);
  if (Alive(cachedTransform)) cachedTransform->set_position(position);
}

void SceneCameraMover::SetPosition(float x, float y, float z) {
  // This overload does not call the other one, so a script replacing SetPosition altogether has to
  // fill both slots.
  QEL_HOTFIX(Hotfix1_SetPosition, this, x, y, z);
  if (Alive(cachedTransform)) cachedTransform->set_position({x, y, z});
}

// ---- FPSController

namespace {

// Sleep at once, then at the end of every frame, for as long as the component lives.
engine::Routine LimiterLoop(FPSController* self) {
  for (;;) {
    self->Sleep();
    co_await engine::WaitForEndOfFrame{};
  }
}

}  // namespace

FPSController::FPSController() { RunCtorHotfix(); }

// Only the mode flags carry over; timing, average and reckoning factor begin at their defaults.
FPSController::FPSController(const FPSController& other)
    : engine::MonoBehaviour(other), isFPS30(other.isFPS30), isFPS50(other.isFPS50) {
  RunCtorHotfix();
}

void FPSController::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

Ref<FPSController> FPSController::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

float FPSController::avgCostTime() const {
  QEL_HOTFIX(Hotfix0_get_avgCostTime, this);
  return m_avgCostTime;
}

void FPSController::SetPreferredFramesPerSecond(int fps) { QEL_HOTFIX(Hotfix0_SetPreferredFramesPerSecond, this, fps); }

void FPSController::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  // The last component to wake becomes the instance.
  s_instance = engine::RefOf(this);
}

void FPSController::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  StartCoroutine(LimiterLoop(this));
}

void FPSController::FixedUpdate() {
  QEL_HOTFIX(Hotfix0_FixedUpdate, this);
  // If no fixed step falls between two passes, the second measures from the older stamp, sees a
  // longer elapsed time and sleeps less.
  m_startTime = static_cast<float>(engine::Time::realtimeSinceStartupNow());
}

void FPSController::Sleep() {
  QEL_HOTFIX(Hotfix0_Sleep, this);
  if (!enabled()) return;
  const float now = static_cast<float>(engine::Time::realtimeSinceStartupNow());
  const float elapsed = std::max(0.0f, now - m_startTime);
  const auto rig = CameraManager::instance();
  if (rig && rig->IsSceneCameraActiveInHierarchy()) {
    // The cap limits one hitch: a frame of 2 s adds 0.05, about 0.0024 to the mean of 21. This
    // runs before the mode checks, so the average moves even without limiting. A window averaging
    // 0.02 takes 0.01 to 0.0105.
    m_sumTime += std::min(elapsed, 0.05f);
    if (++m_sumTimeFrames >= 21) {
      const float a = m_sumTime / 21;
      m_sumTime = 0;
      m_sumTimeFrames = 0;
      m_avgCostTime += (a - m_avgCostTime) * 0.05f;
    }
  }
  if (isFPS50) {
    // Passes one to four leave here and the fifth resets the count and may sleep. They still store
    // the time, so the fifth compares against one frame, not five.
    if (++m_fastFrameCount <= 4) {
      m_lastTime = now;
      return;
    }
    m_fastFrameCount = 0;
  } else if (!isFPS30) {
    return;
  }
  // m_lastTime is taken before the previous sleep, so the difference includes that sleep. The
  // limit is 0.035334 s: a frame of 0.036 raises 1.05 to 1.0511 and shortens later sleeps, while
  // one of 0.033 lowers it to 1.0495.
  if (now - m_lastTime > m_frameDuration + 0.002f)
    m_timeReckon += 0.0011f;
  else
    m_timeReckon -= 0.0005f;
  m_timeReckon = std::max(m_timeReckon, 1.0f);
  // With elapsed 0.010 and factor 1.05 this gives 33.334 - 10.5 = 22.834, so the sleep is 23 ms.
  // With elapsed 0.032 it is negative and nothing sleeps.
  const float t = (m_frameDuration - elapsed * m_timeReckon) * 1000;
  m_lastTime = now;
  if (t > 1) engine::Time::Sleep(static_cast<int>(std::ceil(t)));
}

// ---- EnvCubemap

EnvCubemap::EnvCubemap() { RunCtorHotfix(); }

// A copy makes its own cube map when it starts (the original's is the original's to destroy).
EnvCubemap::EnvCubemap(const EnvCubemap& other) : engine::MonoBehaviour(other) { RunCtorHotfix(); }

void EnvCubemap::RunCtorHotfix() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void EnvCubemap::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  cubemap = engine::Cubemap::Create(kSize, engine::TextureFormat::RGBA32, false);
  engine::Shader::SetGlobalTexture(ShaderIDs::Get().EnvCube, cubemap);
}

void EnvCubemap::Update() {
  QEL_HOTFIX(Hotfix0_Update, this);
  // A camera destroyed later is looked up or added again on the next frame, and set up again.
  if (!m_camera || m_camera->IsDestroyed()) {
    const auto go = gameObject();
    if (!go) return;
    m_camera = go->GetComponent<engine::Camera>();
    if (!m_camera) m_camera = go->AddComponent<engine::Camera>();
    // This also hits a camera that was already on the object, so do not put the component on an
    // object whose camera must draw the scene.
    m_camera->set_enabled(false);
    m_camera->set_cullingMask(0);
  }
  if (cubemap && !cubemap->IsDestroyed()) m_camera->RenderToCubemap(cubemap);
}

void EnvCubemap::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  const int id = ShaderIDs::Get().EnvCube;
  // With two components the later Start owns the binding, and destroying the earlier one must not
  // remove it. Unbinding comes before the destruction, so the global does not keep pointing at a
  // destroyed map.
  if (cubemap && engine::Shader::GetGlobalTexture(id).get() == cubemap.get())
    engine::Shader::SetGlobalTexture(id, nullptr);
  if (cubemap) engine::DestroyImmediate(cubemap);
  cubemap = nullptr;
}

}  // namespace QelGame
