/*
 * Tests the in-memory gzip and zlib codecs of ZipUtil and its reading and writing of zip archives.
 * Archives are built and inspected with libzip itself, so a mistake shared by ZipUtil's own reader
 * and writer would still show. Failures surface in three ways: the codecs and UnZipByBuffer throw,
 * UnZipInThread hands a message to its callback, and the other archive calls return false and may
 * log. The log queue, buffer sizes, inflate limits and hotfix slot are static, so the tests drain
 * or restore them.
 */
#include "foundation/ZipUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "engine/NetTransport.h"
#include "foundation/ConsoleWindow.h"
#include "TestFiles.h"

namespace fs = std::filesystem;
using QelGame::Bytes;
using QelGame::ZipUtil;

namespace {

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Draws from eight letters with a fixed start value, so the bytes repeat from run to run and
// compress moderately, unlike the runs of one byte used for the ratio limit.
Bytes SemiRandom(size_t n, uint32_t seed = 7) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    // The mask keeps the index from 0 to 7, so the string's terminating zero is not picked.
    b = static_cast<uint8_t>("abcdefgh"[(seed >> 20) & 7]);
  }
  return out;
}

using testfiles::ReadFile;

using testfiles::WriteFile;

// One entry of a test archive: a name ending in "/" is a folder entry.
struct ZipEntry {
  std::string name;
  std::string content;
  bool symlink = false;  // marked as a Unix symbolic link whose target is the content
};

// Returns void because gtest's ASSERT macros need that; a failure ends this function but not the
// calling test. The folder of path must already exist.
void WriteZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const ZipEntry& e : entries) {
    zip_int64_t index;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip reads the content at zip_close, while entries is still alive.
      zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      // A successful add hands src over to the archive, so it is not freed here.
      index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
    // The upper 16 bits of the external attributes hold the Unix file mode, which is where the
    // link type belongs.
    if (e.symlink)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  // The archive is written to disk by this call, so a result of 0 is what proves that the file
  // exists.
  ASSERT_EQ(zip_close(za), 0);
}

// Goes through a file at scratch, which is replaced if present and removed again, so just the
// bytes remain.
Bytes ZipBytes(const fs::path& scratch, const std::vector<ZipEntry>& entries) {
  WriteZip(scratch, entries);
  const std::string s = ReadFile(scratch);
  fs::remove(scratch);
  return ToBytes(s);
}

std::vector<std::string> EntryNames(const fs::path& zipPath) {
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr);
  std::vector<std::string> names;
  // EXPECT_NE records a failure but does not stop, so a null handle has to be turned away here.
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, i, 0));
  // Nothing was changed, so the handle is dropped without a write.
  zip_discard(za);
  // Sorted, so a comparison does not depend on the order in which files were added.
  std::sort(names.begin(), names.end());
  return names;
}

// Logger lines that reached the native-log queue since the last call.
std::vector<std::string> TakeLogLines() {
  std::deque<QelGame::ConsoleLogQueue::LogData> out;
  QelGame::ConsoleWindow::logQueue().TakeAll(out);
  std::vector<std::string> lines;
  for (auto& d : out) lines.push_back(d.msg);
  return lines;
}

bool AnyLineContains(const std::vector<std::string>& lines, std::string_view text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

class ZipUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so it counts on across tests; together with the process id it gives each test a
    // folder of its own.
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("qel-zip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
    // Drops lines left by earlier tests, which would otherwise fail the checks for an empty log.
    TakeLogLines();
  }
  void TearDown() override {
    // Done here and not in the test that changes them, so the defaults return even when an
    // assertion ends that test early.
    ZipUtil::set_UnzipFileBufferSize(ZipUtil::kDefaultUnzipFileBufferSize);
    ZipUtil::set_UnzipByteBufferSize(ZipUtil::kDefaultUnzipByteBufferSize);
    fs::remove_all(root_);
  }
  // Gives a path inside this test's folder as a string, the form ZipUtil takes.
  std::string P(const std::string& rel) const { return (root_ / rel).string(); }
  fs::path root_;
};

