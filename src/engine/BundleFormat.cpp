/*
 * Writes, checks and opens bundles: zip archives holding a JSON manifest and the payload bytes its
 * assets name. WriteBundle completes a description into a manifest, gives files and texts numbered
 * entries, runs ManifestChecker and hands everything to ZipWriter. BundleArchive::Open goes the
 * other way, reading the manifest through ReadPayload and running the same checker; InspectBundle
 * lists what such an archive holds. Checks report by throwing FormatError, which WriteBundle and
 * Open catch and return as an error text. The functions in namespace bundle lend the same static
 * checks to registered classes.
 */
#include "engine/BundleFormat.h"

#include <stb/stb_image.h>
#include <zip.h>

#include <climits>
#include <cmath>
#include <functional>
#include <set>

#include "engine/BundleArchive.h"
#include "engine/BundleClasses.h"

namespace engine {
namespace detail {
namespace {

using nlohmann::json;

// The writer adds this entry first and the reader looks it up by name; no asset may use it as its
// payload.
constexpr const char* kManifestEntry = "bundle.json";
constexpr const char* kFormatName = "qel-bundle";
// WriteBundle stamps this number into the manifest and Check accepts no other, so raising it makes
// bundles written before unreadable. The error text in Check spells the number out and has to
// change with it.
constexpr int kFormatVersion = 1;

struct KindName {
  AssetKind kind;
  const char* name;
};
// Serves both directions, name to kind and kind to name. A new AssetKind needs a row here, or its
// records are refused as an unknown type.
constexpr KindName kKindNames[] = {
    {AssetKind::TextAsset, "TextAsset"},
    {AssetKind::Texture2D, "Texture2D"},
    {AssetKind::Sprite, "Sprite"},
    {AssetKind::Shader, "Shader"},
    {AssetKind::ShaderVariantCollection, "ShaderVariantCollection"},
    {AssetKind::Material, "Material"},
    {AssetKind::Font, "Font"},
    {AssetKind::AudioClip, "AudioClip"},
    {AssetKind::AudioMixer, "AudioMixer"},
    {AssetKind::GameObject, "GameObject"},
    {AssetKind::Mesh, "Mesh"},
    {AssetKind::DataAsset, "DataAsset"},
};

// Assets of these kinds must name an archive entry in "data". The others are not asked for one; a
// Mesh, for instance, carries its vertices in the manifest.
bool HasPayload(AssetKind k) {
  return k == AssetKind::TextAsset || k == AssetKind::Texture2D || k == AssetKind::Font || k == AssetKind::AudioClip;
}

// Thrown by the checks; the message names the place.
using Bad = bundle::FormatError;

// Copies the text before zip_error_fini, since the text belongs to the error. This also ends the
// error's life, so failing paths call it in place of zip_error_fini, and succeeding ones call
// zip_error_fini themselves.
std::string ZipErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// ---- manifest checks

class ManifestChecker {
 public:
  // Size of a payload entry, or -1 when the archive has none of that name.
  using PayloadSize = std::function<std::int64_t(const std::string& entry)>;

  // The caller supplies the size lookup because payloads sit in an open archive when reading and
  // still in memory when writing. Use one checker per manifest: nodes_ counts on and is not reset.
  ManifestChecker(PayloadSize payloadSize) : payloadSize_(std::move(payloadSize)) {}

  // Walks the manifest from its header through the assets and throws at the first fault. On
  // success kinds has gained one entry per asset in the same order, which lets
  // BundleArchive::kind(i) describe assets()[i]. It is only appended to, so it must come in empty.
  void Check(const json& m, std::vector<AssetKind>& kinds) {
    if (!m.is_object()) throw Bad{"the manifest is not a JSON object"};
    // contains comes first because operator[] on a const json must not be given a missing key.
    if (!m.contains("format") || m["format"] != kFormatName) throw Bad{"format must be \"qel-bundle\""};
    // The type test matters: the JSON library finds 1.0 equal to 1, so without it a version
    // written as 1.0 would pass.
    if (!m.contains("version") || !m["version"].is_number_integer() || m["version"] != kFormatVersion)
      throw Bad{"version must be 1"};
    Name(m, "name", "name", true);
    if (!m.contains("assets") || !m["assets"].is_array()) throw Bad{"assets must be an array"};
    const json& assets = m["assets"];
    if (assets.size() > BundleLimits::kMaxAssets) throw Bad{"more than 65536 assets"};
    std::set<std::string> payloads;
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const json& a = assets[i];
      const std::string where = "asset " + std::to_string(i);
      if (!a.is_object()) throw Bad{where + " is not an object"};
      const std::string type = Text(a, "type", where + ".type", true, 64);
      AssetKind kind;
      if (!AssetKindFromName(type, kind)) throw Bad{where + ": unknown type \"" + type + "\""};
      // From here on the place carries the name, as in "asset 3 (hero).data"; errors about the
      // type or the name itself come earlier and show the index alone.
      const std::string at = where + " (" + Name(a, "name", where + ".name", true) + ")";
      Name(a, "path", at + ".path", false);
      kinds.push_back(kind);
      if (HasPayload(kind)) {
        const std::string entry = Text(a, "data", at + ".data", true, BundleLimits::kMaxNameBytes);
        if (entry == kManifestEntry) throw Bad{at + ".data names the manifest"};
        if (!payloads.insert(entry).second) throw Bad{at + ".data \"" + entry + "\" is used twice"};
        const std::int64_t size = payloadSize_(entry);
        // Must come before the cast below: -1 turned unsigned is a huge value and would be
        // reported as too large instead of absent.
        if (size < 0) throw Bad{at + ".data \"" + entry + "\" is not in the archive"};
        if (static_cast<std::uint64_t>(size) > BundleLimits::kMaxPayloadBytes) throw Bad{at + ": payload too large"};
      }
      CheckKind(kind, a, at);
    }
  }

