/*
 * Holds one stack of idle display objects per element kind, each object owned by its pool between
 * Return and Take.
 */
#include "ui/HtmlPageContext.h"

namespace ui {

HtmlPageContext& HtmlPageContext::inst() {
  static HtmlPageContext* c = new HtmlPageContext;  // never freed: pooled objects may be reached at exit
  return *c;
}

void HtmlPageContext::Return(Kind kind, std::shared_ptr<DisplayObject> obj) {
  const int k = static_cast<int>(kind);
  // A kind outside the enum's range, possible through a cast, is refused before it can index
  // pools_; the object is then let go.
  if (!obj || k < 0 || k >= kKinds) return;
  // Taken off its parent first, so that a pooled object is not still on display.
  obj->RemoveFromParent();
  pools_[static_cast<std::size_t>(k)].push_back(std::move(obj));
}

std::shared_ptr<DisplayObject> HtmlPageContext::Take(Kind kind) {
  const int k = static_cast<int>(kind);
  if (k < 0 || k >= kKinds) return nullptr;
  auto& pool = pools_[static_cast<std::size_t>(k)];
  if (pool.empty()) return nullptr;
  auto obj = std::move(pool.back());
  pool.pop_back();
  return obj;
}

int HtmlPageContext::pooledCount(Kind kind) const {
  const int k = static_cast<int>(kind);
  return k < 0 || k >= kKinds ? 0 : static_cast<int>(pools_[static_cast<std::size_t>(k)].size());
}

void HtmlPageContext::Trim(int count) {
  const std::size_t keep = count < 0 ? 0 : static_cast<std::size_t>(count);
  for (auto& pool : pools_) {
    // Out of the pool first: disposing may run code that looks at the pools.
    std::vector<std::shared_ptr<DisplayObject>> doomed;
    // Cuts from the back, so the oldest stay: with 5 pooled and a count of 2, the 3 newest go.
    while (pool.size() > keep) {
      doomed.push_back(std::move(pool.back()));
      pool.pop_back();
    }
    for (auto& obj : doomed) obj->Dispose();
  }
}

}  // namespace ui
