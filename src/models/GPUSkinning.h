// The GPU-skinned model: a scene component that ties together the baked assets of one model
// (mesh, materials, animation texture and info, an optional second texture for rarely used
// clips, optional dynamic-bone data), builds its renderers, owns its clip player
// (GPUSkinningAnimator) and bone driver (GPUSkinningBoneDriver), and writes the per-frame shader
// parameters.
//
//   auto model = go->AddComponent<GPUSkinning>();   // or a template from a bundle
//   model->mesh = ...; model->materials = ...; model->textureRawData = ...; model->animationInfo = ...;
//   model->Init(false);                              // once; later calls do nothing
//   model->CrossFade("run", 0.2f);                   // the updater advances it every frame
//
// Shader contract (GPU-skinned materials): keyword "GPUSKINNING"; "_GPUSkinning_Texture" and
// "_GPUSkinning_Texture2" the two animation textures; "_GPUSkinning_Params" and
// "_GPUSkinning_Params2" = (pixel offset of the sampled frame, its weight, 1 when it lies in the
// second texture else 0, height of that texture), per frame through each renderer's property
// block, so the shared materials are never copied for animation.
//
// Lifecycle: enabled models are registered with GPUSkinningUpdater, which calls UpdateAnimator
// once per frame in the late phase; destroying the model releases its animation textures (shared
// by reference count through GPUSkinningTextureCache), gives its second-texture loader back and
// destroys its shadow material.
//
// Fields are public as the framework's are. The template fields (mesh to dynamicBoneData) are
// meant to be set before Init; the state fields after them are the model's own and scripts only
// read them. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/Mesh.h"
#include "engine/MonoBehaviour.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "foundation/collections/Dictionary.h"
#include "models/GPUSkinningAnimationInfo.h"
#include "resources/RenderServices.h"

namespace QelGame {

class GPUDynamicBone;
class GPUSkinningAnimator;
class GPUSkinningBoneDriver;

class GPUSkinning : public engine::MonoBehaviour {
 public:
  QEL_TYPE(GPUSkinning, "QelGame.GPUSkinning", engine::MonoBehaviour)

  using ClipInfo = GPUSkinningClipInfo;
  using DLoadTextAssetCallback = GPUSkinningHooks::DLoadTextAssetCallback;
  using DLoadTextAsset = GPUSkinningHooks::DLoadTextAsset;
  using DUnloadTextAsset = GPUSkinningHooks::DUnloadTextAsset;
  using ClipEndCallback = engine::Delegate<void(std::string)>;

  // A normalized start time that means "none given" (what scripts get when they omit it).
  static constexpr float kNoTime = -std::numeric_limits<float>::infinity();

  // Use the native bone routines when the inverse bind pose raw data is present.
  static inline bool useNative = true;
  // Build the stencil-shadow renderers in UI mode.
  static inline bool supportStencilShadow = true;
  // The second-texture hooks: the resource loader's start step installs them. They live in the
  // resource layer (GPUSkinningHooks); these name the same storage.
  static inline DLoadTextAsset& LoadTextAsset = GPUSkinningHooks::LoadTextAsset;
  static inline DUnloadTextAsset& UnloadTextAsset = GPUSkinningHooks::UnloadTextAsset;

  GPUSkinning();
  // Instantiate: the template fields are copied, the copy starts uninitialised.
  GPUSkinning(const GPUSkinning& other);
  ~GPUSkinning() override;

  // ---- template
  engine::Ref<engine::Mesh> mesh;
  std::vector<engine::Ref<engine::Material>> materials;  // one per sub-mesh; entries may be missing
  engine::Ref<engine::TextAsset> textureRawData;
  engine::Ref<GPUSkinningAnimationInfo> animationInfo;
  engine::Ref<engine::TextAsset> textureRawData2;          // optional
  engine::Ref<GPUSkinningAnimationInfo> animationInfo2;    // optional: the second texture's clips
  std::string raw2AssetName;
  std::string raw2AssetBundlePath;  // relative below GPUSkinningUtil.folder
  std::string defaultAction;
  float hud = 0;                               // for the scripts; nothing here reads it
  engine::Ref<engine::TextAsset> dynamicBoneData;  // optional dynamic-bone chains
  bool customUI = false;                       // nothing reads it; hidden from Lua

  // ---- state
  std::shared_ptr<GPUDynamicBone> dynamicBone;  // made by the first SetDynamicBoneEnabled(true)
  std::int32_t textureWidth = 0, textureHeight = 0, textureWidth2 = 0, textureHeight2 = 0;
  std::vector<std::string> boneNames;
  std::vector<engine::Matrix4x4> inverseBindPoses;
  // The inverse bind pose raw data as floats (a view of its bytes); empty when not native.
  std::span<const float> inverseBindPoseDatas;
  CustomGeneric::DictionaryString2Object name2ClipInfos;  // clip name -> ClipInfo
  std::unordered_map<std::string, std::int32_t> name2BoneIndices;
  std::shared_ptr<GPUSkinningAnimator> animator;
  std::shared_ptr<GPUSkinningBoneDriver> boneDriver;
  std::vector<engine::Ref<engine::Renderer>> meshRenderers;
  engine::MaterialPropertyBlock materialPropertyBlock;
  bool inited = false;
  bool inited2 = false;
  BaseLoaderPtr raw2Loader;  // the load hook's handle while the second raw asset is requested or held
  ClipEndCallback clipEndCallback;
  engine::Ref<engine::Material> shadowMaterial;  // UI mode; owned
  // Models that follow this one's play commands (null until the first AddPart).
  std::shared_ptr<std::vector<engine::Ref<GPUSkinning>>> parts;

