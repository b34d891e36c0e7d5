// Writes the seed corpora of the harnesses with the project's own writers, so the seeds are
// real files of each format (plus a few hostile variants of them). Run by hand after a format
// changes, then commit fuzz/corpus/:
//
//   build-asan/fuzz/fuzz_make_seeds fuzz/corpus
//
// Seeds that no writer of ours makes (HTTP responses, host answers, configuration texts) are
// files kept in the corpus by hand and left alone here.
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzKeys.h"
#include "FuzzSupport.h"
#include "engine/Application.h"
#include "engine/AudioClip.h"
#include "engine/PlayerPrefs.h"
#include "engine/Texture.h"
#include "models/BakedModelWriter.h"
#include "foundation/ZipUtil.h"
#include "native/Compression.h"
#include "native/LuaPack.h"
#include "native/ProtectedBuffer.h"
#include "native/Signing.h"
#include "native/XXTEA.h"
#include "platform/WavUtil.h"
#include "resources/ResourceLists.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Set once by main before the first writer runs, since Seed builds its paths from it.
// UpdateZipSeeds also puts its temporary files in the parent of this folder.
fs::path g_out;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Joins the parts in order. In the calls below a braced number is a vector holding that one byte,
// not a vector of that length: Cat({{3}, pack}) is the byte 3 followed by the pack.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The harness name picks the folder and the seed name the file, so two seeds of one harness must
// not share a name. Nothing here removes a seed whose name is no longer written; delete such a
// file by hand.
void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_out / harness;
  fs::create_directories(dir);
  fuzz::WriteFile(dir / name, bytes);
}

// A file that cannot be opened gives empty bytes, not an error, so callers check that the file was
// written before they read it.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- protected_buffer: key byte (0 "", 1 "qel", 2 long), then the buffer
void ProtectedBufferSeeds() {
  const Bytes text = Of("GameAssets/ui/login.bundle|d41d8cd98f00b204e9800998ecf8427e|1024|1|0\n");
  // k is both the input's first byte and the choice of key. The harness takes that byte modulo 3
  // as an index into its kKeys, so the keys here must keep the same values and order as that
  // table.
  for (std::uint8_t k = 0; k < 3; ++k) {
    const std::string_view key = k == 0 ? "" : k == 1 ? "qel" : "0123456789abcdef-and-more";
    Seed("protected_buffer", "list-key" + std::to_string(k),
         Cat({{k}, native::ProtectBuffer(text.data(), text.size(), key)}));
  }
  Seed("protected_buffer", "empty-plain", Cat({{0}, native::ProtectBuffer(nullptr, 0, "")}));
  // Protected with the key of byte 0 but tagged 1, so the harness tries to open it with "qel".
  Seed("protected_buffer", "wrong-key", Cat({{1}, native::ProtectBuffer(text.data(), text.size(), "")}));
}

// ---- lua_pack: trust and key byte (trust = b % 3, key = (b / 3) % 2), then the pack
void LuaPackSeeds() {
  // The chunks are compiled and added once; each Write below then packs the same chunks and varies
  // only the signature and the protection.
  native::LuaPackWriter writer;
  const char* sources[][2] = {{"main", "local ui = require('ui.login') return ui.open()"},
                              {"ui.login", "return { open = function() return 42 end }"}};
  for (const auto& [name, source] : sources) {
    std::string bytecode, error;
    // The chunk is added only if it compiled, because || stops at the first failure. The name
    // after "@" is the chunk name Lua shows in its messages.
    if (!native::CompileLuaChunk(source, std::string("@") + name + ".lua", bytecode, error) ||
        !writer.AddChunk(name, bytecode))
      fuzz::Fail(__FILE__, __LINE__, "cannot compile " + std::string(name) + ": " + error);
  }
  const auto key = fuzz::SeedSigningKey();
  Seed("lua_pack", "signed", Cat({{0}, writer.Write("s0.txt", key)}));
  Seed("lua_pack", "signed-protected", Cat({{0}, writer.Write("s0.txt", key, "")}));
  // Byte 3 gives trust 3 % 3 = 0 and key (3 / 3) % 2 = 1, so it differs from the seed above in the
  // key alone.
  Seed("lua_pack", "signed-protected-qel", Cat({{3}, writer.Write("s0.txt", key, "qel")}));
  Seed("lua_pack", "unsigned-development", Cat({{1}, writer.Write("s0.txt", std::nullopt)}));
  // The same unsigned pack as the seed above; only the trust in the first byte changes, from 1 to
  // 0.
  Seed("lua_pack", "unsigned-refused", Cat({{0}, writer.Write("s0.txt", std::nullopt)}));
  Seed("lua_pack", "signed-development-with-key", Cat({{2}, writer.Write("s0.txt", key)}));
}

