// Navmesh files (docs/formats.md, "Navmesh files"): a checked header, then the navigation
// library's tile data, one block per tile. qelpack writes them; the navigation library reads them.
//
// Reading never trusts a count: the header, every tile's size and every count, index and float
// inside each tile are checked against the bytes before the navigation library sees them, and each
// tile is copied into memory from the library's allocator, which the mesh then owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class dtNavMesh;

namespace native {

inline constexpr char kNavMeshMagic[4] = {'Q', 'N', 'A', 'V'};
inline constexpr std::uint32_t kNavMeshVersion = 1;
inline constexpr std::size_t kNavMeshHeaderSize = 36;
// At most this many tiles, and at most this many cells of the tile grid under the mesh's bounds
// (a query walks the grid cells its box covers).
inline constexpr std::uint32_t kNavMeshMaxTiles = 1u << 16;
inline constexpr std::uint64_t kNavMeshMaxGridCells = 1u << 20;
// Every coordinate and size of a file lies within ±1e9: the library's arithmetic on them (squared
// distances of differences) then stays finite.
inline constexpr float kNavMeshMaxCoordinate = 1e9f;

// The mesh parameters of the header: the tile grid's origin and cell size, and the largest
// polygon count of a tile.
struct NavMeshParams {
  float orig[3] = {0, 0, 0};
  float tileWidth = 0;
  float tileHeight = 0;
  std::uint32_t maxPolys = 0;
};

struct NavMeshDeleter {
  void operator()(dtNavMesh* mesh) const;
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

// The file of these parameters and tiles (each as the library's tile builder made it).
std::vector<std::uint8_t> WriteNavMeshFile(const NavMeshParams& params, const std::vector<std::vector<std::uint8_t>>& tiles);

// The header of a file, checked on its own (no tile is read); false with the reason in *error.
bool ReadNavMeshHeader(std::span<const std::uint8_t> file, NavMeshParams& params, std::uint32_t& tileCount,
                       std::string* error);

// A new mesh holding every tile of the file; null with the reason in *error (a truncated file,
// a count or index out of range, a tile the library refuses).
NavMeshPtr ReadNavMeshFile(std::span<const std::uint8_t> file, std::string* error);

// The checks a tile's data passes before the library is handed it: "" when it is sound, else
// what is wrong. `data` must be 4-byte aligned (the library's own layout).
std::string CheckNavMeshTile(const std::uint8_t* data, std::size_t size, std::uint32_t maxPolys);

}  // namespace native
