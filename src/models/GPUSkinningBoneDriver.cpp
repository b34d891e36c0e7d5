#include "models/GPUSkinningBoneDriver.h"

#include "models/GPUSkinning.h"

namespace QelGame {

GPUSkinningBoneDriver::GPUSkinningBoneDriver(GPUSkinning& owner)
    : owner_(std::static_pointer_cast<GPUSkinning>(owner.shared_from_this())),
      data_(owner.textureRawData),
      bindPoses_(owner.bindPoseRaw_),
      bindPoseCopy_(owner.bindPoseCopy_) {
  calculator_.inverseBindPoseDatas = owner.inverseBindPoseDatas;
  if (data_) calculator_.data = GPUSkinningNative::HalfView(data_->bytes());
}

void GPUSkinningBoneDriver::InitData2() {
  auto owner = owner_.lock();
  if (!owner) return;
  data2_ = owner->textureRawData2;
  calculator_.data2 = data2_ ? GPUSkinningNative::HalfView(data2_->bytes()) : std::span<const std::uint16_t>{};
}

void GPUSkinningBoneDriver::UpdateBoneNodeTransform(std::int32_t, std::int32_t, float, float, bool, bool) {
  if (driverCount_ == 0) return;  // no node to pose
}

}  // namespace QelGame
