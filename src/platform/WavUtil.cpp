/*
 * Turns WAVE bytes into float audio clips and clips into 16-bit WAVE bytes. Reading takes header
 * fields at fixed offsets through a bounds-checked reader, picks a converter by sample width,
 * checks the whole sample range once and then converts from a raw pointer. Writing appends header,
 * format and data to one byte vector in that order, and can also save the result under the
 * persistent data folder. Both directions are stateless, and failures surface as exceptions, apart
 * from a path outside the two permitted folders, which gives a warning and null.
 */
#include "platform/WavUtil.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Time.h"

namespace QelGame {
namespace {

namespace fs = std::filesystem;

constexpr float kInt32Scale = 1.0f / 2147483648.0f;  // 2^-31

// Little-endian reads at checked offsets.
class ByteReader {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the reader.
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Compares length with the room left instead of adding it to offset, so the test cannot
  // overflow; the offset must be checked first for that room to be non-negative. With 44 bytes,
  // offset 40 and length 8, 8 exceeds the remaining 4 and the message names byte 48.
  void Require(std::int64_t offset, std::int64_t length) const {
    if (offset < 0 || length < 0 || offset > static_cast<std::int64_t>(bytes_.size()) ||
        length > static_cast<std::int64_t>(bytes_.size()) - offset)
      throw std::out_of_range(fmt::format("WAV data ends before byte {} (file has {} bytes)", offset + length,
                                          bytes_.size()));
  }
  std::uint16_t U16(std::int64_t at) const {
    Require(at, 2);
    const auto* p = &bytes_[static_cast<std::size_t>(at)];
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t U32(std::int64_t at) const {
    Require(at, 4);
    const auto* p = &bytes_[static_cast<std::size_t>(at)];
    // Each byte is widened to uint32 before its shift; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
  }
  // A size field of FF FF FF FF becomes -1 here, which the checks in ToAudioClip then refuse.
  std::int32_t I32(std::int64_t at) const { return static_cast<std::int32_t>(U32(at)); }
  // Makes no range check of its own; ToAudioClip calls Require for the whole sample block before
  // using it.
  const std::uint8_t* At(std::int64_t at) const { return &bytes_[static_cast<std::size_t>(at)]; }

 private:
  std::span<const std::uint8_t> bytes_;
};

std::vector<float> Convert8Bit(const std::uint8_t* p, std::int32_t dataSize) {
  std::vector<float> out(static_cast<std::size_t>(dataSize));
  // 8-bit samples are unsigned around 128: 128 gives 0, 255 gives 1, and 0 gives about -1.008,
  // slightly beyond -1.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (static_cast<float>(p[i]) - 128.0f) / 127.0f;
  return out;
}

std::vector<float> Convert16Bit(const std::uint8_t* p, std::int32_t dataSize) {
  // The division drops an odd last byte: 5 bytes give 2 values.
  std::vector<float> out(static_cast<std::size_t>(dataSize / 2));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The cast to int16 restores the sign: bytes 00 80 form 0x8000, which becomes -32768. Dividing
    // by 32767 mirrors the writer's multiplication.
    const auto v = static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    out[i] = static_cast<float>(v) / 32767.0f;
  }
  return out;
}

std::vector<float> Convert24Bit(const std::uint8_t* p, std::int32_t dataSize) {
  std::vector<float> out(static_cast<std::size_t>(dataSize / 3));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* s = p + 3 * i;
    // The three bytes are the upper bytes of an int32 whose lowest byte is 0.
    const auto u = (std::uint32_t{s[0]} << 8) | (std::uint32_t{s[1]} << 16) | (std::uint32_t{s[2]} << 24);
    // With the sample in the upper bytes its sign bit lands on bit 31, so no separate sign
    // extension is needed and the 32-bit scale fits. Bytes 00 00 40 become 0x40000000, which is
    // 0.5.
    out[i] = static_cast<float>(static_cast<std::int32_t>(u)) * kInt32Scale;
  }
  return out;
}

std::vector<float> Convert32Bit(const std::uint8_t* p, std::int32_t dataSize) {
  std::vector<float> out(static_cast<std::size_t>(dataSize / 4));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* s = p + 4 * i;
    const auto u = std::uint32_t{s[0]} | (std::uint32_t{s[1]} << 8) | (std::uint32_t{s[2]} << 16) |
                   (std::uint32_t{s[3]} << 24);
    // The lowest int32 gives exactly -1. A float holds about 24 significant bits, so the lowest
    // bits of large samples are rounded away.
    out[i] = static_cast<float>(static_cast<std::int32_t>(u)) * kInt32Scale;
  }
  return out;
}

std::string UnsupportedWidth(std::uint16_t bits) { return std::to_string(bits) + " bit depth is not supported."; }

// True when `path` lies inside `root` (whole components, after resolving "." and "..").
bool IsUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist, so a missing file under the
  // root passes here and gets its own error when opened.
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  const fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator of the root
    // Comparing components rather than characters keeps "/data/app2" out of "/data/app". A path
    // that ends before the root does is not inside it; the root itself counts as inside.
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

void PutU16(WavUtil::Bytes& s, std::uint16_t v) {
  s.push_back(static_cast<std::uint8_t>(v));
  s.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(WavUtil::Bytes& s, std::uint32_t v) {
  // Lowest byte first: 16 is written as 10 00 00 00 in hex.
  for (int shift = 0; shift < 32; shift += 8) s.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutI32(WavUtil::Bytes& s, std::int32_t v) { PutU32(s, static_cast<std::uint32_t>(v)); }

// The array type admits only four-character literals plus their terminator, and the terminator is
// not written.
std::int32_t PutTag(WavUtil::Bytes& s, const char (&tag)[5]) {
  s.insert(s.end(), tag, tag + 4);
  return 4;
}

std::string UtcStamp() {
  const engine::DateTime t = engine::Time::UtcNow();
  // Fixed-width fields make names sort by time within a century: 7:08:09 and 42 ms ends as
  // "070809-042".
  return fmt::format("{:02}{:02}{:02}-{:02}{:02}{:02}-{:03}", t.year % 100, t.month, t.day, t.hour, t.minute, t.second,
                     t.millisecond);
}

void WriteFile(const std::string& path, const WavUtil::Bytes& bytes) {
  const fs::path p(path);
  // A bare file name has no parent, and there is then no directory to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Pushes buffered bytes out before the test below; a failure during the destructor's flush would
  // go unnoticed.
  out.flush();
  if (!out) throw std::runtime_error("Could not write file " + path);
}

}  // namespace

engine::Ref<engine::AudioClip> WavUtil::ToAudioClip(const std::string& filePath) {
  if (!IsUnder(filePath, engine::Application::persistentDataPath()) &&
      !IsUnder(filePath, engine::Application::dataPath())) {
    engine::Debug::LogWarning(
        "This only supports files that are stored under the persistent data folder or the data folder. "
        "Sounds packed with the application are loaded through the resource loading instead.");
    return nullptr;
  }
  std::ifstream in(filePath, std::ios::binary);
  if (!in) throw std::runtime_error("Could not find file \"" + filePath + "\"");
  // The extra parentheses stop this from being parsed as a function declaration.
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Could not read file \"" + filePath + "\"");
  return ToAudioClip(bytes, 0, "wav");
}

