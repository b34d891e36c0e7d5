/*
 * Plays baked skeletal animation by telling the shader which part of an animation texture to
 * sample. Init builds the lookups, texture, renderers, animator and bone driver, and has to
 * succeed before the model advances. Each update runs the animator and then the attached parts;
 * Animate turns two offsets and weights into per-renderer shader values and passes the same pose
 * to the bone driver. A second texture is loaded when a clip first needs it, with a fallback pose
 * until it arrives. Destruction gives back the texture references and the loader.
 */
#include "models/GPUSkinning.h"

#include <algorithm>
#include <cstring>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "foundation/Memory.h"
#include "models/GPUDynamicBone.h"
#include "models/GPUSkinningAnimator.h"
#include "models/GPUSkinningBoneDriver.h"
#include "models/GPUSkinningTextureCache.h"
#include "models/GPUSkinningUpdater.h"
#include "models/ModelShaderEffect.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

const std::string kKeyword = "GPUSKINNING";

// These vectors are the material's defaults; Animate later overrides both for each renderer
// through a property block.
void SetUp(engine::Material& m, const engine::Ref<engine::Texture2D>& texture, float height) {
  const auto& ids = ShaderIDs::Get();
  m.SetTexture(ids.GPUSkinning_Texture, texture);
  m.SetVector(ids.GPUSkinning_Params, {0, 1, 0, 0});
  m.SetVector(ids.GPUSkinning_Params2, {0, 0, height, height});
  m.EnableKeyword(kKeyword);
}

}  // namespace

GPUSkinning::GPUSkinning() = default;

// Only the fields listed here are taken over. The texture references, animator, bone driver and
// parts are not, so a copy has to run its own Init and take its own references.
GPUSkinning::GPUSkinning(const GPUSkinning& other)
    : engine::MonoBehaviour(other),
      mesh(other.mesh),
      materials(other.materials),
      textureRawData(other.textureRawData),
      animationInfo(other.animationInfo),
      textureRawData2(other.textureRawData2),
      animationInfo2(other.animationInfo2),
      raw2AssetName(other.raw2AssetName),
      raw2AssetBundlePath(other.raw2AssetBundlePath),
      defaultAction(other.defaultAction),
      hud(other.hud),
      dynamicBoneData(other.dynamicBoneData),
      customUI(other.customUI) {}

GPUSkinning::~GPUSkinning() = default;

// ---- set-up

