// Bakes the demo's model "Hero" for its bundle (demo/model/hero.bundle.json names the files):
//   hero_raw.bin   the animation texture, 6 x 14 RGBA half pixels: two bones ("root", "hand"),
//                  clip "idle" in frames 0 to 8, clip "wave" in frames 9 to 13
//   hero_bind.bin  the inverse bind poses: identity for both bones (applied)
// The root stays at the origin. In "idle" the hand swings along x at height 1 (0, 0.25, 0.5,
// 0.75, 1 and back); in "wave" it rises and falls on x = 0 (1.5, 2, 2.5, 2, 1.5). Every figure is
// exact in halves. Usage: bake_model OUT_DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BakedModelWriter.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bake_model OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bakedmodel::AnimationTextureWriter texture(2);
  for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f})  // idle
    texture.AddFrame({bakedmodel::kIdentity, bakedmodel::Translation(x, 1, 0)});
  for (float y : {1.5f, 2.0f, 2.5f, 2.0f, 1.5f})  // wave
    texture.AddFrame({bakedmodel::kIdentity, bakedmodel::Translation(0, y, 0)});
  const auto bind = bakedmodel::BytesOf(bakedmodel::BindPoseFloats({{}, {}}));
  if (!WriteFile(dir + "/hero_raw.bin", texture.Bytes()) || !WriteFile(dir + "/hero_bind.bin", bind)) {
    std::fprintf(stderr, "bake_model: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