// ---- config_table: flags byte (bit 0 inflate, key = (b >> 1) % 3), then the bytes
void ConfigTableSeeds() {
  const Bytes table = Of("return { hero = { hp = 100, name = \"kvn\" }, level = 3 }\n");
  Seed("config_table", "plain", Cat({{0}, table}));
  const Bytes deflated = native::Deflate(table.data(), table.size());
  Seed("config_table", "deflated", Cat({{1}, deflated}));
  // Deflated first and encrypted second, so a reader has to decrypt before it inflates. Byte 3
  // sets bit 0 and gives key (3 >> 1) % 3 = 1.
  Seed("config_table", "encrypted-deflated", Cat({{3}, QelGame::XXTEA::Encrypt(deflated, "qel")}));
  // Byte 4 leaves bit 0 clear, as the table is not deflated here, and gives key (4 >> 1) % 3 = 2.
  Seed("config_table", "encrypted", Cat({{4}, QelGame::XXTEA::Encrypt(table, "0123456789abcdef")}));
}

// ---- zlib_streams: wrapper byte (0 gzip, 1 zlib, 2 raw), then the stream
void ZlibStreamSeeds() {
  namespace zs = QelGame::ZlibStream;
  const Bytes text = Of("{\"code\":0,\"message\":\"ok\",\"list\":[1,2,3,4,5,6,7,8,9,10,11,12]}");
  Seed("zlib_streams", "gzip", Cat({{0}, QelGame::ZipUtil::Compress_GZip(text)}));
  // The gzip format lets members follow one another in one file, so a reader that stops after the
  // first would miss "more".
  Seed("zlib_streams", "gzip-two-members",
       Cat({{0}, QelGame::ZipUtil::Compress_GZip(text), QelGame::ZipUtil::Compress_GZip(Of("more"))}));
  Seed("zlib_streams", "zlib", Cat({{1}, QelGame::ZipUtil::Compress_Deflate(text)}));
  Seed("zlib_streams", "zlib-empty", Cat({{1}, QelGame::ZipUtil::Compress_Deflate({})}));
  Seed("zlib_streams", "raw", Cat({{2}, zs::Deflate(text, 6, zs::Wrapper::Raw)}));
}

// A zip archive of (name, content) entries written by libzip; names ending in "/" are folders.
Bytes ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path path = fuzz::ScratchRoot() / "seed.zip";
  int err = 0;
  // ZIP_TRUNCATE drops whatever an earlier run left at this fixed path; without it the new entries
  // would be added to the old archive.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) fuzz::Fail(__FILE__, __LINE__, "zip_open");
  for (const auto& [name, content] : entries) {
    if (name.ends_with("/")) {
      zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // With a last argument of 0 libzip neither copies nor frees the content. It reads it during
      // zip_close, so entries must stay alive and unchanged until then.
      zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
      zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
  }
  // libzip writes the archive only here, so the file must not be read earlier.
  if (zip_close(za) != 0) fuzz::Fail(__FILE__, __LINE__, "zip_close");
  Bytes bytes = ReadAll(path);
  fs::remove(path);
  return bytes;
}

