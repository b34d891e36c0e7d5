// Zip extraction to a folder: ZipUtil::UnZip and ZipUtil::UnZipInThread, into an output folder
// that already holds a link to a folder outside, a link to a file outside, and a file.
//
// Input: a byte choosing the operation, then the archive. Checks: nothing outside the output
// folder is created, removed or changed, and the links inside it are left as they were;
// UnZipInThread reports its result once (none exactly when it returns true) after progress
// that never goes back.
#include <sys/resource.h>
#include <zip.h>

#include <csignal>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "foundation/ZipUtil.h"

namespace fs = std::filesystem;
using QelGame::ZipUtil;

namespace {

const fs::path& Base() {
  static const fs::path base = fuzz::ScratchRoot() / "extract";
  return base;
}

// The declared sizes of every entry, or none when libzip cannot open the archive.
std::optional<std::uint64_t> DeclaredSize(std::span<const std::uint8_t> archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!za) {
    if (src) zip_source_free(src);
    return std::nullopt;
  }
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) total += st.size;
  }
  zip_discard(za);
  return total;
}

void MakeFixture() {
  fuzz::ResetFolder(Base());
  fs::create_directories(Base() / "outside");
  fs::create_directories(Base() / "out/sub");
  const std::uint8_t secret[] = {'s', 'e', 'c', 'r', 'e', 't'};
  fuzz::WriteFile(Base() / "outside/victim.txt", secret);
  fuzz::WriteFile(Base() / "out/sub/existing.txt", secret);
  fs::create_symlink("../outside", Base() / "out/dirlink");
  fs::create_symlink("../outside/victim.txt", Base() / "out/filelink");
}

// The listing without what the extraction may write (below "out", except the two links).
fuzz::TreeListing Guarded(const fuzz::TreeListing& all) {
  fuzz::TreeListing out;
  for (const auto& [path, what] : all)
    if (!path.starts_with("out/") || path == "out/dirlink" || path == "out/filelink") out.emplace(path, what);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  // A file that would grow past 16 MiB fails to write instead of filling the scratch folder.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{16u << 20, 16u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const bool threaded = in.Bool();
  const auto archive = in.Rest();
  // Archives whose entries claim more than 64 MiB in all are not worth the disk time.
  const auto declared = DeclaredSize(archive);
  if (declared && *declared > (std::uint64_t{64} << 20)) return -1;

  MakeFixture();
  const fs::path zipPath = Base() / "in.zip";
  fuzz::WriteFile(zipPath, archive);
  const fuzz::TreeListing before = Guarded(fuzz::ListTree(Base()));

  const std::string out = (Base() / "out").string();
  if (!threaded) {
    ZipUtil::UnZip(zipPath.string(), out);
  } else {
    int results = 0;
    std::optional<std::string> message;
    std::int64_t last = 0;
    const bool ok = ZipUtil::UnZipInThread(
        zipPath.string(), out,
        [&](std::int64_t progress, std::int64_t total) {
          QEL_FUZZ_CHECK(results == 0, "progress after the result");
          QEL_FUZZ_CHECK(progress >= last, "progress went back");
          QEL_FUZZ_CHECK(total == static_cast<std::int64_t>(archive.size()), "total is not the archive size");
          last = progress;
        },
        [&](const std::optional<std::string>& m) {
          ++results;
          message = m;
        });
    QEL_FUZZ_CHECK(results == 1, "result reported " + std::to_string(results) + " times");
    QEL_FUZZ_CHECK(ok == !message.has_value(), "result message does not match the return value");
  }

  const fuzz::TreeListing after = Guarded(fuzz::ListTree(Base()));
  for (const auto& [path, what] : after) {
    const auto it = before.find(path);
    QEL_FUZZ_CHECK(it != before.end(), "created outside the output folder: " + path);
    QEL_FUZZ_CHECK(it->second == what, "changed outside the output folder: " + path);
  }
  QEL_FUZZ_CHECK(after.size() == before.size(), "removed outside the output folder");
  return 0;
}
