/*
 * Runs a bone chain through a native context whose results go to the model's shader in a float
 * texture. Create checks the chain, makes the texture, binds it to the target materials and builds
 * the context over the texture's memory. Switching on only marks work as due; the next Update sets
 * the keyword, resets the chain and simulates, then uploads the texture when the simulation
 * reports a result. Destroy ends this and leaves the later calls without a context.
 */
#include "models/GPUDynamicBone.h"

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "foundation/Memory.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningNative.h"
#include "models/ModelShaderEffect.h"

namespace QelGame {
namespace {

const std::string kKeyword = "GPU_DYNAMIC_BONE";

bool FloatTextures() { return engine::SystemInfo::SupportsTextureFormat(engine::TextureFormat::RGBAFloat); }

}  // namespace

std::shared_ptr<GPUDynamicBone> GPUDynamicBone::Create(GPUSkinning& owner) {
  if (!FloatTextures() || !owner.dynamicBoneData) return nullptr;
  auto bones = std::make_shared<GPUDynamicBone>();
  if (!bones->Init(owner)) return nullptr;
  return bones;
}

GPUDynamicBone::~GPUDynamicBone() {
  // Covers an object dropped without Destroy; after Destroy the pointer is already null, so the
  // context is not freed twice.
  gpun::DBDestroy(std::exchange(m_nativePluginPtr, nullptr));
}

// Resolved anew on each call, so a ModelShaderEffect added or removed since the last one is taken
// into account.
std::vector<engine::Ref<engine::Material>> GPUDynamicBone::Targets() const {
  auto owner = m_owner.lock();
  if (!owner || !owner->IsAlive()) return {};
  if (auto go = owner->gameObject())
    if (auto effect = go->GetComponent<ModelShaderEffect>()) return effect->materials();
  return owner->materials;
}

std::span<float> GPUDynamicBone::TextureFloats() {
  if (!m_texture) return {};
  const auto bytes = m_texture->GetRawTextureData();
  // Reading floats through a misaligned pointer is undefined, so such memory yields an empty span
  // instead.
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(float) != 0) return {};
  return {reinterpret_cast<float*>(bytes.data()), bytes.size() / sizeof(float)};
}

bool GPUDynamicBone::Init(GPUSkinning& owner) {
  // The model holds this object by shared pointer; a strong reference back would keep both alive
  // for good.
  m_owner = std::static_pointer_cast<GPUSkinning>(owner.shared_from_this());
  const auto n = static_cast<std::int32_t>(owner.boneNames.size());
  m_chain = owner.dynamicBoneData;
  // The chain is checked against the skeleton before anything is made for it.
  std::vector<gpun::DBParticle> particles;
  const gpun::ChainStatus status = gpun::ParseChain(m_chain->bytes(), n, particles);
  // Data without the tag is not an error here: it goes on to the context creation like a good
  // chain.
  if (status != gpun::ChainStatus::kOk && status != gpun::ChainStatus::kNotTagged) {
    engine::Debug::LogError("GPUDynamicBone '" + owner.name() + "': the dynamic-bone data is refused: " +
                            gpun::ChainStatusText(status));
    return false;
  }
  if (n <= 0) return false;  // no skeleton: nothing to drive, no texture to make
  // Four RGBA pixels make 16 floats per row, one matrix per bone: 50 bones take 800 floats.
  m_texture = engine::New<engine::Texture2D>(4, n, engine::TextureFormat::RGBAFloat, false, true);
  m_texture->set_name("DBTex_" + (owner.gameObject() ? owner.gameObject()->name() : owner.name()));
  m_texture->set_filterMode(engine::FilterMode::Point);
  for (const auto& m : Targets()) {
    if (!m) continue;
    m->SetTexture("_GPUDynamicBoneTex", m_texture);
    m->SetFloat("_GPUSkinningBoneCount", static_cast<float>(n));
  }
  // The context is handed the texture's own memory, so the texture has to exist first, and the
  // upload follows once the context has been created.
  m_nativePluginPtr = GPUSkinningNative::GPUNDBCreate(n, m_chain->bytes(), TextureFloats());
  m_texture->Apply(false, false);
  m_initFrameCount = engine::Time::frameCount();
  return true;
}

void GPUDynamicBone::set_enabled(bool value) {
  if (value == m_enabled || !FloatTextures()) return;
  m_enabled = value;
  if (value) {
    // The keyword waits for Update, so the shader does not switch over before the chain is reset
    // and simulated.
    m_dirty = true;
    return;
  }
  for (const auto& m : Targets())
    if (m) m->DisableKeyword(kKeyword);
}

// Created in frame 100, it is ready from frame 103.
bool GPUDynamicBone::ready() const { return m_enabled && engine::Time::frameCount() >= m_initFrameCount + 3; }

void GPUDynamicBone::Update() {
  auto owner = m_owner.lock();
  if (!owner || !owner->IsAlive() || !m_nativePluginPtr) return;
  if (m_dirty) {
    m_dirty = false;
    for (const auto& m : Targets())
      if (m) m->EnableKeyword(kKeyword);
    Reset();
  }
  const auto t = owner->transform();
  if (!t) return;
  const auto world = GPUSkinningNative::Matrix2FloatPtr(t->localToWorldMatrix());
  // When the call returns false nothing is uploaded, and the shader goes on reading the previous
  // contents.
  if (GPUSkinningNative::GPUNDBSimulate(m_nativePluginPtr, engine::Time::deltaTime(), world.first<12>(),
                                        TextureFloats()))
    m_texture->Apply(false, false);
}

std::int32_t GPUDynamicBone::FindParticleIndex(std::int32_t boneIndex) const {
  return m_nativePluginPtr ? GPUSkinningNative::GPUNDBFindParticleIndex(m_nativePluginPtr, boneIndex) : -1;
}

void GPUDynamicBone::CalcParticleTransform(std::int32_t particleIndex, engine::Transform& transform) const {
  if (m_nativePluginPtr) GPUSkinningNative::DBCalcParticleTransform(m_nativePluginPtr, particleIndex, transform);
}

void GPUDynamicBone::Reset() { GPUSkinningNative::GPUNDBReset(m_nativePluginPtr); }

// The keyword goes off before the texture it makes the shader read is destroyed. The exchange
// leaves a null pointer, which turns later Update and particle calls into no-ops.
void GPUDynamicBone::Destroy() {
  set_enabled(false);
  GPUSkinningNative::GPUNDBDestroy(std::exchange(m_nativePluginPtr, nullptr));
  Memory::DestroyNull(m_texture);
}

}  // namespace QelGame
