/*
 * Reads whole input files under a size limit, and replaces output files by filling a temporary
 * file beside the target and renaming it over the target. An OutputFile passes through its
 * constructor, then Commit, then possibly Revert. Between those calls, temp_ and kept_ name the
 * helper files the object still has to deal with and are empty otherwise; the destructor unlinks
 * what they name. Constructor and Commit both resolve the target through OutputTarget, so the same
 * rules on what may be replaced hold at both moments.
 */
#include "app/qelpack/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qelpack {
namespace {

std::string SystemError(int err) { return std::strerror(err); }

// "a folder", "a FIFO", ... for a file that is not a regular file.
std::string KindText(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  return "not a regular file";
}

// Closes its descriptor at the end of the scope, so each throw in ReadInputFile releases the file
// too. A negative value means that open failed and there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The file an output replaces: the path itself, or the regular file a link names. Throws for
// anything else that exists. `exists` tells whether there is a file to replace.
std::string OutputTarget(const std::string& path, bool& exists, mode_t& mode) {
  struct stat st {};
  exists = false;
  // lstat looks at the path itself, so a link to nothing is seen as a link and not as a free name.
  // ENOENT also comes back when the parent folder is missing; that passes here and fails later,
  // when the temporary file is created.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return path;
    throw Failure("cannot write " + path + ": " + SystemError(errno));
  }
  if (S_ISREG(st.st_mode)) {
    exists = true;
    mode = st.st_mode & 07777;
    return path;
  }
  if (!S_ISLNK(st.st_mode)) throw Failure(path + " is " + KindText(st.st_mode) + ", not a regular file; not replaced");
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0)
    throw Failure(path + " is a link to nothing (" + SystemError(errno) + "); not replaced");
  if (!S_ISREG(named.st_mode)) throw Failure(path + " is a link to " + KindText(named.st_mode) + "; not replaced");
  char real[PATH_MAX];
  // The resolved name is needed because a rename over the link's own path would replace the link
  // instead of the file it names. It also puts the temporary file in the real file's folder, so
  // the rename stays within one folder.
  if (!::realpath(path.c_str(), real)) throw Failure("cannot write " + path + ": " + SystemError(errno));
  exists = true;
  mode = named.st_mode & 07777;
  return real;
}

