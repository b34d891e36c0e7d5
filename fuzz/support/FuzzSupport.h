// Shared pieces of the fuzz harnesses: the check that turns a broken promise into a crash, a
// scratch folder per process, a reader that splits one input into typed parts, and a listing of
// a folder tree to show that nothing was written where it must not be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Reports the failed condition and aborts, so libFuzzer keeps the input and the corpus replay
// fails. For promises of the code under test; an exception it documents is not a finding.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define QEL_FUZZ_CHECK(cond, what)                                   \
  do {                                                               \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, std::string(#cond) + ": " + (what)); \
  } while (0)

// A folder of this process under the temporary folder (TMPDIR), made on first use and removed
// at exit.
const std::filesystem::path& ScratchRoot();

// Empties `folder` (made when missing), not following links.
void ResetFolder(const std::filesystem::path& folder);

// Every entry below `root` (not following links): relative path -> "kind size content-digest",
// so any created, removed or rewritten file or link shows as a difference.
using TreeListing = std::map<std::string, std::string>;
TreeListing ListTree(const std::filesystem::path& root);

// Writes `bytes` to `path`, replacing it.
void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Takes typed parts off the front of an input; once empty it gives zeros and empty texts.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte();
  std::uint32_t U32();
  bool Bool() { return (Byte() & 1) != 0; }
  // Up to the next `stop` byte (dropped) or the end.
  std::string TextUntil(char stop);
  // What is left, consumed.
  std::span<const std::uint8_t> Rest();
  std::string RestText();
  bool empty() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz
