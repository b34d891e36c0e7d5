// The image loader of the game's UI for pictures outside the UI packages: every external URL is
// taken from the UI texture pool, and the reference each request takes is given back when the
// picture is dropped (new URL, cleared content, disposal) or, at once, when the answer comes
// too late to be shown. "abs://path" is rewritten to the pool's single-picture form first.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/GLoader.h"

namespace QelGame {

class AtlasLoader : public ui::GLoader {
 public:
  QEL_TYPE(AtlasLoader, "QelGame.AtlasLoader", ui::GLoader)

  // The single-picture form of an "abs://" URL: "{tag}{dir/stem}.ab|{path}" with every
  // occurrence of the prefix taken out of the path.
  static std::string SinglePictureUrl(const std::string& url, const std::string& prefix, const std::string& tag);

 protected:
  void LoadExternal() override;
  void FreeExternal(const std::shared_ptr<ui::Vexa>& texture) override;

 private:
  static void OnLoadSuccess(const std::weak_ptr<AtlasLoader>& weak, const std::string& url,
                            const std::shared_ptr<ui::Vexa>& texture);
  static void OnLoadFailed(const std::weak_ptr<AtlasLoader>& weak, const std::string& url, const std::string& error);
  // Disposed, or resting in the object pool.
  bool gone() const { return isDisposed() || isInPool(); }

  bool rewriting_ = false;
};

}  // namespace QelGame