  // ---- the record checks (the registered classes' checks use them too)
  static const json* Field(const json& o, const char* key) {
    // Null means the key is missing. A key holding JSON null gives a pointer to that null instead,
    // so Bool, for one, refuses "readable": null but passes a record without the key.
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
  }

  // Returns a copy, or an empty text when an optional key is missing, so the result alone does not
  // tell a missing key from an empty value. The limit counts bytes, not characters.
  static std::string Text(const json& o, const char* key, const std::string& where, bool required, std::size_t max) {
    const json* v = Field(o, key);
    if (!v) {
      if (required) throw Bad{where + " is missing"};
      return {};
    }
    if (!v->is_string()) throw Bad{where + " must be a text"};
    const auto& s = v->get_ref<const std::string&>();
    if (s.size() > max) throw Bad{where + " is too long"};
    // Entry names go to libzip as C strings, which end at the first NUL, so a name holding one
    // would be looked up as its shorter front part.
    if (s.find('\0') != std::string::npos) throw Bad{where + " holds a NUL byte"};
    return s;
  }

  static std::string Name(const json& o, const char* key, const std::string& where, bool required) {
    std::string s = Text(o, key, where, required, BundleLimits::kMaxNameBytes);
    if (required && s.empty()) throw Bad{where + " is empty"};
    // Text gives an empty result for a missing and for an empty value alike, so Field is asked
    // again: leaving out path passes, "path": "" does not.
    if (!required && Field(o, key) && s.empty()) throw Bad{where + " is empty"};
    return s;
  }

  static void Bool(const json& o, const char* key, const std::string& where) {
    const json* v = Field(o, key);
    if (v && !v->is_boolean()) throw Bad{where + " must be true or false"};
  }

  static void Int(const json& o, const char* key, const std::string& where, std::int64_t lo, std::int64_t hi) {
    const json* v = Field(o, key);
    if (!v) return;
    if (!v->is_number_integer()) throw Bad{where + " must be an integer"};
    // Large unsigned values are compared as unsigned because reading them as int64 would wrap:
    // 18446744073709551615 would become -1 and pass as a maximumLOD, whose range starts at -1.
    const bool inRange = v->is_number_unsigned() ? v->get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                                                 : v->get<std::int64_t>() >= lo && v->get<std::int64_t>() <= hi;
    if (!inRange) throw Bad{where + " is out of range"};
  }

  static void Number(const json& v, const std::string& where) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) throw Bad{where + " must be a finite number"};
  }

  static void Numbers(const json& o, const char* key, const std::string& where, std::size_t n, bool required) {
    const json* v = Field(o, key);
    if (!v) {
      if (required) throw Bad{where + " is missing"};
      return;
    }
    if (!v->is_array() || v->size() != n) throw Bad{where + " must be an array of " + std::to_string(n) + " numbers"};
    for (std::size_t i = 0; i < n; ++i) Number((*v)[i], where);
  }

  static void Choice(const json& o, const char* key, const std::string& where, std::initializer_list<const char*> names) {
    const json* v = Field(o, key);
    if (!v) return;
    // Names must match exactly, case included. A value that is not a text skips the loop and ends
    // in the same error.
    if (v->is_string())
      for (const char* n : names)
        if (*v == n) return;
    throw Bad{where + " has an unknown value"};
  }