// ---- zip_archive: a file name and a line feed, then the archive;
// ---- zip_extract: a byte (bit 0: UnZipInThread), then the archive
void ZipSeeds() {
  // A folder archived by ZipUtil itself.
  const fs::path folder = fuzz::ScratchRoot() / "zipped";
  fuzz::ResetFolder(folder / "ui");
  const std::string files[][2] = {{"ui/login.txt", "login view"}, {"version.txt", "1.0.0"}};
  for (const auto& [name, content] : files) fuzz::WriteFile(folder / name, Of(content));
  const fs::path archive = fuzz::ScratchRoot() / "folder.zip";
  if (!QelGame::ZipUtil::ZipFolder(folder.string(), archive.string(), 6)) fuzz::Fail(__FILE__, __LINE__, "ZipFolder");
  const Bytes made = ReadAll(archive);
  // The name line holds the bare file name, while the entry lies in the folder "ui".
  Seed("zip_archive", "folder", Cat({Of("login.txt\n"), made}));
  Seed("zip_archive", "first-entry", Cat({Of("\n"), made}));
  Seed("zip_extract", "folder", Cat({{0}, made}));
  Seed("zip_extract", "folder-threaded", Cat({{1}, made}));

  // Two entries share the file name "x.txt" but hold different text, so a search by file name
  // alone has two candidates and the bytes show which one it took. "c/" becomes a folder and its
  // content is ignored.
  const Bytes duplicate = ZipOf({{"a/x.txt", "one"}, {"b/x.txt", "two"}, {"c/", ""}});
  Seed("zip_archive", "same-file-names", Cat({Of("x.txt\n"), duplicate}));
  // Names that try to leave the output folder, or to pass through the links inside it.
  Seed("zip_extract", "climbs", Cat({{0}, ZipOf({{"fine.txt", "ok"}, {"../escaped.txt", "x"}})}));
  Seed("zip_extract", "through-folder-link", Cat({{0}, ZipOf({{"dirlink/escaped.txt", "x"}})}));
  // The folder entry comes before the file in it, so the extraction first has to make a new folder
  // beyond the link and then write into it. Byte 1 takes the threaded way.
  Seed("zip_extract", "through-folder-link-deeper", Cat({{1}, ZipOf({{"dirlink/new/", ""}, {"dirlink/new/x", "x"}})}));
  Seed("zip_extract", "onto-file-link", Cat({{0}, ZipOf({{"filelink", "overwritten"}})}));
  // Here the file comes before the entry of its own folder, the reverse of an archive that lists
  // folders first.
  Seed("zip_extract", "over-existing", Cat({{1}, ZipOf({{"sub/existing.txt", "new"}, {"sub/", ""}})}));
}

// ---- wav: the file
void WavSeeds() {
  struct Shape {
    const char* name;
    int frames, channels, rate;
  };
  // Both shapes hold eight samples, 8 * 1 and 4 * 2, so they differ in how the samples are grouped
  // and in the rate.
  for (const Shape& s : {Shape{"mono-16bit", 8, 1, 44100}, Shape{"stereo-16bit", 4, 2, 22050}}) {
    auto clip = engine::AudioClip::Create("seed", s.frames, s.channels, s.rate, false);
    std::vector<float> values(static_cast<std::size_t>(s.frames * s.channels));
    // Steps through -0.5, -0.25, 0, 0.25 and 0.5, then starts again: sample 5 is -0.5. Both signs
    // and zero occur, and nothing reaches the limits of -1 and 1.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 5) / 4.0f - 0.5f;
    clip->SetData(values, 0);
    Seed("wav", s.name, QelGame::WavUtil::FromAudioClip(clip));
  }
  // Other widths: the writer makes 16 bits only, so its header is patched.
  auto clip = engine::AudioClip::Create("seed", 6, 1, 8000, false);
  // Six mono frames of 16 bits are 12 bytes of samples, which also divide evenly into 12, 4 or 3
  // samples at the widths patched in below.
  Bytes file = QelGame::WavUtil::FromAudioClip(clip);
  for (std::uint8_t bits : {8, 24, 32}) {
    Bytes other = file;
    // Byte 34 is the low byte of the bits per sample in a plain WAV header. Only this field
    // changes: the block size and byte rate still describe 16 bits, so those fields disagree with
    // the new width.
    other[34] = bits;
    Seed("wav", std::to_string(bits) + "bit", other);
  }
  Bytes rate = file;
  // The rate is stored low byte first in bytes 24 to 27, so 0x40 in the last one makes 0x40000000.
  // Two bytes per sample at that rate come to 2^31 bytes per second, one more than a signed 32-bit
  // number holds.
  rate[24] = 0, rate[25] = 0, rate[26] = 0, rate[27] = 0x40;  // 2^30 samples per second
  Seed("wav", "huge-rate", rate);
}

