// A mirror image of the scene for a reflective surface (water), rendered through the rig's
// reflection camera each time the rig's scene camera is about to render the surface. No Lua
// wrapper. Main thread.
//
// Per render of the object by the scene camera c (OnWillRenderObject): the object moves to layer
// 4; the reflection camera gets the target GetRenderTexture(c); with a reflection camera and
// `shareMaterial`, RenderReflectionFor(c) renders the mirrored view once with inverted culling,
// and "_ReflectionTex" of `shareMaterial` becomes the reflection camera's target. Any other
// camera (the reflection camera included) does nothing.
//
// The target is a temporary of half c's pixel size (at least 1 x 1), 16-bit depth, RGB565 when
// the device renders it, else the default format, named "WaterReflection", never saved nor swept;
// kept until the size changes. Before a target goes back to the pool it is taken off whatever of
// the reflection camera, its store action and "_ReflectionTex" of `shareMaterial` still holds it.
#pragma once

#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/RenderTexture.h"

namespace QelGame {

class PlanarReflection : public engine::MonoBehaviour {
 public:
  QEL_TYPE(PlanarReflection, "QelGame.PlanarReflection", engine::MonoBehaviour)

  static constexpr int kReflectiveLayer = 4;
  static constexpr const char* kReflectionTex = "_ReflectionTex";

  engine::Ref<engine::Material> shareMaterial;
  float clipPlaneOffset = 0.07f;

  // Takes the rig's reflection camera and, without shareMaterial, the shared material of a
  // renderer on the object.
  void Start() override;
  void OnWillRenderObject() override;
  void OnDestroy() override;

  const engine::Ref<engine::RenderTexture>& renderTexture() const { return m_renderTexture; }
  const engine::Ref<engine::Camera>& reflectionCamera() const { return m_reflectionCamera; }

  // The mirror about plane (n, d) with n.p + d = 0 (rows as in the header of the .cpp).
  static engine::Matrix4x4 CalculateReflectionMatrix(engine::Vector4 plane);
  // The clip plane (normal and distance) in the camera's space, through pos + normal *
  // clipPlaneOffset, facing sideSign.
  engine::Vector4 CameraSpacePlane(const engine::Camera& cam, engine::Vector3 pos, engine::Vector3 normal,
                                   float sideSign) const;
  // The projection whose near plane is the clip plane (camera space); the plain projection when
  // the plane passes through the eye (or the result would not be finite).
  static engine::Matrix4x4 CalculateObliqueMatrix(const engine::Matrix4x4& projection, engine::Vector4 clipPlane);
  static float Sgn(float a) { return a > 0 ? 1.0f : (a < 0 ? -1.0f : 0.0f); }

 private:
  engine::Ref<engine::RenderTexture> GetRenderTexture(const engine::Camera& c);
  void RenderReflectionFor(engine::Camera& c, engine::Camera& reflectionCamera);
  // Gives the target back, first taking it off the reflection camera and its store action.
  void ReleaseTarget();

  engine::Ref<engine::RenderTexture> m_renderTexture;
  engine::Ref<engine::Camera> m_reflectionCamera;
};

}  // namespace QelGame
