// Images from files and downloads: engine::Texture2D::LoadImage (PNG or JPEG bytes).
//
// Input: a byte (bit 0: mark the texture non-readable), then the image. Checks: a refusal
// leaves the texture as it was; a decoded image gives a texture of the image's size within the
// limits, readable as asked; a readable one, written as PNG and read again, has the same pixels.
#include <stb/stb_image.h>

#include <cstdint>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "engine/Debug.h"
#include "engine/Texture.h"

using engine::Color;
using engine::Texture2D;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    engine::Debug::SetEchoToStderr(false);
    fuzz::QuietEngineReports();
    return true;
  }();
  (void)quiet;
  fuzz::InputReader in(data, size);
  const bool markNonReadable = in.Bool();
  const auto image = in.Rest();
  // Large images cost time and memory without reaching new code; the size limit itself is
  // the texture test's.
  int w = 0, h = 0, comp = 0;
  if (stbi_info_from_memory(image.data(), static_cast<int>(image.size()), &w, &h, &comp) &&
      static_cast<std::int64_t>(w) * h > (std::int64_t{1} << 20))
    return 0;

  auto tex = Texture2D::Create(3, 2);
  QEL_FUZZ_CHECK(tex, "Texture2D::Create");
  const Color mark{0.0f, 1.0f, 0.0f, 1.0f};
  tex->SetPixel(1, 1, mark);
  if (!tex->LoadImage(image, markNonReadable)) {
    QEL_FUZZ_CHECK(tex->width() == 3 && tex->height() == 2 && tex->isReadable(), "a refused image changed the texture");
    QEL_FUZZ_CHECK(tex->GetPixel(1, 1) == mark, "a refused image changed a pixel");
    return 0;
  }
  QEL_FUZZ_CHECK(tex->width() == w && tex->height() == h, "the texture has another size than the image");
  QEL_FUZZ_CHECK(tex->isReadable() == !markNonReadable, "readable as not asked");
  if (markNonReadable) return 0;
  const auto png = tex->EncodeToPNG();
  QEL_FUZZ_CHECK(!png.empty(), "EncodeToPNG of a decoded image");
  auto back = Texture2D::Create(1, 1);
  QEL_FUZZ_CHECK(back->LoadImage(png), "the written PNG does not read");
  QEL_FUZZ_CHECK(back->width() == w && back->height() == h, "the written PNG has another size");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      QEL_FUZZ_CHECK(back->GetPixel(x, y) == tex->GetPixel(x, y),
                     "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs after a PNG round trip");
  return 0;
}
