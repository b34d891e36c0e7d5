// qelpack uipackage: a UI package from a folder (docs/formats.md, "UI package descriptions").
// SRC_DIR/package.json is read and checked by the client's own reader, every file it names must
// be in SRC_DIR (a PNG atlas of the declared size), and OUT_DIR receives the compact
// description and the files under the names the package's resource callback asks for.
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "app/qelpack/Commands.h"
#include "ui/PackageDescription.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;

// A file a package names (atlases, sounds, fonts, misc) may be this large.
constexpr uint64_t kMaxPackageFile = 256 * kMiB;

// The size a PNG's header declares; false when the bytes are not a PNG.
bool PngSize(const Bytes& b, uint32_t& w, uint32_t& h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 24 || std::memcmp(b.data(), kSignature, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
    return false;
  auto be32 = [&](size_t i) {
    return uint32_t{b[i]} << 24 | uint32_t{b[i + 1]} << 16 | uint32_t{b[i + 2]} << 8 | uint32_t{b[i + 3]};
  };
  w = be32(16);
  h = be32(20);
  return true;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

int CmdUIPackage(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {}, 2);
  const fs::path src = p.positionals[0];
  const fs::path dst = p.positionals[1];
  std::error_code ec;
  if (!fs::is_directory(src, ec)) throw Failure(src.string() + " is not a folder");

  const Bytes descBytes = ReadInputFile((src / "package.json").string(), ui::PackageLimits::kMaxBytes);
  ui::PackageDesc desc;
  std::string error;
  if (!ui::ParsePackageDescription(descBytes, desc, error)) throw Failure((src / "package.json").string() + ": " + error);

  // Every file the description names, read and checked before anything is written.
  std::vector<std::pair<std::string, Bytes>> files;
  std::set<std::string> seen;
  for (const ui::ItemDesc& item : desc.items) {
    if (item.file.empty() || !seen.insert(item.file).second) continue;
    Bytes bytes = ReadInputFile((src / item.file).string(), kMaxPackageFile);
    if (item.type == ui::PackageItemType::Atlas && EndsWith(item.file, ".png")) {
      uint32_t w = 0, h = 0;
      if (!PngSize(bytes, w, h)) throw Failure(item.file + " is not a PNG file");
      if (w != static_cast<uint32_t>(item.width) || h != static_cast<uint32_t>(item.height))
        throw Failure(item.file + " is " + std::to_string(w) + " x " + std::to_string(h) + ", the description says " +
                      std::to_string(item.width) + " x " + std::to_string(item.height));
    }
    files.emplace_back(item.file, std::move(bytes));
  }

  if (fs::exists(dst, ec) && !fs::is_directory(dst, ec)) throw Failure(dst.string() + " is not a folder");
  fs::create_directories(dst, ec);
  if (ec) throw Failure("cannot make " + dst.string() + ": " + ec.message());

  // All outputs are written beside their targets first and committed together.
  std::vector<std::unique_ptr<OutputFile>> outputs;
  const std::string text = ui::WritePackageDescription(desc);
  outputs.push_back(std::make_unique<OutputFile>((dst / (desc.name + "_gvx.bytes")).string(), std::string_view(text)));
  for (const auto& [name, bytes] : files)
    outputs.push_back(std::make_unique<OutputFile>((dst / (desc.name + "_" + name)).string(), bytes));
  for (auto& o : outputs) o->Commit();
  out << "wrote " << outputs.front()->path() << " (" << desc.items.size() << " items) and " << files.size()
      << " files\n";
  return kExitOk;
}

}  // namespace qelpack