  // A reference has one of two forms: "asset" with an optional "bundle", or "find" alone. A
  // material's shader is the one caller that allows "find". Only the shape is checked here;
  // whether the named asset exists is not looked up.
  static void Ref(const json& r, const std::string& where, bool allowFind) {
    if (!r.is_object()) throw Bad{where + " must be a reference object"};
    const bool hasAsset = r.contains("asset"), hasFind = r.contains("find");
    // Equal flags mean both keys or neither, so one comparison refuses both cases.
    if (hasAsset == hasFind) throw Bad{where + " must hold exactly one of \"asset\" and \"find\""};
    if (hasFind) {
      if (!allowFind) throw Bad{where + ": \"find\" names shaders only"};
      if (r.contains("bundle")) throw Bad{where + ": \"find\" takes no bundle"};
      Name(r, "find", where + ".find", true);
      return;
    }
    Name(r, "asset", where + ".asset", true);
    Name(r, "bundle", where + ".bundle", false);
  }

  static void Texts(const json& o, const char* key, const std::string& where) {
    const json* v = Field(o, key);
    if (!v) return;
    if (!v->is_array()) throw Bad{where + " must be an array of texts"};
    for (std::size_t i = 0; i < v->size(); ++i) {
      const json& s = (*v)[i];
      if (!s.is_string() || s.get_ref<const std::string&>().size() > BundleLimits::kMaxNameBytes)
        throw Bad{where + "[" + std::to_string(i) + "] must be a text"};
    }
  }

