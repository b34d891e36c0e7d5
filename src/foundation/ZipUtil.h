// Compression for the framework and the scripts: gzip and zlib buffers in memory, zip archives
// extracted to a folder (also with progress reports, for a worker thread), to a map or one entry
// to a buffer, and zip archives made from a folder or a single file.
//
// All operations are reentrant; the only shared state is the two copy-buffer sizes, read once
// at the start of each call (0 means the default). Any thread may call; hotfix slots dispatch
// only on the main thread.
//
// Extraction never writes outside the output folder: an entry whose normalised target is not
// inside it (absolute names, ".." that climbs out; "\" counts as a separator for this check)
// stops the extraction as a failure. Entries are always written as plain files, never as
// symbolic links. Below the output folder nothing is followed: each folder on the way is opened
// without following links, so an existing link (to a folder or a file, wherever it points) on
// an entry's way or at its place stops the extraction as a failure instead.
//
// What is inflated into memory (the gzip and zlib buffers, an archive's entries for the map or
// the buffer) stops at the decoding limits of engine::BodyLimits (decoded bytes, and their ratio
// to the compressed input) with a std::runtime_error; extraction to a folder is not limited.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "foundation/Hotfix.h"
#include "foundation/XStringTools.h"

namespace QelGame {

// Entry name (full name inside the archive) -> entry bytes.
using ZipDataMap = std::map<std::string, Bytes>;

class ZipUtil {
 public:
  using UnzipUpdateCallback = std::function<void(int64_t progress, int64_t total)>;
  // Receives no message on success, else the failure's message.
  using UnzipResultCallback = std::function<void(const std::optional<std::string>& message)>;

  static constexpr uint32_t kDefaultUnzipFileBufferSize = 10240;
  static constexpr uint32_t kDefaultUnzipByteBufferSize = 4096;

  // Copy buffer of UnZip, UnZipInThread, ZipFolder and ZipFile (0 means the default; at most
  // 1 MiB is used).
  static uint32_t UnzipFileBufferSize() { return s_unzipFileBufferSize.load(std::memory_order_relaxed); }
  static void set_UnzipFileBufferSize(uint32_t v) { s_unzipFileBufferSize.store(v, std::memory_order_relaxed); }
  // Copy buffer of UnZipByBuffer and UnZipDataToDict (0 means the default; at most 1 MiB is
  // used).
  static uint32_t UnzipByteBufferSize() { return s_unzipByteBufferSize.load(std::memory_order_relaxed); }
  static void set_UnzipByteBufferSize(uint32_t v) { s_unzipByteBufferSize.store(v, std::memory_order_relaxed); }

  // In-memory streams; failures raise std::runtime_error.
  static Bytes Compress_GZip(const Bytes& data);    // one gzip member, level 6
  static Bytes Decompress_GZip(const Bytes& data);  // trailer checked; concatenated members read
  static Bytes Compress_Deflate(const Bytes& data);   // zlib stream, level 6
  static Bytes Decompress_Deflate(const Bytes& data); // header and Adler-32 checked

  // Bytes of the first entry whose last path element equals fileName (the first entry when
  // fileName is empty); none when buffer is null or nothing matches. Failures raise.
  static std::optional<Bytes> UnZipByBuffer(const Bytes* buffer, const std::string& fileName);

  // Extracts every entry under outputFolder (the archive's own folder when empty). False for a
  // missing archive; other failures are logged and give false, files already written stay.
  static bool UnZip(const std::string& inputFilePath, const std::string& outputFolder);

  // UnZip with reports, for a worker thread: both callbacks run on the calling thread.
  // onUnzipUpdate(progress, total) after each file entry (progress sums compressed sizes, total
  // is the archive's size) and once more at the end; then onResult(none) on success, or
  // onResult(message) on failure.
  static bool UnZipInThread(const std::string& inputFilePath, const std::string& outputFolder,
                            const UnzipUpdateCallback& onUnzipUpdate,
                            const UnzipResultCallback& onResult);

  // Stores every entry (folder entries included) under its full name. A name already in
  // dataMap keeps its old bytes and logs an error. False for null data or a failure (logged);
  // entries stored before the failure stay.
  static bool UnZipDataToDict(const Bytes* fileData, ZipDataMap& dataMap);

  // Archives every file under inputFolder, named relative to it with "/" separators; the output
  // archive itself is never included. compressionLevel 0 (store) to 9. Failures are logged, give
  // false and leave no archive at outputPath.
  static bool ZipFolder(const std::string& inputFolder, const std::string& outputPath,
                        int32_t compressionLevel);
  // Archives one file under its file name.
  static bool ZipFile(const std::string& inputFilePath, const std::string& outputPath,
                      int32_t compressionLevel);

  static inline HotfixSlot<Bytes(const Bytes&)> Hotfix0_Compress_GZip;
  static inline HotfixSlot<Bytes(const Bytes&)> Hotfix0_Decompress_GZip;
  static inline HotfixSlot<Bytes(const Bytes&)> Hotfix0_Compress_Deflate;
  static inline HotfixSlot<Bytes(const Bytes&)> Hotfix0_Decompress_Deflate;
  static inline HotfixSlot<std::optional<Bytes>(const Bytes*, const std::string&)> Hotfix0_UnZipByBuffer;
  static inline HotfixSlot<bool(const std::string&, const std::string&)> Hotfix0_UnZip;
  static inline HotfixSlot<bool(const std::string&, const std::string&, const UnzipUpdateCallback&,
                                const UnzipResultCallback&)>
      Hotfix0_UnZipInThread;
  static inline HotfixSlot<bool(const Bytes*, ZipDataMap&)> Hotfix0_UnZipDataToDict;
  static inline HotfixSlot<bool(const std::string&, const std::string&, int32_t)> Hotfix0_ZipFolder;
  static inline HotfixSlot<bool(const std::string&, const std::string&, int32_t)> Hotfix0_ZipFile;

 private:
  static inline std::atomic<uint32_t> s_unzipFileBufferSize{kDefaultUnzipFileBufferSize};
  static inline std::atomic<uint32_t> s_unzipByteBufferSize{kDefaultUnzipByteBufferSize};
};

// The zlib machinery shared by ZipUtil and XStringTools (no hotfix slots, no logging).
// Failures raise std::runtime_error with zlib's message.
namespace ZlibStream {
enum class Wrapper { Raw, Zlib, Gzip };
Bytes Deflate(std::span<const uint8_t> data, int level, Wrapper wrapper);
// Inflates one stream (Gzip: every concatenated member); data after the end of a Raw or Zlib
// stream is ignored. Truncated input is a failure.
Bytes Inflate(std::span<const uint8_t> data, Wrapper wrapper);
}  // namespace ZlibStream

}  // namespace QelGame
