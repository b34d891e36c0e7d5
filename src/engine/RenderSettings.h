// The scene's render settings that maps change: the ambient-lighting mode and the skybox
// material. Global state, reset with the engine. Main thread.
#pragma once

#include "engine/Material.h"

namespace engine {

// The engine's codes.
enum class AmbientMode : int { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 };

class RenderSettings {
 public:
  static AmbientMode ambientMode() { return s_ambientMode; }
  static void set_ambientMode(AmbientMode mode) { s_ambientMode = mode; }
  // Null: no skybox.
  static Ref<Material> skybox() { return s_skybox; }
  static void set_skybox(Ref<Material> material) { s_skybox = std::move(material); }

  static void ResetForTests() {
    s_ambientMode = AmbientMode::Skybox;
    s_skybox = nullptr;
  }

 private:
  static inline AmbientMode s_ambientMode = AmbientMode::Skybox;
  static inline Ref<Material> s_skybox;
};

}  // namespace engine
