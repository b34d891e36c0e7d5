/*
 * Serves UI packages from loose files on the desktop. AddPackageInPc registers a package with a
 * callback that leads to LoadPackageFile, which finds files through GetUIFullPath and builds a
 * text, texture or sound from them. OGG sounds take a second route: PreloadOggInPc reads them
 * asynchronously into a map, and the callback later hands them out from there. A preload must
 * therefore finish before the package asks for the sound, or the answer is null. Clear empties the
 * map and raises a generation number that tells late reads to discard their clips.
 */
#include "resources/ResourceManager.h"

#include <exception>

#include "engine/Resources.h"
#include "engine/Texture.h"
#include "engine/WebRequest.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "platform/WavUtil.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLists.h"
#include "resources/ResourceSeams.h"

namespace QelGame {
namespace {

bool IsInPC() { return ResourceFileBook::instance()->IsInPC(); }

// Changes only ASCII letters, whatever the locale: ".OGG" becomes ".ogg", and other bytes stay as
// they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

ResourceManager::ResourceManager() {
  // While the maker is deferring, the constructor leaves Construct out. The maker is a friend of
  // the class, so it can reach that private step itself.
  if (!HotfixSingletonMaker<ResourceManager>::Deferring()) Construct();
}
ResourceManager::~ResourceManager() = default;

void ResourceManager::Construct() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

std::shared_ptr<ResourceManager> ResourceManager::instance() {
  // A script's replacement may answer nil; callers rely on an instance, so the own one serves then.
  if (Hotfix0_get_instance.filled())
    if (auto fn = Hotfix0_get_instance.Take())
      if (auto m = (*fn)()) return m;
  // A script's instance is returned above without being stored, so s_instance holds only the
  // object made here.
  if (!s_instance) HotfixSingletonMaker<ResourceManager>::Make(s_instance);
  return s_instance;
}

void ResourceManager::ResetForTests() {
  if (s_instance) s_instance->Clear();
  s_instance = nullptr;
}

void ResourceManager::Initialize() { QEL_HOTFIX(Hotfix0_Initialize, this); }

void ResourceManager::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }

void ResourceManager::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  // Raised before the early return, so a clear counts even when there is no map. A read begun at
  // generation 0 that ends after one clear sees 1 and drops its clip, even if a newer preload has
  // made another map.
  ++generation_;
  if (!m_stringAudioDict) return;
  // The clips are moved out and the member reset first, so the manager no longer refers to them
  // while they are being destroyed.
  auto clips = std::move(*m_stringAudioDict);
  m_stringAudioDict.reset();
  for (auto& [file, clip] : clips) engine::DestroyImmediate(clip);
}

void ResourceManager::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  Clear();
}

std::string ResourceManager::GetUIFullPath(const std::string& uiPath) {
  QEL_HOTFIX(Hotfix0_GetUIFullPath, this, uiPath);
  // Names come from packages and scripts: only plain relative paths stay under the UI folder.
  if (!reslists::IsSafeRelativePath(uiPath)) return {};
  // The root is joined without a separator, so it must end in one: "R/", "dev" and "a.png" give
  // "R/dev/a.png".
  const std::string root = ResourceFileBook::instance()->GetLocalUIPath();
  auto under = [&](const std::string& folder) -> std::string {
    if (!reslists::IsSafeRelativePath(folder)) return {};
    return root + folder + "/" + uiPath;
  };
  if (!debugBranch.empty())
    if (auto p = under(debugBranch); !p.empty() && XFile::Exists(p)) return p;
  if (auto p = under(ResourceSeams::Branch()); !p.empty() && XFile::Exists(p)) return p;
  // The trunk path is returned without an existence test, so a non-empty result doesn't prove that
  // the file is there.
  return under(ResourceSeams::Trunk());
}

std::shared_ptr<ui::UIPackage> ResourceManager::AddPackageInPc(const std::string& assetPath) {
  QEL_HOTFIX(Hotfix0_AddPackageInPc, this, assetPath);
  if (!IsInPC()) return nullptr;
  // The package keeps the callback, so a strong pointer in it would keep the manager alive too.
  // Once the manager is gone, the callback answers null.
  std::weak_ptr<ResourceManager> weak = std::static_pointer_cast<ResourceManager>(shared_from_this());
  return ui::UIPackage::AddPackageEx(
      assetPath, [weak](const std::string& name, const std::string& extension, const engine::TypeInfo* type,
                        ui::DestroyMethod& destroyMethod) -> engine::ObjectPtr {
        destroyMethod = ui::DestroyMethod::Destroy;
        auto self = weak.lock();
        return self ? self->LoadPackageFile(name, extension, type, destroyMethod) : nullptr;
      });
}

