// WAVE files to audio clips and back: WavUtil::ToAudioClip and WavUtil::FromAudioClip.
//
// Input: the file's bytes. Checks: decoding fails only with the exceptions the reader lists; a
// clip has the header's channel count and rate and holds whole frames of the decoded values;
// writing it fails only with the writer's overflow error, and the written file decodes to the
// same shape with every sample within one 16-bit step.
#include <cmath>
#include <stdexcept>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/Object.h"
#include "platform/WavUtil.h"

using QelGame::WavFormatException;
using QelGame::WavUtil;

namespace {

std::uint32_t LE(std::span<const std::uint8_t> b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
  return v;
}

std::vector<float> Samples(const engine::Ref<engine::AudioClip>& clip) {
  std::vector<float> out(static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels()));
  clip->GetData(out, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  engine::Ref<engine::AudioClip> clip;
  try {
    clip = WavUtil::ToAudioClip(bytes, 0, "wav");
  } catch (const std::out_of_range&) {
    return 0;
  } catch (const WavFormatException&) {
    return 0;
  } catch (const std::invalid_argument&) {
    return 0;
  }
  QEL_FUZZ_CHECK(clip, "no clip and no failure");
  QEL_FUZZ_CHECK(clip->channels() == static_cast<int>(LE(bytes, 22, 2)), "channel count");
  QEL_FUZZ_CHECK(clip->frequency() == static_cast<int>(LE(bytes, 24, 4)), "sample rate");
  const std::vector<float> samples = Samples(clip);

  WavUtil::Bytes written;
  try {
    written = WavUtil::FromAudioClip(clip);
  } catch (const std::overflow_error&) {  // a sample or a header field out of 16-bit WAVE range
    engine::DestroyImmediate(clip);
    return 0;
  }
  QEL_FUZZ_CHECK(written.size() == WavUtil::kHeaderSize + samples.size() * 2, "written size");
  const engine::Ref<engine::AudioClip> back = WavUtil::ToAudioClip(written, 0, "back");
  QEL_FUZZ_CHECK(back->channels() == clip->channels() && back->frequency() == clip->frequency() &&
                     back->samples() == clip->samples(),
                 "round trip shape");
  const std::vector<float> again = Samples(back);
  for (std::size_t i = 0; i < samples.size(); ++i)
    QEL_FUZZ_CHECK(std::fabs(again[i] - samples[i]) <= 1.0f / 32767.0f, "round trip sample " + std::to_string(i));
  engine::DestroyImmediate(clip);
  engine::DestroyImmediate(back);
  return 0;
}
