/*
 * Turns a failed check into an abort, keeps one scratch folder per process, takes text snapshots
 * of folder trees and cuts an input into parts. A harness can reset a folder below the scratch
 * root, write its files, and compare listings taken before and after the code under test runs.
 * Setup errors such as a failed write abort in the same way as failed checks. The reader's calls
 * share one forward-moving position, so their order decides which bytes each part gets.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fuzz {
namespace fs = std::filesystem;

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  // Abort runs no static destructors, so the scratch folder stays on disk after a failed check.
  std::abort();
}

namespace {

struct Scratch {
  fs::path root;
  Scratch() {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string; afterwards
    // it holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "qel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail(__FILE__, __LINE__, "cannot make a scratch folder in " + pattern);
    root = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

std::uint64_t Digest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
    // A short last block sets the fail state but still has bytes, so they are hashed before
    // leaving: 5000 bytes arrive as 4096, then 904.
    if (!in) break;
  }
  return h;
}

}  // namespace

const fs::path& ScratchRoot() {
  static Scratch scratch;
  return scratch.root;
}

void ResetFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);  // removes links themselves, never what they point to
  fs::create_directories(folder);
}

TreeListing ListTree(const fs::path& root) {
  TreeListing out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(root);
    // Looks at the entry itself, so a link to a folder is listed as a link with its target text.
    const fs::file_status st = it->symlink_status(ec);
    std::string what;
    if (fs::is_symlink(st)) {
      what = "link " + fs::read_symlink(it->path(), ec).string();
    } else if (fs::is_directory(st)) {
      what = "dir";
    } else if (fs::is_regular_file(st)) {
      what = "file " + std::to_string(fs::file_size(it->path(), ec)) + " " + std::to_string(Digest(it->path()));
    } else {
      what = "other";
    }
    out[rel.string()] = what;
  }
  return out;
}

void WriteFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(__FILE__, __LINE__, "cannot write " + path.string());
}

std::uint8_t InputReader::Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

std::uint32_t InputReader::U32() {
  std::uint32_t v = 0;
  // Lowest byte first, with zeros past the end: the two last bytes 0x34 0x12 give 0x1234.
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
  return v;
}

std::string InputReader::TextUntil(char stop) {
  std::string out;
  while (pos_ < size_) {
    const char c = static_cast<char>(data_[pos_++]);
    if (c == stop) break;
    out.push_back(c);
  }
  return out;
}

std::span<const std::uint8_t> InputReader::Rest() {
  // The span points into the caller's input, so it is valid only as long as that buffer is.
  const std::size_t at = pos_ < size_ ? pos_ : size_;
  pos_ = size_;
  return {data_ + at, size_ - at};
}

std::string InputReader::RestText() {
  const auto rest = Rest();
  return std::string(rest.begin(), rest.end());
}

}  // namespace fuzz
