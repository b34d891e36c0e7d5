// The camera-rig package stand-in: lens records, blends and camera states. Main thread.
#pragma once

#include "engine/Camera.h"
#include "engine/Math.h"

namespace rig {

// A virtual camera's lens: what the brain pushes onto real cameras.
struct LensSettings {
  // What the lens imposes on the camera's projection mode.
  enum class OverrideModes : int { None = 0, Orthographic = 1, Perspective = 2, Physical = 3 };

  float fieldOfView = 60;  // vertical, degrees
  float orthographicSize = 10;
  float nearClipPlane = 0.1f;
  float farClipPlane = 5000;
  float dutch = 0;  // roll, degrees
  engine::Vector2 lensShift{0, 0};
  OverrideModes modeOverride = OverrideModes::None;
  // The camera's own modes, used when modeOverride is None.
  bool orthographic = false;
  bool isPhysicalCamera = false;
  engine::Vector2 sensorSize{36, 24};
  engine::Camera::GateFitMode gateFit = engine::Camera::GateFitMode::Horizontal;

  static LensSettings Default() { return {}; }
  // The modes in effect after the override.
  bool IsOrthographic() const {
    return modeOverride == OverrideModes::Orthographic || (modeOverride == OverrideModes::None && orthographic);
  }
  bool IsPhysical() const {
    return modeOverride == OverrideModes::Physical || (modeOverride == OverrideModes::None && isPhysicalCamera);
  }
  // Numeric fields interpolated, the others taken from `b` (t in [0, 1]).
  static LensSettings Lerp(const LensSettings& a, const LensSettings& b, float t);
};

// How the brain goes from one virtual camera to the next.
struct BlendDefinition {
  enum class Style : int { Cut = 0, EaseInOut = 1, EaseIn = 2, EaseOut = 3, Linear = 4 };
  Style style = Style::EaseInOut;
  float time = 2;  // seconds of scaled time

  bool isCut() const { return style == Style::Cut || !(time > 0); }
  // The blend weight at a fraction of its time (0 to 1, clamped).
  float Weight(float fraction) const;
};

// What the brain pushes in one update.
struct CameraState {
  engine::Vector3 position;
  engine::Quaternion rotation;
  LensSettings lens;
};

}  // namespace rig
