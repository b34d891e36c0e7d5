#include "foundation/ZipUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/NetTransport.h"
#include "foundation/Logger.h"
#include "foundation/XPath.h"

namespace fs = std::filesystem;

namespace QelGame {

// ---------------------------------------------------------------------------------------------
// zlib streams

namespace ZlibStream {
namespace {

int WindowBits(Wrapper wrapper) {
  switch (wrapper) {
    case Wrapper::Raw: return -MAX_WBITS;
    case Wrapper::Zlib: return MAX_WBITS;
    case Wrapper::Gzip: return MAX_WBITS + 16;
  }
  return MAX_WBITS;
}

[[noreturn]] void ThrowZlib(const z_stream& zs, int rc) {
  throw std::runtime_error(zs.msg ? zs.msg : zError(rc));
}

// Feeds input and output windows to zlib, whose counters are 32-bit.
constexpr size_t kMaxWindow = size_t{1} << 30;

void FeedInput(z_stream& zs, std::span<const uint8_t> data, size_t& consumed) {
  if (zs.avail_in != 0 || consumed == data.size()) return;
  const size_t n = std::min(data.size() - consumed, kMaxWindow);
  zs.next_in = const_cast<Bytef*>(data.data() + consumed);
  zs.avail_in = static_cast<uInt>(n);
  consumed += n;
}

// Gives zlib the free tail of out, doubling it when full. produced counts bytes written.
void ProvideOutput(z_stream& zs, Bytes& out, size_t produced) {
  if (produced == out.size()) out.resize(std::max<size_t>(out.size() * 2, 1024));
  zs.next_out = out.data() + produced;
  zs.avail_out = static_cast<uInt>(std::min(out.size() - produced, kMaxWindow));
}

// Inflated bytes of `taken` compressed ones, against the decoding limits: past them, a
// std::runtime_error. The ratio counts from the first MiB on.
void CheckInflated(uint64_t produced, uint64_t taken, const engine::BodyLimits& limits) {
  if (produced > limits.maxDecodedBytes)
    throw std::runtime_error("The inflated data is larger than " + std::to_string(limits.maxDecodedBytes) + " bytes");
  if (produced > (uint64_t{1} << 20) && produced / limits.maxDecodeRatio > taken)
    throw std::runtime_error("The inflated data is more than " + std::to_string(limits.maxDecodeRatio) +
                             " times its compressed size");
}

}  // namespace

Bytes Deflate(std::span<const uint8_t> data, int level, Wrapper wrapper) {
  z_stream zs{};
  int rc = deflateInit2(&zs, level, Z_DEFLATED, WindowBits(wrapper), 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) ThrowZlib(zs, rc);
  struct End { z_stream& zs; ~End() { deflateEnd(&zs); } } end{zs};

  Bytes out(deflateBound(&zs, static_cast<uLong>(std::min(data.size(), kMaxWindow))) + 64);
  size_t consumed = 0, produced = 0;
  for (;;) {
    FeedInput(zs, data, consumed);
    const bool last = consumed == data.size();
    ProvideOutput(zs, out, produced);
    const uInt room = zs.avail_out;
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) ThrowZlib(zs, rc);
  }
  out.resize(produced);
  return out;
}

// The whole output is inflated straight into one growing buffer: the same bytes as reading the
// stream piece by piece, without a copy per piece. At most 1 MiB is inflated per step, so the
// decoding limits (engine::BodyLimits) stop a bomb within a step of its limit.
Bytes Inflate(std::span<const uint8_t> data, Wrapper wrapper) {
  constexpr size_t kStep = size_t{1} << 20;
  const engine::BodyLimits limits = engine::NetTransport::bodyLimits();
  z_stream zs{};
  int rc = inflateInit2(&zs, WindowBits(wrapper));
  if (rc != Z_OK) ThrowZlib(zs, rc);
  struct End { z_stream& zs; ~End() { inflateEnd(&zs); } } end{zs};

  Bytes out(std::min<size_t>(std::max<size_t>(data.size() * 4, 1024), kMaxWindow));
  size_t consumed = 0, produced = 0;
  for (;;) {
    FeedInput(zs, data, consumed);
    ProvideOutput(zs, out, produced);
    zs.avail_out = std::min<uInt>(zs.avail_out, kStep);
    const uInt room = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    CheckInflated(produced, consumed - zs.avail_in, limits);
    if (rc == Z_STREAM_END) {
      const bool moreInput = zs.avail_in != 0 || consumed != data.size();
      if (wrapper == Wrapper::Gzip && moreInput) {  // the next gzip member
        inflateReset(&zs);
        continue;
      }
      break;
    }
    if (rc == Z_NEED_DICT) throw std::runtime_error("The stream needs a preset dictionary");
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed == data.size())
      throw std::runtime_error("Unexpected end of compressed data");
    if (rc != Z_OK && rc != Z_BUF_ERROR) ThrowZlib(zs, rc);
  }
  out.resize(produced);
  return out;
}

}  // namespace ZlibStream

