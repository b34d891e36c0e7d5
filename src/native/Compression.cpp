#include "native/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace native {
namespace {

constexpr size_t kOutStep = 64 * 1024;

// zlib counts in uInt; feed larger buffers in pieces.
void FeedInput(z_stream& zs, const uint8_t*& next, size_t& left) {
  if (zs.avail_in != 0 || left == 0) return;
  const size_t piece = std::min<size_t>(left, UINT_MAX);
  zs.next_in = const_cast<Bytef*>(next);
  zs.avail_in = uInt(piece);
  next += piece;
  left -= piece;
}

}  // namespace

const char* InflateStatusText(InflateStatus status) {
  switch (status) {
    case InflateStatus::kOk: return "ok";
    case InflateStatus::kTooLarge: return "output over the size limit";
    case InflateStatus::kTruncated: return "stream truncated";
    case InflateStatus::kCorrupt: return "stream corrupt";
  }
  return "unknown";
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t n, int level) {
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return {};
  std::vector<uint8_t> out;
  const uint8_t* next = data;
  size_t left = data ? n : 0;
  int ret = Z_OK;
  do {
    FeedInput(zs, next, left);
    const size_t used = out.size();
    out.resize(used + kOutStep);
    zs.next_out = out.data() + used;
    zs.avail_out = uInt(kOutStep);
    ret = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
  } while (ret == Z_OK || ret == Z_BUF_ERROR);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return {};
  return out;
}

InflateStatus Inflate(const uint8_t* data, size_t n, size_t maxOut, std::vector<uint8_t>& out,
                      size_t sizeHint) {
  out.clear();
  if (!data || n == 0) return InflateStatus::kTruncated;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return InflateStatus::kCorrupt;
  out.reserve(std::min(sizeHint, maxOut));
  const uint8_t* next = data;
  size_t left = n;
  InflateStatus status = InflateStatus::kOk;
  for (;;) {
    FeedInput(zs, next, left);
    // Room for at most one byte past the cap, which is how an oversized stream is told.
    const size_t remaining = maxOut - std::min(maxOut, out.size());
    const size_t room = remaining >= kOutStep ? kOutStep : remaining + 1;
    const size_t used = out.size();
    out.resize(used + room);
    zs.next_out = out.data() + used;
    zs.avail_out = uInt(room);
    const int ret = inflate(&zs, Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
    if (out.size() > maxOut) { status = InflateStatus::kTooLarge; break; }
    if (ret == Z_STREAM_END) {
      if (zs.avail_in != 0 || left != 0) status = InflateStatus::kCorrupt;
      break;
    }
    const bool inputDone = zs.avail_in == 0 && left == 0;
    if (ret == Z_OK || ret == Z_BUF_ERROR) {
      // Output room left and no input to give: the input ended before the stream did.
      if (inputDone && zs.avail_out != 0) { status = InflateStatus::kTruncated; break; }
      // Z_BUF_ERROR with input and room left cannot happen; never spin on it.
      if (ret == Z_BUF_ERROR && zs.avail_in != 0 && zs.avail_out != 0) { status = InflateStatus::kCorrupt; break; }
      continue;
    }
    status = InflateStatus::kCorrupt;  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR
    break;
  }
  inflateEnd(&zs);
  if (status != InflateStatus::kOk) {
    out.clear();
    out.shrink_to_fit();
  }
  return status;
}

}  // namespace native