  // An object whose values all pass `check`.
  static void Map(const json& o, const char* key, const std::string& where,
                  const std::function<void(const json&, const std::string&)>& check) {
    const json* v = Field(o, key);
    if (!v) return;
    if (!v->is_object()) throw Bad{where + " must be an object"};
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (it.key().empty() || it.key().size() > BundleLimits::kMaxNameBytes) throw Bad{where + " has a bad key"};
      // The key becomes part of the place, so a bad value under "tint" is reported as "asset 3
      // (hero).vectors.tint".
      check(it.value(), where + "." + it.key());
    }
  }

  // Checks the fields special to a kind; Check has already dealt with type, name, path and
  // payload. Kinds that fall to default, such as Font and AudioMixer, get no further checks.
  void CheckKind(AssetKind kind, const json& a, const std::string& at) {
    switch (kind) {
      case AssetKind::Texture2D:
        Bool(a, "readable", at + ".readable");
        Bool(a, "mipmaps", at + ".mipmaps");
        Bool(a, "linear", at + ".linear");
        Choice(a, "filterMode", at + ".filterMode", {"Point", "Bilinear", "Trilinear"});
        Choice(a, "wrapMode", at + ".wrapMode", {"Repeat", "Clamp", "Mirror", "MirrorOnce"});
        break;
      case AssetKind::Sprite: {
        const json* t = Field(a, "texture");
        if (!t) throw Bad{at + ".texture is missing"};
        Ref(*t, at + ".texture", false);
        Numbers(a, "rect", at + ".rect", 4, true);
        Numbers(a, "pivot", at + ".pivot", 2, false);
        if (const json* ppu = Field(a, "pixelsPerUnit")) {
          Number(*ppu, at + ".pixelsPerUnit");
          if (!(ppu->get<double>() > 0)) throw Bad{at + ".pixelsPerUnit must be above 0"};
        }
        break;
      }
      case AssetKind::Shader:
        Texts(a, "properties", at + ".properties");
        Texts(a, "passes", at + ".passes");
        Texts(a, "keywords", at + ".keywords");
        Int(a, "maximumLOD", at + ".maximumLOD", -1, INT_MAX);
        Int(a, "renderQueue", at + ".renderQueue", 0, 5000);
        Map(a, "tags", at + ".tags", [](const json& v, const std::string& w) {
          if (!v.is_string()) throw Bad{w + " must be a text"};
        });
        break;
      case AssetKind::ShaderVariantCollection:
        Int(a, "shaderCount", at + ".shaderCount", 0, INT_MAX);
        Int(a, "variantCount", at + ".variantCount", 0, INT_MAX);
        break;
      case AssetKind::Material:
        if (const json* s = Field(a, "shader"); s && !s->is_null()) Ref(*s, at + ".shader", true);
        Int(a, "renderQueue", at + ".renderQueue", -1, 5000);
        Texts(a, "keywords", at + ".keywords");
        Map(a, "floats", at + ".floats", [](const json& v, const std::string& w) { Number(v, w); });
        Map(a, "vectors", at + ".vectors", [](const json& v, const std::string& w) {
          if (!v.is_array() || v.size() != 4) throw Bad{w + " must be an array of 4 numbers"};
          for (const json& x : v) Number(x, w);
        });
        Map(a, "textures", at + ".textures", [](const json& v, const std::string& w) { Ref(v, w, false); });
        break;
      case AssetKind::GameObject: {
        const json* root = Field(a, "root");
        if (!root) throw Bad{at + ".root is missing"};
        Node(*root, at + ".root", 1);
        break;
      }
      case AssetKind::Mesh:
        MeshRecord(a, at);
        break;
      case AssetKind::DataAsset: {
        const std::string cls = Text(a, "class", at + ".class", true, BundleLimits::kMaxNameBytes);
        // Looked up while checking, so the class has to be registered before a bundle using it is
        // opened or written.
        const BundleDataClass* data = FindBundleDataClass(cls);
        if (!data) throw Bad{at + ": unknown data-asset class \"" + cls + "\""};
        const json* fields = Field(a, "fields");
        if (fields && !fields->is_object()) throw Bad{at + ".fields must be an object"};
        // Missing fields are handed on as an empty object, so the class's check can still report
        // its required keys. A class registered without a check accepts any fields object.
        if (data->check) data->check(fields ? *fields : json::object(), at + ".fields");
        break;
      }
      default:
        break;
    }
  }

  // A flat array of numbers whose count is a multiple of `group` (at most maxGroups groups);
  // the number of groups, or -1 when the key is missing.
  static std::int64_t Flat(const json& o, const char* key, const std::string& where, std::size_t group,
                           std::size_t maxGroups, bool integers, double lo, double hi) {
    // With group 3, nine numbers give 3, ten are refused and an empty array gives 0. Callers need
    // 0 and -1 kept apart: an empty uv array is compared with the vertex count, a missing one is
    // not.
    const json* v = Field(o, key);
    if (!v) return -1;
    if (!v->is_array() || v->size() % group != 0 || v->size() / group > maxGroups)
      throw Bad{where + " must be a flat array of " + std::to_string(group) + "-number groups"};
    for (const json& x : *v) {
      // The integer test looks at the JSON type, so 3.0 is refused where indices or colour bytes
      // are expected.
      if (integers ? !x.is_number_integer() : !x.is_number()) throw Bad{where + " holds a bad number"};
      const double d = x.get<double>();
      if (!std::isfinite(d) || d < lo || d > hi) throw Bad{where + " holds a number out of range"};
    }
    return static_cast<std::int64_t>(v->size() / group);
  }

  static void MeshRecord(const json& a, const std::string& at) {
    // Just below the largest float, so an accepted value still fits when narrowed to one.
    const double big = 3.4e38;
    // Missing vertices count as none, turning -1 into 0. This has to come first, because the uv,
    // colour and index checks below all measure against n.
    const std::int64_t n = std::max<std::int64_t>(
        0, Flat(a, "vertices", at + ".vertices", 3, BundleLimits::kMaxMeshVertices, false, -big, big));
    for (const char* uv : {"uv", "uv2"}) {
      const std::int64_t k = Flat(a, uv, at + "." + uv, 2, BundleLimits::kMaxMeshVertices, false, -big, big);
      if (k >= 0 && k != n) throw Bad{at + "." + uv + " must give one pair per vertex"};
    }
    const std::int64_t c = Flat(a, "colors32", at + ".colors32", 4, BundleLimits::kMaxMeshVertices, true, 0, 255);
    if (c >= 0 && c != n) throw Bad{at + ".colors32 must give one colour per vertex"};
    if (const json* subs = Field(a, "subMeshes")) {
      if (!subs->is_array() || subs->size() > 256) throw Bad{at + ".subMeshes must be an array (at most 256)"};
      for (std::size_t i = 0; i < subs->size(); ++i) {
        const std::string w = at + ".subMeshes[" + std::to_string(i) + "]";
        // Flat looks its array up by key, so the bare sub-mesh array is wrapped in an object with
        // one key.
        const json holder = {{"t", (*subs)[i]}};
        // Indices run from 0 to n - 1: four vertices allow 0 to 3. Without vertices the upper
        // limit is -1, so only an empty sub-mesh passes.
        Flat(holder, "t", w, 3, BundleLimits::kMaxMeshVertices * 4, true, 0, static_cast<double>(n) - 1);
        if (!(*subs)[i].is_array()) throw Bad{w + " must be an array"};
      }
    }
  }

  // Checks one template object, then its children by recursion, with the root at depth 1. Both
  // limits are tested before the object is looked at, so a tree that is too deep or too large ends
  // the walk at once and the recursion stays bounded.
  void Node(const json& n, const std::string& where, int depth) {
    if (depth > BundleLimits::kMaxNodeDepth) throw Bad{where + ": objects nested deeper than 64"};
    // Counts objects over all templates of the manifest, not per template.
    if (++nodes_ > BundleLimits::kMaxNodes) throw Bad{where + ": more than 65536 objects in the templates"};
    if (!n.is_object()) throw Bad{where + " must be an object"};
    Text(n, "name", where + ".name", false, BundleLimits::kMaxNameBytes);
    Bool(n, "active", where + ".active");
    Int(n, "layer", where + ".layer", 0, 31);
    Text(n, "tag", where + ".tag", false, BundleLimits::kMaxNameBytes);
    Numbers(n, "position", where + ".position", 3, false);
    Numbers(n, "rotation", where + ".rotation", 3, false);
    Numbers(n, "scale", where + ".scale", 3, false);
    if (const json* comps = Field(n, "components")) {
      if (!comps->is_array()) throw Bad{where + ".components must be an array"};
      for (std::size_t i = 0; i < comps->size(); ++i) {
        const json& c = (*comps)[i];
        const std::string cw = where + ".components[" + std::to_string(i) + "]";
        if (!c.is_object()) throw Bad{cw + " must be an object"};
        const std::string type = Text(c, "type", cw + ".type", true, 64);
        // These two types are built in and checked below. Any other type must be a registered
        // component class, whose own check sees the whole record; even "enabled" is left to it.
        if (type != "MeshRenderer" && type != "SkinnedMeshRenderer") {
          const BundleComponentClass* cls = FindBundleComponentClass(type);
          if (!cls) throw Bad{cw + ": unknown component type \"" + type + "\""};
          if (cls->check) cls->check(c, cw);
          continue;
        }
        Bool(c, "enabled", cw + ".enabled");
        if (const json* mats = Field(c, "materials")) {
          if (!mats->is_array() || mats->size() > 256) throw Bad{cw + ".materials must be an array (at most 256)"};
          for (std::size_t k = 0; k < mats->size(); ++k)
            if (!(*mats)[k].is_null()) Ref((*mats)[k], cw + ".materials[" + std::to_string(k) + "]", false);
        }
      }
    }
    if (const json* children = Field(n, "children")) {
      if (!children->is_array()) throw Bad{where + ".children must be an array"};
      for (std::size_t i = 0; i < children->size(); ++i)
        Node((*children)[i], where + ".children[" + std::to_string(i) + "]", depth + 1);
    }
  }

  // Refs also accept null where the record allows it.
  static void OptionalRef(const json& o, const char* key, const std::string& where) {
    // A missing key and a null both pass. A "find" reference is refused here.
    const json* v = Field(o, key);
    if (v && !v->is_null()) Ref(*v, where, false);
  }

 private:
  PayloadSize payloadSize_;
  std::size_t nodes_ = 0;
};

