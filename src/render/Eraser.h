// Scratch-off on the CPU: the eraser clears the alpha of the target's texture under a circular
// brush along a stroke, can soften the edge of what it cleared, and reports the erased fraction.
//
// SetTarget copies the main texture of the target's first renderer (its own material instance)
// into a working texture that replaces it on that material; strokes (SmothErase ... ReleaseTouch)
// work on the working pixel array, rows from the bottom, columns from the left, and upload the
// whole texture once per SmothErase call. Input points are in a space of SetPaintSize's size,
// origin at the lower left, scaled to texture pixels. Every message goes straight to the engine's
// log. A hotfix class: every operation, the lifecycle callbacks and the constructor carry a slot.
// Main thread.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/Texture.h"
#include "engine/Transform.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class Eraser : public engine::MonoBehaviour {
 public:
  QEL_TYPE(Eraser, "QelGame.Eraser", engine::MonoBehaviour)

  // Most dabs one SmothErase call makes along its gap: with a step of a third of a pixel or more
  // every gap inside the largest texture fits; smaller steps stop filling a gap after as many.
  static constexpr int kMaxDabsPerGap = 1 << 16;

  // Softening radius in pixels after each SmothErase; 0 or less turns softening off.
  static inline int s_BLUR_RANGE = 0;

  Eraser();
  // Instantiate's copy starts without a target (both destroying one working texture would take
  // it from the other).
  Eraser(const Eraser& other);

  // ReleaseTarget.
  void OnDestroy() override;

  // Takes the target's texture into a working copy (see the file comment). Warnings, each in the
  // engine log: no target (everything forgotten), the current target (nothing changes), no
  // renderer in the target or its children (the current target stays), no material or a main
  // texture whose pixels cannot be read (everything forgotten).
  void SetTarget(engine::Ref<engine::Transform> target);
  // SetTarget with the object's transform.
  void SetTargetGO(engine::Ref<engine::GameObject> target);
  // The size of the input space; a size below 1 is refused (warning), and without one
  // SmothErase does nothing.
  void SetPaintSize(int s1, int s2);
  // The brush radius in texture pixels and the step between dabs (size ÷ divide when divide is
  // 2 or more, else size). A size that is not above 0 is refused (warning).
  void SetBrushSize(float size, int divide);
  // The first touch of a stroke anchors it; later touches erase dabs from the stroke's last point
  // towards the new one (or one dab at the point when it is within a step), soften what they
  // cleared when s_BLUR_RANGE is above 0, and upload the texture.
  void SmothErase(float x, float y);
  // The fraction of the pixels whose alpha is 0 or less (0 without pixels).
  float GetProgress();
  // Ends the stroke.
  void ReleaseTouch();
  // Destroys the working texture and forgets target, material, texture and pixels; the material
  // keeps the destroyed texture (what it showed before SetTarget is not put back).
  void ReleaseTarget();

  static inline HotfixSlot<void(Eraser*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(Eraser*)> Hotfix0_OnDestroy;
  static inline HotfixSlot<void(Eraser*, engine::Ref<engine::Transform>)> Hotfix0_SetTarget;
  static inline HotfixSlot<void(Eraser*, engine::Ref<engine::GameObject>)> Hotfix0_SetTargetGO;
  static inline HotfixSlot<void(Eraser*, int, int)> Hotfix0_SetPaintSize;
  static inline HotfixSlot<void(Eraser*, float, int)> Hotfix0_SetBrushSize;
  static inline HotfixSlot<void(Eraser*, float, float)> Hotfix0_SmothErase;
  static inline HotfixSlot<void(Eraser*, float, float, bool)> Hotfix0_Erase;
  static inline HotfixSlot<float(Eraser*)> Hotfix0_GetProgress;
  static inline HotfixSlot<void(Eraser*)> Hotfix0_ReleaseTouch;
  static inline HotfixSlot<void(Eraser*)> Hotfix0_ReleaseTarget;

 protected:
  // An eraser that never woke (its object never active) still gives its texture back.
  void OnComponentDestroy() override;

 private:
  // A pixel cleared during one SmothErase call; its key in the dirty set is row x 100000 + column.
  struct DirtyPixel {
    int row;
    int column;
  };

  void RunCtorHotfix();
  void Forget();
  // One dab of radius _brushSize at texture pixel (x, y), truncated; with `record`, each pixel it
  // clears is added once to the dirty list and set.
  void Erase(float x, float y, bool record);
  void Soften();

  engine::Ref<engine::Transform> _target;
  engine::Ref<engine::Material> _targetMaterial;
  engine::Ref<engine::Texture2D> _targetTexture;
  std::vector<engine::Color> _oriColors;
  float _brushSize = 10;
  float _brushSizeD10 = 1;
  float _lastPointX = 0;
  float _lastPointY = 0;
  std::vector<DirtyPixel> _dirtyIndexList;
  std::unordered_set<std::int64_t> _dirtyFlags;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace QelGame
