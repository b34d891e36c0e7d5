// RIFF WAVE files to engine audio clips and back.
//
// Reading decodes 8-, 16-, 24- and 32-bit integer PCM by the bits-per-sample field alone, with
// the "data" chunk directly after the "fmt " chunk (fixed offsets; chunk ids are not read).
// Every offset and length is checked against the byte count first. Decoding bytes raises
// exactly these, and makes no clip:
//   std::out_of_range       the buffer is shorter than its header and data sizes promise (a
//                           negative data size included);
//   WavFormatException      a header that cannot be a WAVE (format chunk under 16 bytes, no
//                           channels), or an unsupported sample width ("<bits> bit depth is
//                           not supported.");
//   std::invalid_argument   no clip can hold it (engine::AudioClip::Create): not one whole
//                           frame of samples, a sample rate that is not positive, or more than
//                           AudioClip::kMaxValues values.
// Writing gives 16-bit PCM with the 44-byte header; it raises std::overflow_error for a sample
// outside the 16-bit range and for a clip whose sizes do not fit the header's fields (more
// than 65535 channels or bytes per frame, a byte rate over 2^32 - 1).
//
// Warnings go to the engine's log. Main thread (clips are engine objects).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/AudioClip.h"

namespace QelGame {

class WavFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WavUtil {
 public:
  using Bytes = std::vector<std::uint8_t>;
  static constexpr std::int32_t BlockSize_16Bit = 2;
  static constexpr std::size_t kHeaderSize = 44;

  // Reads a file under the persistent data folder or the data folder; any other path gives a
  // warning and null. A missing or unreadable file throws std::runtime_error; its bytes may
  // raise what decoding raises.
  static engine::Ref<engine::AudioClip> ToAudioClip(const std::string& filePath);
  // Decodes a whole file's bytes into a clip named `name`. offsetSamples is not used.
  static engine::Ref<engine::AudioClip> ToAudioClip(std::span<const std::uint8_t> fileBytes,
                                                    std::int32_t offsetSamples = 0, const std::string& name = "wav");

  // The clip as a 16-bit PCM file (not saved).
  static Bytes FromAudioClip(const engine::Ref<engine::AudioClip>& audioClip);
  // The same; when saveAsFile, also written to "<persistent>/<dirname>/<yyMMdd-HHmmss-fff>.wav"
  // (UTC) and that path given in filepath, else filepath is none. A sample whose value x 32767
  // rounds outside the int16 range, or a clip too large for the header, throws
  // std::overflow_error.
  static Bytes FromAudioClip(const engine::Ref<engine::AudioClip>& audioClip, std::optional<std::string>& filepath,
                             bool saveAsFile, const std::string& dirname = "recordings");

  // "PCM", "ADPCM", "IEEE", "μ-law", "WaveFormatExtensable", or "" for another code.
  static std::string FormatCode(std::uint16_t code);
  static std::int32_t BytesPerSample(std::uint16_t bitDepth);
  // 1, 2 or 4 for 8, 16 or 32 bits; another width throws WavFormatException.
  static std::int32_t BlockSize(std::uint16_t bitDepth);

  // The writer's steps; each appends to `stream` and returns the bytes it wrote.
  static std::int32_t WriteFileHeader(Bytes& stream, std::int32_t fileSize);
  static std::int32_t WriteFileFormat(Bytes& stream, std::int32_t channels, std::int32_t sampleRate,
                                      std::uint16_t bitDepth);
  static std::int32_t WriteFileData(Bytes& stream, const engine::Ref<engine::AudioClip>& audioClip,
                                    std::uint16_t bitDepth);
  static std::int32_t WriteBytesToMemoryStream(Bytes& stream, std::span<const std::uint8_t> bytes,
                                               const std::string& tag = "");
  // Every value x 32767 as little-endian int16, rounded half to even.
  static Bytes ConvertAudioClipDataToInt16ByteArray(std::span<const float> data);
};

}  // namespace QelGame