// The last argument turns the parser's exceptions off, so malformed text comes back as a discarded
// value and is reported as Bad like the other faults.
json ParseJson(std::string_view text, const char* what) {
  json m = json::parse(text.begin(), text.end(), nullptr, false);
  if (m.is_discarded()) throw Bad{std::string(what) + " is not valid JSON"};
  return m;
}

// ---- writing

class ZipWriter {
 public:
  // Starts an empty archive in memory. When a constructor throws, the destructor does not run, so
  // the failing path frees the source itself.
  ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source_) archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
    if (!archive_) {
      if (source_) zip_source_free(source_);
      source_ = nullptr;
      throw Bad{"cannot start the archive: " + ZipErrorText(&error)};
    }
    zip_error_fini(&error);
    // The opened archive owns the first reference to the source and drops it in zip_close. This
    // second one keeps the buffer alive so that Finish can read the written archive from it.
    zip_source_keep(source_);
  }
  ~ZipWriter() {
    // Still set when Finish was not reached or did not succeed in closing; whatever was queued is
    // then dropped unwritten.
    if (archive_) zip_discard(archive_);
    if (source_) zip_source_free(source_);
  }

  // Queues an entry. libzip reads the bytes only in zip_close, so they move into kept_ first. When
  // kept_ grows, the inner vectors move but their heap buffers do not, so pointers handed over
  // earlier stay good.
  void Add(const std::string& name, std::vector<std::uint8_t> bytes, bool compress) {
    kept_.push_back(std::move(bytes));
    const auto& data = kept_.back();
    zip_source_t* s = zip_source_buffer(archive_, data.data(), data.size(), 0);
    if (!s) throw Bad{"cannot add " + name + ": " + zip_strerror(archive_)};
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add takes the source over only when it succeeds; after a failure it is still ours
      // to free.
      zip_source_free(s);
      throw Bad{"cannot add " + name + ": " + zip_strerror(archive_)};
    }
    const auto i = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive_, i, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    zip_file_set_mtime(archive_, i, 315532800, 0);  // 1980-01-01: the same bytes for the same input
  }

  // Writes the queued entries and reads the whole archive back from the source. Call it once,
  // after the last Add, since archive_ is gone afterwards.
  std::vector<std::uint8_t> Finish() {
    if (zip_close(archive_) != 0) throw Bad{std::string("cannot write the archive: ") + zip_strerror(archive_)};
    // A successful zip_close has freed the archive, so the destructor must not discard it again.
    // After a failed one the pointer stays set and the destructor does.
    archive_ = nullptr;
    std::vector<std::uint8_t> out;
    if (zip_source_open(source_) != 0) throw Bad{"cannot read the archive back"};
    // The position at the end gives the size; the second seek goes back so that the read starts at
    // byte 0.
    zip_source_seek(source_, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(source_);
    zip_source_seek(source_, 0, SEEK_SET);
    if (size < 0) {
      zip_source_close(source_);
      throw Bad{"cannot read the archive back"};
    }
    out.resize(static_cast<std::size_t>(size));
    const zip_int64_t got = zip_source_read(source_, out.data(), out.size());
    zip_source_close(source_);
    if (got != size) throw Bad{"cannot read the archive back"};
    return out;
  }

 private:
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::vector<std::vector<std::uint8_t>> kept_;  // alive until zip_close
};

}  // namespace
}  // namespace detail

