/*
 * Builds WAVE files byte by byte, decodes them into audio clips, encodes clips back into bytes,
 * and compares samples and header fields at fixed offsets. The file-based calls run against a
 * temporary data root that the fixture creates for each test and deletes afterwards. Bad input is
 * sorted by exception: std::out_of_range for reads past the end, WavFormatException for a header
 * that makes no sense, std::invalid_argument for a clip that cannot exist and std::overflow_error
 * for values the output cannot hold. The last test checks the clip class itself, on which both
 * directions rely.
 */
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Time.h"
#include "misc_fixture.h"
#include "platform/WavUtil.h"

namespace fs = std::filesystem;
using namespace QelGame;
using Bytes = std::vector<std::uint8_t>;

namespace {

// WAVE fields are little-endian, so the low byte goes first whatever the host's byte order.
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low byte first again: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A WAVE file with the "data" chunk right after a format chunk of `fmtSize` bytes.
Bytes MakeWav(std::uint16_t channels, std::uint16_t bits, const Bytes& data, std::uint16_t code = 1,
              std::uint32_t fmtSize = 16, std::optional<std::uint32_t> dataSize = std::nullopt) {
  // dataSize replaces only the length written in the data header, not the bytes that follow, so a
  // test can make the two disagree.
  Bytes b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, static_cast<std::uint32_t>(28 + fmtSize + data.size()));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, fmtSize);
  Put16(b, code);
  Put16(b, channels);
  Put32(b, 22050);
  Put32(b, 22050u * channels * (bits / 8));
  Put16(b, static_cast<std::uint16_t>(channels * (bits / 8)));
  Put16(b, bits);
  // The format body starts at offset 20 and its fixed fields take 16 bytes. A size of 16 thus
  // changes nothing here, while 18 appends two zero bytes. A size below 16 would cut fields off,
  // so tests that need one patch the finished bytes instead.
  b.resize(20 + fmtSize, 0);  // extension bytes of a longer format chunk
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, dataSize.value_or(static_cast<std::uint32_t>(data.size())));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

std::vector<float> Samples(const engine::Ref<engine::AudioClip>& clip) {
  // samples() counts frames, so the buffer needs one value per channel for each of them.
  std::vector<float> v(static_cast<std::size_t>(clip->samples() * clip->channels()));
  clip->GetData(v, 0);
  return v;
}

class WavUtilTest : public platformtest::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    static std::atomic<int> counter{0};
    // The process id keeps parallel test runs apart, and the counter keeps tests within one
    // process apart.
    root_ = fs::temp_directory_path() / ("qel-wav-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
    engine::Application::SetDataRoots(root_.string());
  }
  void TearDown() override {
    fs::remove_all(root_);
    MiscTest::TearDown();
  }
  fs::path root_;
};

// One row of the decoding table. The data bytes are little-endian samples, frames counts samples
// per channel, and values lists the expected floats with channels interleaved.
struct DecodeCase {
  const char* what;
  std::uint16_t channels, bits;
  Bytes data;
  std::uint32_t fmtSize;
  int frames;
  std::vector<float> values;
};

// 16-bit samples are divided by 32767, so FF 7F gives exactly 1 and 00 80 (-32768) lands slightly
// below -1. 8-bit samples are unsigned around 128: 128 gives 0 and 255 gives 1. 24-bit samples
// need their sign extended: 00 00 C0 is -4194304 and gives -0.5. In the last row 6 bytes at 4 per
// frame make one frame, and the 2 left over are dropped.
TEST_F(WavUtilTest, DecodesEachSampleWidth) {
  const DecodeCase cases[] = {
      {"mono 16-bit", 1, 16, {0xFF, 0x7F, 0x00, 0x80}, 16, 2, {1.0f, -32768.0f / 32767.0f}},
      {"stereo 16-bit", 2, 16, {0, 0, 0, 0, 0xFF, 0x7F, 0x01, 0x00}, 16, 2, {0, 0, 1.0f, 1.0f / 32767}},
      {"8-bit", 1, 8, {128, 255}, 16, 2, {0.0f, 1.0f}},
      {"24-bit", 1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, 16, 2, {0.5f, -0.5f}},
      {"32-bit", 1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0x80}, 16, 2, {0.5f, -1.0f}},
      {"format chunk of 18 bytes", 1, 16, {0xFF, 0x7F}, 18, 1, {1.0f}},
      {"partial last frame dropped", 2, 16, {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}, 16, 1, {1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    auto clip = WavUtil::ToAudioClip(MakeWav(c.channels, c.bits, c.data, 1, c.fmtSize), 0, "clip");
    ASSERT_TRUE(clip) << c.what;
    EXPECT_EQ(clip->name(), "clip");
    EXPECT_EQ(clip->samples(), c.frames) << c.what;
    EXPECT_EQ(clip->channels(), c.channels) << c.what;
    EXPECT_EQ(clip->frequency(), 22050) << c.what;
    EXPECT_FALSE(clip->isStreamed());
    const auto v = Samples(clip);
    ASSERT_EQ(v.size(), c.values.size()) << c.what;
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_FLOAT_EQ(v[i], c.values[i]) << c.what << " #" << i;
  }
}

TEST_F(WavUtilTest, UnknownFormatCodeWarnsAndStillDecodes) {
  // The capture has to exist before the call, since it is what the warning is counted from.
  engine::Debug::Capture capture;
  auto clip = WavUtil::ToAudioClip(MakeWav(1, 16, {0xFF, 0x7F}, 6), 0, "c");
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(Samples(clip)[0], 1.0f);
  ASSERT_EQ(capture.Count(engine::LogType::Warning), 1u);
  EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "Unknown wav code format:6"));
}

