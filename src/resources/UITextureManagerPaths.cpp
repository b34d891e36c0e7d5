// The three load paths of the UI texture pool (bundle, raw image file, desktop UI folder) and
// the atlas pages of bundle sprites.
#include <algorithm>

#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/WebRequest.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "foundation/XPath.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLists.h"
#include "resources/ResourceLoader.h"
#include "resources/UITextureManager.h"

namespace QelGame {
namespace {

// Goes through the ResourceLoader while there is one and releases the loader directly when the
// instance is gone, so a late callback can still give its loader back. A null loader is ignored.
void ReleaseAssetLoader(const AssetLoaderPtr& loader) {
  if (!loader) return;
  if (auto front = ResourceLoader::instance())
    front->DestroyLoader(loader);
  else
    loader->Release();
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::shared_ptr<ui::Vexa> WrapperOver(const engine::Ref<engine::Texture2D>& tex) {
  return std::make_shared<ui::Vexa>(engine::Ref<ui::NativeTexture>(tex));
}

}  // namespace

// ---- bundle path

engine::Routine UITextureManager::LoadFromAssetBundle(Self self, LoadItemPtr item) {
  // Both names are filled when the lookup succeeds, which is what allows them to be dereferenced
  // further down.
  std::optional<std::string> ab, asset;
  if (!GetAbAndAssetNameFromUrl(item->url, ab, asset)) {
    self->Complete(item, Format("can't get abName of url {0}", item->url));
    co_return;
  }
  const engine::TypeInfo* type = item->assetType;
  // With no requested type the URL decides: rfind with position 0 is a prefix test, so the tag
  // counts only at the very start of the URL.
  if (!type)
    type = item->url.rfind(self->m_singleTag, 0) == 0 ? &engine::Texture2D::StaticType() : &engine::Sprite::StaticType();
  auto front = ResourceLoader::instance();
  AssetLoaderPtr loader =
      front ? front->LoadAssetAsync(*ab, *asset, nullptr, item->taskPriority, LoaderArgs{LoaderArg{type}}) : nullptr;
  if (!loader) {
    self->Complete(item, Format("Can't load {0} from {1}", *asset, *ab));
    co_return;
  }
  // Must be stored before AddCallback: the callback compares item->assetLoader with its own loader
  // to decide whether it may release it, and it would miss an answer that comes before the field
  // is set.
  item->assetLoader = loader;
  // The callback may run after the pool is gone, so it locks the pool first and, without one, only
  // gives the loader back. The loader is held weakly too, as a strong copy inside its own callback
  // would keep it alive through itself.
  std::weak_ptr<UITextureManager> weak = self;
  std::weak_ptr<AssetLoader> weakLoader = loader;
  loader->AddCallback(
      [weak, weakLoader, item, abName = *ab, assetName = *asset](engine::Ref<engine::Object> result) {
        auto pool = weak.lock();
        auto l = weakLoader.lock();
        if (pool) {
          pool->OnAssetLoaded(item, abName, assetName, l, result);
        } else if (l && item->assetLoader == l) {
          item->assetLoader = nullptr;
          ReleaseAssetLoader(l);
        }
      },
      item->isAsyncLoading);
  while (IsLoaderPending(loader)) co_await engine::NextFrame{};
  // Released by someone else before it answered: the entry must not wait for ever.
  if (loader->isDisposed && item->state == LoadingState::Loading && self->Owns(item)) {
    // Clears the field only if it still names this loader, so the entry does not keep a disposed
    // one and a newer loader is left alone.
    if (item->assetLoader == loader) item->assetLoader = nullptr;
    self->Complete(item, Format("Can't load {0} from {1}", *asset, *ab));
  }
}

void UITextureManager::OnAssetLoaded(const LoadItemPtr& item, const std::string& abName, const std::string& assetName,
                                     const AssetLoaderPtr& loader, const engine::Ref<engine::Object>& asset) {
  // The item may have been removed or finished while the bundle was loading. The loader is then
  // released only if the item still holds it, and the field is cleared first so that the same
  // loader cannot be released twice through it.
  if (!Owns(item) || item->state != LoadingState::Loading) {
    Logger::LogError(Format("异步加载才成功，PoolItem就没了？ {0}", item->url));
    if (loader && item->assetLoader == loader) {
      item->assetLoader = nullptr;
      ReleaseAssetLoader(loader);
    }
    return;
  }
  std::string error;
  if (!asset || !asset->IsAlive()) {
    error = Format("Can't load {0} from {1}", assetName, abName);
  } else if (auto sprite = engine::RefCast<engine::Sprite>(asset)) {
    if (auto atlas = AtlasFor(abName, sprite)) {
      // One count per item that shows a sprite of this page. The item remembers the page in
      // nAtlasTexture, and FreeAtlas takes the count back through it.
      ++atlas->refCount;
      item->texture = std::make_shared<ui::Vexa>(atlas, sprite);
      item->nAtlasTexture = atlas;
    } else {
      error = Format("Can't load {0} from {1}", assetName, abName);
    }
  } else {
    auto tex = engine::RefCast<engine::Texture2D>(asset);
    item->texture = tex ? WrapperOver(tex) : std::make_shared<ui::Vexa>();
  }
  // Bundle textures belong to their asset loader.
  if (item->texture) item->texture->set_destroyMethod(ui::DestroyMethod::None);
  Complete(item, error);
}

// Finds the page by the identity of the engine texture, not by name. With sprites A and B on one
// texture and C on another of the same bundle, A creates the first page, B reuses it and C adds a
// second. The returned page is not counted yet; the caller does that. The texture is checked
// before m_atlasPool is touched, so a dead sprite leaves no empty entry behind.
std::shared_ptr<ui::Vexa> UITextureManager::AtlasFor(const std::string& abName, const engine::Ref<engine::Sprite>& sprite) {
  const auto tex = sprite->texture();
  if (!tex || !tex->IsAlive()) return nullptr;
  auto& pages = m_atlasPool[abName];
  for (const auto& page : pages)
    if (page->nativeTexture().get() == tex.get()) return page;
  // Another texture page of the bundle gets its own wrapper, so each sprite is cut from its own.
  if (!pages.empty()) Logger::LogError("图集的Texture2D跟Sprite的texture不一致？");
  auto page = WrapperOver(tex);
  page->set_destroyMethod(ui::DestroyMethod::None);
  pages.push_back(page);
  return page;
}

// Call it only for an item with nAtlasTexture set, once per count taken. With two sprites on a
// page the first call goes from 2 to 1 and returns, the second reaches 0, takes the page out of
// the pool and disposes it. The pool key is worked out from the URL just as at load time, so both
// must keep using GetAbAndAssetNameFromUrl.
void UITextureManager::FreeAtlas(const LoadItem& item) {
  const auto atlas = item.nAtlasTexture;
  if (--atlas->refCount > 0) return;
  if (atlas->refCount < 0) Logger::LogError("图集的引用计数有可能 <0 么？");
  std::optional<std::string> ab, asset;
  std::string name = item.url;
  if (GetAbAndAssetNameFromUrl(item.url, ab, asset))
    name = *ab;
  else
    Logger::LogError(Format("can't get abName of url {0}, use url instead", item.url));
  auto it = m_atlasPool.find(name);
  if (it == m_atlasPool.end()) return;
  auto& pages = it->second;
  auto page = std::find(pages.begin(), pages.end(), atlas);
  if (page == pages.end()) return;
  pages.erase(page);
  // Drops the bundle's entry with its last page, so m_atlasPool holds no empty lists.
  if (pages.empty()) m_atlasPool.erase(it);
  atlas->Dispose();
}

// ---- raw-file path

engine::Routine UITextureManager::LoadFromRawAssets(Self self, LoadItemPtr item) {
  const std::string url = item->url;
  auto front = ResourceLoader::instance();
  // Pool URLs name files of the package: nothing outside it (absolute, "..", schemes).
  if (!front || !reslists::IsSafeRelativePath(url)) {
    self->Complete(item, "can't load raw texutre: " + url);
    co_return;
  }
  const bool inPC = ResourceFileBook::instance()->IsInPC();
  // Nothing suspends in this branch, so the item is not checked again before it is completed. On a
  // PC the bytes are read from the UI folder; if the file is missing, bytes stays null and
  // LoadLocalTexture gets just the path. An empty path gives a null texture, which OnRawTexture
  // reports as an error.
  if (!item->isAsyncLoading) {
    std::string path = url;
    BytesPtr bytes;
    if (inPC) {
      path = Slashes(self->GetFullPathInProjectUI(url));
      if (!path.empty() && XFile::Exists(path))
        if (auto b = XFile::ReadAllBytes(path)) bytes = std::make_shared<const Bytes>(std::move(*b));
    }
    auto tex = path.empty() ? nullptr : front->LoadLocalTexture(path, bytes);
    self->OnRawTexture(item, tex, path);
    co_return;
  }
  std::string path = url;
  if (inPC) {
    const std::string full = Slashes(self->GetFullPathInProjectUI(url));
    path = full.empty() ? std::string() : "file://" + full;
  }
  // Shared between the callback and this routine, since the callback may outlive the routine's
  // frame. The first answer sets it and later ones are ignored.
  auto answered = std::make_shared<bool>(false);
  std::weak_ptr<UITextureManager> weak = self;
  auto callback = [weak, item, answered, url](engine::Ref<engine::Texture2D> tex) {
    if (*answered) return;
    *answered = true;
    auto pool = weak.lock();
    if (!pool || !pool->Owns(item) || item->state != LoadingState::Loading) {
      Logger::LogError(Format("异步加载还没成功，PoolItem就被移除了？ {0}", url));
      // No item took this texture, so it has to be destroyed here or it would leak.
      if (tex) engine::DestroyImmediate(tex);
      return;
    }
    pool->OnRawTexture(item, tex, url);
  };
  if (path.empty() || !front->LoadLocalTextureAsync(path, callback)) {
    // A refused request still fails one frame later, not inside the caller's call. Going through
    // the callback keeps the ownership check and the single answer.
    co_await engine::NextFrame{};
    callback(nullptr);
    co_return;
  }
  while (!*answered) co_await engine::NextFrame{};
}

// Shared end of both raw-file branches. Clamp keeps the opposite edge from bleeding in at the
// border. The destroy method is left at its default here, unlike for bundle textures, because no
// asset loader owns this one.
void UITextureManager::OnRawTexture(const LoadItemPtr& item, engine::Ref<engine::Texture2D> tex, const std::string& path) {
  std::string error;
  if (tex && tex->IsAlive()) {
    tex->set_wrapMode(engine::TextureWrapMode::Clamp);
    tex->set_name(XPath::GetFileNameWithoutExtension(path));
    item->texture = WrapperOver(tex);
  } else {
    error = "can't load raw texutre: " + path;
  }
  Complete(item, error);
}

// ---- desktop path

engine::Routine UITextureManager::LoadFromProjectUI(Self self, LoadItemPtr item) {
  const std::string url = item->url;
  const auto full = self->GetFullPathInProjectUIWithAb(url);
  if (!full || full->empty()) {
    self->Complete(item, Format("can't get full path of url {0} in ProjectUI", url));
    co_return;
  }
  if (item->isAsyncLoading) {
    const std::string address = "file://" + *full;
    auto request = engine::WebRequest::GetTexture(address, false);
    auto op = request->SendWebRequest();
    while (!op->isDone()) co_await engine::NextFrame{};
    // The wait may have taken many frames, so the item is checked again before it is written to.
    // The request is disposed on this way out as well.
    if (!self->Owns(item) || item->state != LoadingState::Loading) {
      Logger::LogWarning(Format("异步加载还没成功，PoolItem就没了？ {0}", url));
      request->Dispose();
      co_return;
    }
    std::string error;
    if (auto req = op->webRequest(); !req) {
      error = "EnnixWebRequestAsyncOperation.webRequest = null，加载失败";
    } else if (req->result() == engine::WebRequestResult::Success) {
      auto* handler = dynamic_cast<engine::DownloadHandlerTexture*>(req->downloadHandler().get());
      auto tex = handler ? handler->texture() : nullptr;
      if (tex) {
        tex->set_wrapMode(engine::TextureWrapMode::Clamp);
        item->texture = WrapperOver(tex);
      } else {
        error = Format("downloading {0} failed: {1}", address, req->error());
      }
    } else {
      error = Format("downloading {0} failed: {1}", address, req->error());
    }
    // Comes after the texture and the error text have been taken from the request, as both are
    // read through it.
    request->Dispose();
    self->Complete(item, error);
    co_return;
  }
  // Even a request that is not asynchronous is answered a frame later here, which is why the item
  // needs the same check as after a download.
  co_await engine::NextFrame{};
  if (!self->Owns(item) || item->state != LoadingState::Loading) {
    Logger::LogWarning(Format("异步加载还没成功，PoolItem就没了？ {0}", url));
    co_return;
  }
  std::string error;
  // A missing file, a failed read and an empty file all end in the same error.
  const auto bytes = XFile::Exists(*full) ? XFile::ReadAllBytes(*full) : std::nullopt;
  if (!bytes || bytes->empty()) {
    error = "can't load texutre data at " + *full;
  } else {
    // The 1 by 1 size is only a start; LoadImage gives the texture the size of the decoded
    // picture.
    auto tex = engine::Texture2D::Create(1, 1);
    if (tex && tex->LoadImage(*bytes, true)) {
      tex->set_wrapMode(engine::TextureWrapMode::Clamp);
      tex->set_name(XPath::GetFileNameWithoutExtension(*full));
      item->texture = WrapperOver(tex);
    } else {
      // The item has not received the texture yet, so a failed decode must destroy it here.
      if (tex) engine::DestroyImmediate(tex);
      error = "can't load image data to the texture at " + *full;
    }
  }
  self->Complete(item, error);
}

}  // namespace QelGame