namespace bundle {

using detail::ManifestChecker;

// These wrappers take the record's place and add the key, while the ManifestChecker functions want
// the full place: "asset 3 (hero).fields" with key "speed" becomes "asset 3 (hero).fields.speed".
void CheckBool(const Json& o, const char* key, const std::string& where) {
  ManifestChecker::Bool(o, key, where + "." + key);
}

void CheckInt(const Json& o, const char* key, const std::string& where, std::int64_t lo, std::int64_t hi,
              bool required) {
  // Int lets a missing key pass, so a required one is tested here first.
  if (required && !ManifestChecker::Field(o, key)) throw FormatError{where + "." + key + " is missing"};
  ManifestChecker::Int(o, key, where + "." + key, lo, hi);
}

void CheckNumber(const Json& o, const char* key, const std::string& where, bool required) {
  const Json* v = ManifestChecker::Field(o, key);
  if (!v) {
    if (required) throw FormatError{where + "." + key + " is missing"};
    return;
  }
  ManifestChecker::Number(*v, where + "." + key);
}

// Required means present, not filled: an empty text passes.
void CheckText(const Json& o, const char* key, const std::string& where, bool required) {
  ManifestChecker::Text(o, key, where + "." + key, required, BundleLimits::kMaxNameBytes);
}

void CheckTexts(const Json& o, const char* key, const std::string& where) {
  ManifestChecker::Texts(o, key, where + "." + key);
}

// nullable decides about null alone; a missing key passes either way.
void CheckRef(const Json& o, const char* key, const std::string& where, bool nullable) {
  const Json* v = ManifestChecker::Field(o, key);
  if (v && v->is_null() && !nullable) throw FormatError{where + "." + key + " must be a reference"};
  ManifestChecker::OptionalRef(o, key, where + "." + key);
}

void CheckNodeRef(const Json& o, const char* key, const std::string& where) {
  const Json* v = ManifestChecker::Field(o, key);
  if (!v || v->is_null()) return;
  const std::string at = where + "." + key;
  // Exactly one key is allowed, so anything beside "node" refuses the reference.
  if (!v->is_object() || v->size() != 1 || !v->contains("node"))
    throw FormatError{at + " must be a node reference {\"node\": path}"};
  // A path joins several names, so it may be four times as long as one. An empty path passes and
  // names the object carrying the component.
  ManifestChecker::Text(*v, "node", at + ".node", true, BundleLimits::kMaxNameBytes * 4);
}

// The size is tested before the first element, so each runs at most max times. It refuses an
// element by throwing, which ends the loop, and it must be callable whenever the array has
// elements.
void CheckArray(const Json& o, const char* key, const std::string& where, std::size_t max,
                const std::function<void(const Json&, const std::string&)>& each) {
  const Json* v = ManifestChecker::Field(o, key);
  if (!v) return;
  const std::string at = where + "." + key;
  if (!v->is_array() || v->size() > max)
    throw FormatError{at + " must be an array (at most " + std::to_string(max) + ")"};
  for (std::size_t i = 0; i < v->size(); ++i) each((*v)[i], at + "[" + std::to_string(i) + "]");
}

}  // namespace bundle

