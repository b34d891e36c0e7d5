/*
 * Manages a renderer's material slots and property block. Asking for per-instance materials
 * replaces the live shared ones in place, so sharedMaterial returns the copy from then on.
 */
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

const std::vector<Ref<Material>>& Renderer::materials() {
  // Keeps instances_ parallel to the slots, since both are indexed by i below.
  instances_.resize(sharedMaterials_.size());
  for (std::size_t i = 0; i < sharedMaterials_.size(); ++i) {
    Ref<Material>& slot = sharedMaterials_[i];
    // A slot that still holds this renderer's own copy is left alone, so repeated calls make no
    // further copies.
    if (!slot || slot == instances_[i]) continue;
    auto copy = New<Material>(*slot);
    copy->set_name(slot->name() + " (Instance)");
    instances_[i] = copy;
    slot = copy;
  }
  return sharedMaterials_;
}

Ref<Material> Renderer::material() {
  const auto& m = materials();
  return m.empty() ? nullptr : m[0];
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock* block) {
  if (block)
    block_ = block->values();
  else
    block_.Clear();
}

}  // namespace engine
