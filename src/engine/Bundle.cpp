/*
 * Opens bundles from a file or from memory, keeps a list of the loaded ones and makes their assets
 * on demand. Open parses the bytes into an archive and builds one entry per asset; LoadAsset and
 * LoadAllAssets pick entries by name and type and hand their index to Make, which builds the
 * object and caches it. References met while building go through Resolver, which calls LoadAsset
 * again on this or another loaded bundle. Asynchronous requests use no thread: they do the same
 * work on the main thread when polled at their frame or asked for their result.
 */
#include "engine/Bundle.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <filesystem>

#include "engine/AudioClip.h"
#include "engine/BundleArchive.h"
#include "engine/BundleClasses.h"
#include "engine/BundleFormat.h"
#include "engine/Debug.h"
#include "engine/Font.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/SceneOps.h"
#include "engine/RenderContext.h"
#include "engine/Shader.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/Time.h"

namespace engine {

using detail::AssetKind;
using nlohmann::json;

namespace {

// The pointers do not own their bundles, so a bundle must leave the list before its memory goes;
// both Release and the destructor take it out.
struct BundleState {
  std::vector<AssetBundle*> loaded;  // in load order
  int asyncFrames = 1;
};

BundleState& State() {
  static BundleState s;  // main thread only
  return s;
}

// Only A to Z change, whatever the locale; other bytes, such as those of UTF-8 sequences, pass
// through untouched. Entry names and lookup keys both go through here, so they compare equal byte
// by byte.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// DataAsset leaves the switch and gets the base Object type; Open replaces it when the asset's
// class is registered with a type of its own.
const TypeInfo& TypeOfKind(AssetKind k) {
  switch (k) {
    case AssetKind::TextAsset:
      return TextAsset::StaticType();
    case AssetKind::Texture2D:
      return Texture2D::StaticType();
    case AssetKind::Sprite:
      return Sprite::StaticType();
    case AssetKind::Shader:
      return Shader::StaticType();
    case AssetKind::ShaderVariantCollection:
      return ShaderVariantCollection::StaticType();
    case AssetKind::Material:
      return Material::StaticType();
    case AssetKind::Font:
      return Font::StaticType();
    case AssetKind::AudioClip:
      return AudioClip::StaticType();
    case AssetKind::AudioMixer:
      return AudioMixer::StaticType();
    case AssetKind::GameObject:
      return GameObject::StaticType();
    case AssetKind::Mesh:
      return Mesh::StaticType();
    case AssetKind::DataAsset:
      break;  // the class's own type (Entry::type)
  }
  return Object::StaticType();
}

// The fallback serves only a missing key; a key that is present must hold at least three numbers.
Vector3 Vec3(const json& o, const char* key, Vector3 fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// Compares bundle names exactly, case included, unlike asset names. The IsAlive test skips a
// bundle that is already destroyed but still listed.
AssetBundle* FindLoaded(std::string_view name) {
  for (AssetBundle* b : State().loaded)
    if (b->name() == name && b->IsAlive()) return b;
  return nullptr;
}

// On failure, error holds the reason and out must not be used. The error_code overloads report
// file system trouble without throwing.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "no such file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // Checked before the resize, so an oversized file is refused without allocating memory for it.
  if (size > BundleLimits::kMaxFileBytes) {
    error = "the file is too large";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out.resize(static_cast<std::size_t>(size));
  // A file that shrank after its size was taken gives a short read, which sets the stream's fail
  // state and ends up here too.
  if (!in || !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace

// Entry i describes asset i of the archive's manifest. Make uses one index for both, so entries
// must not be reordered or left out.
struct AssetBundle::Entry {
  AssetKind kind;
  const TypeInfo* type;  // what a typed lookup matches
  std::string lowerName;
  std::string lowerPath;
  Ref<Object> object;
  bool tried = false;   // Make ran (the object may still be null: it failed)
  bool making = false;  // guards a reference back into itself
};

// Where an asynchronous bundle load takes its bytes from.
struct AssetBundleCreateRequest::Source {
  std::string path;  // a file, when bytes is null
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// ---- requests

bool AssetBundleCreateRequest::isDone() {
  // Polling is what performs the load: the first call at or after readyFrame_ blocks until the
  // bundle is open. With asyncLoadFrames() at 0, readyFrame_ equals startFrame_ and the first poll
  // completes it.
  if (!done_ && Time::frameCount() >= readyFrame_) assetBundle();
  return done_;
}

float AssetBundleCreateRequest::progress() {
  // Asking for progress can itself complete the load, through isDone.
  if (isDone()) return 1.0f;
  const int span = std::max(1, readyFrame_ - startFrame_);
  // Counts frames, not bytes. Started at frame 10 with a span of 4, frame 12 gives 2/4 = 0.5; with
  // a span of 20, frame 29 would give 0.95 and is held at 0.9, so 1 is reported only when done.
  return std::clamp(static_cast<float>(Time::frameCount() - startFrame_) / static_cast<float>(span), 0.0f, 0.9f);
}

Ref<AssetBundle> AssetBundleCreateRequest::assetBundle() {
  if (done_) return bundle_;
  // Set before the load, so a call that comes back in while the bundle opens, from a log handler
  // for example, returns the still null bundle_ instead of loading a second time. A failed load is
  // not retried either.
  done_ = true;
  // Moved to a local so that the request lets go of the path or bytes once this call ends.
  auto source = std::move(source_);
  if (!source) return bundle_;
  if (source->bytes) {
    bundle_ = AssetBundle::Open(source->bytes, "memory");
  } else {
    bundle_ = AssetBundle::LoadFromFile(source->path);
  }
  return bundle_;
}

bool AssetBundleRequest::isDone() {
  if (!done_ && Time::frameCount() >= readyFrame_) Complete();
  return done_;
}

float AssetBundleRequest::progress() {
  if (isDone()) return 1.0f;
  const int span = std::max(1, readyFrame_ - startFrame_);
  return std::clamp(static_cast<float>(Time::frameCount() - startFrame_) / static_cast<float>(span), 0.0f, 0.9f);
}

// Runs once, either from a poll at the ready frame or from the first read of the result. As in the
// bundle request, done_ is set first to stop a nested call from loading again.
void AssetBundleRequest::Complete() {
  if (done_) return;
  done_ = true;
  // The local reference holds the bundle during the load, and the request no longer refers to it
  // afterwards. If the bundle was unloaded in the meantime the reference reads null and the result
  // stays empty.
  auto bundle = std::move(bundle_);
  bundle_ = nullptr;
  if (!bundle) return;
  if (name_.empty()) {
    assets_ = bundle->LoadAllAssets(type_);
  } else if (auto a = bundle->LoadAsset(name_, type_)) {
    assets_.push_back(std::move(a));
  }
}

Ref<Object> AssetBundleRequest::asset() {
  Complete();
  // An asset destroyed after the load reads null and is passed over, so the answer can change
  // between calls.
  for (const auto& a : assets_)
    if (a) return a;
  return nullptr;
}

const std::vector<Ref<Object>>& AssetBundleRequest::allAssets() {
  Complete();
  return assets_;
}

// ---- bundles

AssetBundle::AssetBundle() = default;

// Finds nothing to erase when Release already ran; otherwise it keeps a dangling pointer out of
// the list.
AssetBundle::~AssetBundle() { std::erase(State().loaded, this); }

int AssetBundle::asyncLoadFrames() { return State().asyncFrames; }
// A negative count becomes 0. Requests already started keep the ready frame they computed.
void AssetBundle::set_asyncLoadFrames(int frames) { State().asyncFrames = std::max(0, frames); }

const TypeInfo* AssetBundle::AssetTypeOf(std::string_view typeName) {
  AssetKind kind;
  // kind has no value until AssetKindFromName returns true, so it is read only on that branch.
  return detail::AssetKindFromName(typeName, kind) ? &TypeOfKind(kind) : nullptr;
}

// Shared end of every load path; what only names the source in error messages. The new bundle
// joins the loaded list last, so a refused one leaves no trace there.
Ref<AssetBundle> AssetBundle::Open(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& what) {
  std::string error;
  auto archive = detail::BundleArchive::Open(std::move(bytes), error);
  if (!archive) {
    Debug::LogError("Failed to read data for the AssetBundle '" + what + "': " + error + ".");
    return nullptr;
  }
  // Tests the name stored in the archive, not the file name: a copy of the same bundle under
  // another path is refused as well.
  if (FindLoaded(archive->name())) {
    Debug::LogError("The AssetBundle '" + what + "' can't be loaded because another AssetBundle with the same files (" +
                    archive->name() + ") is already loaded.");
    return nullptr;
  }
  auto bundle = New<AssetBundle>();
  bundle->set_name(archive->name());
  const json& assets = archive->assets();
  bundle->entries_.reserve(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const json& a = assets[i];
    const std::string& name = a["name"].get_ref<const std::string&>();
    const TypeInfo* type = &TypeOfKind(archive->kind(i));
    // A class that is not registered, or has no type, keeps Object, so only an untyped or Object
    // lookup finds the asset. Make then decides whether it can be built.
    if (archive->kind(i) == AssetKind::DataAsset)
      if (const BundleDataClass* cls = FindBundleDataClass(a["class"].get_ref<const std::string&>()); cls && cls->type)
        type = cls->type;
    // An asset without a path uses its name as its path, so GetAllAssetNames still lists it.
    Entry e{archive->kind(i), type, Lower(name), Lower(a.value("path", name)), nullptr};
    bundle->entries_.push_back(std::move(e));
  }
  bundle->archive_ = std::move(archive);
  State().loaded.push_back(bundle.get());
  return bundle;
}

Ref<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::string error;
  if (!ReadWholeFile(path, *bytes, error)) {
    Debug::LogError("Unable to open archive file: " + path + " (" + error + ")");
    return nullptr;
  }
  return Open(std::move(bytes), path);
}

// Nothing touches the disk here; a missing file is logged when the request completes, not when it
// is made.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  request->source_ = std::make_shared<AssetBundleCreateRequest::Source>();
  request->source_->path = path;
  request->startFrame_ = Time::frameCount();
  request->readyFrame_ = request->startFrame_ + State().asyncFrames;
  return request;
}

// Copies the bytes, so the caller's buffer may go away after the call. The vector overload takes
// the storage over instead.
Ref<AssetBundle> AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  return Open(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), "memory");
}

Ref<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes) {
  return Open(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), "memory");
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<std::uint8_t> bytes) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  request->source_ = std::make_shared<AssetBundleCreateRequest::Source>();
  request->source_->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  request->startFrame_ = Time::frameCount();
  request->readyFrame_ = request->startFrame_ + State().asyncFrames;
  return request;
}

