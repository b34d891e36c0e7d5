/*
 * Tests the hashing, path splitting, compression, Base64 and seeded shuffle of XStringTools
 * against results obtained another way: fixed values, zlib called directly, and a second
 * implementation of the random generator. Compress writes gzip while Decompress reads zlib
 * streams, so the two are not inverses, and each is paired with a zlib helper instead.
 */
#include "foundation/XStringTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <typeinfo>

namespace fs = std::filesystem;
using QelGame::Bytes;
using QelGame::XStringTools;

namespace {

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A fixed start value makes the bytes the same on every run. The letters run from 'a' to 'p', 16
// in all, so the data is varied but still compressible.
Bytes PseudoRandomText(size_t n) {
  Bytes out(n);
  uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>('a' + (x >> 16) % 16);
  }
  return out;
}

// A zlib stream from zlib's own writer.
Bytes ZlibCompress(const Bytes& data) {
  // compressBound gives the largest possible size; compress2 then overwrites size with the real
  // length, and out is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

// Gzip decoding with zlib directly, independent of the code under test.
Bytes GunzipWithZlib(const Bytes& gz) {
  z_stream zs{};
  // 31 is 15 window bits plus 16, which tells zlib to accept a gzip wrapper and nothing else.
  EXPECT_EQ(inflateInit2(&zs, 31), Z_OK);
  // With Z_FINISH the whole output has to fit in one call, so inputs are limited to 1 MiB; the
  // largest used here is 50000 bytes.
  Bytes out(1 << 20);
  zs.next_in = const_cast<Bytef*>(gz.data());
  zs.avail_in = static_cast<uInt>(gz.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

TEST(XStringToolsMd5, KnownDigests) {
  struct Case {
    std::string_view input, md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XStringTools::ToMD5(ToBytes(c.input)), c.md5) << c.input;
    // The two differ on empty input: ToMD5 returns the digest of zero bytes, StringToMD5 returns
    // an empty string.
    EXPECT_EQ(XStringTools::StringToMD5(c.input), c.input.empty() ? "" : c.md5) << c.input;
  }
}

TEST(XStringToolsMd5, FileDigestAndFailures) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("qel-md5-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "abc.txt";
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the file is hashed.
  std::ofstream(file, std::ios::binary) << "abc";

  EXPECT_EQ(XStringTools::FileToMd5(""), "");
  EXPECT_EQ(XStringTools::FileToMd5(file.string()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_THROW(XStringTools::FileToMd5((dir / "missing").string()), fs::filesystem_error);
  if (::geteuid() != 0) {  // root may write anything
    // A file with read permission alone is refused, so the call needs more than read access.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_THROW(XStringTools::FileToMd5(file.string()), fs::filesystem_error);
  }
  fs::remove_all(dir);
}

TEST(XStringToolsNames, SplitFileName) {
  // The extension is what follows the last dot of the whole path, so "a.b/c" gives "b/c". The file
  // name is what follows the last slash, so a path without a slash has none. Names and extensions
  // come out in lower case.
  struct Case {
    std::string_view path, fileName, ext, trimExt;
  } cases[] = {
      {"a/b.tar.gz", "b.tar.gz", "gz", "b.tar"},
      {"Dir/Icon.PNG", "icon.png", "png", "icon"},
      {"noslash.txt", "", "txt", ""},
      {"a.b/c", "c", "b/c", "c"},
      {"a/b", "b", "", "b"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so an output that SplitFileName leaves untouched fails the comparison.
    std::string fileName = "x", ext = "x", trimExt = "x";
    XStringTools::SplitFileName(c.path, fileName, ext, trimExt);
    EXPECT_EQ(fileName, c.fileName) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
    EXPECT_EQ(trimExt, c.trimExt) << c.path;
  }
}

TEST(XStringToolsNames, AssetBundleExtName) {
  // The match is case-sensitive: "jpg" has a suffix, "JPG" has none.
  struct Case {
    std::string_view ext;
    std::optional<std::string> suffix;
  } cases[] = {{"jpg", "_tex"}, {"png", "_tex"}, {"mat", "_mat"}, {"anim", "_ani"}, {"font", "_fnt"},
               {"JPG", std::nullopt}, {"txt", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(XStringTools::GetAssetBundleExtName(c.ext), c.suffix) << c.ext;
}

TEST(XStringToolsNames, FileNameAndPathId) {
  EXPECT_EQ(XStringTools::GetFileName("a/b/c.txt"), "c.txt");
  // Without a slash the whole text is the file name here, whereas SplitFileName gives an empty
  // one.
  EXPECT_EQ(XStringTools::GetFileName("c.txt"), "c.txt");
  EXPECT_EQ(XStringTools::GetFileName("a/"), "");

  // The id is the leading part of the file name, kept as text if it reads as a signed 32-bit
  // number. "fx/ 42 (Instance).prefab" loses its folder, extension, instance mark and spaces and
  // gives "42"; "+5" keeps its sign. -2147483648 just fits, 2147483648 is one too large and gives
  // an empty id.
  struct Case {
    std::string_view path, id;
  } cases[] = {
      {"models/10023_body.ab", "10023"},
      {"Hero(Instance)", ""},
      {"12345(Instance)", "12345"},
      {"fx/ 42 (Instance).prefab", "42"},
      {"-7_left", "-7"},
      {"x/+5.ab", "+5"},
      {"-2147483648", "-2147483648"},
      {"2147483648_big", ""},
      {"abc_1", ""},
      {"_1", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(XStringTools::SplitPathId(c.path), c.id) << c.path;
}

TEST(XStringToolsCompression, CompressWritesGzipAndDecompressReadsZlib) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{101}, size_t{50000}}) {
    const Bytes data = PseudoRandomText(size);
    const Bytes gz = XStringTools::Compress(data);
    // A gzip header takes 10 bytes and the trailer 8, so even empty input gives a complete stream
    // of at least 18.
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    EXPECT_EQ(GunzipWithZlib(gz), data) << size;
    EXPECT_EQ(XStringTools::Decompress(ZlibCompress(data)), data) << size;
  }
}

TEST(XStringToolsCompression, DecompressIgnoresAdlerButRefusesBadData) {
  const Bytes data = PseudoRandomText(300);
  Bytes badAdler = ZlibCompress(data);
  // A zlib stream ends with its Adler-32 checksum, so this spoils the checksum and leaves the data
  // intact.
  badAdler.back() ^= 0xFF;
  EXPECT_EQ(XStringTools::Decompress(badAdler), data);

  Bytes truncated = ZlibCompress(data);
  truncated.resize(truncated.size() / 2);
  // In order: the wrong container, half a header, nothing, a stream cut in the middle, and a
  // proper header followed by a damaged body.
  const Bytes cases[] = {XStringTools::Compress(data), Bytes{0x78}, Bytes{}, truncated,
                         Bytes{0x78, 0x9c, 0xff, 0xff, 0xff}};
  for (const Bytes& bad : cases) {
    try {
      XStringTools::Decompress(bad);
      ADD_FAILURE() << "no failure for " << bad.size() << " bytes";
    } catch (const std::exception& e) {
      // typeid on a reference gives the type actually thrown, so a class derived from
      // runtime_error would fail here.
      EXPECT_EQ(typeid(e), typeid(std::runtime_error));  // a plain error, message only
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST(XStringToolsCompression, Base64Texts) {
  struct Case {
    std::string_view plain, encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(QelGame::Base64::Encode(ToBytes(c.plain)), c.encoded);
    EXPECT_EQ(QelGame::Base64::Decode(c.encoded), ToBytes(c.plain));
  }
  // Line breaks between groups are skipped.
  EXPECT_EQ(QelGame::Base64::Decode("Zm9v\r\nYmFy"), ToBytes("foobar"));
  // Padding that is too short, too long or at the front is refused, and so is a character outside
  // the alphabet.
  for (std::string_view bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9"})
    EXPECT_THROW(QelGame::Base64::Decode(bad), std::invalid_argument) << bad;

  const std::string text = "héllo 世界";
  // CompressString gives Base64 of gzip but DecompressString expects Base64 of a zlib stream, so
  // they are checked apart.
  const Bytes gz = QelGame::Base64::Decode(XStringTools::CompressString(text));
  EXPECT_EQ(GunzipWithZlib(gz), ToBytes(text));
  EXPECT_EQ(XStringTools::DecompressString(QelGame::Base64::Encode(ZlibCompress(ToBytes(text)))), text);
}

// The published subtractive generator, written independently: arithmetic in 64 bits reduced
// modulo 2^32 to the signed 32-bit value the reference keeps.
class ReferenceRandom {
 public:
  explicit ReferenceRandom(int64_t seed) {
    const int64_t M = 2147483647;
    // The negation of INT32_MIN does not fit in 32 bits, so the largest int stands in for it;
    // other negative seeds lose their sign.
    const int64_t s = seed == INT32_MIN ? M : (seed < 0 ? -seed : seed);
    int64_t mj = W(161803398 - s), mk = 1;
    a_[55] = mj;
    for (int i = 1; i < 55; ++i) {
      // 21 and 55 share no factor, so i from 1 to 54 reaches each slot from 1 to 54 once; slot 55
      // was filled above and slot 0 is unused.
      const int ii = 21 * i % 55;
      a_[ii] = mk;
      mk = W(mj - mk);
      if (mk < 0) mk += M;
      mj = a_[ii];
    }
    for (int k = 0; k < 4; ++k)
      for (int i = 1; i <= 55; ++i) {
        // The index stays within 1 to 55: i = 1 reads slot 32, i = 25 wraps round to slot 1.
        a_[i] = W(a_[i] - a_[1 + (i + 30) % 55]);
        if (a_[i] < 0) a_[i] = W(a_[i] + M);
      }
  }
  int64_t Sample() {
    const int64_t M = 2147483647;
    // Both positions run round 1 to 55 and keep their distance of 21; the first sample uses slots
    // 1 and 22.
    if (++p_ == 56) p_ = 1;
    if (++q_ == 56) q_ = 1;
    int64_t r = W(a_[p_] - a_[q_]);
    // A sample equal to M would scale to exactly 1 and let Next(n) return n, one past its range.
    if (r == M) r = M - 1;
    if (r < 0) r = W(r + M);
    a_[p_] = r;
    return r;
  }
  int Next(int n) { return static_cast<int>(static_cast<double>(Sample()) * (1.0 / 2147483647.0) * n); }

 private:
  // Wraps to a signed 32-bit value, so 0x80000000 becomes -2147483648.
  static int64_t W(int64_t v) {
    const int64_t m = v & 0xFFFFFFFFll;
    return m >= 0x80000000ll ? m - 0x100000000ll : m;
  }
  int64_t a_[56] = {};
  int p_ = 0, q_ = 21;
};

std::u16string ReferenceShuffle(std::u16string a, int32_t seed) {
  ReferenceRandom g(seed);
  // Works from the end down: position i is exchanged with one from 0 to i. The loop takes one
  // sample per step, so the direction is part of the expected result.
  for (int i = static_cast<int>(a.size()) - 1; i > 0; --i) std::swap(a[i], a[g.Next(i + 1)]);
  return a;
}

TEST(XStringToolsShuffle, ReferenceGeneratorGivesTheRuntimesFirstValues) {
  struct Case {
    int32_t seed;
    int64_t first, second, third;
  } cases[] = {{0, 1559595546, 1755192844, 1649316166},
               {1, 534011718, 237820880, 1002897798},
               {42, 1434747710, 302596119, 269548474}};
  // The reference is itself held to fixed values first, so the comparison in the next test rests
  // on a checked generator.
  for (const Case& c : cases) {
    ReferenceRandom g(c.seed);
    EXPECT_EQ(g.Sample(), c.first) << c.seed;
    EXPECT_EQ(g.Sample(), c.second) << c.seed;
    EXPECT_EQ(g.Sample(), c.third) << c.seed;
  }
}

TEST(XStringToolsShuffle, MatchesTheSubtractiveGenerator) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789你好世界";
  // The shuffle moves UTF-16 units; each Chinese character in the text is a single unit and stays
  // whole.
  const std::u16string units = QelGame::Utf16::FromUtf8(text);
  // The seeds include the signs and limits of int, and 161803398, which makes the generator's
  // first table value zero.
  for (int32_t seed : {0, 1, -1, 12345, 161803398, 1000000000, INT32_MAX, INT32_MIN}) {
    const std::string shuffled = XStringTools::ShuffleWithSeed(text, seed);
    EXPECT_EQ(shuffled, QelGame::Utf16::ToUtf8(ReferenceShuffle(units, seed))) << seed;
    EXPECT_EQ(XStringTools::ShuffleWithSeed(text, seed), shuffled) << seed;
  }
  EXPECT_NE(XStringTools::ShuffleWithSeed(text, 1), XStringTools::ShuffleWithSeed(text, 2));
  // Pinned results: the same on every platform.
  EXPECT_EQ(XStringTools::ShuffleWithSeed("0123456789", 12345), "1728543690");
  EXPECT_EQ(XStringTools::ShuffleWithSeed("0123456789", 0), "0458213697");
}

TEST(XStringToolsShuffle, ShortTextsAndSurrogates) {
  EXPECT_EQ(XStringTools::ShuffleWithSeed("", 7), "");
  EXPECT_EQ(XStringTools::ShuffleWithSeed("x", 7), "x");
  EXPECT_EQ(XStringTools::ShuffleWithSeed("中", 7), "中");

  // One astral character is two units: a swap splits the pair into two lone surrogates.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string twoReplacements = "\xEF\xBF\xBD\xEF\xBF\xBD";
  for (int32_t seed = 0; seed < 8; ++seed) {
    // The same seed applied to a two-unit text tells whether the one possible exchange happens. If
    // it does, each lone surrogate becomes U+FFFD, three bytes in UTF-8.
    const bool swapped = ReferenceShuffle(u"ab", seed) == u"ba";
    EXPECT_EQ(XStringTools::ShuffleWithSeed(emoji, seed), swapped ? twoReplacements : emoji) << seed;
  }
}

}  // namespace
