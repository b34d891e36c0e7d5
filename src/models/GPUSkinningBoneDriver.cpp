/*
 * Creates scene nodes for a model's bones on request and poses them from the two sampled frames
 * and their weights. A name map holds positions in one record list, which the emptiness check and
 * the posing loop walk in creation order. With raw inverse bind pose floats present, posing sets
 * up native sampling state before any bone is calculated; otherwise each matrix is blended here
 * from halves. The model is held weakly, the raw data strongly, because the calculator keeps only
 * views.
 */
#include "models/GPUSkinningBoneDriver.h"

#include <cmath>

#include "engine/GameObject.h"
#include "models/BonePose.h"
#include "models/GPUDynamicBone.h"
#include "models/GPUSKinningHalf2Float.h"
#include "models/GPUSkinning.h"
#include "models/ModelEffectNode.h"

namespace QelGame {

// The owner must already be held by a shared_ptr, or shared_from_this throws; the model's own
// constructor is too early.
GPUSkinningBoneDriver::GPUSkinningBoneDriver(GPUSkinning& owner)
    : owner_(std::static_pointer_cast<GPUSkinning>(owner.shared_from_this())),
      data_(owner.textureRawData),
      bindPoses_(owner.bindPoseRaw_),
      bindPoseCopy_(owner.bindPoseCopy_) {
  calculator_.inverseBindPoseDatas = owner.inverseBindPoseDatas;
  if (data_) calculator_.data = GPUSkinningNative::HalfView(data_->bytes());
}

std::shared_ptr<GPUSkinning> GPUSkinningBoneDriver::owner() const {
  auto model = owner_.lock();
  return model && model->IsAlive() ? model : nullptr;
}

void GPUSkinningBoneDriver::InitData2() {
  auto model = owner();
  if (!model) return;
  // Until a second texture is taken over here, its view is empty and GetFloat gives 0 for reads
  // with secondRaw set.
  data2_ = model->textureRawData2;
  calculator_.data2 = data2_ ? GPUSkinningNative::HalfView(data2_->bytes()) : std::span<const std::uint16_t>{};
}

// ---- nodes

GPUSkinningBoneDriver::BonePtr GPUSkinningBoneDriver::GetBone(const std::string& name) {
  auto model = owner();
  if (!model) {
    // The nodes went with the model's object: nothing is answered from the table any more.
    boneIndex2Bones_.clear();
    bones_.clear();
    return nullptr;
  }
  if (const auto it = boneIndex2Bones_.find(name); it != boneIndex2Bones_.end()) {
    return bones_[it->second];  // its node may have been destroyed by a script: then it is null
  }
  const auto index = model->name2BoneIndices.find(name);
  if (index == model->name2BoneIndices.end()) return nullptr;
  if (index->second < 0 || static_cast<std::size_t>(index->second) >= model->boneNames.size()) return nullptr;
  auto go = engine::GameObject::Create(name);
  if (auto t = model->transform()) go->transform()->SetParent(t, true);
  auto bone = std::make_shared<Bone>();
  bone->transform = go->transform();
  bone->boneIndex = index->second;
  ++driverCount_;
  // The map stores the position the record is about to take, so this comes before push_back: the
  // first node gets 0, the second 1.
  boneIndex2Bones_.emplace(name, bones_.size());
  bones_.push_back(bone);
  return bone;
}

engine::Ref<engine::Transform> GPUSkinningBoneDriver::GetBoneNode(const std::string& name) {
  const BonePtr bone = GetBone(name);
  if (!bone) return nullptr;
  // Clearing the mark here lets the very next posing include the node; CheckEmpty skips resident
  // records and so never sets it again.
  bone->empty = false;
  bone->isResident = true;
  return bone->transform;
}

engine::Ref<engine::Transform> GPUSkinningBoneDriver::GetBoneNodeTemp(const std::string& name) {
  const BonePtr bone = GetBone(name);
  return bone ? bone->transform : nullptr;
}

void GPUSkinningBoneDriver::CheckEmpty() {
  if (!owner()) return;
  for (const BonePtr& bone : bones_) {
    if (bone->isResident) continue;
    bone->empty = true;
    const auto node = bone->transform;
    if (!node) continue;
    const auto go = node->gameObject();
    if (!go) continue;
    for (const auto& marker : go->GetComponentsInChildren<ModelEffectNode>(true)) {
      const auto holder = marker ? marker->gameObject() : nullptr;
      if (holder && holder->activeSelf()) {
        bone->empty = false;
        break;
      }
    }
  }
}

// ---- posing

void GPUSkinningBoneDriver::UpdateBoneNodeTransform(std::int32_t offset1, std::int32_t offset2, float weight1,
                                                    float weight2, bool secondRaw, bool secondRaw2) {
  auto model = owner();
  if (!model) return;
  if (!calculator_.inverseBindPoseDatas.empty()) {
    // Held for the frame: a script may drop or replace the model's dynamic bones meanwhile.
    const auto dynamic = model->dynamicBone;
    // Start runs at most once per call: ahead of the dynamic bones' update when they are ready,
    // else at the first node that is really posed, so a frame with nothing to pose skips it.
    bool started = false;
    const bool simulated = dynamic && dynamic->ready();
    if (simulated) {
      calculator_.Start(offset1, offset2, weight1, weight2, secondRaw, secondRaw2);
      started = true;
      dynamic->Update();
    }
    if (driverCount_ == 0) return;
    for (std::size_t i = 0; i < bones_.size(); ++i) {
      const BonePtr bone = bones_[i];
      if (skipEmpty && bone->empty) continue;
      const auto node = bone->transform;
      if (!node) continue;
      if (!started) {
        calculator_.Start(offset1, offset2, weight1, weight2, secondRaw, secondRaw2);
        started = true;
      }
      const std::int32_t particle = simulated ? dynamic->FindParticleIndex(bone->boneIndex) : -1;
      if (particle < 0)
        calculator_.CalcTranform(bone->boneIndex, *node);
      else
        dynamic->CalcParticleTransform(particle, *node);
    }
    // The sampling state views this model's data: cleared before anything frees it.
    if (started) GPUSkinningNative::GPUNStart({}, {}, {});
    return;
  }
  if (driverCount_ == 0) return;
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const BonePtr bone = bones_[i];
    if (skipEmpty && bone->empty) continue;
    PoseManaged(*bone, offset1, offset2, weight1, weight2, secondRaw, secondRaw2);
  }
}