// Returns owning references in load order, a snapshot that stays valid while bundles are unloaded.
std::vector<Ref<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<Ref<AssetBundle>> out;
  for (AssetBundle* b : State().loaded)
    if (b->IsAlive()) out.push_back(RefOf(b));
  return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // Walks the snapshot because Unload erases from the live list, which would break iteration over
  // it.
  for (auto& b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
}

void AssetBundle::ResetForTests() {
  UnloadAllAssetBundles(true);
  State().asyncFrames = 1;
}

void detail::ResetAssetsForTests() {
  // Bundles go first, so their objects are destroyed while the render context and device are still
  // in place.
  AssetBundle::ResetForTests();
  detail::RenderContext::Get().Reset();
  SetRenderDevice(nullptr);
  RenderTexture::ResetForTests();
  Shader::ResetForTests();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  if (IsDestroyed()) return out;
  // Several assets may share a path, such as a texture and the sprite cut from it; only the first
  // adds it to the list.
  for (const Entry& e : entries_)
    if (std::find(out.begin(), out.end(), e.lowerPath) == out.end()) out.push_back(e.lowerPath);
  return out;
}

// Looks at names only: true does not mean that the asset can be made.
bool AssetBundle::Contains(std::string_view name) const {
  if (IsDestroyed()) return false;
  const std::string key = Lower(name);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.lowerName == key || e.lowerPath == key; });
}