  // ---- operations
  // Sets the model up from its template (see the class comment); nothing when already inited,
  // without raw bytes or without animation info. Refused (error logged, not inited) when the
  // animation texture cannot be made from the raw bytes (a size that does not match them). The
  // texture cache's reference-count failure propagates as its std::logic_error.
  void Init(bool isUI);
  // Plays or cross-fades the clip of that name (unknown names do nothing, also not for the parts),
  // then repeats the call on every live part. normalizedTime kNoTime: no explicit time.
  void Play(const std::string& action, float normalizedTime = kNoTime);
  void CrossFade(const std::string& action, float crossDuration, float normalizedTime = kNoTime);
  bool HasAction(const std::string& action) const;
  // True when the second raw asset is present, else when the clip exists and is not secondRaw.
  bool IsActionLoaded(const std::string& action) const;
  float GetActionDuration(const std::string& action) const;  // -1 when unknown
  bool IsLoopAction(const std::string& action) const;
  // The clip player's speed: 1, and writes ignored, while there is none.
  float speed() const;
  void set_speed(float value);
  float GetNormalizedTime() const;  // 0 without a clip player
  void RegisterClipEndCallback(ClipEndCallback endCallback);
  // Appends the object's model to parts (the same part may be added twice). Refused (warning)
  // when that model is this one or already leads, through its parts, back to this one.
  void AddPart(const engine::Ref<engine::GameObject>& go);
  void RemovePart(const engine::Ref<engine::GameObject>& go);  // the first occurrence
  void RemoveAllParts();
  // Enabling makes the dynamic bones on first use (none without float textures or chain data);
  // then, when the model has them, switches them and resets them.
  void SetDynamicBoneEnabled(bool enabled);
  void ResetDynamicBone();
  // Advances the clip player by delta seconds, then every live part. Nothing before Init. Inside
  // the updater's pass a model is advanced once per pass, also when it is a part of another.
  void UpdateAnimator(float delta);
  // Requests the second raw asset through the load hook: once per model (a failed or refused
  // request is not made again); nothing while no hook is installed.
  void LoadSecondRaw();

  // ---- not for scripts
  // One frame's shader parameters (offsets in pixels), then the bone nodes; called by the clip
  // player. A second-texture frame before that texture is ready draws frame 0 of the first.
  void Animate(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2, bool secondRaw,
               bool secondRaw2);
  // The load hook's callback: takes a raw (text) asset; anything else, or null, is no texture.
  void InitTextureRaw2(const engine::Ref<engine::Object>& raw2);
  // Material set-up of one UI sub-mesh renderer: the chosen material in slot index, the shared
  // placeholder material in the others.
  void SetupSignalMaterial(const engine::Ref<engine::Renderer>& renderer, std::int32_t index, bool isShadow);
  // The pixel count of the first or second animation texture (0 before it is set up).
  std::int64_t TexturePixels(bool secondRaw) const { return secondRaw ? pixels2_ : pixels1_; }
  // The stencil-shadow renderers of UI mode; they follow the frames as meshRenderers do.
  const std::vector<engine::Ref<engine::Renderer>>& shadowRenderers() const { return shadowRenderers_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // The Part's destruction step; it runs also for a model that never woke (Init on an inactive
  // object), so its textures are never left referenced.
  void OnComponentDestroy() override;

 private:
  friend class GPUSkinningUpdater;
  friend class GPUSkinningBoneDriver;
  const ClipInfo* FindClip(const std::string& action) const;
  GPUSkinningClipInfoPtr ClipOf(const std::string& action) const;
  bool LeadsTo(const GPUSkinning* target) const;
  void WriteParams(const engine::Ref<engine::Renderer>& renderer, const engine::Vector4& p1, const engine::Vector4& p2);
  engine::Ref<engine::Renderer> MakeSubMeshRenderer(const char* name, std::int32_t index, bool isShadow);

  // What Init and InitTextureRaw2 referenced in the texture cache (released on destruction even
  // when a script replaced the fields since).
  engine::Ref<engine::TextAsset> referenced1_, referenced2_;
  engine::Ref<engine::TextAsset> bindPoseRaw_;  // keeps inverseBindPoseDatas' bytes
  std::shared_ptr<const std::vector<float>> bindPoseCopy_;  // when those bytes are not float-aligned
  std::vector<engine::Ref<engine::Renderer>> shadowRenderers_;
  std::int64_t pixels1_ = 0, pixels2_ = 0;
  std::uint64_t raw2Request_ = 0;  // which request a load callback answers
  bool raw2Requested_ = false;
  std::int64_t lastPass_ = -1;     // the updater pass that last advanced this model
};

}  // namespace QelGame