// ---- prefs: the file, as PlayerPrefs::Save writes it
void PrefsSeeds() {
  const fs::path folder = fuzz::ScratchRoot() / "prefs";
  engine::Application::SetPersistentDataPath(folder.string());
  // Drops what the store may hold in memory, so that the saved file has only the entries set
  // below. The path is set first, because the store reads its file on first use.
  engine::PlayerPrefs::ResetForTests();
  engine::PlayerPrefs::SetInt("isLogFile", 1);
  engine::PlayerPrefs::SetString("language", "cn");
  engine::PlayerPrefs::SetInt("ToDeleteUnuseFiles", 0);
  engine::PlayerPrefs::SetFloat("volume", 0.75f);
  // JSON has no number for NaN, so this entry makes the writer use some other form for it.
  engine::PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  // Neither text fits a JSON string as it stands: the key is not valid UTF-8 and the value has a
  // NUL inside. The explicit lengths matter, since without the 10 the value would end at the NUL
  // as "bytes".
  engine::PlayerPrefs::SetString(std::string("\xff\xfe", 2), std::string("bytes\0here", 10));
  if (!engine::PlayerPrefs::Save()) fuzz::Fail(__FILE__, __LINE__, "PlayerPrefs::Save");
  Seed("prefs", "saved", ReadAll(engine::PlayerPrefs::FilePath()));
  engine::PlayerPrefs::ResetForTests();
}

// ---- resource_list, package_list, update_zip: content laid out as qelpack reslist and pkglist
// lay it out (one shared implementation, src/resources/ResourceLists.h)
QelGame::reslists::ResourceLayout Layout() {
  // Shared by the three writers below, so their lists and files describe the same content. "noext"
  // has no dot and so covers a resource without an extension.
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
  // Relies on LayOutResources putting the protected list last among its files. If another file
  // came last, mode 1 would be given bytes that are not a list.
  Seed("resource_list", "protected", Cat({{1, 0}, layout.files.back().bytes}));
  // In turn: two lines that are no records, a record with four fields instead of five, a path that
  // climbs with "..", and a last field of digits followed by letters. The last two keep a
  // well-formed MD5, so that only the one field is wrong.
  Seed("resource_list", "bad-records",
       Cat({{0, 0}, Of("x\nabc\n['a','b','c','d']\n['up/../x','0123456789abcdef0123456789abcdef','0','0','1']\n"
                      "['ok','0123456789abcdef0123456789abcdef','0','0','12ab']\n")}));
}

// package_list: cacheMd5 byte, the list.
void PackageListSeeds() {
  const auto layout = Layout();
  std::vector<std::string> files;
  for (const auto& f : layout.files) files.push_back(f.path);
  // A file of the package that the resource list does not know.
  files.push_back("plain/readme.txt");
  const std::string list = QelGame::reslists::MakePackageList(files, layout.listText);
  Seed("package_list", "from-layout", Cat({{0}, Of(list)}));
  Seed("package_list", "from-layout-cached", Cat({{1}, Of(list)}));
  // Covers a carriage return before the line feed, spaces around an entry, an empty line, nothing
  // before the "=", and two "=" in a row.
  Seed("package_list", "odd-lines",
       Cat({{1}, Of("GameAssets/x=short\r\n  other=alias  \nResList/0123=ResList/cn_astc.txt\n\n=empty\na==b\n")}));
}

// update_zip: an archive of the laid-out files, as a content host might ship them.
void UpdateZipSeeds() {
  const fs::path tree = g_out.parent_path() / "update_zip_tree";
  // ZipFolder archives whatever lies in the tree, so files left by an interrupted run would end up
  // in the seed.
  fs::remove_all(tree);
  // files is a data member, so the loop keeps the whole temporary layout alive. A function
  // returning a reference to it would not give that guarantee before C++23.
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

// image: readable byte, then the image, as the texture writer makes it.
void ImageSeeds() {
  auto tex = engine::Texture2D::Create(5, 3);
  // Red grows with x and green with y, so a swapped or flipped axis shows. Alpha alternates like a
  // chessboard: pixel (4, 2) is {1, 1, 0.5, 0.25}, its neighbour (3, 2) has alpha 1.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) tex->SetPixel(x, y, {x / 4.0f, y / 2.0f, 0.5f, (x + y) % 2 ? 1.0f : 0.25f});
  Seed("image", "png", Cat({{0}, tex->EncodeToPNG()}));
  Seed("image", "png-non-readable", Cat({{1}, tex->EncodeToPNG()}));
  // JPEG has no alpha channel, so the alternating alpha is lost in this seed.
  Seed("image", "jpg", Cat({{0}, tex->EncodeToJPG(80)}));
}

// key_file: half byte (bit 0: private), then the text.
void KeyFileSeeds() {
  std::array<std::uint8_t, 32> key{};
  // A fixed pattern, 1, 8, 15 up to 31 * 7 + 1 = 218, so every run writes the same files. It
  // serves as either half below; the two are not a matching pair.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Seed("key_file", "public", Cat({{0}, Of(native::KeyFileText(key, native::KeyHalf::kPublic))}));
  Seed("key_file", "private", Cat({{1}, Of(native::KeyFileText(key, native::KeyHalf::kPrivate))}));
  Seed("key_file", "bare-digits", Cat({{0}, Of("  " + native::KeyToHex(key) + "\r\n")}));
  // Byte 1 asks for the private half while the text is that of a public one.
  Seed("key_file", "other-half", Cat({{1}, Of(native::KeyFileText(key, native::KeyHalf::kPublic))}));
}

}  // namespace