// The first entry in bundle order that fits both name and type decides the result. With a texture
// and a sprite both named "icon", a Sprite request passes over the texture. If the chosen entry
// cannot be made the answer is null, and later matches are not tried.
Ref<Object> AssetBundle::LoadAsset(std::string_view name, const TypeInfo* type) {
  if (IsDestroyed() || name.empty()) return nullptr;
  const std::string key = Lower(name);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.lowerName != key && e.lowerPath != key) continue;
    if (type && !e.type->IsSubclassOf(*type)) continue;
    return Make(i);
  }
  return nullptr;
}

std::vector<Ref<Object>> AssetBundle::LoadAllAssets(const TypeInfo* type) {
  std::vector<Ref<Object>> out;
  if (IsDestroyed()) return out;
  // The size is read again on each pass because Make can run code that unloads this bundle;
  // entries_ is then empty and the loop ends.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (type && !entries_[i].type->IsSubclassOf(*type)) continue;
    if (auto obj = Make(i)) out.push_back(std::move(obj));
  }
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const TypeInfo* type) {
  auto request = std::make_shared<AssetBundleRequest>();
  // The request holds a reference to the bundle, but that does not stop an Unload before the ready
  // frame; the request then completes with no assets.
  request->bundle_ = RefOf(this);
  request->name_ = std::string(name);
  request->type_ = type;
  request->startFrame_ = Time::frameCount();
  request->readyFrame_ = request->startFrame_ + State().asyncFrames;
  // Without this, Complete would take the empty name as a request for all assets.
  if (name.empty()) request->done_ = true;  // nothing to find
  return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const TypeInfo* type) {
  auto request = std::make_shared<AssetBundleRequest>();
  request->bundle_ = RefOf(this);
  request->type_ = type;
  request->startFrame_ = Time::frameCount();
  request->readyFrame_ = request->startFrame_ + State().asyncFrames;
  return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (IsDestroyed()) return;
  // Must come before DestroyImmediate: destroying the bundle leads to OnObjectDestroy, whose
  // Release(false) would forget the assets without destroying them. Done in this order, that
  // second Release finds nothing left.
  Release(unloadAllLoadedObjects);
  DestroyImmediate(RefOf(static_cast<Object*>(this)));
}

