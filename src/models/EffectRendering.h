// Effect components that feed the renderers and the post-process: the grab-pass requests (a
// flag, or a curve over the time since enable), trail clearing, the end callback, the clip plane,
// the texture control with its material copies, and the baked player's time parameters.
//
// Each keeps one property block and reuses it. EffectClipPlane writes only when its transform's
// matrix changed since the last write; a re-enable always writes again (a dirty flag, so a
// transform exactly at identity is written too). Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/AnimationCurve.h"
#include "engine/Delegate.h"
#include "engine/Material.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Renderer.h"

namespace QelGame {

class EffectWithGrabPass : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectWithGrabPass, "QelGame.EffectWithGrabPass", engine::MonoBehaviour)

  bool grabPass = false;  // while set, the grab pass is asked for every frame

 protected:
  void Update() override;
};

class EffectWithGrabPassCurve : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectWithGrabPassCurve, "QelGame.EffectWithGrabPassCurve", engine::MonoBehaviour)

  engine::AnimationCurve grabPass;  // the grab pass is asked for while it is above 1
  double startTime = 0;             // game time at enable

 protected:
  void OnEnable() override;
  void Update() override;
};

class TrailRenderAutoClear : public engine::MonoBehaviour {
 public:
  QEL_TYPE(TrailRenderAutoClear, "QelGame.TrailRenderAutoClear", engine::MonoBehaviour)

  std::vector<engine::Ref<engine::TrailRenderer>> trails;

  void RemapReferences(const engine::ObjectRemap& remap) override;

 protected:
  void OnEnable() override;
};

class EffectPlayEndCallback : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectPlayEndCallback, "QelGame.EffectPlayEndCallback", engine::MonoBehaviour)

  using Callback = engine::Delegate<void(float)>;

  float length = -2;  // seconds until the callback; negative: never
  Callback callback;

  // With length >= 0 and a callback: callback(length) after length seconds of game time.
  void Call();

 protected:
  void Start() override { Call(); }
};

// Feeds "_ClipPanel" = (n, dot(p, n)) of its transform's up direction n through origin p to its
// renderers.
class EffectClipPlane : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectClipPlane, "QelGame.EffectClipPlane", engine::MonoBehaviour)

  bool visible = true;  // for the scripts
  std::vector<engine::Ref<engine::Renderer>> renderers;

  void RemapReferences(const engine::ObjectRemap& remap) override;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  std::optional<engine::MaterialPropertyBlock> block_;
  engine::Matrix4x4 current_ = engine::Matrix4x4::identity();
  engine::Matrix4x4 last_ = engine::Matrix4x4::identity();
  bool dirty_ = true;
};

class EffectControlTexture : public engine::MonoBehaviour {
 public:
  QEL_TYPE(EffectControlTexture, "QelGame.EffectControlTexture", engine::MonoBehaviour)

  EffectControlTexture() = default;
  // Instantiate: the lists are copied; the copies of materials are the original's own.
  EffectControlTexture(const EffectControlTexture& other)
      : engine::MonoBehaviour(other), materials(other.materials), cloneMaterials(other.cloneMaterials) {}

  std::vector<engine::Ref<engine::Material>> materials;       // authored
  std::vector<engine::Ref<engine::Material>> cloneMaterials;  // set by the scripts
  bool customUI = false;  // nothing reads it; hidden from Lua

  // The main texture, its offset and scale on material `id`: of cloneMaterials when it has that
  // index, else of materials (its copy once CloneMaterial made one); nothing for other ids.
  void SetTexture(std::int32_t id, const engine::Ref<engine::Texture>& texture, engine::Vector2 uvOffset,
                  engine::Vector2 uvScale);
  void SetTexture(std::int32_t id, const engine::Ref<engine::Texture>& texture, engine::Rect uvRect);
  // Once: every renderer below on an active object whose shared material is listed gets one copy
  // per source, shared by all renderers of that source.
  void CloneMaterial();
  // The copy made of a source, or null.
  engine::Ref<engine::Material> CopyOf(const engine::Ref<engine::Material>& source) const;

 protected:
  void OnDestroy() override;

 private:
  std::optional<std::vector<std::pair<engine::Ref<engine::Material>, engine::Ref<engine::Material>>>> copies_;
};

// Feeds "_TimeParams" = (startTime, speed, timeSkip, 0) to its baked renderers on enable and on
// request; their shaders do the rest.
class OptimizedEffectPlayer : public engine::MonoBehaviour {
 public:
  QEL_TYPE(OptimizedEffectPlayer, "QelGame.OptimizedEffectPlayer", engine::MonoBehaviour)

  std::vector<engine::Ref<engine::Renderer>> bakedRenderers;
  float speed = 1;
  float timeSkip = 0;
  float startTime = 0;

  void ForceUpdate();

  void RemapReferences(const engine::ObjectRemap& remap) override;

 protected:
  void OnEnable() override;

 private:
  std::optional<engine::MaterialPropertyBlock> block_;
};

}  // namespace QelGame
