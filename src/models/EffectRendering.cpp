/*
 * Feeds effect renderers with per-frame or per-event values: grab-pass requests, trail clearing, a
 * clip plane, textures and baked playback times. The clip plane and the baked player read each
 * renderer's property block, change one vector and write it back, which keeps its other values.
 * EffectControlTexture works on materials instead, and CloneMaterial must run before SetTexture if
 * the listed shared materials are to stay unchanged.
 */
#include "models/EffectRendering.h"

#include <algorithm>

#include "engine/Time.h"
#include "foundation/Memory.h"
#include "render/PostProcessManager.h"
#include "render/ShaderTables.h"

namespace QelGame {

using engine::Ref;

namespace {

void RequestGrabPass() {
  if (const auto manager = PostProcessManager::instance()) manager->ApplyGrabPassThisFrame();
}

}  // namespace

// ---- grab pass

void EffectWithGrabPass::Update() {
  if (grabPass) RequestGrabPass();
}

void EffectWithGrabPassCurve::OnEnable() { startTime = engine::Time::time(); }

void EffectWithGrabPassCurve::Update() {
  // The curve acts as a switch: a value of exactly 1 makes no request.
  if (grabPass.Evaluate(static_cast<float>(engine::Time::time() - startTime)) > 1) RequestGrabPass();
}

// ---- trails

void TrailRenderAutoClear::OnEnable() {
  for (const auto& t : trails)
    if (t) t->Clear();
}

void TrailRenderAutoClear::RemapReferences(const engine::ObjectRemap& remap) {
  for (auto& t : trails) remap(t);
}

// ---- end callback

void EffectPlayEndCallback::Call() {
  if (length >= 0 && callback)
    Invoke(
        [this] {
          // Checked again because the callback may have been cleared during the wait. The local
          // copy keeps the function alive if the call itself replaces or clears the field.
          if (callback) {
            const auto cb = callback;
            cb(length);
          }
        },
        length);
}

// ---- clip plane

void EffectClipPlane::OnEnable() {
  last_ = engine::Matrix4x4::identity();
  dirty_ = true;
}

void EffectClipPlane::Update() {
  if (renderers.empty()) return;
  const auto t = transform();
  if (!t) return;
  current_ = t->localToWorldMatrix();
  // An unmoved transform needs no new write. dirty_ forces one after each enable, even if the
  // matrix equals the identity stored there.
  if (block_ && !dirty_ && current_ == last_) return;
  if (!block_) block_.emplace();
  last_ = current_;
  dirty_ = false;
  // The plane is the local up axis as unit normal, with the origin's distance along it in w: an
  // unrotated object at (0, 3, 0) gives (0, 1, 0, 3).
  const engine::Vector3 p = current_.MultiplyPoint({0, 0, 0});
  engine::Vector3 n = current_.MultiplyVector({0, 1, 0});
  const float length = n.magnitude();
  // A transform scaled to almost nothing gets a zero normal instead of a division by zero.
  n = length > 1e-5f ? n * (1 / length) : engine::Vector3{0, 0, 0};
  const int id = ShaderIDs::Get().ClipPanel;
  for (const auto& r : renderers) {
    if (!r) continue;
    r->GetPropertyBlock(*block_);
    block_->SetVector(id, {n.x, n.y, n.z, engine::Vector3::Dot(p, n)});
    r->SetPropertyBlock(&*block_);
  }
}

void EffectClipPlane::RemapReferences(const engine::ObjectRemap& remap) {
  for (auto& r : renderers) remap(r);
}

// ---- texture control

Ref<engine::Material> EffectControlTexture::CopyOf(const Ref<engine::Material>& source) const {
  if (!copies_) return nullptr;
  for (const auto& [from, copy] : *copies_)
    if (from.get() == source.get()) return copy;
  return nullptr;
}

void EffectControlTexture::SetTexture(std::int32_t id, const Ref<engine::Texture>& texture, engine::Vector2 uvOffset,
                                      engine::Vector2 uvScale) {
  Ref<engine::Material> material;
  // An entry in cloneMaterials takes precedence, and a null one there ends the call without
  // falling back to materials. With two clones and four materials, id 1 writes the clone and id 3
  // the material, or its copy from CloneMaterial.
  if (id >= 0 && static_cast<std::size_t>(id) < cloneMaterials.size()) {
    material = cloneMaterials[static_cast<std::size_t>(id)];
  } else if (id >= 0 && static_cast<std::size_t>(id) < materials.size()) {
    material = materials[static_cast<std::size_t>(id)];
    if (auto copy = CopyOf(material)) material = copy;
  } else {
    return;
  }
  if (!material) return;
  material->set_mainTexture(texture);
  const int main = engine::Shader::PropertyToID("_MainTex");
  material->SetTextureOffset(main, uvOffset);
  material->SetTextureScale(main, uvScale);
}

void EffectControlTexture::SetTexture(std::int32_t id, const Ref<engine::Texture>& texture, engine::Rect uvRect) {
  // The rectangle (0.5, 0, 0.25, 1) becomes offset (0.5, 0) and scale (0.25, 1).
  SetTexture(id, texture, {uvRect.x, uvRect.y}, {uvRect.width, uvRect.height});
}

void EffectControlTexture::CloneMaterial() {
  // An engaged copies_ marks the cloning as done, so renderers or materials added later are not
  // covered.
  if (copies_) return;
  copies_.emplace();
  const auto go = gameObject();
  if (!go) return;
  for (const auto& r : go->GetComponentsInChildren<engine::Renderer>()) {
    const auto shared = r->sharedMaterial();
    if (!shared) continue;
    if (std::none_of(materials.begin(), materials.end(), [&](const auto& m) { return m.get() == shared.get(); }))
      continue;
    // Renderers that share a source material get one common copy, so a single SetTexture reaches
    // them all.
    auto copy = CopyOf(shared);
    if (!copy) {
      copy = r->material();  // the renderer's own copy, made from the shared one
      copies_->emplace_back(shared, copy);
    }
    r->set_sharedMaterial(copy);
  }
}

void EffectControlTexture::OnDestroy() {
  if (!copies_) return;
  // The copies made by CloneMaterial belong to this component and end with it; the source
  // materials and cloneMaterials are left alone.
  for (const auto& [from, copy] : *copies_) Memory::Destroy(copy);
}

// ---- baked player

void OptimizedEffectPlayer::OnEnable() {
  if (!block_) block_.emplace();
  startTime = static_cast<float>(engine::Time::time());
  // Must follow the assignment above, since it sends startTime to the renderers.
  ForceUpdate();
}

void OptimizedEffectPlayer::ForceUpdate() {
  if (!block_) block_.emplace();
  const int id = ShaderIDs::Get().TimeParams;
  for (const auto& r : bakedRenderers) {
    if (!r) continue;
    r->GetPropertyBlock(*block_);
    block_->SetVector(id, {startTime, speed, timeSkip, 0});
    r->SetPropertyBlock(&*block_);
  }
}

void OptimizedEffectPlayer::RemapReferences(const engine::ObjectRemap& remap) {
  for (auto& r : bakedRenderers) remap(r);
}

}  // namespace QelGame
