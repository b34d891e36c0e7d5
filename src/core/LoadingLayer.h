// Temporary: the layer maker of the loading screen until the UI helpers land.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "ui/UIObjectFactory.h"

namespace QelGame {
inline std::shared_ptr<ui::GComponent> CreateLoadingLayer(std::int32_t sortingOrder, const std::string& layerName) {
  auto layer = ui::UIObjectFactory::EnsureGObject<ui::GComponent>();
  layer->set_sortingOrder(sortingOrder);
  auto root = ui::GRoot::inst();
  layer->SetSize(root->width(), root->height());
  layer->AddRelation(root, ui::RelationType::Size);
  root->AddChild(layer);
  if (!layerName.empty())
    if (auto container = layer->displayObject())
      if (auto go = container->gameObject()) go->set_name(layerName);
  return layer;
}
}  // namespace QelGame
