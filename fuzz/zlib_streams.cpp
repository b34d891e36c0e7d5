// gzip, zlib and raw deflate streams in memory: ZipUtil's decoders (and the shared ZlibStream)
// and the native library's bounded inflater.
//
// Input: a byte choosing the wrapper, then the stream. Checks: failures are std::runtime_error
// only (the bounded inflater reports a status); what decodes, compressed again, decodes to the
// same bytes; where the strict native inflater accepts a zlib stream, ZipUtil decodes it to the
// same bytes.
#include <stdexcept>

#include "FuzzSupport.h"
#include "foundation/ZipUtil.h"
#include "native/Compression.h"

namespace {

using QelGame::Bytes;
using QelGame::ZipUtil;
namespace zs = QelGame::ZlibStream;

// The decoded bytes, or none for a documented failure.
template <class F>
std::optional<Bytes> Decode(F&& decode) {
  try {
    return decode();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

constexpr std::size_t kMaxOut = std::size_t{64} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t choice = in.Byte() % 3;
  const auto rest = in.Rest();
  const Bytes stream(rest.begin(), rest.end());

  switch (choice) {
    case 0: {  // gzip: every member
      const auto out = Decode([&] { return ZipUtil::Decompress_GZip(stream); });
      if (out) {
        const auto back = Decode([&] { return ZipUtil::Decompress_GZip(ZipUtil::Compress_GZip(*out)); });
        QEL_FUZZ_CHECK(back && *back == *out, "gzip round trip");
      }
      break;
    }
    case 1: {  // zlib
      const auto out = Decode([&] { return ZipUtil::Decompress_Deflate(stream); });
      if (out) {
        const auto back = Decode([&] { return ZipUtil::Decompress_Deflate(ZipUtil::Compress_Deflate(*out)); });
        QEL_FUZZ_CHECK(back && *back == *out, "zlib round trip");
      }
      std::vector<std::uint8_t> strict{1};
      const native::InflateStatus status = native::Inflate(stream.data(), stream.size(), kMaxOut, strict);
      if (status == native::InflateStatus::kOk) {
        QEL_FUZZ_CHECK(out && *out == strict, "ZipUtil differs from the strict inflater");
        const std::vector<std::uint8_t> again = native::Deflate(strict.data(), strict.size());
        std::vector<std::uint8_t> back;
        QEL_FUZZ_CHECK(native::Inflate(again.data(), again.size(), kMaxOut, back) == native::InflateStatus::kOk &&
                           back == strict,
                       "strict round trip");
      } else {
        QEL_FUZZ_CHECK(strict.empty(), "strict inflater left output after a failure");
      }
      break;
    }
    default: {  // raw deflate
      const auto out = Decode([&] { return zs::Inflate(stream, zs::Wrapper::Raw); });
      if (out) {
        const auto back = Decode([&] { return zs::Inflate(zs::Deflate(*out, 6, zs::Wrapper::Raw), zs::Wrapper::Raw); });
        QEL_FUZZ_CHECK(back && *back == *out, "raw round trip");
      }
      break;
    }
  }
  return 0;
}