// ---------------------------------------------------------------------------------------------
// zip archives

namespace {

// A copy buffer of the size set (0: the default), at most 1 MiB whatever a script set.
uint32_t OrDefault(uint32_t size, uint32_t fallback) { return std::min<uint32_t>(size == 0 ? fallback : size, 1u << 20); }

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// An open archive; discarded unless closed.
class Archive {
 public:
  explicit Archive(zip_t* za) : za_(za) {}
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    if (za_) zip_discard(za_);
  }
  zip_t* get() const { return za_; }

  void Close() {
    if (zip_close(za_) != 0) throw std::runtime_error(zip_strerror(za_));
    za_ = nullptr;
  }

  static Archive OpenFile(const std::string& path) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!za) throw std::runtime_error(ZipErrorText(code) + ": " + path);
    return Archive(za);
  }

  // The archive reads data in place; data must outlive it.
  static Archive OpenBuffer(const Bytes& data) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
      if (src) zip_source_free(src);
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error(text);
    }
    zip_error_fini(&error);
    return Archive(za);
  }

  static Archive Create(const std::string& path) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw std::runtime_error(ZipErrorText(code) + ": " + path);
    return Archive(za);
  }

 private:
  zip_t* za_;
};

struct Entry {
  zip_uint64_t index;
  std::string name;  // UTF-8
  int64_t compressedSize;
  bool isFolder() const { return !name.empty() && name.back() == '/'; }
};

// Entries in archive order. The central directory lists them as they were written, which is
// the order of a sequential read for every archive not edited in place.
template <class Fn>
void ForEachEntry(const Archive& archive, Fn&& fn) {
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0)
      throw std::runtime_error(zip_strerror(archive.get()));
    Entry entry{static_cast<zip_uint64_t>(i), st.name ? st.name : "",
                (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<int64_t>(st.comp_size) : 0};
    if (!fn(entry)) return;
  }
}

// Streams an entry's data through one buffer of pieceSize bytes into sink(data, size).
template <class Sink>
void ReadEntry(const Archive& archive, const Entry& entry, uint32_t pieceSize, Sink&& sink) {
  zip_file_t* zf = zip_fopen_index(archive.get(), entry.index, 0);
  if (!zf) throw std::runtime_error(std::string(zip_strerror(archive.get())) + ": " + entry.name);
  struct Closer { zip_file_t* zf; ~Closer() { zip_fclose(zf); } } closer{zf};
  Bytes buffer(pieceSize);
  for (;;) {
    const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
    if (got < 0) throw std::runtime_error(std::string(zip_file_strerror(zf)) + ": " + entry.name);
    if (got == 0) return;
    sink(buffer.data(), static_cast<size_t>(got));
  }
}

// Bytes extracted into memory from one archive, against the decoding limits (the whole archive
// counts as taken).
struct InMemoryExtraction {
  uint64_t archiveSize;
  uint64_t produced = 0;
  engine::BodyLimits limits = engine::NetTransport::bodyLimits();
};

Bytes ReadEntryBytes(const Archive& archive, const Entry& entry, uint32_t pieceSize, InMemoryExtraction& extraction) {
  Bytes out;
  ReadEntry(archive, entry, pieceSize, [&](const uint8_t* p, size_t n) {
    extraction.produced += n;
    ZlibStream::CheckInflated(extraction.produced, extraction.archiveSize, extraction.limits);
    out.insert(out.end(), p, p + n);
  });
  return out;
}