void AssetBundle::OnObjectDestroy() { Release(false); }

void AssetBundle::Release(bool destroyObjects) {
  std::erase(State().loaded, this);
  // Taken out of the bundle before any object is destroyed, so code run by a destruction sees a
  // bundle without entries and cannot disturb the loop below.
  auto entries = std::move(entries_);
  entries_.clear();
  archive_.reset();
  if (!destroyObjects) return;
  for (auto& e : entries)
    if (e.object) DestroyImmediate(e.object);
}

// ---- making assets

namespace {

// Resolves references of one asset while it is made.
class Resolver final : public BundleRefs {
 public:
  Resolver(AssetBundle& self) : self_(self) {}

  using BundleRefs::Get;
  // Accepts three forms: null, an object with "find" (a shader looked up by name, null for other
  // types), or an object with "asset" and an optional "bundle". What cannot be resolved comes back
  // as null, and the caller decides whether that matters.
  Ref<Object> Get(const json& ref, const TypeInfo& type) const override {
    if (ref.is_null()) return nullptr;
    if (auto it = ref.find("find"); it != ref.end()) {
      if (&type == &Shader::StaticType()) return Shader::Find(it->get<std::string>());
      return nullptr;
    }
    const std::string& asset = ref["asset"].get_ref<const std::string&>();
    AssetBundle* owner = &self_;
    // No bundle name, or this bundle's own name, means the asset is looked up here.
    if (auto b = ref.find("bundle"); b != ref.end() && b->get_ref<const std::string&>() != self_.name())
      owner = FindLoaded(b->get_ref<const std::string&>());
    if (!owner) return nullptr;
    // Makes the referenced asset now if needed, so dependencies are built depth first. A reference
    // that leads back to an asset still being made gets null from Make.
    return owner->LoadAsset(asset, &type);
  }

  // Const because Make hands out a const resolver; that is why steps_ is mutable.
  void AfterTemplate(std::function<void()> step) const override { steps_.push_back(std::move(step)); }
  // The steps asked while the asset was made, in order (steps may ask for more).
  void RunSteps() const {
    // Goes by index and moves each step out before calling it, since a step may append to steps_
    // and make the vector reallocate. Steps added on the way run in the same loop.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      auto step = std::move(steps_[i]);
      step();
    }
    steps_.clear();
  }

