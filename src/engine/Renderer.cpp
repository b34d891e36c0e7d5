#include "engine/Renderer.h"

#include <algorithm>

namespace engine {

Ref<Material> Renderer::sharedMaterial() const {
  if (sharedMaterials_.empty() || !sharedMaterials_.front()) return nullptr;
  return sharedMaterials_.front();
}

void Renderer::set_sharedMaterial(Ref<Material> material) {
  if (sharedMaterials_.empty())
    sharedMaterials_.push_back(std::move(material));
  else
    sharedMaterials_.front() = std::move(material);
}

bool Renderer::HasMissingMaterial() const {
  return std::any_of(sharedMaterials_.begin(), sharedMaterials_.end(), [](const Ref<Material>& m) { return !m; });
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock* block) {
  if (block)
    block_ = block->values();
  else
    block_.Clear();
}

}  // namespace engine