TEST_F(ZipUtilTest, GzipAndZlibRoundTrips) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{128}, size_t{129}, size_t{200000}}) {
    const Bytes data = SemiRandom(size);
    const Bytes gz = ZipUtil::Compress_GZip(data);
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    EXPECT_EQ(ZipUtil::Decompress_GZip(gz), data) << size;

    const Bytes z = ZipUtil::Compress_Deflate(data);
    // 0x78 opens a zlib stream made with the usual 32 KiB window, so no gzip wrapper was written.
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(ZipUtil::Decompress_Deflate(z), data) << size;
  }
  // Two gzip members read as one stream, as gzip readers do.
  Bytes two = ZipUtil::Compress_GZip(ToBytes("ab"));
  const Bytes second = ZipUtil::Compress_GZip(ToBytes("cd"));
  // The members are joined byte for byte, with nothing between them.
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(ZipUtil::Decompress_GZip(two), ToBytes("abcd"));
}

TEST_F(ZipUtilTest, DecompressionChecksTrailersAndRefusesDamage) {
  const Bytes data = SemiRandom(1000);
  // Flips one bit, counted from the end. In gzip, 8 from the end is the first byte of the CRC and
  // 1 the last byte of the length; in zlib, 1 is the last byte of the Adler checksum. The
  // compressed data stays intact in these cases, so it is the trailer check that must fail.
  auto damaged = [](Bytes b, size_t fromEnd) {
    b[b.size() - fromEnd] ^= 0x01;
    return b;
  };
  auto truncated = [](Bytes b) {
    b.erase(b.end() - 5, b.end());
    return b;
  };
  const Bytes gz = ZipUtil::Compress_GZip(data), z = ZipUtil::Compress_Deflate(data);
  for (const Bytes& bad : {damaged(gz, 8), damaged(gz, 1), truncated(gz), ToBytes("not gzip at all")})
    EXPECT_THROW(ZipUtil::Decompress_GZip(bad), std::runtime_error);
  // The last row feeds a sound gzip stream to the zlib reader, which must not accept the other
  // wrapper.
  for (const Bytes& bad : {damaged(z, 1), truncated(z), Bytes{0x78}, Bytes{}, gz})
    EXPECT_THROW(ZipUtil::Decompress_Deflate(bad), std::runtime_error);
}

