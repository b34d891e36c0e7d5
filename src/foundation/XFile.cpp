/*
 * Reads, writes, deletes, copies and moves files in two layers. The fileio functions use POSIX
 * calls and std::filesystem and throw on failure. The XFile methods that do more than test a path
 * wrap such work in a try block, log the exception and return false or nullopt. A text read runs
 * ReadAllText, ReadAllBytes, Exists and then fileio::ReadBytes, so it passes three hotfix slots on
 * the way. Nothing is shared between calls, and a descriptor lives no longer than the function
 * that opened it.
 */
#include "foundation/XFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "foundation/Logger.h"

namespace QelGame {

namespace fs = std::filesystem;

namespace fileio {
namespace {

// The default for err is read at the moment of the call, so Fail must come before anything else
// that can change errno. Pass a code explicitly when no system call has just set one.
[[noreturn]] void Fail(const char* what, const std::string& path, int err = errno) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Closes the descriptor on every way out, including a throw. A negative value means there is
// nothing to close. Do not copy it, or the same number would be closed twice.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void RequireNonEmpty(const std::string& path, const char* what) {
  if (path.empty()) throw std::invalid_argument(std::string(what) + ": the path is empty");
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  RequireNonEmpty(path, "read");
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) Fail("read", path);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) Fail("read", path);
  // Opening a folder read-only succeeds on Linux, so it is turned away here with a clear code.
  if (S_ISDIR(st.st_mode)) Fail("read", path, EISDIR);
  std::vector<std::uint8_t> out;
  // The size is only a hint to avoid regrowth. The loop reads until end of file, so a file that
  // grows or reports size 0 is still read whole.
  out.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(f.fd, buf, sizeof buf);
    // A signal came before any byte was read, so the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read", path);
    if (got == 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

void WriteBytes(const std::string& path, std::string_view data, bool append) {
  RequireNonEmpty(path, "write");
  // O_TRUNC drops the old content as soon as open succeeds, before any new byte is written. With
  // empty data the file is still created or emptied, which XFileTools::Create relies on.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  Fd f{::open(path.c_str(), flags, 0644)};
  if (f.fd < 0) Fail("write", path);
  const char* p = data.data();
  std::size_t left = data.size();
  // write may take less than it was offered: if 6 of 10 bytes go out, p moves on by 6 and the loop
  // repeats with left = 4.
  while (left > 0) {
    ssize_t put = ::write(f.fd, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail("write", path);
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only at close, so the result is checked. The
  // descriptor is set to -1 on both outcomes, because a second close in ~Fd could hit a number
  // already reused elsewhere.
  if (::close(f.fd) != 0) {
    f.fd = -1;
    Fail("write", path);
  }
  f.fd = -1;
}

void DeleteFile(const std::string& path) {
  RequireNonEmpty(path, "delete");
  std::error_code ec;
  // The link itself is examined, so a dangling link counts as present and is removed. Errors other
  // than "not found" fall through to fs::remove, which throws.
  auto st = fs::symlink_status(path, ec);
  if (st.type() == fs::file_type::directory) Fail("delete", path, EISDIR);
  if (st.type() == fs::file_type::not_found) {
    fs::path parent = fs::path(path).parent_path();
    // A bare name such as "a.txt" has an empty parent and counts as already deleted; "gone/a.txt"
    // fails when the folder gone does not exist.
    if (!parent.empty() && !fs::is_directory(parent)) Fail("delete", path, ENOENT);
    return;
  }
  fs::remove(path);
}

void MoveNoReplace(const std::string& srcPath, const std::string& dstPath) {
  RequireNonEmpty(srcPath, "move");
  RequireNonEmpty(dstPath, "move");
  // The kernel tests the target and renames in one step, so nothing can appear at dstPath in
  // between.
  if (::renameat2(AT_FDCWD, srcPath.c_str(), AT_FDCWD, dstPath.c_str(), RENAME_NOREPLACE) == 0) return;
  // Saved at once, since the calls below may overwrite errno.
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // The file system has no no-replace rename: test, then rename.
    std::error_code ec;
    // A plain rename would replace an existing file, hence the test. A dangling link at the target
    // also counts as existing.
    if (fs::exists(fs::symlink_status(dstPath, ec))) Fail("move", dstPath, EEXIST);
    fs::rename(srcPath, dstPath);
    return;
  }
  // An existing target (EEXIST) leaves here too, with srcPath as the path in the exception.
  if (err != EXDEV) Fail("move", srcPath, err);
  // Another file system: copy (never over an existing target), then delete the source.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dstPath, ec))) Fail("move", dstPath, EEXIST);
  // The source is removed only after the copy has returned without throwing, so a failed copy
  // leaves it in place. Links inside a folder are copied as links.
  if (fs::is_directory(srcPath)) {
    fs::copy(srcPath, dstPath, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(srcPath);
  } else {
    fs::copy_file(srcPath, dstPath, fs::copy_options::none);
    fs::remove(srcPath);
  }
}

}  // namespace fileio

bool XFile::Exists(const std::string& path) {
  QEL_HOTFIX(Hotfix0_Exists, path);
  std::error_code ec;
  // Links are followed, so a link to a file counts as one; a folder does not.
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool XFile::Delete(const std::string& path) {
  QEL_HOTFIX(Hotfix0_Delete, path);
  try {
    fileio::DeleteFile(path);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

std::optional<std::vector<std::uint8_t>> XFile::ReadAllBytes(const std::string& path) {
  QEL_HOTFIX(Hotfix0_ReadAllBytes, path);
  try {
    // Tested first so that a missing file stays out of the log. A folder also ends here, with
    // nullopt and no log entry.
    if (!Exists(path)) return std::nullopt;
    return fileio::ReadBytes(path);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return std::nullopt;
  }
}

bool XFile::WriteAllBytes(const std::string& path, std::span<const std::uint8_t> data) {
  QEL_HOTFIX(Hotfix0_WriteAllBytes, path, data);
  try {
    fileio::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), false);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

std::optional<std::string> XFile::ReadAllText(const std::string& path) {
  QEL_HOTFIX(Hotfix0_ReadAllText, path);
  // A failure was already logged by ReadAllBytes, so it is only passed on.
  auto bytes = ReadAllBytes(path);
  if (!bytes) return std::nullopt;
  // The bytes as they are: a byte-order mark stays, invalid sequences are not replaced.
  return std::string(bytes->begin(), bytes->end());
}

bool XFile::WriteAllText(const std::string& path, std::string_view data) {
  QEL_HOTFIX(Hotfix0_WriteAllText, path, data);
  try {
    fileio::WriteBytes(path, data, false);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

bool XFile::AppendAllText(const std::string& path, std::string_view data) {
  QEL_HOTFIX(Hotfix0_AppendAllText, path, data);
  try {
    fileio::WriteBytes(path, data, true);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

bool XFile::CopyFile(const std::string& srcPath, const std::string& dstPath, bool overwrite) {
  QEL_HOTFIX(Hotfix0_CopyFile, srcPath, dstPath, overwrite);
  try {
    fileio::RequireNonEmpty(srcPath, "copy");
    fileio::RequireNonEmpty(dstPath, "copy");
    fs::copy_file(srcPath, dstPath, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

bool XFile::Move(const std::string& srcPath, const std::string& dstPath) {
  QEL_HOTFIX(Hotfix0_Move, srcPath, dstPath);
  try {
    std::error_code ec;
    // MoveNoReplace would also move a folder, so this test is what limits Move to files. An empty
    // srcPath fails here as well.
    if (!fs::is_regular_file(srcPath, ec))
      throw fs::filesystem_error("move", srcPath, std::make_error_code(std::errc::no_such_file_or_directory));
    fileio::MoveNoReplace(srcPath, dstPath);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

}  // namespace QelGame