engine::Ref<engine::AudioClip> WavUtil::ToAudioClip(std::span<const std::uint8_t> fileBytes, std::int32_t,
                                                    const std::string& name) {
  const ByteReader r(fileBytes);
  // These reads come before any format check, so a buffer too short for them raises out_of_range
  // rather than WavFormatException.
  const std::int32_t fmtSize = r.I32(16);
  const std::uint16_t code = r.U16(20);
  const std::uint16_t channels = r.U16(22);
  const std::int32_t sampleRate = r.I32(24);
  const std::uint16_t bitDepth = r.U16(34);
  // The fixed fields above lie inside the format chunk; a shorter one cannot be a WAVE.
  if (fmtSize < 16) throw WavFormatException("WAV format chunk of " + std::to_string(fmtSize) + " bytes is too short");

  // An unknown code only warns; the converter is still chosen by bitDepth.
  if (FormatCode(code).empty()) engine::Debug::LogWarning("Unknown wav code format:" + std::to_string(code));

  // The format body starts at byte 20 and the data tag takes 4 more. A format size of 16 puts the
  // data size at 40 and the samples at 44; a size of 18 moves them to 42 and 46. The sum is
  // 64-bit, so a huge format size cannot overflow it.
  const std::int64_t dataSizeAt = 24 + std::int64_t{fmtSize};
  const std::int32_t dataSize = r.I32(dataSizeAt);
  const std::int64_t samplesAt = dataSizeAt + 4;

  std::vector<float> (*convert)(const std::uint8_t*, std::int32_t) = nullptr;
  switch (bitDepth) {
    case 8: convert = &Convert8Bit; break;
    case 16: convert = &Convert16Bit; break;
    case 24: convert = &Convert24Bit; break;
    case 32: convert = &Convert32Bit; break;
    default: throw WavFormatException(UnsupportedWidth(bitDepth));
  }
  // The converters trust dataSize and read through a raw pointer, so this must come first. It also
  // refuses a negative size, which they would turn into an enormous vector length.
  r.Require(samplesAt, dataSize);
  // Frames = values / channels below would divide by zero.
  if (channels == 0) throw WavFormatException("WAV file has no channels");

  const std::vector<float> data = convert(r.At(samplesAt), dataSize);
  // Values are interleaved by channel: 10 values in 4 channels make 2 whole frames.
  const std::size_t frames = data.size() / channels;
  // A partial last frame is dropped: the clip holds whole frames only.
  auto clip = engine::AudioClip::Create(name, static_cast<int>(frames), channels, sampleRate, false);
  clip->SetData(data, 0);
  return clip;
}

WavUtil::Bytes WavUtil::FromAudioClip(const engine::Ref<engine::AudioClip>& audioClip) {
  std::optional<std::string> unused;
  return FromAudioClip(audioClip, unused, false, "recordings");
}

WavUtil::Bytes WavUtil::FromAudioClip(const engine::Ref<engine::AudioClip>& audioClip,
                                      std::optional<std::string>& filepath, bool saveAsFile,
                                      const std::string& dirname) {
  if (!audioClip) throw std::invalid_argument("audioClip");
  Bytes stream;
  // The first factor is widened so the whole product is 64-bit. 1000 samples in 2 channels take
  // 4000 bytes, for a file of 4044.
  const std::int64_t dataSize = std::int64_t{audioClip->samples()} * audioClip->channels() * BlockSize_16Bit;
  stream.reserve(kHeaderSize + static_cast<std::size_t>(dataSize));
  WriteFileHeader(stream, static_cast<std::int32_t>(kHeaderSize + dataSize));
  // The order of these three calls is the file layout: 12 bytes of header, 24 of format, then 8 of
  // data tag and size before the samples, which makes up kHeaderSize.
  WriteFileFormat(stream, audioClip->channels(), audioClip->frequency(), 16);
  WriteFileData(stream, audioClip, 16);

  if (saveAsFile) {
    filepath = fmt::format("{}/{}/{}.{}", engine::Application::persistentDataPath(), dirname, UtcStamp(), "wav");
    WriteFile(*filepath, stream);
  } else {
    // Clears whatever path the caller's variable held before.
    filepath.reset();
  }
  return stream;
}

std::string WavUtil::FormatCode(std::uint16_t code) {
  switch (code) {
    case 1: return "PCM";
    case 2: return "ADPCM";
    case 3: return "IEEE";
    case 7: return "μ-law";
    case 65534: return "WaveFormatExtensable";
    default: return "";
  }
}

// Whole bytes only: 24 gives 3, and a width under 8 gives 0.
std::int32_t WavUtil::BytesPerSample(std::uint16_t bitDepth) { return bitDepth / 8; }