// A unique name beside `target` for the counter value.
std::string NameBeside(const std::string& target, const char* what) {
  // The process id separates running processes and the counter separates calls within one: target
  // "a.bin", process 41 and counter 0 give "a.bin.tmp-41-0".
  static std::atomic<unsigned> counter{0};
  return target + "." + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Creates a new file beside `target` that no one else can have opened; its name in `name`.
int CreateBeside(const std::string& target, mode_t mode, std::string& name) {
  // O_EXCL makes open fail on a name that is already there, links included, so the bytes never go
  // into an existing file. Such a name, perhaps left by an ended process with the same id, costs
  // one attempt; another error ends the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = NameBeside(target, "tmp");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A second name for `target` beside it (a hard link); false with errno on failure.
bool LinkBeside(const std::string& target, std::string& name) {
  // The target keeps its own name while it gains the second one, so the old file stays in place
  // until Commit renames over it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = NameBeside(target, "old");
    if (::link(target.c_str(), name.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  // A write may take only part of the bytes, so the loop moves past what was taken and goes on.
  // Empty input succeeds without a write.
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

std::string SizeText(uint64_t bytes) {
  // Zero also divides evenly and would read "0 MiB" without the first test. 3145728 gives "3 MiB",
  // 3145729 gives "3145729 bytes".
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Bytes ReadInputFile(const std::string& path, uint64_t limit) {
  // O_NONBLOCK: a FIFO is refused below instead of waiting for a writer.
  Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (in.fd < 0) throw Failure("cannot read " + path + ": " + SystemError(errno));
  struct stat st {};
  // Type and size are asked of the open descriptor, so they describe the file that is read even if
  // the path is pointed elsewhere meanwhile.
  if (::fstat(in.fd, &st) != 0) throw Failure("cannot read " + path + ": " + SystemError(errno));
  if (!S_ISREG(st.st_mode)) throw Failure(path + " is " + KindText(st.st_mode) + ", not a regular file");
  if (uint64_t(st.st_size) > limit)
    throw Failure(path + " is " + std::to_string(st.st_size) + " bytes, over the limit of " + SizeText(limit));
  // The size is fixed here: a file that grows during the read is cut at this length, which keeps
  // the result within the limit.
  Bytes bytes(size_t(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure("cannot read " + path + ": " + SystemError(errno));
    if (n == 0) break;  // the file shrank meanwhile
    got += size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

OutputFile::OutputFile(const std::string& path, std::span<const uint8_t> bytes, OutputAccess access)
    : path_(path) {
  if (path.empty()) throw Failure("the output path is empty");
  mode_t mode = 0666;  // less the umask, for a new file
  target_ = OutputTarget(path, existed_, mode);
  if (access == OutputAccess::kPrivate) mode = 0600;
  // A private file is created as 0600, so its content is not open to others before fchmod runs.
  // The fchmod is still needed for an exact mode, because open takes the umask off.
  const int fd = CreateBeside(target_, access == OutputAccess::kPrivate ? 0600 : 0666, temp_);
  if (fd < 0) {
    const int err = errno;
    temp_.clear();
    throw Failure("cannot write " + path + ": " + SystemError(err));
  }
  // The first error is the one reported: a failed step skips the rest of the chain, and an error
  // from close counts only if none came before. The fsync comes before Commit's rename, so the
  // target's name is not given to bytes that are not yet flushed.
  int err = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size()))
    err = errno;
  else if ((existed_ || access == OutputAccess::kPrivate) && ::fchmod(fd, mode) != 0)
    err = errno;
  else if (::fsync(fd) != 0)
    err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  // A constructor that throws gets no destructor call, so the temporary file has to be removed
  // here.
  if (err != 0) {
    ::unlink(temp_.c_str());
    temp_.clear();
    throw Failure("cannot write " + path + ": " + SystemError(err));
  }
}

OutputFile::OutputFile(const std::string& path, std::string_view text, OutputAccess access)
    : OutputFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), access) {}

OutputFile::~OutputFile() {
  // After a plain Commit both names are empty and nothing is removed. After Commit(true) this
  // drops the old file, which ends the chance to revert.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (!kept_.empty()) ::unlink(kept_.c_str());
}

void OutputFile::Commit(bool keepOld) {
  if (committed_) return;
  // Checked again: the target may have changed while the bytes were written.
  mode_t mode = 0;
  bool exists = false;
  // target_ is already resolved, so a regular file or a free name comes back unchanged. A
  // different result means the name has become a link since; other kinds of file throw inside
  // OutputTarget.
  if (OutputTarget(target_, exists, mode) != target_) throw Failure(path_ + " changed while it was written");
  // Revert relies on this value, so a file that appeared after the constructor ran counts as
  // replaced, not as created by this object.
  existed_ = exists;
  if (keepOld && exists && !LinkBeside(target_, kept_)) {
    const int err = errno;
    kept_.clear();
    throw Failure("cannot keep the old " + path_ + " while replacing it: " + SystemError(err));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    if (!kept_.empty()) ::unlink(kept_.c_str());
    kept_.clear();
    throw Failure("cannot write " + path_ + ": " + SystemError(err));
  }
  temp_.clear();
  committed_ = true;
}

bool OutputFile::Revert() {
  if (!committed_) return true;
  bool ok;
  if (!kept_.empty()) {
    ok = ::rename(kept_.c_str(), target_.c_str()) == 0;
    if (ok) kept_.clear();
  } else {
    // With no kept file, an old file that was replaced cannot come back, so the answer is false; a
    // file that was new is simply removed.
    ok = existed_ ? false : ::unlink(target_.c_str()) == 0;
  }
  if (ok) committed_ = false;
  return ok;
}

void WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, OutputAccess access) {
  OutputFile(path, bytes, access).Commit();
}

void CheckOutputPath(const std::string& path) {
  bool exists = false;
  mode_t mode = 0;
  OutputTarget(path, exists, mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace qelpack