TEST_F(WavUtilTest, MalformedFilesFailWithoutAClip) {
  const Bytes good = MakeWav(1, 16, {1, 2, 3, 4});
  // The cut at 30 falls inside the format fields, which span offsets 20 to 35.
  Bytes truncatedHeader(good.begin(), good.begin() + 30);
  Bytes truncatedData(good.begin(), good.end() - 1);
  EXPECT_THROW(WavUtil::ToAudioClip(Bytes{}, 0, "c"), std::out_of_range);
  EXPECT_THROW(WavUtil::ToAudioClip(truncatedHeader, 0, "c"), std::out_of_range);
  EXPECT_THROW(WavUtil::ToAudioClip(truncatedData, 0, "c"), std::out_of_range);
  // 0x7FFFFFF0 is positive as a signed 32-bit number but overflows once the 44 header bytes are
  // added, and 0xFFFFFFFF on the next line would read as -1. A bounds check in signed 32-bit
  // arithmetic would miss both.
  EXPECT_THROW(WavUtil::ToAudioClip(MakeWav(1, 16, {1, 2}, 1, 16, 0x7FFFFFF0u), 0, "c"), std::out_of_range);
  EXPECT_THROW(WavUtil::ToAudioClip(MakeWav(1, 16, {1, 2}, 1, 16, 0xFFFFFFFFu), 0, "c"), std::out_of_range);
  // A format size that points the data size past the end (or below the fixed fields).
  Bytes hugeFmt = good;
  // Offsets 16 to 19 hold the format size, low byte first, so this writes 0x7FFFFFF0.
  hugeFmt[16] = 0xF0, hugeFmt[17] = 0xFF, hugeFmt[18] = 0xFF, hugeFmt[19] = 0x7F;
  EXPECT_THROW(WavUtil::ToAudioClip(hugeFmt, 0, "c"), std::out_of_range);
  Bytes shortFmt = good;
  // Four bytes cannot hold the 16 bytes of fixed fields, which counts as a format error even
  // though the file is long enough to read.
  shortFmt[16] = 4;
  EXPECT_THROW(WavUtil::ToAudioClip(shortFmt, 0, "c"), WavFormatException);
  EXPECT_THROW(WavUtil::ToAudioClip(MakeWav(0, 16, {1, 2}), 0, "c"), WavFormatException);
  // No clip can hold these: not one whole frame, a rate that is not positive.
  EXPECT_THROW(WavUtil::ToAudioClip(MakeWav(1, 16, {}), 0, "c"), std::invalid_argument);
  // A stereo 16-bit frame takes 4 bytes, so 2 bytes make no whole frame.
  EXPECT_THROW(WavUtil::ToAudioClip(MakeWav(2, 16, {1, 2}), 0, "c"), std::invalid_argument);
  Bytes negativeRate = good;
  // Offset 27 is the top byte of the sample rate, so 0x80 sets the sign bit of the 32-bit value.
  negativeRate[27] = 0x80;
  EXPECT_THROW(WavUtil::ToAudioClip(negativeRate, 0, "c"), std::invalid_argument);
}