// What is inflated into memory stops at the decoding limits: a bomb fails, a body of a modest
// ratio inflates whole.
TEST_F(ZipUtilTest, InflatingIntoMemoryStopsAtTheDecodingLimits) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // Zeros compress to far less than a 200th of their size, so under the default limits the ratio
  // check trips.
  const Bytes zeros(8 * kMiB, 0);
  const Bytes gz = ZipUtil::Compress_GZip(zeros), z = ZipUtil::Compress_Deflate(zeros);
  const Bytes zip = ZipBytes(root_ / "bomb.zip", {{"a.bin", "a"}, {"zeros.bin", std::string(8 * kMiB, '\0')}});
  // 4194304 is the 4 MiB passed as the byte limit in some of the rows.
  const std::string tooLarge = "The inflated data is larger than 4194304 bytes";
  const std::string tooDense = "The inflated data is more than 200 times its compressed size";
  struct Case {
    const char* what;
    engine::BodyLimits limits;
    std::function<void()> inflate;
    std::string error;
  };
  // A row with {} runs into the default ratio limit. The others raise the ratio to 1000000, which
  // puts it out of reach, so 8 MiB of output meets the 4 MiB byte limit instead.
  const Case cases[] = {
      {"gzip, ratio", {}, [&] { ZipUtil::Decompress_GZip(gz); }, tooDense},
      {"zlib, ratio", {}, [&] { ZipUtil::Decompress_Deflate(z); }, tooDense},
      {"gzip, bytes", {0, 4 * kMiB, 1000000}, [&] { ZipUtil::Decompress_GZip(gz); }, tooLarge},
      {"zlib, bytes", {0, 4 * kMiB, 1000000}, [&] { ZipUtil::Decompress_Deflate(z); }, tooLarge},
      {"entry to a buffer, ratio", {}, [&] { ZipUtil::UnZipByBuffer(&zip, "zeros.bin"); }, tooDense},
      {"entry to a buffer, bytes", {0, 4 * kMiB, 1000000}, [&] { ZipUtil::UnZipByBuffer(&zip, "zeros.bin"); }, tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts from the defaults, so nothing of the previous row's limits carries over.
    engine::NetTransport::SetBodyLimits(engine::BodyLimits{});
    engine::NetTransport::SetBodyLimits(c.limits);
    // Caught by hand because the message has to match as well as the type: it tells which of the
    // two limits stopped the work.
    try {
      c.inflate();
      ADD_FAILURE() << "inflated whole";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // The map counts every entry it takes; the failure is logged and the call says false.
  engine::NetTransport::SetBodyLimits({0, 4 * kMiB, 1000000});
  QelGame::ZipDataMap map;
  EXPECT_FALSE(ZipUtil::UnZipDataToDict(&zip, map));
  const auto lines = TakeLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(tooLarge), std::string::npos) << lines[0];
  // Puts the defaults back for the check below and for the tests that follow.
  engine::NetTransport::SetBodyLimits(engine::BodyLimits{});
  // 4 MiB at about 5:1 inflates whole under the default limits.
  const Bytes text = SemiRandom(4 * kMiB);
  EXPECT_EQ(ZipUtil::Decompress_GZip(ZipUtil::Compress_GZip(text)), text);
}

TEST_F(ZipUtilTest, UnZipByBufferPicksEntriesByLastPathElement) {
  const Bytes zip = ZipBytes(root_ / "s.zip", {{"dir/", ""}, {"dir/b.txt", "bee"}, {"a.txt", "ay"}});
  // An entry is found by the last element of its path, so "b.txt" matches and "dir/b.txt" does
  // not. An empty name takes the first entry, here the folder "dir/", whose result is present but
  // has no bytes; an unknown name gives no result at all.
  struct Case {
    std::string fileName;
    std::optional<std::string> content;
  } cases[] = {{"", ""}, {"b.txt", "bee"}, {"a.txt", "ay"}, {"dir/b.txt", std::nullopt}, {"c.txt", std::nullopt}};
  for (const Case& c : cases) {
    const auto got = ZipUtil::UnZipByBuffer(&zip, c.fileName);
    ASSERT_EQ(got.has_value(), c.content.has_value()) << c.fileName;
    if (got) {
      EXPECT_EQ(*got, ToBytes(*c.content)) << c.fileName;
    }
  }
  // With a file in first place, the empty name returns that file's content.
  const Bytes firstIsFile = ZipBytes(root_ / "t.zip", {{"x/first.bin", "1st"}, {"second", "2nd"}});
  EXPECT_EQ(ZipUtil::UnZipByBuffer(&firstIsFile, ""), ToBytes("1st"));
  EXPECT_EQ(ZipUtil::UnZipByBuffer(nullptr, ""), std::nullopt);
  const Bytes garbage = ToBytes("PK but not a zip");
  // A null archive quietly gives no result, but bytes that are not an archive throw.
  EXPECT_THROW(ZipUtil::UnZipByBuffer(&garbage, ""), std::exception);
}

TEST_F(ZipUtilTest, UnZipWritesEntriesAndReplacesOlderFiles) {
  WriteZip(root_ / "pkg.zip", {{"empty/", ""}, {"a.txt", "new"}, {"sub/deep/b.txt", "bee"}, {"ü.txt", "u"}});
  // The old text is longer than the new one, so a write that did not truncate would leave its tail
  // behind.
  WriteFile(root_ / "out/a.txt", "a much longer old version");
  EXPECT_TRUE(ZipUtil::UnZip(P("pkg.zip"), P("out")));
  EXPECT_EQ(ReadFile(root_ / "out/a.txt"), "new");
  EXPECT_EQ(ReadFile(root_ / "out/sub/deep/b.txt"), "bee");
  EXPECT_EQ(ReadFile(root_ / "out/ü.txt"), "u");
  EXPECT_TRUE(fs::is_directory(root_ / "out/empty"));

  // No output folder: the archive's own folder.
  EXPECT_TRUE(ZipUtil::UnZip(P("pkg.zip"), ""));
  EXPECT_EQ(ReadFile(root_ / "sub/deep/b.txt"), "bee");

  // A path with no file and an empty path both give false, and neither leaves a log line.
  EXPECT_FALSE(ZipUtil::UnZip(P("missing.zip"), P("out")));
  EXPECT_FALSE(ZipUtil::UnZip("", P("out")));
  EXPECT_TRUE(TakeLogLines().empty());  // a missing archive is not a logged failure

  WriteFile(root_ / "broken.zip", "not an archive");
  EXPECT_FALSE(ZipUtil::UnZip(P("broken.zip"), P("out")));
  EXPECT_FALSE(TakeLogLines().empty());
}

TEST_F(ZipUtilTest, UnZipRefusesEntriesThatLeaveTheOutputFolder) {
  const std::string outside = P("outside.txt");
  // Climbing directly, climbing after a step down, backslashes, an absolute path, and a sibling
  // folder. "out-evil" begins with the letters of "out", so a plain comparison of leading text
  // would take it for the output folder.
  const std::string cases[] = {"../outside.txt", "a/../../outside.txt", "..\\outside.txt", outside,
                               "../out-evil/x.txt"};
  for (const std::string& name : cases) {
    // One entry goes before the refused one and one after it, which shows where extraction stops.
    WriteZip(root_ / "evil.zip", {{"fine.txt", "ok"}, {name, "pwned"}, {"later.txt", "late"}});
    EXPECT_FALSE(ZipUtil::UnZip(P("evil.zip"), P("out"))) << name;
    EXPECT_FALSE(fs::exists(outside)) << name;
    EXPECT_FALSE(fs::exists(root_ / "out-evil")) << name;
    EXPECT_EQ(ReadFile(root_ / "out/fine.txt"), "ok") << name;  // written before the failure: stays
    EXPECT_FALSE(fs::exists(root_ / "out/later.txt")) << name;  // extraction stopped
    EXPECT_TRUE(AnyLineContains(TakeLogLines(), "outside the output folder")) << name;
    // Cleared so that the next name does not find this round's fine.txt.
    fs::remove_all(root_ / "out");
  }
  // Climbing and coming back stays inside and is written at its normalised place.
  WriteZip(root_ / "back.zip", {{"a/../b.txt", "b"}});
  EXPECT_TRUE(ZipUtil::UnZip(P("back.zip"), P("out")));
  EXPECT_EQ(ReadFile(root_ / "out/b.txt"), "b");
}

TEST_F(ZipUtilTest, UnZipWritesNoSymbolicLinksAndFollowsNone) {
  WriteZip(root_ / "link.zip", {{"link", "../outside.txt", true}});
  EXPECT_TRUE(ZipUtil::UnZip(P("link.zip"), P("out")));
  // The entry is written as an ordinary file that holds the link's target as text.
  EXPECT_FALSE(fs::is_symlink(root_ / "out/link"));
  EXPECT_EQ(ReadFile(root_ / "out/link"), "../outside.txt");

  WriteFile(root_ / "victim.txt", "keep");
  fs::create_directories(root_ / "out2");
  // Here the link is already in the output folder before extraction; the call must fail and leave
  // the file it points to unchanged.
  fs::create_symlink(root_ / "victim.txt", root_ / "out2/a.txt");
  WriteZip(root_ / "over.zip", {{"a.txt", "overwritten"}});
  EXPECT_FALSE(ZipUtil::UnZip(P("over.zip"), P("out2")));
  EXPECT_EQ(ReadFile(root_ / "victim.txt"), "keep");
}

TEST_F(ZipUtilTest, UnZipNeverWritesThroughALinkedFolderInsideTheOutput) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_directories(root_ / "out");
  fs::create_symlink(root_ / "elsewhere", root_ / "out/linked");
  // A file directly under the link, a file in a folder below it, a folder entry, and the same link
  // reached through "./".
  const std::string cases[] = {"linked/evil.txt", "linked/deeper/evil.txt", "linked/deeper/", "./linked/x.txt"};
  for (const std::string& name : cases) {
    WriteZip(root_ / "via.zip", {{name, "pwned"}});
    EXPECT_FALSE(ZipUtil::UnZip(P("via.zip"), P("out"))) << name;
    // Both ways of extracting are checked on the same archive; UnZipInThread must also pass a
    // message to its callback.
    bool reported = false;
    EXPECT_FALSE(ZipUtil::UnZipInThread(P("via.zip"), P("out"), nullptr,
                                        [&](const std::optional<std::string>& m) { reported = m.has_value(); }))
        << name;
    EXPECT_TRUE(reported) << name;
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere")) << name;
    // The link must survive too: replacing it with a real folder would also have kept elsewhere
    // empty.
    EXPECT_TRUE(fs::is_symlink(root_ / "out/linked")) << name;
  }
  // The output folder itself may be reached through a link.
  fs::create_directories(root_ / "real");
  fs::create_symlink(root_ / "real", root_ / "outlink");
  WriteZip(root_ / "fine.zip", {{"a/b.txt", "b"}, {"c/", ""}});
  EXPECT_TRUE(ZipUtil::UnZip(P("fine.zip"), P("outlink")));
  EXPECT_EQ(ReadFile(root_ / "real/a/b.txt"), "b");
  EXPECT_TRUE(fs::is_directory(root_ / "real/c"));
}

