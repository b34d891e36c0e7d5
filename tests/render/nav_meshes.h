// Navmesh fixtures: small OBJ scenes turned into navmesh files by `qelpack navmesh` in process,
// each built once per test program. Floors lie at y = 0 (the mesh sits up to one cell height
// above); x and z in metres.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/qelpack/QelpackCommands.h"

namespace navtest {

using Bytes = std::vector<std::uint8_t>;

// An OBJ scene of axis-aligned floor rectangles, each with its area name (usemtl).
class Scene {
 public:
  Scene& Floor(float x0, float z0, float x1, float z1, const std::string& area = "Walk") {
    std::ostringstream text;
    text << "usemtl " << area << "\n";
    for (auto [x, z] : {std::pair{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}}) text << "v " << x << " 0 " << z << "\n";
    text << "f -4 -3 -2 -1\n";
    text_ += text.str();
    return *this;
  }
  const std::string& obj() const { return text_; }

 private:
  std::string text_;
};

// The navmesh file of the scene, made by qelpack navmesh with the extra options.
inline const Bytes& Build(const Scene& scene, const std::vector<std::string>& options = {}) {
  static std::map<std::string, Bytes> built;
  std::string key = scene.obj();
  for (const auto& o : options) key += "\n" + o;
  if (auto it = built.find(key); it != built.end()) return it->second;
  const auto dir = std::filesystem::temp_directory_path() / ("nav_meshes_" + std::to_string(::getpid()));
  const auto obj = dir / "scene.obj", out = dir / "scene.nav";
  testfiles::WriteFile(obj, scene.obj());
  std::vector<std::string> args = {"navmesh"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(obj.string());
  args.push_back(out.string());
  std::ostringstream o, e;
  EXPECT_EQ(qelpack::Run(args, o, e), 0) << e.str();
  const std::string file = testfiles::ReadFile(out);
  std::filesystem::remove_all(dir);
  return built[key] = Bytes(file.begin(), file.end());
}

// A 20 x 20 room whose floor has a hole (a pillar) at x 8..12, z 0..15: from (2, 2) to (18, 2)
// the way goes round it, past z 15.
inline Scene PillarRoom() { return Scene().Floor(0, 0, 8, 20).Floor(12, 0, 20, 20).Floor(8, 15, 12, 20); }
// Two floors 4 m apart: nothing leads from one to the other.
inline Scene Islands() { return Scene().Floor(0, 0, 8, 20).Floor(12, 0, 20, 20); }
// The pillar's place is water: the short way from (2, 2) to (18, 2) crosses it.
inline Scene WaterRoom() { return PillarRoom().Floor(8, 0, 12, 15, "Water"); }
// A strip 3 m wide and 800 m long in tiles of 2.4 m: a corridor of more than 300 polygons.
inline Scene LongStrip() { return Scene().Floor(0, 0, 800, 3); }
inline const std::vector<std::string> kLongStripOptions = {"--tile-size", "8", "--agent-radius", "0.3"};

}  // namespace navtest