// Drops a trailing separator so that "a/b/" and "a/b" compare equal.
fs::path WithoutTrailingSeparator(fs::path p) {
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

bool IsInsideOrSame(const fs::path& root, const fs::path& target) {
  const fs::path r = WithoutTrailingSeparator(root), t = WithoutTrailingSeparator(target);
  auto ri = r.begin(), ti = t.begin();
  for (; ri != r.end(); ++ri, ++ti)
    if (ti == t.end() || *ri != *ti) return false;
  return true;
}

// The normalised path an entry is written to, or a failure when it would leave the folder.
// The name is checked with "\" as a separator too, as archives made on other systems use it.
fs::path ExtractionTarget(const std::string& outputFolder, const fs::path& root,
                          const std::string& entryName) {
  std::string checked = entryName;
  std::replace(checked.begin(), checked.end(), '\\', '/');
  const fs::path relative = fs::path(checked).lexically_normal();
  const bool climbs = !relative.empty() && *relative.begin() == "..";
  const fs::path target = fs::absolute(XPath::Combine(outputFolder, entryName)).lexically_normal();
  if (checked.starts_with('/') || climbs || !IsInsideOrSame(root, target))
    throw std::runtime_error("Zip entry is outside the output folder: " + entryName);
  return target;
}

[[noreturn]] void FailAt(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// The output folder, opened once; everything below it is reached from this descriptor one
// component at a time, never following a link, so a link already inside the folder (to a
// folder or a file elsewhere) can carry no entry out of it.
class OutputRoot {
 public:
  explicit OutputRoot(const fs::path& root) : root_(root) {
    // The caller's folder itself may be reached through links.
    root_fd_ = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_fd_.get() < 0) FailAt("Cannot open the output folder", root, errno);
  }

  // Opens (making what is missing) the folder at `relative`, a normalised path inside the root.
  Fd OpenFolder(const fs::path& relative) const {
    Fd dir(::dup(root_fd_.get()));
    if (dir.get() < 0) FailAt("Cannot open the output folder", root_, errno);
    fs::path reached = root_;
    for (const fs::path& part : relative) {
      if (part.empty() || part == ".") continue;  // a trailing separator
      reached /= part;
      if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        FailAt("Cannot create folder", reached, errno);
      Fd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // ELOOP: a link; ENOTDIR: a file where a folder belongs.
      if (next.get() < 0) FailAt("Cannot open folder (a link or a file is in the way)", reached, errno);
      dir = std::move(next);
    }
    return dir;
  }

  // Creates or truncates the file at `relative`, never through a link at its place.
  Fd CreateFile(const fs::path& relative) const {
    const fs::path name = relative.filename();
    if (name.empty() || name == "." || name == "..") FailAt("Zip entry names no file", root_ / relative, EISDIR);
    Fd dir = OpenFolder(relative.parent_path());
    Fd file(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0) FailAt("Cannot write file", root_ / relative, errno);
    return file;
  }

 private:
  fs::path root_;
  Fd root_fd_;
};

class OutputFile {
 public:
  OutputFile(Fd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void Write(const uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t done = ::write(fd_.get(), p, n);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) FailAt("Cannot write file", path_, errno);
      p += done;
      n -= static_cast<size_t>(done);
    }
  }
  void Close() {
    if (::close(fd_.release()) != 0) FailAt("Cannot write file", path_, errno);
  }

 private:
  Fd fd_;
  fs::path path_;
};

bool ArchiveFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// The output folder of an extraction: the archive's own folder when none is given (the
// current folder for a bare file name).
std::string ResolveOutputFolder(const std::string& inputFilePath, const std::string& outputFolder) {
  if (!outputFolder.empty()) return outputFolder;
  std::string folder = XPath::GetDirectoryName(inputFilePath);
  return folder.empty() ? std::string(".") : folder;
}

// Extracts every entry in archive order; afterFile(entry) runs after each file entry.
template <class AfterFile>
void ExtractArchive(const Archive& archive, const std::string& outputFolder, uint32_t pieceSize,
                    AfterFile&& afterFile) {
  fs::create_directories(outputFolder);
  const fs::path root = fs::absolute(outputFolder).lexically_normal();
  const OutputRoot output(root);
  ForEachEntry(archive, [&](const Entry& entry) {
    const fs::path target = ExtractionTarget(outputFolder, root, entry.name);
    const fs::path relative = target.lexically_relative(root);
    if (entry.isFolder()) {
      output.OpenFolder(relative);
      return true;
    }
    OutputFile file(output.CreateFile(relative), target);
    ReadEntry(archive, entry, pieceSize, [&file](const uint8_t* p, size_t n) { file.Write(p, n); });
    file.Close();
    afterFile(entry);
    return true;
  });
}