engine::ObjectPtr ResourceManager::LoadPackageFile(const std::string& name, const std::string& extension,
                                                   const engine::TypeInfo* type, ui::DestroyMethod& destroyMethod) {
  destroyMethod = ui::DestroyMethod::Destroy;
  const bool silent = ResourceSeams::IsSilent();
  const std::string clipName = XPath::GetFileNameWithoutExtension(name);
  if (type && type->IsSubclassOf(engine::TextAsset::StaticType())) {
    const std::string path = GetUIFullPath(name + extension);
    if (!path.empty() && XFile::Exists(path)) {
      auto bytes = XFile::ReadAllBytes(path);
      if (!bytes) return nullptr;
      return engine::New<engine::TextAsset>(clipName, std::string(bytes->begin(), bytes->end())).shared();
    }
    // Not on disk: the engine's built-in text of that name.
    auto builtin = engine::Resources::LoadTextAsset(name);
    return builtin ? builtin.shared() : nullptr;
  }
  // Texts are answered before this test, so silent mode still gets package descriptions but no
  // textures or sounds.
  if (silent) return nullptr;
  if (type && type->IsSubclassOf(engine::Texture::StaticType())) {
    const auto bytes = XFile::ReadAllBytes(GetUIFullPath(name + extension));
    auto tex = engine::Texture2D::Create(16, 16, engine::TextureFormat::ARGB32, false);
    // The texture exists before the bytes are known to be good, so each failure has to destroy it.
    if (!bytes || !tex || !tex->LoadImage(*bytes)) {
      if (tex) engine::DestroyImmediate(tex);
      return nullptr;
    }
    tex->set_name(clipName);
    return tex.shared();
  }
  if (type && type->IsSubclassOf(engine::AudioClip::StaticType())) {
    const std::string ext = Lower(extension);
    // Only the comparison uses the lowered extension. The lookup keeps the original spelling,
    // because the preload stores its keys that way: "a_b.OGG" is found as "a_b.OGG".
    if (ext == ".ogg" && m_stringAudioDict) {
      auto it = m_stringAudioDict->find(name + extension);
      if (it != m_stringAudioDict->end() && it->second) {
        // The package releases what it is handed: the map lets go of the clip.
        auto clip = std::move(it->second);
        m_stringAudioDict->erase(it);
        clip->set_name(clipName);
        return clip.shared();
      }
    }
    if (ext == ".wav") {
      const auto bytes = XFile::ReadAllBytes(GetUIFullPath(name + extension));
      if (!bytes) return nullptr;
      // A standard exception from the WAV conversion is logged and becomes null, so it doesn't
      // pass into the package code that called back.
      try {
        auto clip = WavUtil::ToAudioClip(*bytes, 0, "wav");
        if (clip) clip->set_name(clipName);
        return clip ? clip.shared() : nullptr;
      } catch (const std::exception& e) {
        Logger::LogException(e);
        return nullptr;
      }
    }
  }
  // Anything else, and an ".ogg" sound that was not preloaded: the engine's built-in resource of
  // that name and type. The headless engine's built-ins are texts (answered above) and images
  // (textures are answered above), so a clip or any other kind finds none.
  return nullptr;
}

void ResourceManager::preloadOggInPc(const std::shared_ptr<ui::UIPackage>& package) {
  QEL_HOTFIX(Hotfix0_preloadOggInPc, this, package);
  PreloadOggInPc(package);
}

void ResourceManager::PreloadOggInPc(const std::shared_ptr<ui::UIPackage>& package) {
  QEL_HOTFIX(Hotfix0_PreloadOggInPc, this, package);
  // The map's presence marks that a preload has begun. Until the next clear, further calls do
  // nothing, even for another package.
  if (!package || !IsInPC() || m_stringAudioDict) return;
  m_stringAudioDict.emplace();
  std::weak_ptr<ResourceManager> weak = std::static_pointer_cast<ResourceManager>(shared_from_this());
  const std::uint64_t generation = generation_;
  for (const auto& item : package->GetItems()) {
    if (!item || item->type != ui::PackageItemType::Sound || Lower(XPath::GetExtension(item->file)) != ".ogg") continue;
    // Kept under the name the package's resource callback asks for, read from the same file.
    const std::string stem = XPath::GetFileNameWithoutExtension(item->file);
    // With asset path "ui/Bag" and item file "x1.ogg" the key is "ui/Bag_x1.ogg"; with an empty
    // asset path it is "x1.ogg".
    const std::string file = (package->assetPath().empty() ? stem : package->assetPath() + "_" + stem) +
                             XPath::GetExtension(item->file);
    auto request = engine::WebRequest::GetAudioClip("file://" + GetUIFullPath(file));
    auto op = request->SendWebRequest();
    // Capturing the request keeps it alive until the read completes, after this loop has moved on.
    op->set_completed([weak, generation, file, request](engine::WebRequestAsyncOperation&) {
      engine::Ref<engine::AudioClip> clip;
      if (request->result() == engine::WebRequestResult::Success)
        if (auto* h = dynamic_cast<engine::DownloadHandlerAudioClip*>(request->downloadHandler().get()))
          clip = h->audioClip();
      request->Dispose();
      if (!clip) return;
      auto self = weak.lock();
      // A clear since the request began: the map it was meant for is gone.
      if (!self || self->generation_ != generation || !self->m_stringAudioDict) {
        engine::DestroyImmediate(clip);
        return;
      }
      auto& slot = (*self->m_stringAudioDict)[file];
      // Two items can produce the same key; the later clip wins and the earlier one is destroyed,
      // not leaked.
      if (slot) engine::DestroyImmediate(slot);
      slot = clip;
    });
  }
}

}  // namespace QelGame