std::int32_t WavUtil::BlockSize(std::uint16_t bitDepth) {
  switch (bitDepth) {
    case 8: return 1;
    case 16: return 2;
    case 32: return 4;
    default: throw WavFormatException(UnsupportedWidth(bitDepth));
  }
}

std::int32_t WavUtil::WriteFileHeader(Bytes& stream, std::int32_t fileSize) {
  std::int32_t n = PutTag(stream, "RIFF");
  // The RIFF size leaves out its own tag and size field: a 4044-byte file stores 4036.
  PutI32(stream, fileSize - 8);
  n += 4;
  n += PutTag(stream, "WAVE");
  return n;
}

std::int32_t WavUtil::WriteFileFormat(Bytes& stream, std::int32_t channels, std::int32_t sampleRate,
                                      std::uint16_t bitDepth) {
  // In 64 bits: a rate read from a file may be anything up to 2^31 - 1.
  const std::int64_t blockSize = std::int64_t{channels} * BytesPerSample(bitDepth);
  const std::int64_t byteRate = std::int64_t{sampleRate} * blockSize;
  // Both limits are tested before anything is appended, so a throw adds no part of the format
  // chunk. At 16 bits the frame size is the tighter one: 32767 channels give 65534 bytes, and one
  // more channel is too many.
  if (channels < 0 || channels > 0xFFFF || blockSize > 0xFFFF)
    throw std::overflow_error(fmt::format("{} channels do not fit a WAVE header", channels));
  if (sampleRate < 0 || byteRate > 0xFFFFFFFF)
    throw std::overflow_error(fmt::format("A sample rate of {} does not fit a WAVE header", sampleRate));
  std::int32_t n = PutTag(stream, "fmt ");
  // Counts the fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  PutI32(stream, 16);
  PutU16(stream, 1);  // PCM
  PutU16(stream, static_cast<std::uint16_t>(channels));
  PutI32(stream, sampleRate);
  PutU32(stream, static_cast<std::uint32_t>(byteRate));
  PutU16(stream, static_cast<std::uint16_t>(blockSize));
  PutU16(stream, bitDepth);
  return n + 20;
}

std::int32_t WavUtil::WriteFileData(Bytes& stream, const engine::Ref<engine::AudioClip>& audioClip,
                                    std::uint16_t bitDepth) {
  std::vector<float> data(static_cast<std::size_t>(audioClip->samples()) *
                          static_cast<std::size_t>(audioClip->channels()));
  audioClip->GetData(data, 0);
  // Converting before the tag is written means an out-of-range sample throws before the data chunk
  // is begun.
  const Bytes samples = ConvertAudioClipDataToInt16ByteArray(data);
  std::int32_t n = PutTag(stream, "data");
  // The samples are written as 2 bytes each, so this size matches them only for a bitDepth of 16,
  // which is what FromAudioClip passes.
  PutI32(stream, static_cast<std::int32_t>(static_cast<std::int64_t>(data.size()) * BytesPerSample(bitDepth)));
  n += 4;
  n += WriteBytesToMemoryStream(stream, samples, "DATA");
  return n;
}

std::int32_t WavUtil::WriteBytesToMemoryStream(Bytes& stream, std::span<const std::uint8_t> bytes,
                                               const std::string&) {
  stream.insert(stream.end(), bytes.begin(), bytes.end());
  return static_cast<std::int32_t>(bytes.size());
}

WavUtil::Bytes WavUtil::ConvertAudioClipDataToInt16ByteArray(std::span<const float> data) {
  Bytes out;
  out.reserve(data.size() * 2);
  for (float value : data) {
    // Rounded to nearest, halves to even (the default rounding mode); NaN fails the range test.
    const double rounded = std::nearbyint(static_cast<double>(value * 32767.0f));
    // Values are refused, not clamped: 1.0 gives 32767 and passes, while the -1.008 decoded from
    // an 8-bit 0 gives about -33025 and throws.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
      throw std::overflow_error("Value was either too large or too small for an Int16.");
    // Going through int16 keeps the two's complement bits: -2 is stored as FE FF.
    PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded)));
  }
  return out;
}

}  // namespace QelGame
