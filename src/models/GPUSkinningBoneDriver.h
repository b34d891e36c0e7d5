// The bone driver of a GPU-skinned model: the scene nodes that follow its bones, posed every frame
// from the frames and weights its shader samples (GPUSkinning::Animate hands them over).
//
//   auto hand = model->boneDriver->GetBoneNode("Bip001 R Hand");  // resident: posed every frame
//   auto temp = model->boneDriver->GetBoneNodeTemp("Bip001 Head"); // posed once something shows
//
// A node is a child object named after its bone, made on first request and kept until the model
// goes. Resident nodes (asked through GetBoneNode) are posed every frame; the others only while
// an active effect-node marker (ModelEffectNode) sits below them, as CheckEmpty finds, unless
// skipEmpty is off. Posing takes the native routines when the model has inverse bind pose raw
// data (with its dynamic bones taking over the bones their particles drive), else the managed
// path that decodes the halves itself.
//
// The driver keeps its model's raw assets alive for as long as it views them. Once its model is
// destroyed it answers no nodes and poses nothing. Main thread; no hotfix slots.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Transform.h"
#include "models/GPUSkinningNative.h"

namespace QelGame {

class GPUSkinning;

class GPUSkinningBoneDriver : public engine::ObjectBase {
 public:
  static const engine::TypeInfo& StaticType() {
    static const engine::TypeInfo info{"GPUSkinningBoneDriver", "QelGame.GPUSkinningBoneDriver",
                                       &engine::ObjectBase::StaticType()};
    return info;
  }
  const engine::TypeInfo& GetType() const override { return StaticType(); }

  // One node.
  struct Bone {
    engine::Ref<engine::Transform> transform;  // named after the bone, child of the model
    bool empty = true;        // carries nothing visible (not posed while skipEmpty)
    bool isResident = false;  // asked for through GetBoneNode: always posed
    std::int32_t boneIndex = -1;
  };
  using BonePtr = std::shared_ptr<Bone>;

  // Nodes marked empty are not posed.
  static inline bool skipEmpty = true;
  // Scratch storage of the managed path, shared by every driver.
  static inline std::array<float, 12> TEMP_FLOAT_ARRAY{};
  static inline engine::Matrix4x4 TEMP_MATRIX = engine::Matrix4x4::identity();

  // Views the owner's inverse bind pose floats and its first texture's bytes as halves.
  explicit GPUSkinningBoneDriver(GPUSkinning& owner);

  // Views the owner's second texture (called once it is ready).
  void InitData2();
  // The node of the bone, made resident; null for a name that is not a bone of the model, or
  // once the model is gone.
  engine::Ref<engine::Transform> GetBoneNode(const std::string& name);
  // The node without making it resident (a new one stays empty until CheckEmpty finds
  // something on it).
  engine::Ref<engine::Transform> GetBoneNodeTemp(const std::string& name);
  // The node's record, made on first request (driverCount + 1). Null for a name the model does
  // not know, for a bone index outside its skeleton, or once the model is gone.
  BonePtr GetBone(const std::string& name);
  // Refreshes the empty marks of the non-resident nodes: empty unless an effect-node marker on an
  // object whose own active flag is set lies in the node's subtree (inactive objects searched).
  void CheckEmpty();
  // Poses the nodes for the frame the model just drew.
  void UpdateBoneNodeTransform(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2,
                               bool secondRaw, bool secondRaw2);
  // Poses node from a bone matrix (the managed path): the native decomposition, scale 1e-6 when
  // the matrix is degenerate.
  static void SetTranform(const engine::Matrix4x4& m, engine::Transform& node);
  // The half at index pixelOffset of the first (or second) texture's data, converted; 0 for an
  // index outside the data (baked data is never trusted). The index is a float, exact below 2^24.
  float GetFloat(float pixelOffset, bool secondRaw) const;

  // The model (null once it is gone).
  std::shared_ptr<GPUSkinning> owner() const;
  const GPUSkinningNative::Calculator& calculator() const { return calculator_; }
  // Nodes made so far; never decreases.
  std::int32_t driverCount() const { return driverCount_; }
  // The nodes in the order they were made.
  const std::vector<BonePtr>& bones() const { return bones_; }

 private:
  void PoseManaged(const Bone& bone, std::int32_t offset1, std::int32_t offset2, float weight1, float weight2,
                   bool secondRaw, bool secondRaw2);

  std::weak_ptr<GPUSkinning> owner_;
  GPUSkinningNative::Calculator calculator_;
  // What the calculator views, kept alive with it.
  engine::Ref<engine::TextAsset> data_, data2_, bindPoses_;
  std::shared_ptr<const std::vector<float>> bindPoseCopy_;
  // boneIndex2Bones: keyed by bone name; enumerated in the order the nodes were made.
  std::unordered_map<std::string, std::size_t> boneIndex2Bones_;
  std::vector<BonePtr> bones_;
  std::int32_t driverCount_ = 0;
};

}  // namespace QelGame