TEST_F(ZipUtilTest, UnZipInThreadReportsProgressThenResult) {
  std::vector<std::string> events;
  auto onUpdate = [&](int64_t progress, int64_t total) {
    events.push_back("update " + std::to_string(progress) + "/" + std::to_string(total));
  };
  auto onResult = [&](const std::optional<std::string>& message) {
    events.push_back(message ? "result " + *message : "result none");
  };

  EXPECT_FALSE(ZipUtil::UnZipInThread(P("missing.zip"), P("out"), onUpdate, onResult));
  // With no archive there is no progress, just the result.
  EXPECT_EQ(events, std::vector<std::string>{"result No file exists at " + P("missing.zip")});

  events.clear();
  const std::string big(5000, 'x');
  WriteZip(root_ / "pkg.zip", {{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", big}});
  int err = 0;
  // The compressed sizes are read from the finished archive, so the expected figures do not depend
  // on how well zlib happens to compress.
  zip_t* za = zip_open(P("pkg.zip").c_str(), ZIP_RDONLY, &err);
  zip_stat_t a, b;
  zip_stat(za, "a.txt", 0, &a);
  zip_stat(za, "dir/b.txt", 0, &b);
  zip_discard(za);
  const int64_t total = static_cast<int64_t>(fs::file_size(root_ / "pkg.zip"));
  // Progress is the running sum of the compressed sizes of extracted files: first a.txt alone,
  // then a.txt and dir/b.txt together.
  const int64_t afterA = static_cast<int64_t>(a.comp_size), afterB = afterA + static_cast<int64_t>(b.comp_size);
  auto update = [&](int64_t p) { return "update " + std::to_string(p) + "/" + std::to_string(total); };

  EXPECT_TRUE(ZipUtil::UnZipInThread(P("pkg.zip"), P("out"), onUpdate, onResult));
  // The folder entry adds no figure of its own, and the last figure comes twice before the result.
  // The result must be the final event, with no message on success.
  EXPECT_EQ(events, (std::vector<std::string>{update(afterA), update(afterB), update(afterB), "result none"}));
  // The total is the size of the archive file, headers and directory included, so progress ends
  // below it and a display cannot wait for the two to be equal.
  EXPECT_LT(afterB, total);
  EXPECT_EQ(ReadFile(root_ / "out/dir/b.txt"), big);

  // Failures: the message goes to onResult; callbacks may be absent.
  events.clear();
  WriteZip(root_ / "evil.zip", {{"../x.txt", "x"}});
  EXPECT_FALSE(ZipUtil::UnZipInThread(P("evil.zip"), P("out"), onUpdate, onResult));
  // The first entry is refused before any progress is reported, so the result is the single event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("result ") && events[0].find("outside the output folder") != std::string::npos)
      << events[0];
  EXPECT_TRUE(ZipUtil::UnZipInThread(P("pkg.zip"), P("out3"), nullptr, nullptr));
}

TEST_F(ZipUtilTest, UnZipInThreadRunsOnAWorker) {
  WriteZip(root_ / "pkg.zip", {{"a.txt", "alpha"}});
  // Success is an empty message, so starting from "unset" proves that the callback ran.
  std::optional<std::string> message = "unset";
  std::thread::id resultThread;
  std::thread worker([&] {
    // The call itself runs on its caller's thread and so does the callback, so a caller that needs
    // another thread must change over itself.
    ZipUtil::UnZipInThread(P("pkg.zip"), P("out"), nullptr, [&](const std::optional<std::string>& m) {
      message = m;
      resultThread = std::this_thread::get_id();
    });
  });
  // Read before join, because a joined thread object no longer holds an id.
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(message, std::nullopt);
  EXPECT_EQ(resultThread, workerId);
}

TEST_F(ZipUtilTest, UnZipDataToDictKeepsExistingKeys) {
  const Bytes zip = ZipBytes(root_ / "d.zip", {{"a.txt", "new a"}, {"dir/", ""}, {"dir/b.txt", "bee"}});
  QelGame::ZipDataMap map{{"a.txt", ToBytes("old a")}};
  EXPECT_TRUE(ZipUtil::UnZipDataToDict(&zip, map));
  // The kept a.txt, the folder and dir/b.txt. A folder is stored under its name with the slash and
  // with no bytes.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map["a.txt"], ToBytes("old a"));
  EXPECT_EQ(map["dir/"], Bytes{});
  EXPECT_EQ(map["dir/b.txt"], ToBytes("bee"));
  // A key that is already present is skipped with a log line, and the call still succeeds.
  EXPECT_TRUE(AnyLineContains(TakeLogLines(), "dataMap has already contains the key a.txt, skip"));

  // Null and unreadable input both answer false here, where UnZipByBuffer returns nothing for the
  // first and throws for the second.
  EXPECT_FALSE(ZipUtil::UnZipDataToDict(nullptr, map));
  const Bytes garbage = ToBytes("garbage");
  EXPECT_FALSE(ZipUtil::UnZipDataToDict(&garbage, map));
  EXPECT_FALSE(TakeLogLines().empty());
}

TEST_F(ZipUtilTest, ZipFolderRoundTripsThroughUnZip) {
  WriteFile(root_ / "in/a.txt", "alpha");
  WriteFile(root_ / "in/sub/b.txt", std::string(20000, 'b'));
  WriteFile(root_ / "in/sub/deep/ü.txt", "umlaut");
  // Entry names drop just the leading input path, so this file must become "in/x.txt"; removing
  // the folder's name wherever it occurs would make it "x.txt".
  WriteFile(root_ / "in/in/x.txt", "folder name repeated inside");
  // Files alone become entries, so this folder is missing from the names expected below.
  fs::create_directories(root_ / "in/emptydir");
  // The output inside the input folder, also when an older archive is already there.
  WriteFile(root_ / "in/self.zip", "old archive");

  // A trailing slash on the input must not change the entry names. The second round finds the
  // archive written by the first one inside the input folder and must leave it out as well.
  for (std::string input : {P("in"), P("in") + "/"}) {
    ASSERT_TRUE(ZipUtil::ZipFolder(input, P("in/self.zip"), 6)) << input;
    EXPECT_EQ(EntryNames(root_ / "in/self.zip"),
              (std::vector<std::string>{"a.txt", "in/x.txt", "sub/b.txt", "sub/deep/ü.txt"}))
        << input;
  }
  ASSERT_TRUE(ZipUtil::UnZip(P("in/self.zip"), P("copy")));
  for (const char* rel : {"a.txt", "sub/b.txt", "sub/deep/ü.txt", "in/x.txt"})
    EXPECT_EQ(ReadFile(root_ / "copy" / rel), ReadFile(root_ / "in" / rel)) << rel;

  // Level 0 stores.
  ASSERT_TRUE(ZipUtil::ZipFolder(P("in"), P("stored.zip"), 0));
  int err = 0;
  zip_t* za = zip_open(P("stored.zip").c_str(), ZIP_RDONLY, &err);
  zip_stat_t st;
  zip_stat(za, "sub/b.txt", 0, &st);
  // The input is 20000 equal letters, which would compress very well, so a stored entry shows that
  // level 0 was followed.
  EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
  zip_discard(za);
}

TEST_F(ZipUtilTest, ZipFolderAndZipFileRefusals) {
  WriteFile(root_ / "in/a.txt", "alpha");
  EXPECT_FALSE(ZipUtil::ZipFolder("", P("o.zip"), 6));
  EXPECT_FALSE(ZipUtil::ZipFolder(P("missing"), P("o.zip"), 6));
  EXPECT_FALSE(ZipUtil::ZipFolder(P("in"), "", 6));
  // Empty or missing paths are turned down without a log line, unlike the level below.
  EXPECT_TRUE(TakeLogLines().empty());

  WriteFile(root_ / "o.zip", "stale");
  // Levels run from 0 to 9, so 10 fails, and the file already at the output path is removed.
  EXPECT_FALSE(ZipUtil::ZipFolder(P("in"), P("o.zip"), 10));
  EXPECT_FALSE(fs::exists(root_ / "o.zip"));  // no stale archive passes for the new one
  EXPECT_FALSE(TakeLogLines().empty());

  EXPECT_TRUE(ZipUtil::ZipFile(P("in/a.txt"), P("one.zip"), 9));
  // ZipFile stores the bare file name, without the folder it came from.
  EXPECT_EQ(EntryNames(root_ / "one.zip"), std::vector<std::string>{"a.txt"});
  const Bytes one = ToBytes(ReadFile(root_ / "one.zip"));
  EXPECT_EQ(ZipUtil::UnZipByBuffer(&one, "a.txt"), ToBytes("alpha"));
  EXPECT_FALSE(ZipUtil::ZipFile(P("in/missing.txt"), P("two.zip"), 9));
  // The failed call leaves no empty archive behind.
  EXPECT_FALSE(fs::exists(root_ / "two.zip"));
}

TEST_F(ZipUtilTest, BufferSizesOfZeroMeanTheDefault) {
  EXPECT_EQ(ZipUtil::UnzipFileBufferSize(), 10240u);
  EXPECT_EQ(ZipUtil::UnzipByteBufferSize(), 4096u);
  const std::string content(30000, 'q');
  WriteZip(root_ / "pkg.zip", {{"q.txt", content}});
  const Bytes zip = ToBytes(ReadFile(root_ / "pkg.zip"));
  // 0 selects the default at use, yet the getter still returns the 0 that was set. With 7, the
  // 30000 bytes end in a short block of 5, which checks that a partly filled buffer is written
  // correctly.
  for (uint32_t size : {0u, 1u, 7u}) {
    ZipUtil::set_UnzipFileBufferSize(size);
    ZipUtil::set_UnzipByteBufferSize(size);
    EXPECT_EQ(ZipUtil::UnzipFileBufferSize(), size);
    ASSERT_TRUE(ZipUtil::UnZip(P("pkg.zip"), P("out")));
    EXPECT_EQ(ReadFile(root_ / "out/q.txt"), content) << size;
    EXPECT_EQ(ZipUtil::UnZipByBuffer(&zip, ""), ToBytes(content)) << size;
    fs::remove_all(root_ / "out");
  }
}

TEST_F(ZipUtilTest, HotfixSlotReplacesTheBody) {
  // While set, the function stands in for the whole body: "lua" succeeds although there is no such
  // archive. The slot is static, so it must be cleared, after which the built-in body answers
  // false for the same path.
  ZipUtil::Hotfix0_UnZip.Set([](const std::string& in, const std::string& out) { return in == "lua"; });
  EXPECT_TRUE(ZipUtil::UnZip("lua", ""));
  ZipUtil::Hotfix0_UnZip.Clear();
  EXPECT_FALSE(ZipUtil::UnZip("lua", ""));
}

}  // namespace
