/*
 * Publishes a map's settings as global shader state in independent steps: lights with shadows and
 * bloom, lightmap grading, fog, then optionally the sky. The uniforms are global and a step with a
 * missing record returns early or skips its block, so values published earlier stay in force until
 * something overwrites them. MapRootKeyFrame drives the same path per frame by writing its colour
 * into the map's fog before calling Apply.
 */
#include "render/MapRootInfo.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Shader.h"
#include "foundation/EditorEnvironment.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

// Clones the record itself rather than the pointer, so editing the fog of a copied map leaves the
// source map's fog alone.
template <class T>
std::shared_ptr<T> CopyOf(const std::shared_ptr<T>& p) {
  return p ? std::make_shared<T>(*p) : nullptr;
}

// A w of 0 marks a direction in homogeneous coordinates, which a translation does not move.
engine::Vector4 Direction(engine::Vector3 v) { return {v.x, v.y, v.z, 0}; }
engine::Vector4 AsVector(engine::Color c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// A member left out of this list would silently start from its default in the copy, so a new field
// must be added here too. Only the five records go through CopyOf.
MapRootInfo::MapRootInfo(const MapRootInfo& other)
    : MonoBehaviour(other),
      showRect(other.showRect),
      length(other.length),
      width(other.width),
      offsetX(other.offsetX),
      offsetY(other.offsetY),
      globalDiffuseAmbient(other.globalDiffuseAmbient),
      globalDiffuseLightColor(other.globalDiffuseLightColor),
      worldLightDirection(other.worldLightDirection),
      worldLightAngle(other.worldLightAngle),
      worldLightDirection2(other.worldLightDirection2),
      worldLightAngle2(other.worldLightAngle2),
      shadowColor(other.shadowColor),
      realtimeShadowSetting(CopyOf(other.realtimeShadowSetting)),
      shadowDirection(other.shadowDirection),
      shadowAngle(other.shadowAngle),
      shadowEnable(other.shadowEnable),
      lightmapsColorGrading(CopyOf(other.lightmapsColorGrading)),
      fog(CopyOf(other.fog)),
      depthBloom(CopyOf(other.depthBloom)),
      rain(CopyOf(other.rain)),
      updateSkybox(other.updateSkybox),
      ambientMode(other.ambientMode),
      envCubemap(other.envCubemap),
      skyboxMaterial(other.skyboxMaterial),
      pbrLevel(other.pbrLevel) {}

// Angle 90 with direction 0 gives about (0, 1, 0), straight up; angle 0 with direction 90 gives
// about (-1, 0, 0).
engine::Vector3 MapRootInfo::CalculateDirection(float angle, float direction) {
  constexpr float kDegToRad = 0.017453292f;
  const float a = angle * kDegToRad;
  const float d = direction * kDegToRad;
  const engine::Vector3 v{-std::cos(a) * std::sin(d), std::sin(a), -std::cos(a) * std::cos(d)};
  const float length = v.magnitude();
  // The formula already yields unit length apart from rounding. The comparison is also false for a
  // NaN length, so an infinite or NaN input ends as the zero vector.
  return length > 1e-5f ? v / length : engine::Vector3::zero();
}

void MapRootInfo::Apply() {
  UpdateLightUniforms();
  UpdateLightmapsColorGradingUniforms();
  UpdateFogUniforms();
  // Without updateSkybox the ambient mode, skybox and cube of whatever was applied before stay in
  // place.
  if (updateSkybox) {
    engine::RenderSettings::set_ambientMode(ambientMode);
    engine::RenderSettings::set_skybox(skyboxMaterial);
    engine::Shader::SetGlobalTexture(ShaderIDs::Get().EnvCube, envCubemap);
  }
}

void MapRootInfo::UpdateLightUniforms() {
  using engine::Shader;
  const ShaderIDs& ids = ShaderIDs::Get();
  Shader::SetGlobalVector(ids.GroundLightDirection, Direction(CalculateDirection(worldLightAngle, worldLightDirection)));
  Shader::SetGlobalVector(ids.GroundLightDirection2,
                          Direction(CalculateDirection(worldLightAngle2, worldLightDirection2)));
  // The shadow direction is negated, unlike the two ground lights: the default angle of 90
  // publishes about (0, -1, 0). In the art editor this uniform keeps the value it already has.
  if (!EditorEnvironment::isArtEditor())
    Shader::SetGlobalVector(ids.GlobalLightDirection, Direction(-CalculateDirection(shadowAngle, shadowDirection)));
  Shader::SetGlobalVector(ids.SceneShadowColor, AsVector(shadowColor));
  // The local shared pointer keeps the record alive while its fields are read, even if the member
  // is replaced meanwhile.
  if (const auto s = realtimeShadowSetting) {
    // Edges go out squared and weighted; the defaults 25, 30, 10 and rate 3 give (625, 1440, 350,
    // 0.33).
    Shader::SetGlobalVector(ids.RealtimeShadowParams0,
                            {s->normalEdge * s->normalEdge, s->aboveEdge * s->aboveEdge * 1.6f,
                             s->belowEdge * s->belowEdge * 3.5f, s->aboveRate / s->aboveEdge * 3.3f});
    Shader::SetGlobalFloat(ids.RealtimeShadowBlurRadius, s->blurRadius);
    // The first two components sum to 1: the default alpha of 0.8 publishes 0.8 and 0.2.
    Shader::SetGlobalVector(ids.RealtimeShadowParams1, {s->entityShadowAlpha, 1 - s->entityShadowAlpha,
                                                        s->entityShadowCombine ? 0.4f : 0.0f, 0});
  }
  if (const auto b = depthBloom) {
    Shader::SetGlobalFloat(ids.DepthBloomLimit, b->limit);
    Shader::SetGlobalFloat(ids.DepthBloomDistanceChange, b->distanceChange * 0.01f);
    Shader::SetGlobalFloat(ids.DepthBloomExposure, b->exposure);
  }
}

void MapRootInfo::UpdateLightmapsColorGradingUniforms() {
  const auto g = lightmapsColorGrading;
  if (!g) return;
  using engine::Shader;
  const ShaderIDs& ids = ShaderIDs::Get();
  // Percent becomes a fraction, so a level of 80 is published as 0.8; the two colours below go out
  // unscaled.
  Shader::SetGlobalFloat(ids.LightmapInBlack, g->inBlack * 0.01f);
  Shader::SetGlobalFloat(ids.LightmapOutBlack, g->outBlack * 0.01f);
  Shader::SetGlobalFloat(ids.LightmapInWhite, g->inWhite * 0.01f);
  Shader::SetGlobalFloat(ids.LightmapOutWhite, g->outWhite * 0.01f);
  Shader::SetGlobalFloat(ids.LightmapGamma, g->gamma * 0.01f);
  Shader::SetGlobalColor(ids.LightmapColorScale, g->colorScale);
  Shader::SetGlobalColor(ids.LightmapColorAdd, g->colorAdd);
}

void MapRootInfo::UpdateFogUniforms() {
  const auto f = fog;
  if (!f) return;
  using engine::Shader;
  const ShaderIDs& ids = ShaderIDs::Get();
  const float h = f->height;
  const float s = f->heightStart;
  // Disabled fog publishes zero densities instead of returning early, which clears the densities a
  // previous map left behind. Enabled, the default heightDensity of 5 becomes 0.005.
  const float dh = f->enable ? f->heightDensity * 0.001f : 0.0f;
  const float dd = f->enable ? f->distanceDensity * 0.001f : 0.0f;
  // The second component is the top of the range: height 10 with heightStart 2 gives 12. The same
  // four values are repeated below as separate floats, so a change to one form must be made to
  // both.
  Shader::SetGlobalVector(ids.FogParams, {h, h + s, dh, dd});
  // The fourth component carries reduction, so the fog colour's own alpha is not published.
  Shader::SetGlobalVector(ids.FogColor, {f->color.r, f->color.g, f->color.b, f->reduction});
  Shader::SetGlobalFloat(ids.FogHeightMax, h + s);
  Shader::SetGlobalFloat(ids.FogHeight, h);
  Shader::SetGlobalFloat(ids.FogHeightDensity, dh);
  Shader::SetGlobalFloat(ids.FogDistanceDensity, dd);
  Shader::SetGlobalFloat(ids.FogReduction, f->reduction);
}

void MapRootKeyFrame::Update() {
  if (!isEnabled) return;
  if (!mapRootInfo) {
    mapRootInfo = engine::FindObjectOfType<MapRootInfo>();
    // Seeding color here keeps the default white from overwriting the map's fog on the next frame.
    // This frame only picks the map up; applying starts with the next Update. A map assigned from
    // outside skips the seeding.
    if (mapRootInfo && mapRootInfo->fog) color = mapRootInfo->fog->color;
    return;
  }
  if (mapRootInfo->fog) mapRootInfo->fog->color = color;
  mapRootInfo->Apply();
}

}  // namespace QelGame