void GPUSkinning::Init(bool isUI) {
  // A model that is already set up ignores further calls, while an attempt that failed leaves
  // inited false and may be repeated.
  if (inited || !textureRawData || textureRawData->bytes().empty() || !animationInfo) return;
  // Held for the call: the fields may be replaced by scripts while it runs (it runs none today).
  const auto info = animationInfo;
  const auto info2 = animationInfo2;
  const auto raw = textureRawData;
  textureWidth = info->textureWidth;
  textureHeight = info->textureHeight;
  if (info2) {
    textureWidth2 = info2->textureWidth;
    textureHeight2 = info2->textureHeight;
  }
  boneNames = info->boneNames;
  inverseBindPoses = info->inverseBindPoses;

  // The span owns nothing: it points into either the asset's bytes or the private copy, and the
  // two pointers keep that memory alive. All three are therefore reset together.
  inverseBindPoseDatas = {};
  bindPoseRaw_ = nullptr;
  bindPoseCopy_ = nullptr;
  if (useNative && info->inverseBindPoseRawData) {
    bindPoseRaw_ = info->inverseBindPoseRawData;
    const auto bytes = bindPoseRaw_->bytes();
    const std::size_t n = bytes.size() / sizeof(float);  // a partial last float is not data
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(float) == 0) {
      inverseBindPoseDatas = {reinterpret_cast<const float*>(bytes.data()), n};
    } else {
      // memcpy has no alignment demands, unlike reading the bytes as floats in place. A block of
      // 50 bytes gives 12 floats.
      auto copy = std::make_shared<std::vector<float>>(n);
      if (n) std::memcpy(copy->data(), bytes.data(), n * sizeof(float));
      bindPoseCopy_ = copy;
      inverseBindPoseDatas = *bindPoseCopy_;
    }
  }

  name2BoneIndices.clear();
  // For a repeated bone name the last index wins.
  for (std::size_t i = 0; i < boneNames.size(); ++i) name2BoneIndices[boneNames[i]] = static_cast<std::int32_t>(i);

  name2ClipInfos.Clear();
  // The cap limits only the space reserved in advance, not the number of clips, and keeps the cast
  // within 32 bits.
  name2ClipInfos.EnsureCapacity(
      static_cast<std::int32_t>(std::min<std::size_t>(info->clipInfos.size() + (info2 ? info2->clipInfos.size() : 0),
                                                      1 << 20)));
  // The second set is written after the first, so for a name found in both its clip is set last.
  for (const auto* source : {info.get(), info2.get()})
    if (source)
      for (const auto& clip : source->clipInfos)
        if (clip) name2ClipInfos.set_Item(clip->name, clip);

  const auto texture = GPUSkinningTextureCache::CreateAnimateTexture(raw, textureWidth, textureHeight);
  if (!texture) {
    engine::Debug::LogError("GPUSkinning '" + name() + "': the animation texture cannot be made; the model stays uninitialised.");
    return;
  }
  GPUSkinningTextureCache::AddReference(raw);
  // The asset is remembered apart from textureRawData, which scripts may replace, so that
  // destruction releases exactly the reference taken here.
  referenced1_ = raw;
  pixels1_ = static_cast<std::int64_t>(texture->width()) * texture->height();

  for (const auto& m : materials) {
    if (m)
      SetUp(*m, texture, static_cast<float>(textureHeight));
    else
      engine::Debug::LogError(name() + "材质丢失，请技术检测打包是否出问题");
  }

  auto go = gameObject();
  meshRenderers.clear();
  shadowRenderers_.clear();
  // A UI model gets one child renderer for each material that exists; any other model draws all
  // its materials with one renderer on its own object.
  if (isUI) {
    for (std::size_t i = 0; i < materials.size(); ++i) {
      const auto m = materials[i];
      // A missing material gets no renderer, so positions in meshRenderers need not match those in
      // materials.
      if (!m) continue;
      meshRenderers.push_back(MakeSubMeshRenderer("mesh", static_cast<std::int32_t>(i), false));
      if (!supportStencilShadow || !ShaderManager::IsModelMaterial(m)) continue;
      // One shadow material is made, at the first model material, and shared by every shadow
      // renderer. Its main texture is therefore that of this first material.
      if (!shadowMaterial) {
        shadowMaterial = ShaderManager::CreateMaterial(ShaderName::QelModelBaseStencilShadowOnly);
        if (shadowMaterial) {
          SetUp(*shadowMaterial, texture, static_cast<float>(textureHeight));
          shadowMaterial->set_mainTexture(m->mainTexture());
        }
      }
      // Without a shadow material (its shader is not registered) there is nothing to draw it with.
      if (shadowMaterial && m->shader() && m->shader()->name().find("Effect") == std::string::npos)
        shadowRenderers_.push_back(MakeSubMeshRenderer("mesh4shadow", static_cast<std::int32_t>(i), true));
    }
  } else if (go) {
    auto filter = go->GetComponent<engine::MeshFilter>();
    if (!filter) filter = go->AddComponent<engine::MeshFilter>();
    if (filter) filter->set_sharedMesh(mesh);
    auto renderer = go->GetComponent<engine::MeshRenderer>();
    if (!renderer) renderer = go->AddComponent<engine::MeshRenderer>();
    if (renderer) {
      // The whole list goes in, null entries included, so each slot keeps its place against the
      // submeshes.
      renderer->set_sharedMaterials(materials);
      meshRenderers.push_back(renderer);
    }
  }

  materialPropertyBlock = engine::MaterialPropertyBlock();
  if (go) {
    auto effect = go->GetComponent<ModelShaderEffect>();
    if (!effect) effect = go->AddComponent<ModelShaderEffect>();
    if (effect) effect->renderers = meshRenderers;
  }
  // Both objects receive the model itself, so they are made after the bones, clips and renderers
  // have been filled in.
  animator = std::make_shared<GPUSkinningAnimator>(*this);
  boneDriver = std::make_shared<GPUSkinningBoneDriver>(*this);
  inited = true;
  // This has to come after inited is set, because InitTextureRaw2 only stores the asset while the
  // model is not initialised. It also picks up an asset that arrived before Init.
  if (textureRawData2) InitTextureRaw2(textureRawData2);
}