void CheckCompressionLevel(int32_t level) {
  if (level < 0 || level > 9)
    throw std::invalid_argument("compressionLevel must be 0 to 9, not " + std::to_string(level));
}

// Adds one file; libzip reads its content when the archive is closed.
void AddFile(const Archive& archive, const fs::path& file, const std::string& entryName, int32_t level) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_file_create(file.c_str(), 0, -1, &error);
  if (!src) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(text + ": " + file.string());
  }
  zip_error_fini(&error);
  const zip_int64_t index =
      zip_file_add(archive.get(), entryName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    throw std::runtime_error(std::string(zip_strerror(archive.get())) + ": " + entryName);
  }
  const auto idx = static_cast<zip_uint64_t>(index);
  const int rc =
      level == 0 ? zip_set_file_compression(archive.get(), idx, ZIP_CM_STORE, 0)
                 : zip_set_file_compression(archive.get(), idx, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level));
  if (rc != 0 || zip_file_set_mtime(archive.get(), idx, std::time(nullptr), 0) != 0)
    throw std::runtime_error(std::string(zip_strerror(archive.get())) + ": " + entryName);
}

// A failed archive leaves nothing at its path (the old file would pass for the new one).
void RemoveFailedArchive(const std::string& outputPath) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(outputPath, ec))) fs::remove(outputPath, ec);
}

fs::path ComparablePath(const fs::path& p) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::absolute(p), ec);
  return ec ? fs::absolute(p).lexically_normal() : canonical;
}

}  // namespace

Bytes ZipUtil::Compress_GZip(const Bytes& data) {
  QEL_HOTFIX(Hotfix0_Compress_GZip, data);
  return ZlibStream::Deflate(data, 6, ZlibStream::Wrapper::Gzip);
}

Bytes ZipUtil::Decompress_GZip(const Bytes& data) {
  QEL_HOTFIX(Hotfix0_Decompress_GZip, data);
  return ZlibStream::Inflate(data, ZlibStream::Wrapper::Gzip);
}

Bytes ZipUtil::Compress_Deflate(const Bytes& data) {
  QEL_HOTFIX(Hotfix0_Compress_Deflate, data);
  return ZlibStream::Deflate(data, 6, ZlibStream::Wrapper::Zlib);
}

Bytes ZipUtil::Decompress_Deflate(const Bytes& data) {
  QEL_HOTFIX(Hotfix0_Decompress_Deflate, data);
  return ZlibStream::Inflate(data, ZlibStream::Wrapper::Zlib);
}

std::optional<Bytes> ZipUtil::UnZipByBuffer(const Bytes* buffer, const std::string& fileName) {
  QEL_HOTFIX(Hotfix0_UnZipByBuffer, buffer, fileName);
  if (!buffer) return std::nullopt;
  const uint32_t pieceSize = OrDefault(UnzipByteBufferSize(), kDefaultUnzipByteBufferSize);
  const Archive archive = Archive::OpenBuffer(*buffer);
  InMemoryExtraction extraction{buffer->size()};
  std::optional<Bytes> result;
  ForEachEntry(archive, [&](const Entry& entry) {
    if (!fileName.empty() && XStringTools::GetFileName(entry.name) != fileName) return true;
    result = ReadEntryBytes(archive, entry, pieceSize, extraction);
    return false;
  });
  return result;
}