namespace detail {

// The match is exact, case included. out is left untouched for an unknown name, so read it only
// after true.
bool AssetKindFromName(std::string_view name, AssetKind& out) {
  for (const auto& k : kKindNames)
    if (name == k.name) {
      out = k.kind;
      return true;
    }
  return false;
}

const char* AssetKindName(AssetKind kind) {
  for (const auto& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "";
}

// Builds the object step by step: archive, manifest text, parsed JSON, checks, name. Any early
// return destroys the half-built object, and its destructor closes the archive if one was opened.
std::unique_ptr<BundleArchive> BundleArchive::Open(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                   std::string& error) {
  if (!bytes || bytes->empty()) {
    error = "no bundle data";
    return nullptr;
  }
  std::unique_ptr<BundleArchive> a(new BundleArchive());
  a->bytes_ = std::move(bytes);
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The 0 leaves ownership of the buffer with us. libzip reads straight from bytes_, which
  // therefore has to be set before this and outlive archive_.
  zip_source_t* src = zip_source_buffer_create(a->bytes_->data(), a->bytes_->size(), 0, &zerr);
  a->archive_ = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr) : nullptr;
  if (!a->archive_) {
    // A failed open leaves the source with the caller. A successful one takes it over, so nothing
    // frees it on the path below.
    if (src) zip_source_free(src);
    error = "not a bundle archive (" + ZipErrorText(&zerr) + ")";
    return nullptr;
  }
  zip_error_fini(&zerr);
  try {
    std::vector<std::uint8_t> text;
    if (!a->ReadPayload(kManifestEntry, text, error)) throw Bad{error};
    if (text.size() > BundleLimits::kMaxManifestBytes) throw Bad{"the manifest is too large"};
    a->manifest_ = ParseJson({reinterpret_cast<const char*>(text.data()), text.size()}, "the manifest");
    zip_t* za = a->archive_;
    ManifestChecker checker([za](const std::string& entry) -> std::int64_t {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat(za, entry.c_str(), ZIP_FL_ENC_UTF_8, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return -1;
      // Capped, since a size that turned negative would be taken for a missing entry.
      return st.size > static_cast<zip_uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(st.size);
    });
    checker.Check(a->manifest_, a->kinds_);
    a->name_ = a->manifest_["name"].get<std::string>();
  } catch (const Bad& bad) {
    error = bad.message;
    return nullptr;
  } catch (const json::exception& e) {
    // Reached when the JSON library itself objects, for instance to a value of the wrong type,
    // rather than one of our checks.
    error = std::string("bad manifest: ") + e.what();
    return nullptr;
  }
  return a;
}

BundleArchive::~BundleArchive() {
  // Null after a failed open. Members are destroyed after this body, so bytes_ still exists while
  // libzip lets go of it.
  if (archive_) zip_discard(archive_);
}

// Looks the entry up, holds its size against a limit, reads it whole and confirms that the stream
// ends there. On false, out is empty and error is set. Open also uses it for the manifest, before
// any check has run.
bool BundleArchive::ReadPayload(const std::string& entry, std::vector<std::uint8_t>& out, std::string& error) const {
  out.clear();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive_, entry.c_str(), ZIP_FL_ENC_UTF_8, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      !(st.valid & ZIP_STAT_INDEX)) {
    error = "the archive has no entry " + entry;
    return false;
  }
  // The stated size is tested before it sizes the buffer, so an entry over the limit costs no
  // allocation. The manifest has a limit of its own.
  const std::size_t cap = entry == kManifestEntry ? BundleLimits::kMaxManifestBytes : BundleLimits::kMaxPayloadBytes;
  if (st.size > cap) {
    error = "the entry " + entry + " is too large";
    return false;
  }
  zip_file_t* f = zip_fopen_index(archive_, st.index, 0);
  if (!f) {
    error = "cannot open the entry " + entry + ": " + zip_strerror(archive_);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.size));
  // An empty entry skips this read, as out.data() may be null then.
  zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  // One more read finds a stream longer than its size, and lets libzip check the CRC at the end.
  std::uint8_t extra;
  // For a 10-byte entry the first read must give 10 and this one 0. A short first read skips this
  // one and fails through the -1; a checksum mismatch makes the result negative.
  const zip_int64_t more = got == static_cast<zip_int64_t>(out.size()) ? zip_fread(f, &extra, 1) : -1;
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(out.size()) || more != 0) {
    out.clear();
    error = "the entry " + entry + " is damaged";
    return false;
  }
  return true;
}

}  // namespace detail

using detail::Bad;
using nlohmann::json;