 private:
  AssetBundle& self_;
  mutable std::vector<std::function<void()>> steps_;
};

// A missing or unknown name gives Bilinear.
FilterMode FilterOf(const json& a) {
  const std::string f = a.value("filterMode", "Bilinear");
  return f == "Point" ? FilterMode::Point : f == "Trilinear" ? FilterMode::Trilinear : FilterMode::Bilinear;
}

// A missing or unknown name gives Repeat.
TextureWrapMode WrapOf(const json& a) {
  const std::string w = a.value("wrapMode", "Repeat");
  if (w == "Clamp") return TextureWrapMode::Clamp;
  if (w == "Mirror") return TextureWrapMode::Mirror;
  if (w == "MirrorOnce") return TextureWrapMode::MirrorOnce;
  return TextureWrapMode::Repeat;
}

// Builds a node and, by recursion, everything below it. The root is named after the asset, while
// children use their own "name".
std::shared_ptr<GameObject> MakeNode(const json& n, const std::string& name, const Resolver& resolve) {
  auto go = detail::SceneOps::MakeObject(name);
  go->set_tag(n.value("tag", std::string("Untagged")));
  go->set_layer(n.value("layer", 0));
  auto t = go->transform();
  t->set_localPosition(Vec3(n, "position", Vector3{0, 0, 0}));
  t->set_localEulerAngles(Vec3(n, "rotation", Vector3{0, 0, 0}));
  t->set_localScale(Vec3(n, "scale", Vector3{1, 1, 1}));
  if (auto comps = n.find("components"); comps != n.end())
    for (const json& c : *comps) {
      const std::string& type = c["type"].get_ref<const std::string&>();
      Ref<Renderer> r;
      if (type == "MeshRenderer") {
        r = go->AddComponent<MeshRenderer>();
      } else if (type == "SkinnedMeshRenderer") {
        r = go->AddComponent<SkinnedMeshRenderer>();
      } else {
        // A registered class (the checks found it when the bundle was opened).
        if (const BundleComponentClass* cls = FindBundleComponentClass(type); cls && cls->add) cls->add(*go, c, resolve);
        // Registered classes read their own settings from c in add; the code after this branch is
        // for the two renderer types only.
        continue;
      }
      if (!r) continue;
      r->set_enabled(c.value("enabled", true));
      std::vector<Ref<Material>> materials;
      // A material that cannot be resolved is still added as null, so those after it keep their
      // slots.
      if (auto mats = c.find("materials"); mats != c.end())
        for (const json& m : *mats) materials.push_back(resolve.Get<Material>(m));
      r->set_sharedMaterials(std::move(materials));
    }
  if (auto children = n.find("children"); children != n.end())
    for (const json& c : *children) {
      auto child = MakeNode(c, c.value("name", std::string("GameObject")), resolve);
      detail::SceneOps::AttachChild(child, std::static_pointer_cast<Transform>(go->transform().shared()));
    }
  // Left until components and children are attached, so the whole subtree is assembled while the
  // node is still active.
  if (!n.value("active", true)) go->SetActive(false);
  return go;
}