TEST_F(WavUtilTest, ByteRateOfALargeSampleRateIsComputedIn64Bits) {
  // A rate of 2^30 read from a file gives a byte rate of 2^31, beyond int32 but within the field.
  Bytes file = MakeWav(1, 16, {1, 0, 2, 0});
  // These are the four bytes of the sample rate, low byte first: 0x40000000 is 2^30.
  file[24] = 0, file[25] = 0, file[26] = 0, file[27] = 0x40;
  const auto clip = WavUtil::ToAudioClip(file, 0, "c");
  ASSERT_EQ(clip->frequency(), 1 << 30);
  const Bytes bytes = WavUtil::FromAudioClip(clip);
  auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
  EXPECT_EQ(u32(24), 1u << 30);
  EXPECT_EQ(u32(28), 1u << 31);
  // What the header's fields cannot hold is refused rather than written wrapped.
  EXPECT_THROW(WavUtil::FromAudioClip(engine::AudioClip::Create("c", 1, 2, 0x7FFFFFFF, false)), std::overflow_error);
  // 40000 channels of 2 bytes make a frame of 80000 bytes, more than the 65535 its 16-bit field
  // can hold. The case above fails on the byte rate instead: 0x7FFFFFFF * 4 does not fit in 32
  // bits.
  EXPECT_THROW(WavUtil::FromAudioClip(engine::AudioClip::Create("c", 1, 40000, 8000, false)), std::overflow_error);
}

TEST_F(WavUtilTest, UnsupportedWidthNamesItself) {
  // A try block is used because the message is checked too. FAIL ends the test if nothing is
  // thrown.
  try {
    WavUtil::ToAudioClip(MakeWav(1, 12, {1, 2, 3}), 0, "c");
    FAIL() << "decoded a 12-bit file";
  } catch (const WavFormatException& e) {
    EXPECT_STREQ(e.what(), "12 bit depth is not supported.");
  }
  EXPECT_EQ(WavUtil::BlockSize(8), 1);
  EXPECT_EQ(WavUtil::BlockSize(16), 2);
  EXPECT_EQ(WavUtil::BlockSize(32), 4);
  // BlockSize refuses 24 although 24-bit files do decode. BytesPerSample is the call that answers
  // for that width.
  EXPECT_THROW(WavUtil::BlockSize(24), WavFormatException);
  EXPECT_EQ(WavUtil::BytesPerSample(24), 3);
}

// A code without a name gives an empty string and does not throw.
TEST_F(WavUtilTest, FormatCodeNames) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {1, "PCM"}, {2, "ADPCM"}, {3, "IEEE"}, {7, "μ-law"}, {65534, "WaveFormatExtensable"}, {6, ""}, {0, ""}};
  for (auto [code, name] : cases) EXPECT_EQ(WavUtil::FormatCode(code), name) << code;
}

TEST_F(WavUtilTest, WritesA16BitFileWithA44ByteHeader) {
  auto clip = engine::AudioClip::Create("rec", 100, 2, 44100, false);
  std::vector<float> values(200);
  // The ramp runs from -1.0 to 0.99, which stays inside the range the 16-bit conversion accepts.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = (static_cast<float>(i) - 100.0f) / 100.0f;
  clip->SetData(values, 0);
  const Bytes bytes = WavUtil::FromAudioClip(clip);
  // 100 frames * 2 channels * 2 bytes = 400, plus the 44-byte header. The RIFF size at offset 4
  // leaves out its own first 8 bytes: 444 - 8 = 436.
  ASSERT_EQ(bytes.size(), 444u);
  // memcpy avoids unaligned reads but takes the bytes in host order, so these helpers expect a
  // little-endian machine.
  auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
  auto u16 = [&](std::size_t at) { std::uint16_t v; std::memcpy(&v, &bytes[at], 2); return v; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 436u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1);
  EXPECT_EQ(u16(22), 2);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 44100u * 4);
  EXPECT_EQ(u16(32), 4);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(40), 400u);

  // Round trip through the reader.
  auto back = WavUtil::ToAudioClip(bytes, 0, "back");
  EXPECT_EQ(back->samples(), 100);
  EXPECT_EQ(back->channels(), 2);
  const auto v = Samples(back);
  // Rounding to 16 bits moves a value by up to half a step of 1/32767, so one whole step is enough
  // tolerance.
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], values[i], 1.0 / 32767) << i;
}

// Ties go to the even neighbour: 0.5 becomes 0, while 1.5 and 2.5 both become 2. Values out of
// range throw instead of being clamped: 1.1 * 32767 is about 36044, and NaN is refused as well.
TEST_F(WavUtilTest, Int16ConversionRoundsHalfToEvenAndRefusesOverflow) {
  // Each k / 32767 gives exactly k again when multiplied back.
  const std::vector<float> in{1.0f, -1.0f, 0.5f / 32767, 1.5f / 32767, 2.5f / 32767, -2.5f / 32767};
  const std::vector<std::int16_t> expected{32767, -32767, 0, 2, 2, -2};
  const Bytes b = WavUtil::ConvertAudioClipDataToInt16ByteArray(in);
  ASSERT_EQ(b.size(), 2 * expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::int16_t v;
    std::memcpy(&v, &b[2 * i], 2);
    EXPECT_EQ(v, expected[i]) << i;
  }
  EXPECT_THROW(WavUtil::ConvertAudioClipDataToInt16ByteArray(std::vector<float>{1.1f}), std::overflow_error);
  EXPECT_THROW(WavUtil::ConvertAudioClipDataToInt16ByteArray(std::vector<float>{std::nanf("")}), std::overflow_error);
}