// Input of the bone_data harness: bone count, flags, two offsets, the counts, then the parts.
Bytes BoneInput(std::uint8_t bones, std::uint8_t flags, std::int32_t offset1, std::int32_t offset2,
                const std::vector<std::uint16_t>& halves, const std::vector<float>& binds, const Bytes& chain) {
  Bytes out = {bones, flags};
  // Writes the low byte first whatever the machine's byte order. A negative offset arrives here as
  // its two's complement, so -1 becomes four bytes of 0xff.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  u32(static_cast<std::uint32_t>(offset1));
  u32(static_cast<std::uint32_t>(offset2));
  // Counts are in elements, not bytes: a half takes two bytes and a float four. The chain has no
  // count of its own and is simply what remains after the 18 bytes of header and the two arrays.
  u32(static_cast<std::uint32_t>(halves.size()));
  u32(static_cast<std::uint32_t>(binds.size()));
  return Cat({out, bakedmodel::BytesOf(halves), bakedmodel::BytesOf(binds), chain});
}

void BoneDataSeeds() {
  namespace bm = bakedmodel;
  bm::AnimationTextureWriter tex(3);
  tex.AddFrame({bm::kIdentity, bm::Translation(0, 1, 0), bm::Translation(0, 2, 0)});
  // Each frame needs one matrix for each of the three bones. AddFrame returns where the frame
  // begins, and the seeds use this value as the offset of the second frame and 0 for the first.
  const std::int32_t second = tex.AddFrame({bm::QuarterTurnsZ(1), bm::Translation(1, 1, 0), bm::Translation(2, 1, 0)});
  const auto binds = bm::BindPoseFloats({{bm::kIdentity, 0}, {bm::Translation(0, -1, 0), 0}, {bm::kIdentity, 0.6f}});
  const std::vector<bm::ChainParticle> chain = {
      {0, -1}, {1, 0, 0.1f, 0.05f, 0.1f}, {2, 1, 0.1f, 0.05f, 0.1f}, {-1, 2, 0.1f, 0.05f, 0.1f, {0, 1, 0}}};
  Seed("bone_data", "chain-blend", BoneInput(3, 1 | 2, 0, second, tex.Halves(), binds, bm::ChainBytes(chain)));
  Seed("bone_data", "chain-big-step", BoneInput(3, 4, second, 0, tex.Halves(), binds, bm::ChainBytes(chain)));
  Seed("bone_data", "untagged", BoneInput(3, 0, 0, 0, tex.Halves(), binds, bm::ChainBytes(chain, 99)));
  // The second frame is the last, so a whole frame read from one place after its start runs past
  // the end of the texture. The bind poses are left out too, giving a count of 0.
  Seed("bone_data", "short-texture", BoneInput(3, 1, 0, second + 1, tex.Halves(), {}, bm::ChainBytes(chain)));
  // The 9 is more than the four particles that chain holds.
  Seed("bone_data", "count-above-data", BoneInput(3, 0, 0, 0, tex.Halves(), binds,
                                                  bakedmodel::BytesOf(bm::ChainWords(chain, 100, 9))));
  std::vector<bm::ChainParticle> badParent = chain;
  // Four particles have the indices 0 to 3, so 7 names none of them. The change is made on a copy,
  // leaving chain as the other seeds used it.
  badParent[2].parentIndex = 7;
  Seed("bone_data", "bad-parent", BoneInput(3, 0, 0, 0, tex.Halves(), binds, bm::ChainBytes(badParent)));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  ProtectedBufferSeeds();
  LuaPackSeeds();
  ConfigTableSeeds();
  ZlibStreamSeeds();
  ZipSeeds();
  WavSeeds();
  PrefsSeeds();
  ResourceListSeeds();
  PackageListSeeds();
  UpdateZipSeeds();
  ImageSeeds();
  KeyFileSeeds();
  BoneDataSeeds();
  std::printf("seeds written under %s\n", g_out.c_str());
  return 0;
}
