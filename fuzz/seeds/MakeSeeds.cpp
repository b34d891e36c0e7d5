// Writes the seed corpora of the harnesses with the project's own writers, so the seeds are
// real files of each format. Run by hand after a format changes, then commit fuzz/corpus/:
//
//   build-asan/fuzz/fuzz_make_seeds fuzz/corpus
//
// Seeds that no writer of ours makes (HTTP responses, JSON answers, hand-broken files) are kept
// as files in the corpus and left alone here.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/ZipUtil.h"
#include "native/ProtectedBuffer.h"
#include "resources/ResourceLists.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path g_out;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_out / harness;
  fs::create_directories(dir);
  fuzz::WriteFile(dir / name, bytes);
}

// ---- protected_buffer: key byte (0 "", 1 "qel", 2 long), then the buffer
void ProtectedBufferSeeds() {
  const Bytes text = Of("GameAssets/ui/login.bundle|d41d8cd98f00b204e9800998ecf8427e|1024|1|0\n");
  for (std::uint8_t k = 0; k < 3; ++k) {
    const std::string_view key = k == 0 ? "" : k == 1 ? "qel" : "0123456789abcdef-and-more";
    Seed("protected_buffer", "list-key" + std::to_string(k),
         Cat({{k}, native::ProtectBuffer(text.data(), text.size(), key)}));
  }
  Seed("protected_buffer", "empty-plain", Cat({{0}, native::ProtectBuffer(nullptr, 0, "")}));
  Bytes wrong = Cat({{1}, native::ProtectBuffer(text.data(), text.size(), "")});
  Seed("protected_buffer", "wrong-key", wrong);
}

// ---- resource_list, package_list, update_zip: content laid out as qelpack reslist and pkglist
// lay it out (one shared implementation, src/resources/ResourceLists.h)
QelGame::reslists::ResourceLayout Layout() {
  return QelGame::reslists::LayOutResources({{"ui/launch.png", Of("launch"), 0},
                                             {"lua/s1.txt", Of("pack one"), 1},
                                             {"d3/later.ab", Of("later"), 2},
                                             {"noext", Of("no extension"), 2}},
                                            "cn");
}

// resource_list: mode byte (bit 0: protected), empty-lines byte, the list.
void ResourceListSeeds() {
  const auto layout = Layout();
  Seed("resource_list", "plain-all-sections", Cat({{0, 0}, Of(layout.listText)}));
  Seed("resource_list", "plain-launch-read", Cat({{0, 2}, Of(layout.listText)}));
  Seed("resource_list", "protected", Cat({{1, 0}, layout.files.back().bytes}));
  Seed("resource_list", "bad-records",
       Cat({{0, 0}, Of("x\nabc\n['a','b','c','d']\n['up/../x','0123456789abcdef0123456789abcdef','0','0','1']\n"
                      "['ok','0123456789abcdef0123456789abcdef','0','0','12ab']\n")}));
}

// package_list: cacheMd5 byte, the list.
void PackageListSeeds() {
  const auto layout = Layout();
  std::vector<std::string> files;
  for (const auto& f : layout.files) files.push_back(f.path);
  files.push_back("plain/readme.txt");
  const std::string list = QelGame::reslists::MakePackageList(files, layout.listText);
  Seed("package_list", "from-layout", Cat({{0}, Of(list)}));
  Seed("package_list", "from-layout-cached", Cat({{1}, Of(list)}));
  Seed("package_list", "odd-lines",
       Cat({{1}, Of("GameAssets/x=short\r\n  other=alias  \nResList/0123=ResList/cn_astc.txt\n\n=empty\na==b\n")}));
}

// update_zip: an archive of the laid-out files, as a content host might ship them.
void UpdateZipSeeds() {
  const fs::path tree = g_out.parent_path() / "update_zip_tree";
  fs::remove_all(tree);
  for (const auto& f : Layout().files) {
    fs::create_directories((tree / f.path).parent_path());
    fuzz::WriteFile(tree / f.path, f.bytes);
  }
  const fs::path zip = g_out.parent_path() / "update_zip_seed.zip";
  if (!QelGame::ZipUtil::ZipFolder(tree.string(), zip.string(), 6)) {
    std::fprintf(stderr, "cannot zip %s\n", tree.c_str());
    return;
  }
  std::ifstream in(zip, std::ios::binary);
  Seed("update_zip", "layout", Bytes(std::istreambuf_iterator<char>(in), {}));
  fs::remove_all(tree);
  fs::remove(zip);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  ProtectedBufferSeeds();
  ResourceListSeeds();
  PackageListSeeds();
  UpdateZipSeeds();
  std::printf("seeds written under %s\n", g_out.c_str());
  return 0;
}
