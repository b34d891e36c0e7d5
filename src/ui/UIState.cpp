/*
 * Holds the toolkit's shared state and tears it down in a fixed order: the root and the stage
 * first, then pooled objects and packages, then fonts, factory and settings.
 */
#include "ui/UIState.h"

#include "ui/FObjectPool.h"
#include "ui/Fonts.h"
#include "ui/GRoot.h"
#include "ui/HtmlPageContext.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"
#include "ui/XML.h"

namespace ui {
namespace detail {

UIStateData& State() {
  static UIStateData* s = new UIStateData;
  return *s;
}

}  // namespace detail

void ResetForTests() {
  auto& s = detail::State();
  // The pointer leaves the shared state before DestroyNow, so code running during the destruction
  // finds no root there.
  if (auto root = std::move(s.root)) {
    s.root.reset();
    root->DestroyNow();
  }
  if (auto stage = std::move(s.stage)) {
    s.stage.reset();
    stage->DestroyNow();
  }
  HtmlPageContext::inst().Clear();
  FObjectPool::ResetForTests();
  UIPackage::RemoveAllPackages();
  FontManager::Clear();
  UIObjectFactory::ResetForTests();
  UIConfig::ResetForTests();
  TranslationHelper::Clear();
  s.constructDepth = 0;
}

}  // namespace ui
