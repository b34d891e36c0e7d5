// Lua exports of the map environment: the six records field by field (made by their
// constructors; a record field of MapRootInfo may be set to nil), MapRootInfo's fields, Apply,
// CalculateDirection and the two active-map statics, MapRootKeyFrame, MapDepthTextureMode and
// MapFarClipMode. The three publishing steps of Apply are not exported.
#include "luabind/engine/EngineExports.h"
#include "render/MapRootInfo.h"
#include "render/RenderExports.h"

namespace QelGame {

// The quoted names are what scripts use, while the member pointers are checked by the compiler:
// renaming a C++ member is harmless to scripts as long as its string stays. Writing a field only
// changes the stored value; shaders see it after the next Apply.
void RegisterMapRootInfoExports(luabind::Registry& r) {
  using S = RealtimeShadowSetting;
  // The edges are squared on publishing, so raising normalEdge from 25 to 30 moves its uniform
  // from 625 to 900. aboveEdge feeds two components, once squared and once as the divisor of
  // aboveRate.
  r.Class<S>("QelGame.RealtimeShadowSetting")
      .Ctor<>()
      .Field("blurRadius", &S::blurRadius)
      .Field("normalEdge", &S::normalEdge)
      .Field("belowEdge", &S::belowEdge)
      .Field("aboveEdge", &S::aboveEdge)
      .Field("aboveRate", &S::aboveRate)
      .Field("entityShadowAlpha", &S::entityShadowAlpha)
      .Field("entityShadowCombine", &S::entityShadowCombine);
  using G = LightmapsColorGrading;
  // Scripts work in percent here: an inWhite of 80 reaches the shader as 0.8, while colorScale and
  // colorAdd arrive as written.
  r.Class<G>("QelGame.LightmapsColorGrading")
      .Ctor<>()
      .Field("enable", &G::enable)
      .Field("inBlack", &G::inBlack)
      .Field("outBlack", &G::outBlack)
      .Field("inWhite", &G::inWhite)
      .Field("outWhite", &G::outWhite)
      .Field("gamma", &G::gamma)
      .Field("colorScale", &G::colorScale)
      .Field("colorAdd", &G::colorAdd);
  // Setting enable to false publishes zero densities on the next Apply and so turns them off.
  // Setting the map's fog to nil instead leaves the last published fog uniforms standing.
  r.Class<Fog>("QelGame.Fog")
      .Ctor<>()
      .Field("enable", &Fog::enable)
      .Field("height", &Fog::height)
      .Field("heightStart", &Fog::heightStart)
      .Field("heightDensity", &Fog::heightDensity)
      .Field("distanceDensity", &Fog::distanceDensity)
      .Field("reduction", &Fog::reduction)
      .Field("color", &Fog::color);
  // There is no enable switch: while the map holds this record, Apply publishes it. Only
  // distanceChange is scaled, with 1 becoming 0.01.
  r.Class<DepthBloom>("QelGame.DepthBloom")
      .Ctor<>()
      .Field("limit", &DepthBloom::limit)
      .Field("distanceChange", &DepthBloom::distanceChange)
      .Field("exposure", &DepthBloom::exposure);
  // Edits to these fields change no uniform through Apply, but they do travel with a copied
  // MapRootInfo, which clones the record.
  r.Class<Rain>("QelGame.Rain")
      .Ctor<>()
      .Field("bumpedMap", &Rain::bumpedMap)
      .Field("rate", &Rain::rate)
      .Field("waveSpeed1", &Rain::waveSpeed1)
      .Field("waveSpeed2", &Rain::waveSpeed2)
      .Field("waveScale1", &Rain::waveScale1)
      .Field("waveScale2", &Rain::waveScale2)
      .Field("waveBump", &Rain::waveBump)
      .Field("bright", &Rain::bright)
      .Field("shininess", &Rain::shininess)
      .Field("colorScale", &Rain::colorScale)
      .Field("colorAdd", &Rain::colorAdd);
  // MapRootInfo has no field of this type, so a script that makes one must keep hold of it itself.
  r.Class<Snow>("QelGame.Snow").Ctor<>().Field("rate", &Snow::rate);


  using M = MapRootInfo;
  // No constructor is bound, unlike the records above. After a batch of edits one Apply call
  // publishes them together. Changing showRect, the size and offset fields, the two globalDiffuse
  // colours, shadowEnable, rain or pbrLevel alters nothing Apply publishes. The active-map statics
  // go through accessors because their storage is private, and setting one does not apply that
  // map.
  r.Class<M>("QelGame.MapRootInfo")
      .Base<engine::MonoBehaviour>()
      .Field("showRect", &M::showRect)
      .Field("length", &M::length)
      .Field("width", &M::width)
      .Field("offsetX", &M::offsetX)
      .Field("offsetY", &M::offsetY)
      .Field("globalDiffuseAmbient", &M::globalDiffuseAmbient)
      .Field("globalDiffuseLightColor", &M::globalDiffuseLightColor)
      .Field("worldLightDirection", &M::worldLightDirection)
      .Field("worldLightAngle", &M::worldLightAngle)
      .Field("worldLightDirection2", &M::worldLightDirection2)
      .Field("worldLightAngle2", &M::worldLightAngle2)
      .Field("shadowColor", &M::shadowColor)
      .Field("realtimeShadowSetting", &M::realtimeShadowSetting)
      .Field("shadowDirection", &M::shadowDirection)
      .Field("shadowAngle", &M::shadowAngle)
      .Field("shadowEnable", &M::shadowEnable)
      .Field("lightmapsColorGrading", &M::lightmapsColorGrading)
      .Field("fog", &M::fog)
      .Field("depthBloom", &M::depthBloom)
      .Field("rain", &M::rain)
      .StaticProperty("activeMapRootInfo", &M::activeMapRootInfo, &M::set_activeMapRootInfo)
      .StaticProperty("activeMapRootInfoUI", &M::activeMapRootInfoUI, &M::set_activeMapRootInfoUI)
      .Field("updateSkybox", &M::updateSkybox)
      .Field("ambientMode", &M::ambientMode)
      .Field("envCubemap", &M::envCubemap)
      .Field("skyboxMaterial", &M::skyboxMaterial)
      .Field("pbrLevel", &M::pbrLevel)
      .Method("Apply", &M::Apply)
      .StaticMethod("CalculateDirection", &M::CalculateDirection);
  // The name repeats the one given to Class above; the two must be changed together, as for each
  // component below.
  luabind::ExportComponentType<M>(r, "QelGame.MapRootInfo");

  // modeName starts empty and is stored as given, with no check against a list of known modes.
  r.Class<MapDepthTextureMode>("QelGame.MapDepthTextureMode")
      .Base<engine::MonoBehaviour>()
      .Field("modeName", &MapDepthTextureMode::modeName);
  luabind::ExportComponentType<MapDepthTextureMode>(r, "QelGame.MapDepthTextureMode");
  // Kept as a separate type from MapDepthTextureMode although the shape is the same, so one object
  // can carry both and each is found by its own type.
  r.Class<MapFarClipMode>("QelGame.MapFarClipMode")
      .Base<engine::MonoBehaviour>()
      .Field("modeName", &MapFarClipMode::modeName);
  luabind::ExportComponentType<MapFarClipMode>(r, "QelGame.MapFarClipMode");

  using K = MapRootKeyFrame;
  // Update is not exported; scripts steer it through isEnabled. Leaving mapRootInfo nil lets it
  // find a map and take over that map's fog colour. A script that assigns mapRootInfo itself
  // should set color first, since the default white is otherwise written into the fog on the next
  // enabled frame.
  r.Class<K>("QelGame.MapRootKeyFrame")
      .Base<engine::MonoBehaviour>()
      .Field("mapRootInfo", &K::mapRootInfo)
      .Field("distanceStart", &K::distanceStart)
      .Field("distanceEnd", &K::distanceEnd)
      .Field("distanceFogRate", &K::distanceFogRate)
      .Field("enableHeightFog", &K::enableHeightFog)
      .Field("heightStart", &K::heightStart)
      .Field("heightEnd", &K::heightEnd)
      .Field("heightFogRate", &K::heightFogRate)
      .Field("color", &K::color)
      .Field("isEnabled", &K::isEnabled);
  luabind::ExportComponentType<K>(r, "QelGame.MapRootKeyFrame");
}

}  // namespace QelGame
