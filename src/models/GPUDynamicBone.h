// The dynamic bones of one GPU-skinned model: a chain simulation of the native routines
// (gpun::DBContext) and the small float texture through which the model's shader reads the
// simulated skin matrices.
//
//   model->SetDynamicBoneEnabled(true);   // made on first use (GPUDynamicBone::Create)
//
// The texture "DBTex_<model object>" is RGBA float, 4 pixels wide and one row per bone; the
// target materials (the model's material-effect copies when it has a ModelShaderEffect, else its
// materials) get it as "_GPUDynamicBoneTex" with "_GPUSkinningBoneCount", and the keyword
// "GPU_DYNAMIC_BONE" while the bones are on. From the third frame after creation (ready) the bone
// driver runs Update once per frame on its native path. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Material.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "engine/Transform.h"
#include "models/native/GPUN.h"

namespace QelGame {

class GPUSkinning;

class GPUDynamicBone : public engine::ObjectBase {
 public:
  static const engine::TypeInfo& StaticType() {
    static const engine::TypeInfo info{"GPUDynamicBone", "QelGame.GPUDynamicBone", &engine::ObjectBase::StaticType()};
    return info;
  }
  const engine::TypeInfo& GetType() const override { return StaticType(); }

  // Null when the device cannot sample RGBA float textures or the model has no dynamicBoneData;
  // also (error logged) for chain data that disagrees with the model's skeleton (a bone or parent
  // outside it, a truncated chain): such data is refused, not simulated.
  static std::shared_ptr<GPUDynamicBone> Create(GPUSkinning& owner);

  GPUDynamicBone() = default;
  GPUDynamicBone(const GPUDynamicBone&) = delete;
  GPUDynamicBone& operator=(const GPUDynamicBone&) = delete;
  ~GPUDynamicBone() override;

  // Switching on marks the keyword and a reset as due (next Update); switching off disables the
  // keyword on the target materials. Nothing when unchanged or without float texture support.
  bool enabled() const { return m_enabled; }
  void set_enabled(bool value);
  // Enabled, and the engine's frame count at least the creation frame + 3.
  bool ready() const;

  // One frame (the bone driver calls it when ready, with the model's sampling state set).
  void Update();
  std::int32_t FindParticleIndex(std::int32_t boneIndex) const;  // -1 without a context
  void CalcParticleTransform(std::int32_t particleIndex, engine::Transform& transform) const;
  void Reset();
  // Switches off, frees the context and destroys the texture.
  void Destroy();

  const engine::Ref<engine::Texture2D>& texture() const { return m_texture; }
  const gpun::DBContext* context() const { return m_nativePluginPtr; }
  std::int32_t initFrameCount() const { return m_initFrameCount; }
  bool dirty() const { return m_dirty; }

 private:
  bool Init(GPUSkinning& owner);
  std::vector<engine::Ref<engine::Material>> Targets() const;
  std::span<float> TextureFloats();

  std::weak_ptr<GPUSkinning> m_owner;
  engine::Ref<engine::Texture2D> m_texture;
  gpun::DBContext* m_nativePluginPtr = nullptr;
  std::int32_t m_initFrameCount = 0;
  bool m_dirty = false;
  bool m_enabled = false;
  engine::Ref<engine::TextAsset> m_chain;  // keeps the chain words the context was made from
};

}  // namespace QelGame
