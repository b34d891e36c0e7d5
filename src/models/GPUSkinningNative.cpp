/*
 * Carries native skinning results into engine transforms: a native call fills one shared float
 * buffer, and BonePose reads it into the node before the next result overwrites it. Start hands
 * over the views and weights that CalcTranform depends on, so it must come first.
 */
#include "models/GPUSkinningNative.h"

#include <array>
#include <cstdint>

#include "engine/Math.h"
#include "engine/Transform.h"
#include "models/BonePose.h"

namespace QelGame {

std::span<float, GPUSkinningNative::kIOBufferFloats> GPUSkinningNative::ioBuffer() {
  static std::array<float, kIOBufferFloats> buffer{};
  return buffer;
}

std::span<float, GPUSkinningNative::kIOBufferFloats> GPUSkinningNative::Matrix2FloatPtr(
    const engine::Matrix4x4& matrix) {
  auto io = ioBuffer();
  BonePose::Rows34(matrix, io.data());
  return io;
}

void GPUSkinningNative::DBCalcParticleTransform(const gpun::DBContext* ptr, std::int32_t particleIndex,
                                                engine::Transform& transform) {
  auto io = ioBuffer();
  // The calculation is an argument, so it has filled the buffer before Apply's body reads it.
  BonePose::Apply(transform, GPUNDBCalcParticle(ptr, particleIndex, io), io.data());
}

std::span<const std::uint16_t> GPUSkinningNative::HalfView(std::span<const std::uint8_t> bytes) {
  // Misaligned bytes give an empty view; an odd last byte is dropped, so 7 bytes make 3 halves.
  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(std::uint16_t) != 0) return {};
  return {reinterpret_cast<const std::uint16_t*>(bytes.data()), bytes.size() / 2};
}

void GPUSkinningNative::Calculator::Start(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2,
                                          bool secondRaw, bool secondRaw2) const {
  // Each frame picks its own texture, so a cross-fade can mix clips from both.
  GPUNStart(inverseBindPoseDatas, secondRaw ? data2 : data, secondRaw2 ? data2 : data);
  GPUNAnim(offset1, offset2, weight1, weight2);
}

void GPUSkinningNative::Calculator::CalcTranform(std::int32_t boneIndex, engine::Transform& transform) const {
  auto io = ioBuffer();
  BonePose::Apply(transform, GPUNCalcBone(boneIndex, io), io.data());
}

}  // namespace QelGame