// Every child carries the full mesh; the material slots chosen in SetupSignalMaterial decide which
// submesh it shows.
engine::Ref<engine::Renderer> GPUSkinning::MakeSubMeshRenderer(const char* childName, std::int32_t index,
                                                               bool isShadow) {
  auto child = engine::GameObject::Create(childName);
  // Passing false keeps the child's local pose, so the new object sits exactly on the model.
  if (auto t = transform()) child->transform()->SetParent(t, false);
  if (auto filter = child->AddComponent<engine::MeshFilter>()) filter->set_sharedMesh(mesh);
  engine::Ref<engine::Renderer> renderer = child->AddComponent<engine::MeshRenderer>();
  if (renderer) SetupSignalMaterial(renderer, index, isShadow);
  return renderer;
}

// Gives the renderer one slot per material, with the wanted material at its own index and a
// placeholder elsewhere, because slots are matched to submeshes by position. With three materials
// and index 1 the slots are placeholder, chosen, placeholder.
void GPUSkinning::SetupSignalMaterial(const engine::Ref<engine::Renderer>& renderer, std::int32_t index,
                                      bool isShadow) {
  if (!renderer || index < 0 || static_cast<std::size_t>(index) >= materials.size()) return;
  const auto chosen = isShadow ? shadowMaterial : materials[static_cast<std::size_t>(index)];
  if (materials.size() == 1) {
    renderer->set_sharedMaterial(chosen);
    return;
  }
  const auto placeholder = ShaderManager::GetMaterialInstance(ShaderName::QelBubble);
  std::vector<engine::Ref<engine::Material>> slots(materials.size(), placeholder);
  slots[static_cast<std::size_t>(index)] = chosen;
  renderer->set_sharedMaterials(std::move(slots));
}

// ---- second texture

void GPUSkinning::LoadSecondRaw() {
  // Once per model: a request that failed, or that the hook refused, is not made again.
  if (raw2Loader || raw2Requested_ || inited2 || !LoadTextAsset) return;
  // Set before the hook runs, so that a hook which calls back into this model cannot start a
  // second load.
  raw2Requested_ = true;
  const std::uint64_t request = ++raw2Request_;
  // The callback holds the model weakly, so a pending load does not keep a dropped model alive.
  const std::weak_ptr<GPUSkinning> self = std::static_pointer_cast<GPUSkinning>(shared_from_this());
  const auto hook = LoadTextAsset;  // a copy: the hook may be replaced while it runs
  // The callback may come long after (or, from a shared loader, for a model destroyed since): it
  // reaches only the live model that made this very request.
  DLoadTextAssetCallback done([self, request](engine::Ref<engine::Object> asset) {
    auto model = self.lock();
    if (!model || !model->IsAlive() || model->raw2Request_ != request) return;
    model->InitTextureRaw2(asset);
  });
  // The hook may deliver the asset before it returns, or destroy this model while it runs, so the
  // state is checked again below.
  auto loader = hook(raw2AssetBundlePath, raw2AssetName, done);
  // If the model died or the request number moved on during the hook, nobody would unload a stored
  // loader later; it is given back at once instead.
  if (IsAlive() && raw2Request_ == request) raw2Loader = std::move(loader);
  else if (loader && UnloadTextAsset) UnloadTextAsset(loader);
}