// Each asset may give its payload as a file name or, for a TextAsset, as inline text. Both are
// replaced by a "data" key naming an archive entry, so neither appears in the written manifest. On
// false, out is empty and error is set.
bool WriteBundle(std::string_view description, const BundleFileReader& readFile, std::vector<std::uint8_t>& out,
                 std::string& error) {
  out.clear();
  try {
    json m = detail::ParseJson(description, "the description");
    if (!m.is_object()) throw Bad{"the description is not a JSON object"};
    // Overwrites whatever the description gives for these two keys, so a description may leave
    // them out.
    m["format"] = detail::kFormatName;
    m["version"] = detail::kFormatVersion;
    if (!m.contains("assets") || !m["assets"].is_array()) throw Bad{"assets must be an array"};
    // Check tests this too, but only after the loop below, which would by then have read a file
    // for every asset naming one.
    if (m["assets"].size() > BundleLimits::kMaxAssets) throw Bad{"more than 65536 assets"};
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> payloads;
    std::size_t index = 0;
    for (json& a : m["assets"]) {
      const std::string where = "asset " + std::to_string(index++);
      if (!a.is_object()) throw Bad{where + " is not an object"};
      const bool hasFile = a.contains("file"), hasText = a.contains("text");
      // Assets giving neither pass through unchanged; Check later refuses one whose kind needs a
      // payload it does not have.
      if (!hasFile && !hasText) continue;
      if (hasFile && hasText) throw Bad{where + " gives both file and text"};
      if (a.contains("data")) throw Bad{where + ": data is set by the writer"};
      std::vector<std::uint8_t> bytes;
      if (hasText) {
        // value throws when type is not a text; the json::exception handler at the end reports
        // that.
        if (!a["text"].is_string() || a.value("type", "") != "TextAsset") throw Bad{where + ": text is for TextAsset only"};
        const auto& t = a["text"].get_ref<const std::string&>();
        bytes.assign(t.begin(), t.end());
        a.erase("text");
      } else {
        if (!a["file"].is_string()) throw Bad{where + ".file must be a text"};
        const std::string file = a["file"].get<std::string>();
        std::string readError;
        if (!readFile || !readFile(file, bytes, readError)) throw Bad{where + ": " + readError};
        a.erase("file");
      }
      if (a.value("type", "") == "Texture2D") {
        int w, h, c;
        // stbi takes the length as an int, so the size is tested before the cast. It reads the
        // image header for format and dimensions and does not decode the pixels.
        if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
            !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &c))
          throw Bad{where + ": the texture's bytes are not a PNG or JPEG image"};
      }
      // Numbered by payload, not by asset: if assets 0 and 2 have payloads and asset 1 has none,
      // they get data/0 and data/1. The name is made before the append, while the count still
      // equals the new index.
      std::string entry = "data/" + std::to_string(payloads.size());
      a["data"] = entry;
      payloads.emplace_back(std::move(entry), std::move(bytes));
    }
    std::vector<detail::AssetKind> kinds;
    detail::ManifestChecker checker([&](const std::string& entry) -> std::int64_t {
      for (const auto& [name, bytes] : payloads)
        if (name == entry) return static_cast<std::int64_t>(bytes.size());
      return -1;
    });
    // Needs the "data" keys filled in above, and must stay ahead of the loop that moves the
    // payload bytes away, since the lookup reads their sizes.
    checker.Check(m, kinds);
    const std::string text = m.dump();
    if (text.size() > BundleLimits::kMaxManifestBytes) throw Bad{"the manifest is too large"};
    detail::ZipWriter zip;
    zip.Add(detail::kManifestEntry, std::vector<std::uint8_t>(text.begin(), text.end()), true);
    // Payloads are stored as they are; only the manifest is deflated.
    for (auto& [name, bytes] : payloads) zip.Add(name, std::move(bytes), false);
    out = zip.Finish();
    // The final size is known only once out is filled; the handler below empties it again when the
    // limit is passed.
    if (out.size() > BundleLimits::kMaxFileBytes) throw Bad{"the bundle is too large"};
  } catch (const Bad& bad) {
    out.clear();
    error = bad.message;
    return false;
  } catch (const json::exception& e) {
    out.clear();
    error = std::string("bad description: ") + e.what();
    return false;
  }
  return true;
}

// Copies the bytes because the archive needs shared ownership of its data, which a span cannot
// give. out is left as it was when opening fails.
bool InspectBundle(std::span<const std::uint8_t> bytes, BundleSummary& out, std::string& error) {
  auto copy = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto archive = detail::BundleArchive::Open(std::move(copy), error);
  if (!archive) return false;
  out.name = archive->name();
  out.assets.clear();
  const json& assets = archive->assets();
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const json& a = assets[i];
    // Each line reads kind, name, path. An asset without a path shows its name twice, as in
    // "Material stone stone".
    out.assets.push_back(std::string(detail::AssetKindName(archive->kind(i))) + " " + a["name"].get<std::string>() +
                         " " + a.value("path", a["name"].get<std::string>()));
  }
  return true;
}

}  // namespace engine
