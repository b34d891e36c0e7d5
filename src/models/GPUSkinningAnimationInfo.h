// The baked description of a GPU-skinned model's animation: one clip record per baked clip and
// the data asset that lists them with the texture size and the skeleton.
//
// GPUSkinningAnimationInfo is a data asset of bundles ("DataAsset" of class
// "QelGame.GPUSkinningAnimationInfo", docs/formats.md); RegisterBundleClass makes bundles able to
// hold it. All fields are public and scripts may read and write them. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Resources.h"

namespace QelGame {

// One baked clip (GPUSkinning.ClipInfo). Shared by reference: the clip table and the clip player
// hold the info's records.
class GPUSkinningClipInfo : public engine::ObjectBase {
 public:
  static const engine::TypeInfo& StaticType() {
    static const engine::TypeInfo info{"ClipInfo", "QelGame.GPUSkinning.ClipInfo", &engine::ObjectBase::StaticType()};
    return info;
  }
  const engine::TypeInfo& GetType() const override { return StaticType(); }

  std::int32_t fps = 0;          // frames per second of the bake
  std::string name;              // the action name scripts play it by
  float duration = 0;            // seconds
  std::int32_t frameOffset = 0;  // first frame of the clip within its texture, in frames
  bool loop = false;
  bool secondRaw = false;        // the clip lives in the second animation texture
};

using GPUSkinningClipInfoPtr = std::shared_ptr<GPUSkinningClipInfo>;

class GPUSkinningAnimationInfo : public engine::Object {
 public:
  QEL_TYPE(GPUSkinningAnimationInfo, "QelGame.GPUSkinningAnimationInfo", engine::Object)

  GPUSkinningAnimationInfo() = default;
  explicit GPUSkinningAnimationInfo(std::string name) : engine::Object(std::move(name)) {}

  std::int32_t textureWidth = 0;  // animation texture size in pixels
  std::int32_t textureHeight = 0;
  std::vector<GPUSkinningClipInfoPtr> clipInfos;  // entries may be null (skipped)
  std::vector<std::string> boneNames;             // the position is the bone index
  std::vector<engine::Matrix4x4> inverseBindPoses;  // for the managed bone path; empty when not baked
  // 13 little-endian floats per bone (3x4 row-major, then the flag); may be missing.
  engine::Ref<engine::TextAsset> inverseBindPoseRawData;

  // Makes bundles able to hold the class (idempotent; InstallModelsHooks calls it).
  static void RegisterBundleClass();
};

}  // namespace QelGame