bool ZipUtil::UnZip(const std::string& inputFilePath, const std::string& outputFolder) {
  QEL_HOTFIX(Hotfix0_UnZip, inputFilePath, outputFolder);
  if (!ArchiveFileExists(inputFilePath)) return false;
  try {
    const uint32_t pieceSize = OrDefault(UnzipFileBufferSize(), kDefaultUnzipFileBufferSize);
    Archive archive = Archive::OpenFile(inputFilePath);
    ExtractArchive(archive, ResolveOutputFolder(inputFilePath, outputFolder), pieceSize, [](const Entry&) {});
    archive.Close();
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

bool ZipUtil::UnZipInThread(const std::string& inputFilePath, const std::string& outputFolder,
                            const UnzipUpdateCallback& onUnzipUpdate, const UnzipResultCallback& onResult) {
  QEL_HOTFIX(Hotfix0_UnZipInThread, inputFilePath, outputFolder, onUnzipUpdate, onResult);
  if (!ArchiveFileExists(inputFilePath)) {
    if (onResult) onResult("No file exists at " + inputFilePath);
    return false;
  }
  try {
    const uint32_t pieceSize = OrDefault(UnzipFileBufferSize(), kDefaultUnzipFileBufferSize);
    const int64_t total = static_cast<int64_t>(fs::file_size(inputFilePath));
    int64_t progress = 0;
    Archive archive = Archive::OpenFile(inputFilePath);
    ExtractArchive(archive, ResolveOutputFolder(inputFilePath, outputFolder), pieceSize, [&](const Entry& entry) {
      progress += entry.compressedSize;
      if (onUnzipUpdate) onUnzipUpdate(progress, total);
    });
    archive.Close();
    if (onUnzipUpdate) onUnzipUpdate(progress, total);
    if (onResult) onResult(std::nullopt);
    return true;
  } catch (const std::exception& e) {
    Logger::LogException_MultiThread(e);
    if (onResult) onResult(std::string(e.what()));
    return false;
  }
}

bool ZipUtil::UnZipDataToDict(const Bytes* fileData, ZipDataMap& dataMap) {
  QEL_HOTFIX(Hotfix0_UnZipDataToDict, fileData, dataMap);
  if (!fileData) return false;
  try {
    const uint32_t pieceSize = OrDefault(UnzipByteBufferSize(), kDefaultUnzipByteBufferSize);
    const Archive archive = Archive::OpenBuffer(*fileData);
    InMemoryExtraction extraction{fileData->size()};
    ForEachEntry(archive, [&](const Entry& entry) {
      if (dataMap.contains(entry.name)) {
        Logger::LogErrorFormat("dataMap has already contains the key {0}, skip", entry.name);
        return true;
      }
      dataMap.emplace(entry.name, ReadEntryBytes(archive, entry, pieceSize, extraction));
      return true;
    });
    return true;
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return false;
  }
}

// Entry names are relative to the folder with "/" separators and no leading separator, so the
// archive extracts back under any folder; the archive being written is left out.
bool ZipUtil::ZipFolder(const std::string& inputFolder, const std::string& outputPath, int32_t compressionLevel) {
  QEL_HOTFIX(Hotfix0_ZipFolder, inputFolder, outputPath, compressionLevel);
  std::error_code ec;
  if (inputFolder.empty() || !fs::is_directory(inputFolder, ec) || outputPath.empty()) return false;
  try {
    CheckCompressionLevel(compressionLevel);
    Archive archive = Archive::Create(outputPath);
    const fs::path folder = WithoutTrailingSeparator(inputFolder);
    const fs::path self = ComparablePath(outputPath);
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
      if (!item.is_regular_file() || ComparablePath(item.path()) == self) continue;
      AddFile(archive, item.path(), item.path().lexically_relative(folder).generic_string(), compressionLevel);
    }
    archive.Close();
    return true;
  } catch (const std::exception& e) {
    RemoveFailedArchive(outputPath);
    Logger::LogException(e);
    return false;
  }
}

bool ZipUtil::ZipFile(const std::string& inputFilePath, const std::string& outputPath, int32_t compressionLevel) {
  QEL_HOTFIX(Hotfix0_ZipFile, inputFilePath, outputPath, compressionLevel);
  if (!ArchiveFileExists(inputFilePath) || outputPath.empty()) return false;
  try {
    CheckCompressionLevel(compressionLevel);
    Archive archive = Archive::Create(outputPath);
    AddFile(archive, inputFilePath, fs::path(inputFilePath).filename().string(), compressionLevel);
    archive.Close();
    return true;
  } catch (const std::exception& e) {
    RemoveFailedArchive(outputPath);
    Logger::LogException(e);
    return false;
  }
}

}  // namespace QelGame
