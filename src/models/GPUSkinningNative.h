// The managed side of the native bone routines (models/native/GPUN.h): their bindings, the shared
// I/O buffer, and the per-model calculator that sets the process-wide sampling state.
//
// Nothing here is reachable from Lua except DLLName: every binding takes buffers or handles.
// Main thread only; each model sets the state and consumes the results before the next runs.
#pragma once

#include <cstdint>
#include <span>

#include "models/native/GPUN.h"

namespace engine {
class Transform;
struct Matrix4x4;
}  // namespace engine

namespace QelGame {

class GPUSkinningNative {
 public:
  // The library the bindings name: the program's own.
  static constexpr const char* DLLName = "__Internal";
  static constexpr int kIOBufferFloats = 40;

  // The process-wide I/O buffer, 40 floats, zero at first use. Bone results land in [0..9];
  // Matrix2FloatPtr writes [0..11].
  static std::span<float, kIOBufferFloats> ioBuffer();

  // ---- bindings (the checked forms)
  static void GPUNStart(std::span<const float> inverseBindPoses, std::span<const std::uint16_t> halfData,
                        std::span<const std::uint16_t> halfData2) {
    gpun::Start(inverseBindPoses, halfData, halfData2);
  }
  static void GPUNAnim(std::int32_t offset1, std::int32_t offset2, float weight, float weight2) {
    gpun::Anim(offset1, offset2, weight, weight2);
  }
  static bool GPUNCalcBone(std::int32_t boneIndex, std::span<float> io) { return gpun::CalcBone(boneIndex, io); }
  static gpun::DBContext* GPUNDBCreate(std::int32_t boneCount, std::span<const std::uint8_t> info,
                                       std::span<float> textureBuffer, gpun::ChainStatus* status = nullptr) {
    return gpun::DBCreate(boneCount, info, textureBuffer, status);
  }
  static void GPUNDBReset(gpun::DBContext* ptr) { gpun::DBReset(ptr); }
  static bool GPUNDBSimulate(gpun::DBContext* ptr, float deltaTime, std::span<const float> transformMatrix,
                             std::span<float> textureBuffer) {
    return gpun::DBSimulate(ptr, deltaTime, transformMatrix, textureBuffer);
  }
  static std::int32_t GPUNDBFindParticleIndex(const gpun::DBContext* ptr, std::int32_t boneIndex) {
    return gpun::DBFindParticleIndex(ptr, boneIndex);
  }
  static bool GPUNDBCalcParticle(const gpun::DBContext* ptr, std::int32_t particleIndex, std::span<float> io) {
    return gpun::DBCalcParticle(ptr, particleIndex, io);
  }
  static void GPUNDBDestroy(gpun::DBContext* ptr) { gpun::DBDestroy(ptr); }

  // Rows 0 to 2 of matrix into ioBuffer()[0..11]; returns the buffer.
  static std::span<float, kIOBufferFloats> Matrix2FloatPtr(const engine::Matrix4x4& matrix);

  // GPUNDBCalcParticle into the I/O buffer, then poses transform from it (BonePose::Apply): the
  // result, or scale 1e-6 when the call answers false.
  static void DBCalcParticleTransform(const gpun::DBContext* ptr, std::int32_t particleIndex,
                                      engine::Transform& transform);

  // The 16-bit view of an animation texture's raw bytes (RGBA halves, no copy); an odd trailing
  // byte is dropped, and bytes that are not 2-aligned give an empty view.
  static std::span<const std::uint16_t> HalfView(std::span<const std::uint8_t> bytes);

  // One model's views of its baked data, held by its bone driver.
  struct Calculator {
    std::span<const float> inverseBindPoseDatas;  // 13 floats per bone; empty when not native
    std::span<const std::uint16_t> data;          // first animation texture, as halves
    std::span<const std::uint16_t> data2;         // second animation texture, as halves

    // Sets the process-wide sampling state for this model: the first clip samples data2 when
    // secondRaw, else data; the second clip likewise by secondRaw2.
    void Start(std::int32_t offset1, std::int32_t offset2, float weight1, float weight2, bool secondRaw,
               bool secondRaw2) const;

    // GPUNCalcBone into the I/O buffer, then poses transform from it (BonePose::Apply).
    void CalcTranform(std::int32_t boneIndex, engine::Transform& transform) const;
  };
};

}  // namespace QelGame