// Streams from the checked flat arrays; index lists per sub-mesh (the checks kept them in range).
Ref<Mesh> MakeMesh(const json& a, const std::string& name, std::string& error) {
  auto mesh = New<Mesh>();
  mesh->set_name(name);
  // A missing key gives an empty array, so the matching stream is set empty.
  auto flat = [&](const char* key) {
    std::vector<float> v;
    if (auto it = a.find(key); it != a.end()) v = it->get<std::vector<float>>();
    return v;
  };
  const auto pos = flat("vertices");
  // Three floats make a vertex: 12 floats give 4 vertices, and vertex 2 reads elements 6, 7 and 8.
  std::vector<Vector3> vertices(pos.size() / 3);
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = {pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
  mesh->set_vertices(std::move(vertices));
  for (const char* key : {"uv", "uv2"}) {
    const auto f = flat(key);
    std::vector<Vector2> uv(f.size() / 2);
    for (std::size_t i = 0; i < uv.size(); ++i) uv[i] = {f[2 * i], f[2 * i + 1]};
    if (std::string_view(key) == "uv")
      mesh->set_uv(std::move(uv));
    else
      mesh->set_uv2(std::move(uv));
  }
  if (auto it = a.find("colors32"); it != a.end()) {
    const auto c = it->get<std::vector<int>>();
    // Four integers per colour, so 8 values give 2 colours.
    std::vector<Color32> colors(c.size() / 4);
    for (std::size_t i = 0; i < colors.size(); ++i)
      colors[i] = {static_cast<std::uint8_t>(c[4 * i]), static_cast<std::uint8_t>(c[4 * i + 1]),
                   static_cast<std::uint8_t>(c[4 * i + 2]), static_cast<std::uint8_t>(c[4 * i + 3])};
    mesh->set_colors32(std::move(colors));
  }
  if (auto it = a.find("subMeshes"); it != a.end()) {
    // The count is set first so that each index i below names an existing sub-mesh.
    mesh->set_subMeshCount(static_cast<int>(it->size()));
    for (std::size_t i = 0; i < it->size(); ++i)
      if (!mesh->SetTriangles((*it)[i].get<std::vector<int>>(), static_cast<int>(i), false)) {
        error = "its sub-mesh " + std::to_string(i) + " is refused";
        return nullptr;
      }
  }
  // Done once, after the vertices and all sub-meshes are in.
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace

// Builds entry index on its first request and answers from the cache afterwards. Other code can
// run in the middle (references, registered classes, log handlers), so the state of the bundle is
// checked again before the result is stored.
Ref<Object> AssetBundle::Make(std::size_t index) {
  Entry& e = entries_[index];
  // Each entry gets one attempt: a failed asset is not logged again, and one destroyed since is
  // not remade but reads null.
  if (e.tried) return e.object ? e.object : nullptr;
  // making is set when a reference chain comes back to this asset; null here is what ends the
  // recursion. A bundle that was released has no archive left to read.
  if (e.making || !archive_) return nullptr;
  e.making = true;
  // Kept for the whole call: a log handler run from in here may unload this bundle.
  const std::shared_ptr<detail::BundleArchive> archive = archive_;
  const json& a = archive->assets()[index];
  const std::string name = a["name"].get<std::string>();
  const Resolver resolve(*this);
  std::string error;
  std::vector<std::uint8_t> bytes;
  Ref<Object> made;
  // An asset without "data" goes on to the switch with empty bytes; only a payload that fails to
  // read skips it, with the reason in error.
  if (auto d = a.find("data"); d != a.end() && !archive->ReadPayload(d->get<std::string>(), bytes, error)) {
    // damaged payload: reported below
  } else {
    switch (e.kind) {
      case AssetKind::TextAsset:
        made = New<TextAsset>(name, std::string(bytes.begin(), bytes.end()));
        break;
      case AssetKind::Texture2D: {
        auto tex = New<Texture2D>(2, 2, TextureFormat::RGBA32, a.value("mipmaps", true), a.value("linear", false));
        // The second argument is the inverse of "readable", so an asset that does not state it
        // passes true.
        if (!tex->LoadImage(bytes, !a.value("readable", false))) {
          error = "the image cannot be decoded";
          break;
        }
        tex->set_name(name);
        tex->set_filterMode(FilterOf(a));
        tex->set_wrapMode(WrapOf(a));
        made = tex;
        break;
      }
      case AssetKind::Sprite: {
        const json& r = a["rect"];
        Vector2 pivot{0.5f, 0.5f};
        if (auto p = a.find("pivot"); p != a.end()) pivot = {(*p)[0].get<float>(), (*p)[1].get<float>()};
        // The texture is made first if it was not loaded yet, and it may come from another bundle.
        // A sprite cannot exist without it, so a null here is a failure.
        auto tex = resolve.Get<Texture2D>(a["texture"]);
        if (!tex) {
          error = "its texture is missing";
          break;
        }
        auto sprite = Sprite::Create(tex, {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()},
                                     pivot, a.value("pixelsPerUnit", 100.0f));
        if (!sprite) {
          error = "its rectangle is not inside its texture";
          break;
        }
        sprite->set_name(name);
        made = sprite;
        break;
      }
      case AssetKind::Shader: {
        std::vector<std::string> props = a.value("properties", std::vector<std::string>{});
        auto shader = New<Shader>(name, std::move(props), a.value("renderQueue", 2000));
        shader->set_maximumLOD(a.value("maximumLOD", -1));
        shader->set_passes(a.value("passes", std::vector<std::string>{}));
        shader->set_keywords(a.value("keywords", std::vector<std::string>{}));
        if (auto tags = a.find("tags"); tags != a.end())
          for (auto it = tags->begin(); it != tags->end(); ++it) shader->SetTag(it.key(), it.value().get<std::string>());
        made = shader;
        break;
      }
      case AssetKind::ShaderVariantCollection:
        made = New<ShaderVariantCollection>(name, a.value("shaderCount", 0), a.value("variantCount", 0));
        break;
      case AssetKind::Material: {
        Ref<Shader> shader;
        // Unlike a sprite's texture, a missing shader does not fail the asset: the material is
        // made with a null one.
        if (auto s = a.find("shader"); s != a.end()) shader = resolve.Get<Shader>(*s);
        auto mat = New<Material>(shader);
        mat->set_name(name);
        mat->set_renderQueue(a.value("renderQueue", -1));
        mat->set_shaderKeywords(a.value("keywords", std::vector<std::string>{}));
        if (auto f = a.find("floats"); f != a.end())
          for (auto it = f->begin(); it != f->end(); ++it) mat->SetFloat(it.key(), it.value().get<float>());
        if (auto v = a.find("vectors"); v != a.end())
          for (auto it = v->begin(); it != v->end(); ++it) {
            const json& x = it.value();
            mat->SetVector(it.key(), {x[0].get<float>(), x[1].get<float>(), x[2].get<float>(), x[3].get<float>()});
          }
        // Texture slots that do not resolve are set to null, and the material is still made.
        if (auto t = a.find("textures"); t != a.end())
          for (auto it = t->begin(); it != t->end(); ++it) mat->SetTexture(it.key(), resolve.Get<Texture>(it.value()));
        made = mat;
        break;
      }
      case AssetKind::Font:
        // The font takes over the payload without a copy; bytes is not used after this.
        made = New<Font>(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
        break;
      case AssetKind::AudioClip:
        // Only the encoded size is passed on; the payload itself is freed when Make returns.
        made = AudioClip::FromEncodedData(name, bytes.size());
        break;
      case AssetKind::AudioMixer:
        made = New<AudioMixer>(name);
        break;
      case AssetKind::GameObject:
        made = Ref<GameObject>(MakeNode(a["root"], name, resolve));
        break;
      case AssetKind::Mesh:
        made = MakeMesh(a, name, error);
        break;
      case AssetKind::DataAsset: {
        // Looked up again rather than remembered from Open, so a class registered after the bundle
        // was opened can still build its assets.
        const BundleDataClass* cls = FindBundleDataClass(a["class"].get_ref<const std::string&>());
        if (!cls || !cls->make) {
          error = "its class is not registered";
          break;
        }
        const auto f = a.find("fields");
        // An asset without "fields" hands the class an empty object, not null.
        made = cls->make(name, f != a.end() ? *f : json::object(), resolve, error);
        break;
      }
    }
  }
  // Runs once the object is built but before the entry is marked as tried, so a step that asks
  // this bundle for the same asset gets null.
  resolve.RunSteps();
  // Entries may have been dropped by an unload from inside a reference's resolution.
  if (index >= entries_.size()) {
    // No entry is left to keep the new object, so it is destroyed instead of being returned.
    if (made) DestroyImmediate(made);
    return nullptr;
  }
  // Fetched anew because e may refer to entries that were released while the asset was being made.
  Entry& done = entries_[index];
  done.making = false;
  done.tried = true;
  // A null is stored too; together with tried it makes later loads return null without another
  // attempt.
  done.object = made;
  if (!made)
    Debug::LogError("The asset '" + name + "' of the AssetBundle '" + this->name() + "' cannot be loaded: " + error +
                    ".");
  return made;
}

}  // namespace engine
