/*
 * Picks which virtual camera drives the view and turns its pose and lens into one state per late
 * update, smoothing the change from one camera to another. Virtual cameras register themselves in
 * a shared list when enabled, and the brain asks that list for the winner at the start of each
 * update. A change of winner either cuts or starts a blend from the stored state. The resulting
 * state is stored before it is pushed, so the next blend can start from it.
 */
#include "engine/rig/CameraBrain.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Shader.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace rig {

using engine::Ref;

// ---- lens and blends

LensSettings LensSettings::Lerp(const LensSettings& a, const LensSettings& b, float t) {
  // Starting from b means fields that are not mixed below, such as modeOverride and gateFit,
  // switch to the target's values as soon as the blend begins.
  LensSettings out = b;
  const auto mix = [t](float x, float y) { return x + (y - x) * t; };
  out.fieldOfView = mix(a.fieldOfView, b.fieldOfView);
  out.orthographicSize = mix(a.orthographicSize, b.orthographicSize);
  out.nearClipPlane = mix(a.nearClipPlane, b.nearClipPlane);
  out.farClipPlane = mix(a.farClipPlane, b.farClipPlane);
  out.dutch = mix(a.dutch, b.dutch);
  out.lensShift = engine::Vector2::Lerp(a.lensShift, b.lensShift, t);
  out.sensorSize = engine::Vector2::Lerp(a.sensorSize, b.sensorSize, t);
  return out;
}

// The fraction is clamped first, so overshooting the blend time gives exactly 1. At 0.25, EaseIn
// gives 0.0625, EaseOut 0.4375, Linear 0.25 and the default S-curve 0.15625.
float BlendDefinition::Weight(float fraction) const {
  const float t = engine::Mathf::Clamp01(fraction);
  switch (style) {
    case Style::Cut: return 1;
    case Style::EaseIn: return t * t;
    case Style::EaseOut: return 1 - (1 - t) * (1 - t);
    case Style::Linear: return t;
    default: return t * t * (3 - 2 * t);
  }
}

// ---- brain

CameraBrain::CameraBrain()
    : cameraUpdated_(std::make_shared<BrainEvent>()), cameraCut_(std::make_shared<BrainEvent>()) {}

// Followed camera, stored state and blend progress are not copied, so the copy's first update with
// a live camera is a cut.
CameraBrain::CameraBrain(const CameraBrain& other)
    : MonoBehaviour(other),
      defaultBlend(other.defaultBlend),
      cameras(other.cameras),
      cameraLastSettings(other.cameraLastSettings),
      cameraUpdated_(std::make_shared<BrainEvent>()),
      cameraCut_(std::make_shared<BrainEvent>()) {}

LensSettings CameraBrain::InitialLastSettings() {
  LensSettings l;
  l.fieldOfView = l.orthographicSize = l.nearClipPlane = l.farClipPlane = -1;
  return l;
}

int CameraBrain::InvVPMatrix() {
  static const int id = engine::Shader::PropertyToID("_InvVPMatrix");
  return id;
}

void CameraBrain::ApplyPose(const CameraState& state) {
  const auto own = transform();
  if (!own) return;
  if (active_ && active_->transform() && active_->transform()->IsChildOf(own)) return;
  own->SetPositionAndRotation(state.position, state.rotation);
}

void CameraBrain::DefaultPush(const CameraState& state) {
  ApplyPose(state);
  if (auto go = gameObject())
    if (auto cam = go->GetComponent<engine::Camera>()) {
      const LensSettings& l = state.lens;
      cam->set_fieldOfView(l.fieldOfView);
      cam->set_orthographicSize(l.orthographicSize);
      cam->set_nearClipPlane(l.nearClipPlane);
      cam->set_farClipPlane(l.farClipPlane);
      cam->set_lensShift(l.lensShift);
      // Without a mode override the camera keeps its own projection setting.
      if (l.modeOverride != LensSettings::OverrideModes::None) cam->set_orthographic(l.IsOrthographic());
      cam->set_usePhysicalProperties(l.IsPhysical());
      if (l.IsPhysical()) {
        cam->set_sensorSize(l.sensorSize);
        cam->set_gateFit(l.gateFit);
      }
    }
  cameraUpdated_->Invoke(engine::RefOf(this));
}