// Reached from the load callback and from Init, whichever finds both the asset and an initialised
// model first.
void GPUSkinning::InitTextureRaw2(const engine::Ref<engine::Object>& raw2) {
  if (inited2) return;  // the second texture is set up once
  textureRawData2 = engine::RefCast<engine::TextAsset>(raw2);
  if (!textureRawData2 || !inited) return;  // before Init: Init takes it up
  const auto raw = textureRawData2;
  const auto texture = GPUSkinningTextureCache::CreateAnimateTexture(raw, textureWidth2, textureHeight2);
  if (!texture) {
    engine::Debug::LogError("GPUSkinning '" + name() + "': the second animation texture cannot be made.");
    return;
  }
  GPUSkinningTextureCache::AddReference(raw);
  referenced2_ = raw;
  pixels2_ = static_cast<std::int64_t>(texture->width()) * texture->height();
  // The shadow material is set by itself because its renderers are not in meshRenderers.
  const int id = ShaderIDs::Get().GPUSkinning_Texture2;
  if (shadowMaterial) shadowMaterial->SetTexture(id, texture);
  for (const auto& m : materials)
    if (m) m->SetTexture(id, texture);
  // The renderers may by now show per-instance copies instead of the listed materials, so what
  // they hold is set as well.
  for (const auto& renderer : meshRenderers)
    if (renderer)
      for (const auto& m : renderer->sharedMaterials())
        if (m) m->SetTexture(id, texture);
  // The driver gets its second data before inited2 turns true, since from then on Animate sends it
  // poses from the second texture.
  if (boneDriver) boneDriver->InitData2();
  inited2 = true;
}

// ---- per frame

void GPUSkinning::WriteParams(const engine::Ref<engine::Renderer>& renderer, const engine::Vector4& p1,
                              const engine::Vector4& p2) {
  if (!renderer) return;
  const auto& ids = ShaderIDs::Get();
  // The renderer's current block is read first, so values other code has put there survive. The
  // member is only working space, refilled for each renderer.
  renderer->GetPropertyBlock(materialPropertyBlock);
  materialPropertyBlock.SetVector(ids.GPUSkinning_Params, p1);
  materialPropertyBlock.SetVector(ids.GPUSkinning_Params2, p2);
  renderer->SetPropertyBlock(&materialPropertyBlock);
}

// Sends one blended pose to all renderers, each source as (offset, weight, second-texture flag,
// texture height). Offset 120 with weight 0.7 in a first texture 512 high gives (120, 0.7, 0,
// 512).
void GPUSkinning::Animate(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2, bool secondRaw,
                          bool secondRaw2) {
  if ((secondRaw || secondRaw2) && !inited2) {
    LoadSecondRaw();
    // Offsets into the second texture mean nothing in the first, so until it is ready the model
    // holds offset 0 of the first texture at full weight, even if just one of the two sources
    // needed the second.
    offset1 = offset2 = 0;
    weight1 = 1;
    weight2 = 0;
    secondRaw = secondRaw2 = false;
  }
  const float h1 = static_cast<float>(secondRaw ? textureHeight2 : textureHeight);
  const float h2 = static_cast<float>(secondRaw2 ? textureHeight2 : textureHeight);
  const engine::Vector4 p1{static_cast<float>(offset1), weight1, secondRaw ? 1.0f : 0.0f, h1};
  const engine::Vector4 p2{static_cast<float>(offset2), weight2, secondRaw2 ? 1.0f : 0.0f, h2};
  for (std::size_t i = meshRenderers.size(); i-- > 0;) WriteParams(meshRenderers[i], p1, p2);
  // The shadows get the same two vectors, so they stay in step with the body.
  for (std::size_t i = shadowRenderers_.size(); i-- > 0;) WriteParams(shadowRenderers_[i], p1, p2);
  // The driver gets the values after the fallback, so the bone nodes match the pose being drawn.
  if (const auto driver = boneDriver) driver->UpdateBoneNodeTransform(offset1, offset2, weight1, weight2, secondRaw, secondRaw2);
}

