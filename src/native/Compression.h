// Bounded zlib streams (RFC 1950) in memory, shared by the protected buffers, the configuration
// cache and the tools. Inflate never writes more than its cap and never trusts a size it was not
// given by the caller. Thread-safe: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native {

enum class InflateStatus {
  kOk,
  kTooLarge,   // the stream decodes to more than maxOut bytes
  kTruncated,  // the input ends before the stream does
  kCorrupt,    // bad header, bad data, bad Adler-32, or bytes after the stream's end
};

const char* InflateStatusText(InflateStatus status);

// A zlib stream of data at the given level (0..9, -1 for zlib's default).
std::vector<uint8_t> Deflate(const uint8_t* data, size_t n, int level = 6);

// Decodes exactly one zlib stream occupying all n bytes. On any failure out is left empty.
// sizeHint (optional) pre-reserves min(sizeHint, maxOut) bytes.
InflateStatus Inflate(const uint8_t* data, size_t n, size_t maxOut, std::vector<uint8_t>& out,
                      size_t sizeHint = 0);

// zlib's largest expansion is about 1032:1; a claimed plain size above this bound is a lie.
constexpr size_t MaxInflatedSize(size_t deflatedSize) { return deflatedSize * 1032 + 64; }

}  // namespace native
