/*
 * Prepares an effect's object tree for hanging on a model: its layers, bone name, particle
 * simulation spaces and alpha. The functions keep no state and do not call one another. SetAlpha
 * uses the caller's property block as scratch space and overwrites it for each renderer.
 */
#include "models/EffectHanging.h"

#include "engine/ParticleSystem.h"
#include "engine/Renderer.h"
#include "render/ShaderTables.h"

namespace QelGame::effecthanging {

void SetLayer(engine::GameObject& root, int layer) {
  root.set_layer(layer);
  const auto t = root.transform();
  if (!t) return;
  for (int i = 0; i < t->childCount(); ++i)
    if (const auto child = t->GetChild(i))
      if (const auto go = child->gameObject()) SetLayer(*go, layer);
}

std::string_view BoneName(std::string_view bonePath) {
  // "spine/hand" gives "hand", and a path without a slash comes back whole. The result views the
  // caller's characters, which must outlive it.
  const auto slash = bonePath.rfind('/');
  return slash == std::string_view::npos ? bonePath : bonePath.substr(slash + 1);
}

void FixSimulationSpace(const engine::GameObject& node, const engine::Transform& model) {
  for (const auto& ps : node.GetComponentsInChildren<engine::ParticleSystem>()) {
    if (ps->simulationSpace() != engine::ParticleSystemSimulationSpace::Custom) continue;
    const auto space = ps->customSimulationSpace();
    if (!space) continue;
    for (int i = 0; i < model.childCount(); ++i)
      if (const auto child = model.GetChild(i); child && child->name() == space->name()) {
        // The first child with the matching name wins; without a match the system keeps its space.
        ps->set_customSimulationSpace(child);
        break;
      }
  }
}

void SetAlpha(const engine::GameObject& go, float alpha, engine::MaterialPropertyBlock& block) {
  const int id = ShaderIDs::Get().GAVIXColor;
  for (const auto& renderer : go.GetComponentsInChildren<engine::Renderer>()) {
    renderer->GetPropertyBlock(block);
    block.SetVector(id, {1, 1, 1, alpha});
    renderer->SetPropertyBlock(&block);
  }
}

}  // namespace QelGame::effecthanging