void GPUSkinningBoneDriver::PoseManaged(const Bone& bone, std::int32_t offset1, std::int32_t offset2, float weight1,
                                        float weight2, bool secondRaw, bool secondRaw2) {
  const auto node = bone.transform;
  auto model = owner();
  if (!node || !model) return;
  const std::int64_t b = bone.boneIndex;
  // Offsets count pixels of four halves, three pixels to a bone, one per matrix row. With offset1
  // 300 and bone 5, a = (300 + 15) * 4 = 1260, and the twelve halves 1260 to 1271 are read. The
  // 64-bit sum cannot overflow for 32-bit inputs.
  const std::int64_t a = (static_cast<std::int64_t>(offset1) + 3 * b) * 4;
  const std::int64_t a2 = (3 * b + static_cast<std::int64_t>(offset2)) * 4;
  auto& e = TEMP_FLOAT_ARRAY;
  for (int i = 0; i < 12; ++i) {
    // Below 0.01 the first frame stands alone and weight1 is left out: weights 0.995 and 0.005
    // give the plain first matrix, not one scaled by 0.995.
    if (weight2 < 0.01f)
      e[i] = GetFloat(static_cast<float>(a + i), secondRaw);
    else
      e[i] = GetFloat(static_cast<float>(a + i), secondRaw) * weight1 +
             GetFloat(static_cast<float>(a2 + i), secondRaw2) * weight2;
  }
  engine::Matrix4x4& m = TEMP_MATRIX;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = e[r * 4 + c];
  m(3, 0) = m(3, 1) = m(3, 2) = 0;
  m(3, 3) = 1;
  // The stored matrix goes on the right, so it acts on a point before the sampled one. A bone
  // beyond the list keeps the sampled matrix unchanged.
  if (b >= 0 && static_cast<std::size_t>(b) < model->inverseBindPoses.size())
    m = m * model->inverseBindPoses[static_cast<std::size_t>(b)];
  SetTranform(m, *node);
}

void GPUSkinningBoneDriver::SetTranform(const engine::Matrix4x4& m, engine::Transform& node) {
  BonePose::FromMatrix(node, m);
}

float GPUSkinningBoneDriver::GetFloat(float pixelOffset, bool secondRaw) const {
  const auto& data = secondRaw ? calculator_.data2 : calculator_.data;
  // The negated test also rejects NaN, whose conversion to an index would be undefined.
  if (!(pixelOffset >= 0) || pixelOffset >= static_cast<float>(data.size())) return 0;
  return GPUSKinningHalf2Float::Convert(data[static_cast<std::size_t>(pixelOffset)]);
}

}  // namespace QelGame