void CameraBrain::LateUpdate() {
  const Ref<VirtualCamera> best = VirtualCamera::Best();
  const Ref<CameraBrain> self = engine::RefOf(this);
  if (best != active_) {
    // A blend needs a stored state to start from and a non-zero time, since the time is a divisor
    // below.
    const bool cut = !best || !active_ || !hasState_ || defaultBlend.isCut();
    active_ = best;
    blending_ = false;
    if (best && cut) {
      cameraCut_->Invoke(self);
      // A cut listener may destroy this brain, in which case nothing more may be pushed.
      if (IsDestroyed()) return;
    } else if (best) {
      blending_ = true;
      blend_ = defaultBlend;
      // If a blend was still running, this is its half-way state, so the new blend continues
      // without a jump.
      blendFrom_ = state_;
      blendElapsed_ = 0;
    }
  }
  if (!active_) return;
  CameraState next = active_->State();
  if (blending_) {
    // Time is added before weighing, so the first blended frame already moves: with time 2 and a
    // delta of 0.5, the fraction is 0.25.
    blendElapsed_ += engine::Time::deltaTime();
    const float w = blend_.Weight(blendElapsed_ / blend_.time);
    next.position = engine::Vector3::LerpUnclamped(blendFrom_.position, next.position, w);
    next.rotation = engine::Quaternion::Slerp(blendFrom_.rotation, next.rotation, w);
    next.lens = LensSettings::Lerp(blendFrom_.lens, next.lens, w);
    if (blendElapsed_ >= blend_.time) blending_ = false;
  }
  state_ = next;
  hasState_ = true;
  // An installed hook replaces DefaultPush entirely, including its ApplyPose call and
  // camera-updated event.
  if (pushState)
    pushState(*this, state_);
  else
    DefaultPush(state_);
}

void CameraBrain::ResetForTests() {
  CaclFOVByScreenRatio = nullptr;
  isRenderIntoTexture = false;
  hasInvVPMatrix = true;
  VirtualCamera::ResetForTests();
}

// ---- virtual cameras

namespace {
struct VirtualCameras {
  std::vector<std::weak_ptr<VirtualCamera>> list;
  std::uint64_t nextLive = 1;
};
VirtualCameras& Cameras() {
  static auto* v = new VirtualCameras;  // main thread only; never destroyed
  return *v;
}
}  // namespace

CameraState VirtualCamera::State() const {
  CameraState s;
  if (const auto t = transform()) {
    s.position = t->position();
    s.rotation = t->rotation();
  }
  s.lens = lens;
  return s;
}

void VirtualCamera::OnEnable() {
  auto& v = Cameras();
  // Every enable takes a fresh number, so re-enabling a camera moves it ahead of others with equal
  // priority.
  liveOrder_ = v.nextLive++;
  if (!listed_) {
    listed_ = true;
    // Dead entries are dropped only when a new camera joins; until then Best skips them.
    std::erase_if(v.list, [](const std::weak_ptr<VirtualCamera>& w) {
      const auto c = w.lock();
      return !c || c->IsDestroyed();
    });
    v.list.push_back(std::static_pointer_cast<VirtualCamera>(shared_from_this()));
  }
}

Ref<VirtualCamera> VirtualCamera::Best() {
  std::shared_ptr<VirtualCamera> best;
  for (const auto& w : Cameras().list) {
    auto c = w.lock();
    if (!c || !c->isLive()) continue;
    // Highest priority wins, then the latest enabled: of two cameras at priority 10 with orders 3
    // and 5, the second is chosen.
    if (!best || c->priority > best->priority || (c->priority == best->priority && c->liveOrder_ > best->liveOrder_))
      best = std::move(c);
  }
  return Ref<VirtualCamera>(best);
}

void VirtualCamera::ResetForTests() {
  Cameras().list.clear();
  Cameras().nextLive = 1;
}

}  // namespace rig
