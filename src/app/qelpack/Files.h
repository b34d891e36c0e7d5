// The files qelpack reads and writes. Every command goes through these, so that:
// - an input is a regular file and one over its command's limit is refused before it is read;
// - an output is written beside its target and renamed over it (a failed run never leaves half a
//   file), and a target that exists and is not a regular file (a folder, a device, a FIFO, a
//   socket, a link to one of them) is refused, never replaced. A link to a regular file is
//   followed: the file it names is replaced and the link stays.
// All failures are Failure exceptions whose message names the path and the cause.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/qelpack/CommandLine.h"

namespace qelpack {

inline constexpr uint64_t kMiB = uint64_t{1} << 20;

// "256 MiB" for whole mebibytes, else "1234 bytes".
std::string SizeText(uint64_t bytes);

// The whole content of a regular file of at most `limit` bytes.
Bytes ReadInputFile(const std::string& path, uint64_t limit);

enum class OutputAccess {
  kNormal,   // the replaced file's permissions, or 0666 less the umask for a new file
  kPrivate,  // 0600 (private keys)
};

// One output: the constructor checks the target and writes the bytes to a temporary file beside
// it; Commit renames that over the target. Destroyed uncommitted, it leaves nothing behind.
class OutputFile {
 public:
  OutputFile(const std::string& path, std::span<const uint8_t> bytes, OutputAccess access = OutputAccess::kNormal);
  OutputFile(const std::string& path, std::string_view text, OutputAccess access = OutputAccess::kNormal);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // keepOld: a file that is replaced is kept aside until this object is destroyed, so that
  // Revert can put it back.
  void Commit(bool keepOld = false);
  // After Commit(true): the old file back, or no file when there was none. False when that
  // failed (the committed file then stays).
  bool Revert();

  const std::string& path() const { return path_; }

 private:
  std::string path_;    // as given (messages)
  std::string target_;  // the file replaced: path_, or the file a link names
  std::string temp_;
  std::string kept_;    // the old file, kept by Commit(true)
  bool committed_ = false;
  bool existed_ = false;
};

// OutputFile(path, bytes, access).Commit().
void WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes,
                     OutputAccess access = OutputAccess::kNormal);

// Throws Failure when the path exists and is not a regular file (or a link to one): for
// commands that check their output before long work.
void CheckOutputPath(const std::string& path);

// True when the path exists in any form (a dangling link included).
bool PathExists(const std::string& path);

}  // namespace qelpack