void GPUSkinning::UpdateAnimator(float delta) {
  if (!inited) return;
  // Within an updater pass a model advances once, however many models list it as a part; otherwise
  // delta would be added for each of them. Outside a pass the number is negative and every call
  // advances.
  if (const std::int64_t pass = GPUSkinningUpdater::currentPass(); pass >= 0) {
    if (lastPass_ == pass) return;  // already advanced in this pass (a part of two models)
    lastPass_ = pass;
  }
  // Held for the call: a clip-end callback may destroy this model, which drops them.
  if (const auto player = animator) player->Update(delta);
  if (!IsAlive()) return;
  // A local pointer keeps the list alive if a callback calls RemoveAllParts. The loop goes by
  // index and reads the size each time because AddPart may grow the vector meanwhile.
  const auto list = parts;
  if (!list) return;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto part = (*list)[i];
    if (part) part->UpdateAnimator(delta);
  }
}

// ---- play commands and queries

GPUSkinningClipInfoPtr GPUSkinning::ClipOf(const std::string& action) const {
  // An entry that is not a GPUSkinningClipInfo comes out null, which the play commands treat as an
  // unknown action.
  return std::dynamic_pointer_cast<GPUSkinningClipInfo>(name2ClipInfos.Item(action));
}

// The result is borrowed from the clip table and holds only while the entry stays there, so it
// should not be stored.
const GPUSkinning::ClipInfo* GPUSkinning::FindClip(const std::string& action) const {
  return dynamic_cast<const ClipInfo*>(name2ClipInfos.Item(action).get());
}

void GPUSkinning::Play(const std::string& action, float normalizedTime) {
  const auto clip = ClipOf(action);
  // An action this model lacks stops here and is not passed on, even if a part has it.
  if (!clip) return;
  if (const auto player = animator) player->Play(clip, normalizedTime);
  const auto list = parts;
  if (!list) return;
  // Parts receive the name and not the clip, since each looks it up in its own table.
  for (std::size_t i = 0; i < list->size(); ++i)
    if (const auto part = (*list)[i]) part->Play(action, normalizedTime);
}

void GPUSkinning::CrossFade(const std::string& action, float crossDuration, float normalizedTime) {
  const auto clip = ClipOf(action);
  if (!clip) return;
  if (const auto player = animator) player->CrossFade(clip, crossDuration, normalizedTime);
  const auto list = parts;
  if (!list) return;
  for (std::size_t i = 0; i < list->size(); ++i)
    if (const auto part = (*list)[i]) part->CrossFade(action, crossDuration, normalizedTime);
}

bool GPUSkinning::HasAction(const std::string& action) const { return name2ClipInfos.ContainsKey(action); }

bool GPUSkinning::IsActionLoaded(const std::string& action) const {
  if (textureRawData2) return true;
  const ClipInfo* clip = FindClip(action);
  // A clip kept in the second texture does not count as loaded while that asset is absent.
  return clip && !clip->secondRaw;
}

float GPUSkinning::GetActionDuration(const std::string& action) const {
  const ClipInfo* clip = FindClip(action);
  // The value -1 sets an unknown action apart from a clip of zero length.
  return clip ? clip->duration : -1.0f;
}

bool GPUSkinning::IsLoopAction(const std::string& action) const {
  const ClipInfo* clip = FindClip(action);
  return clip && clip->loop;
}

// Without an animator, as before Init, the speed reads 1 and setting it has no effect.
float GPUSkinning::speed() const { return animator ? animator->speed : 1.0f; }

void GPUSkinning::set_speed(float value) {
  if (animator) animator->speed = value;
}

float GPUSkinning::GetNormalizedTime() const { return animator ? animator->GetNormalizedTime() : 0.0f; }

void GPUSkinning::RegisterClipEndCallback(ClipEndCallback endCallback) { clipEndCallback = std::move(endCallback); }

// ---- parts

bool GPUSkinning::LeadsTo(const GPUSkinning* target) const {
  // Walks the part graph with its own stack and starts at this model, so a model also leads to
  // itself. The seen list keeps a part shared by several models from being expanded twice and
  // makes the walk end on any graph.
  std::vector<const GPUSkinning*> pending{this};
  std::vector<const GPUSkinning*> seen;
  while (!pending.empty()) {
    const GPUSkinning* m = pending.back();
    pending.pop_back();
    if (m == target) return true;
    if (std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
    seen.push_back(m);
    if (const auto list = m->parts)
      for (const auto& p : *list)
        if (p.get()) pending.push_back(p.get());
  }
  return false;
}

void GPUSkinning::AddPart(const engine::Ref<engine::GameObject>& go) {
  if (!go) return;
  const auto part = go->GetComponent<GPUSkinning>();
  if (!part) return;
  // Play commands run down through the parts, so a loop would recurse without end. If B is already
  // a part of A, then B.AddPart(A) is refused because A leads to B; adding a model to itself is
  // refused too.
  if (part->LeadsTo(this)) {
    engine::Debug::LogWarning("GPUSkinning '" + name() + "': '" + part->name() +
                              "' is refused as a part: it would follow its own play commands.");
    return;
  }
  if (!parts) parts = std::make_shared<std::vector<engine::Ref<GPUSkinning>>>();
  parts->push_back(part);
}

void GPUSkinning::RemovePart(const engine::Ref<engine::GameObject>& go) {
  if (!go || !parts) return;
  const auto part = go->GetComponent<GPUSkinning>();
  if (!part) return;
  const auto it = std::find_if(parts->begin(), parts->end(), [&](const auto& p) { return p.get() == part.get(); });
  // A part that was added twice is listed twice, and one call removes only its first entry.
  if (it != parts->end()) parts->erase(it);
}

// The pointer is dropped and the vector is not cleared, so a loop that still holds the list can
// finish over it.
void GPUSkinning::RemoveAllParts() { parts = nullptr; }

// ---- dynamic bones

void GPUSkinning::SetDynamicBoneEnabled(bool enabled) {
  // Create may return null, for example without float textures; the next request to enable then
  // tries again.
  if (enabled && !dynamicBone) dynamicBone = GPUDynamicBone::Create(*this);
  if (const auto bones = dynamicBone) {
    bones->set_enabled(enabled);
    // The reset runs when switching off as well, so the chain does not keep its old motion.
    bones->Reset();
  }
}

void GPUSkinning::ResetDynamicBone() {
  if (const auto bones = dynamicBone) bones->Reset();
}

// ---- lifecycle

void GPUSkinning::OnEnable() { GPUSkinningUpdater::Add(engine::RefOf(this)); }

void GPUSkinning::OnDisable() { GPUSkinningUpdater::Remove(engine::RefOf(this)); }

void GPUSkinning::OnComponentDestroy() {
  engine::MonoBehaviour::OnComponentDestroy();
  // The member is emptied before the call, so code reached from Destroy no longer finds the bones
  // here.
  if (auto bones = std::exchange(dynamicBone, nullptr)) bones->Destroy();
  clipEndCallback = nullptr;
  ++raw2Request_;  // a load still running answers nobody
  if (inited) {
    inited = false;
    // Pairs with the one reference Init took, hence the test on inited: a model that never
    // finished Init holds none.
    GPUSkinningTextureCache::RemoveReference(std::exchange(referenced1_, nullptr));
  }
  if (inited2) {
    inited2 = false;
    textureRawData2 = nullptr;
    GPUSkinningTextureCache::RemoveReference(std::exchange(referenced2_, nullptr));
  }
  if (auto loader = std::exchange(raw2Loader, nullptr); loader && UnloadTextAsset) {
    // A copy of the hook is called, since the static one may be replaced while it runs.
    const auto unload = UnloadTextAsset;
    unload(loader);
  }
  Memory::DestroyNull(shadowMaterial);
  materials.clear();
  textureRawData = nullptr;
  animationInfo = nullptr;
  // This drops only the model's own hold: an UpdateAnimator or Animate call still running has its
  // own pointer, so the object outlives that call.
  animator.reset();
  boneDriver.reset();
}

}  // namespace QelGame
