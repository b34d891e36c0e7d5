// The bone driver of a GPU-skinned model: the scene nodes that follow its bones, posed every frame
// from the frames and weights its shader samples (GPUSkinning::Animate hands them over).
//
// This is the driver's frame: the model makes it in Init, hands it the second texture
// (InitData2) and each drawn frame (UpdateBoneNodeTransform), and drops it when destroyed. The
// driver keeps its model's raw assets alive for as long as it views them. Bone nodes themselves
// (GetBoneNode, GetBoneNodeTemp, CheckEmpty and their posing) are built on this frame separately;
// until then no node exists (driverCount stays 0) and a frame poses nothing. Main thread; no
// hotfix slots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Resources.h"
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

  // Views the owner's inverse bind pose floats and its first texture's bytes as halves.
  explicit GPUSkinningBoneDriver(GPUSkinning& owner);

  // Views the owner's second texture (called once it is ready).
  void InitData2();
  // Poses the nodes for the frame the model just drew.
  void UpdateBoneNodeTransform(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2,
                               bool secondRaw, bool secondRaw2);

  // The model (null once it is gone).
  std::shared_ptr<GPUSkinning> owner() const { return owner_.lock(); }
  const GPUSkinningNative::Calculator& calculator() const { return calculator_; }
  std::int32_t driverCount() const { return driverCount_; }

 private:
  std::weak_ptr<GPUSkinning> owner_;
  GPUSkinningNative::Calculator calculator_;
  // What the calculator views, kept alive with it.
  engine::Ref<engine::TextAsset> data_, data2_, bindPoses_;
  std::shared_ptr<const std::vector<float>> bindPoseCopy_;
  std::int32_t driverCount_ = 0;
};

}  // namespace QelGame
