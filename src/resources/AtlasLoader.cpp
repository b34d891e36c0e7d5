/*
 * Serves external pictures of a UI loader from the shared texture pool. LoadExternal either
 * rewrites a prefixed URL and assigns it back, or sends a request whose callbacks hold the loader
 * weakly. The answer handlers compare the answered URL with the current one, because the loader
 * may have moved on meanwhile; a stale texture goes straight back to the pool.
 */
#include "resources/AtlasLoader.h"

#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "resources/UITextureManager.h"
#include "ui/UIPackage.h"

namespace QelGame {
namespace {

// A string shorter than the prefix compares unequal, and an empty prefix matches everything, so
// callers rule that out first.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::string AtlasLoader::SinglePictureUrl(const std::string& url, const std::string& prefix, const std::string& tag) {
  std::string p;
  for (std::size_t at = 0; at < url.size();) {
    // Finding an empty prefix would succeed at the same position for ever, so it counts as not
    // found.
    const auto found = prefix.empty() ? std::string::npos : url.find(prefix, at);
    if (found == std::string::npos) {
      p.append(url, at, std::string::npos);
      break;
    }
    p.append(url, at, found - at);
    at = found + prefix.size();
  }
  // Paths of the pool are "/"-separated on every platform.
  const auto slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash);
  std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  // Only the last extension goes: "a.b.png" becomes "a.b", while a leading dot as in ".png" is
  // kept.
  if (const auto dot = file.rfind('.'); dot != std::string::npos && dot != 0) file.resize(dot);
  const std::string q = dir.empty() ? file : dir + "/" + file;
  return Format("{0}{1}.ab|{2}", tag, q, p);
}

void AtlasLoader::LoadExternal() {
  auto pool = UITextureManager::instance();
  if (!pool) {
    OnExternalLoadFailed();
    return;
  }
  const std::string current = url();
  const std::string prefix = pool->GetSinglePrefix();
  // One rewrite per request: a tag that begins with the prefix must not rewrite for ever.
  if (!rewriting_ && !current.empty() && !prefix.empty() && StartsWith(current, prefix)) {
    rewriting_ = true;
    // Clears the flag on every way out, an exception from set_url included.
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{rewriting_};
    set_url(SinglePictureUrl(current, prefix, pool->GetSingleTag()));
    return;
  }
  // A pending request must not keep the loader alive.
  std::weak_ptr<AtlasLoader> weak = std::static_pointer_cast<AtlasLoader>(selfObject());
  pool->LoadTexture(
      current, [weak](const std::string& u, const std::shared_ptr<ui::Vexa>& t) { OnLoadSuccess(weak, u, t); },
      [weak](const std::string& u, const std::string& e) { OnLoadFailed(weak, u, e); }, isAsyncLoading(), assetType(),
      taskPriority());
}

void AtlasLoader::OnLoadSuccess(const std::weak_ptr<AtlasLoader>& weak, const std::string& url,
                                const std::shared_ptr<ui::Vexa>& texture) {
  auto self = weak.lock();
  auto pool = UITextureManager::instance();
  if (self && !self->gone() && url == self->url() && texture) {
    // Asked twice for the URL it shows (A, B, A before A came): one reference is enough.
    if (self->showingExternal() && self->texture() == texture) {
      if (pool) pool->UnloadTexture(url, self->name());
      return;
    }
    self->OnExternalLoadSuccess(texture);
    return;
  }
  // Stale or unusable answer: the reference is still given back, under an empty name when the
  // loader no longer exists.
  if (pool) pool->UnloadTexture(url, self ? self->name() : std::string());
}

void AtlasLoader::OnLoadFailed(const std::weak_ptr<AtlasLoader>& weak, const std::string& url, const std::string& error) {
  auto self = weak.lock();
  if (!self || self->gone()) return;
  if (!url.empty() || !self->url().empty())
    Logger::LogWarning(Format("OnLoadFailed: '{2}' ===> {0} ({1})", url, self->url(), error));
  // A late failure of an earlier URL is logged but must not mark the current picture as failed.
  if (url == self->url()) self->OnExternalLoadFailed();
}

void AtlasLoader::FreeExternal(const std::shared_ptr<ui::Vexa>&) {
  // The reference is returned under the current URL, so this has to run before the URL changes.
  const std::string& current = url();
  if (current.empty() || StartsWith(current, ui::UIPackage::URL_PREFIX)) return;
  if (auto pool = UITextureManager::instance()) pool->UnloadTexture(current, name());
}

}  // namespace QelGame