TEST_F(WavUtilTest, SavesUnderThePersistentFolder) {
  // With the clock fixed, the file name can be predicted: date 240305, time 090807 and
  // milliseconds 006, each part padded with zeros.
  engine::Time::SetUtcClock([] { return engine::DateTime{2024, 3, 5, 9, 8, 7, 6}; });
  auto clip = engine::AudioClip::Create("rec", 4, 1, 8000, false);
  std::optional<std::string> path;
  const Bytes bytes = WavUtil::FromAudioClip(clip, path, true, "recordings");
  // The real clock comes back before the first ASSERT, which would leave the test early and keep
  // the fixed time for later ones.
  engine::Time::SetUtcClock(nullptr);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, engine::Application::persistentDataPath() + "/recordings/240305-090807-006.wav");
  std::ifstream in(*path, std::ios::binary);
  const Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, bytes);

  // path still holds the earlier name here, so this shows that a call without saving resets it.
  WavUtil::FromAudioClip(clip, path, false, "recordings");
  EXPECT_EQ(path, std::nullopt);
}

// A path outside the data folders gives a null clip and a warning, whereas a missing file inside
// them throws.
TEST_F(WavUtilTest, ReadsFilesOnlyUnderTheDataFolders) {
  const Bytes wav = MakeWav(1, 16, {0xFF, 0x7F});
  const std::string persistent = engine::Application::persistentDataPath();
  fs::create_directories(persistent);
  std::ofstream(persistent + "/a.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  std::ofstream((root_ / "outside.wav").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), wav.size());
  fs::create_directories(persistent + "2");
  std::ofstream(persistent + "2/b.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());

  auto clip = WavUtil::ToAudioClip(persistent + "/a.wav");
  ASSERT_TRUE(clip);
  // The clip gets this fixed name, not one taken from the file.
  EXPECT_EQ(clip->name(), "wav");

  engine::Debug::Capture capture;
  EXPECT_FALSE(WavUtil::ToAudioClip((root_ / "outside.wav").string()));
  // The text starts with the allowed folder, so the ".." has to be resolved before the comparison.
  EXPECT_FALSE(WavUtil::ToAudioClip(persistent + "/../outside.wav"));
  EXPECT_FALSE(WavUtil::ToAudioClip(persistent + "2/b.wav"));  // a sibling folder with the same prefix
  EXPECT_EQ(capture.Count(engine::LogType::Warning), 3u);

  EXPECT_THROW(WavUtil::ToAudioClip(persistent + "/missing.wav"), std::runtime_error);
}

}  // namespace

namespace {

TEST_F(WavUtilTest, AudioClipCreationAndSampleAccess) {
  EXPECT_THROW(engine::AudioClip::Create("c", 0, 1, 8000, false), std::invalid_argument);
  EXPECT_THROW(engine::AudioClip::Create("c", 1, 0, 8000, false), std::invalid_argument);
  EXPECT_THROW(engine::AudioClip::Create("c", 1, 1, 0, false), std::invalid_argument);
  EXPECT_THROW(engine::AudioClip::Create("c", 1, 1, 8000, true), std::invalid_argument);
  // 2^20 frames * 2^10 channels is 2^30 values. That still fits an int, so the refusal is a size
  // limit rather than an overflow.
  EXPECT_THROW(engine::AudioClip::Create("c", 1 << 20, 1 << 10, 8000, false), std::invalid_argument);

  auto clip = engine::AudioClip::Create("c", 3, 2, 8000, false);
  EXPECT_FLOAT_EQ(clip->length(), 3.0f / 8000);
  // The offset counts frames. Starting at frame 1 of 3 in stereo leaves room for 4 values, so 1 to
  // 4 are stored and frame 0 stays silent.
  EXPECT_TRUE(clip->SetData(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}, 1));  // extra values are dropped
  // Frame 3 is one past the end, so nothing is written.
  EXPECT_FALSE(clip->SetData(std::vector<float>{1}, 3));
  EXPECT_EQ(Samples(clip), (std::vector<float>{0, 0, 1, 2, 3, 4}));
  std::vector<float> tail(4, -1);
  EXPECT_TRUE(clip->GetData(tail, 2));
  // Two values remain from frame 2 on, and the rest of the buffer keeps its -1.
  EXPECT_EQ(tail, (std::vector<float>{3, 4, -1, -1}));
  // The reference stays usable after the clip is destroyed, but reads through it report failure.
  engine::DestroyImmediate(clip);
  EXPECT_FALSE(clip->GetData(tail, 0));
}

}  // namespace
