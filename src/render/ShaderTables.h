// The constant tables of the shaders: property ids (ShaderIDs), keyword texts (ShaderKeywords),
// shader names (ShaderName) and the scene-colour blend modes (ShaderGlobalColorBlend). Names and
// misspellings are the content's ("_QEL_APLHA_TO_MASK", "DISPLAY_SHAODW_ENTITY_ON"). Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace QelGame {

// Field and property name of every id, in declaration order: the property name without its
// leading underscore, except ModelEffectCtrl1 and ModelEffectCtrl2 ("_BVEffect1", "_BVEffect2").
#define QEL_SHADER_IDS(X) \
  X(MainTex, "_MainTex") \
  X(BloomTex, "_BloomTex") \
  X(BloomTex2, "_BloomTex2") \
  X(UpTex, "_UpTex") \
  X(CameraColorTexture, "_CameraColorTexture") \
  X(CameraDepthTexture, "_CameraDepthTexture") \
  X(ClipPanel, "_ClipPanel") \
  X(GlobalDefromTex, "_GlobalDefromTex") \
  X(GlobalStoneTex, "_GlobalStoneTex") \
  X(GlobalIceTex, "_GlobalIceTex") \
  X(DissolveTex, "_DissolveTex") \
  X(CustomTime, "_CustomTime") \
  X(MainColorArray_Num, "_MainColorArray_Num") \
  X(MainColorArray, "_MainColorArray") \
  X(EmissionColorAddArray_Num, "_EmissionColorAddArray_Num") \
  X(EmissionColorAddArray, "_EmissionColorAddArray") \
  X(EmissionColorMulArray_Num, "_EmissionColorMulArray_Num") \
  X(EmissionColorMulArray, "_EmissionColorMulArray") \
  X(AmplitudeParamArray_Num, "_AmplitudeParamArray_Num") \
  X(AmplitudeParamArray, "_AmplitudeParamArray") \
  X(LightCenterInfoL2, "_LightCenterInfoL2") \
  X(LightDepthTextureL1, "_LightDepthTextureL1") \
  X(LightDepthTextureL2b, "_LightDepthTextureL2b") \
  X(LightDepthTextureL2a, "_LightDepthTextureL2a") \
  X(LightViewProjectionL1, "_LightViewProjectionL1") \
  X(LightViewProjectionL2, "_LightViewProjectionL2") \
  X(LightPositionL1, "_LightPositionL1") \
  X(LightPositionL2, "_LightPositionL2") \
  X(LightFarReciprocal, "_LightFarReciprocal") \
  X(GroundLightDirection, "_GroundLightDirection") \
  X(GroundLightDirection2, "_GroundLightDirection2") \
  X(GlobalLightDirection, "_GlobalLightDirection") \
  X(SceneModelAmbient, "_SceneModelAmbient") \
  X(SceneModelLightColor, "_SceneModelLightColor") \
  X(SceneShadowColor, "_SceneShadowColor") \
  X(LightmapInBlack, "_LightmapInBlack") \
  X(LightmapOutBlack, "_LightmapOutBlack") \
  X(LightmapInWhite, "_LightmapInWhite") \
  X(LightmapOutWhite, "_LightmapOutWhite") \
  X(LightmapGamma, "_LightmapGamma") \
  X(LightmapColorScale, "_LightmapColorScale") \
  X(LightmapColorAdd, "_LightmapColorAdd") \
  X(ShadowStencilComp, "_ShadowStencilComp") \
  X(ShadowStencil, "_ShadowStencil") \
  X(ShadowStencilOp, "_ShadowStencilOp") \
  X(ShadowStencilReadMask, "_ShadowStencilReadMask") \
  X(StencilComp, "_StencilComp") \
  X(Stencil, "_Stencil") \
  X(StencilOp, "_StencilOp") \
  X(StencilReadMask, "_StencilReadMask") \
  X(StencilShadowAlpha, "_StencilShadowAlpha") \
  X(StencilShadowXZScale, "_StencilShadowXZScale") \
  X(WorldToStencilShadowLocal, "_WorldToStencilShadowLocal") \
  X(StencilShadowLocalToWorld, "_StencilShadowLocalToWorld") \
  X(UIPerspective0, "_UIPerspective0") \
  X(UIPerspective1, "_UIPerspective1") \
  X(RealtimeShadowBlurRadius, "_RealtimeShadowBlurRadius") \
  X(RealtimeShadowParams0, "_RealtimeShadowParams0") \
  X(RealtimeShadowParams1, "_RealtimeShadowParams1") \
  X(PreFrameProjView2, "_PreFrameProjView2") \
  X(PreFrameProjView1, "_PreFrameProjView1") \
  X(CurInvFrameProjView, "_CurInvFrameProjView") \
  X(UIUberTex, "_UIUberTex") \
  X(UIUberTex2, "_UIUberTex2") \
  X(AlphaToMask, "_AlphaToMask") \
  X(SceneColor, "_SceneColor") \
  X(HighLightColor, "_HighLightColor") \
  X(HighLightParams, "_HighLightParams") \
  X(ModelEffectCtrl1, "_BVEffect1") \
  X(ModelEffectCtrl2, "_BVEffect2") \
  X(RimColor, "_RimColor") \
  X(RimMainColor, "_RimMainColor") \
  X(RimInnerColor, "_RimInnerColor") \
  X(RimParam, "_RimParam") \
  X(BVRim, "_BVRim") \
  X(BVRimColor, "_BVRimColor") \
  X(BVRimMainColor, "_BVRimMainColor") \
  X(BVRimInnerColor, "_BVRimInnerColor") \
  X(BVRimParam, "_BVRimParam") \
  X(BVDissolveFactor, "_BVDissolveFactor") \
  X(DirDissolveClipPlane, "_DirDissolveClipPlane") \
  X(DirDissolveColorType, "_DirDissolveColorType") \
  X(DirDissolveParams, "_DirDissolveParams") \
  X(DirDissolveTexture, "_DirDissolveTexture") \
  X(DirDissolveTextureST, "_DirDissolveTextureST") \
  X(NormalColor, "_NormalColor") \
  X(WaveDistanceFactor, "_WaveDistanceFactor") \
  X(WaveTimeFactor, "_WaveTimeFactor") \
  X(WaveTotalFactor, "_WaveTotalFactor") \
  X(WaveWidth, "_WaveWidth") \
  X(CurWaveDis, "_CurWaveDis") \
  X(DistortTimeFactor, "_DistortTimeFactor") \
  X(DistortStrength, "_DistortStrength") \
  X(DistortBlurSize, "_DistortBlurSize") \
  X(DistortNoiseTex, "_DistortNoiseTex") \
  X(HSBPreColor, "_HSBPreColor") \
  X(HSBPow, "_HSBPow") \
  X(CMR, "_CMR") \
  X(CMG, "_CMG") \
  X(CMB, "_CMB") \
  X(CMR1, "_CMR1") \
  X(CMR2, "_CMR2") \
  X(CMR3, "_CMR3") \
  X(CMG1, "_CMG1") \
  X(CMG2, "_CMG2") \
  X(CMG3, "_CMG3") \
  X(CMB1, "_CMB1") \
  X(CMB2, "_CMB2") \
  X(CMB3, "_CMB3") \
  X(CarPaintTex, "_CarPaintTex") \
  X(RainRippleTex, "_RainRippleTex") \
  X(RainWaveTex, "_RainWaveTex") \
  X(RainWaveSpeed, "_RainWaveSpeed") \
  X(RainWaveScale, "_RainWaveScale") \
  X(RainParams, "_RainParams") \
  X(LastViewMatrix, "_LastViewMatrix") \
  X(PlayerPosition, "_PlayerPosition") \
  X(GrassAnimMaxDistance, "_GrassAnimMaxDistance") \
  X(GAVIXColor, "_GAVIXColor") \
  X(EnvCube, "_EnvCube") \
  X(DepthBloomLimit, "_DepthBloomLimit") \
  X(DepthBloomDistanceChange, "_DepthBloomDistanceChange") \
  X(DepthBloomExposure, "_DepthBloomExposure") \
  X(BloomIterations, "_BloomIterations") \
  X(FogParams, "_FogParams") \
  X(FogColor, "_FogColor") \
  X(FogHeightMax, "_FogHeightMax") \
  X(FogHeight, "_FogHeight") \
  X(FogHeightDensity, "_FogHeightDensity") \
  X(FogDistanceDensity, "_FogDistanceDensity") \
  X(FogReduction, "_FogReduction") \
  X(GrassColor, "_GrassColor") \
  X(DepthOffset, "_DepthOffset") \
  X(GPUSkinning_Params, "_GPUSkinning_Params") \
  X(GPUSkinning_Params2, "_GPUSkinning_Params2") \
  X(GPUSkinning_Size, "_GPUSkinning_Size") \
  X(GPUSkinning_Texture, "_GPUSkinning_Texture") \
  X(GPUSkinning_Texture2, "_GPUSkinning_Texture2") \
  X(GPUDynamicBoneTex, "_GPUDynamicBoneTex") \
  X(GPUSkinningBoneCount, "_GPUSkinningBoneCount") \
  X(FaceMask, "_FaceMask") \
  X(TimeParams, "_TimeParams") \
  X(FaceMaskColor, "_FaceMaskColor") \
  X(Mode, "_Mode") \
  X(Cull, "_Cull") \
  X(ColorMask, "_ColorMask") \
  X(Shadow, "_Shadow") \
  X(Cutoff, "_Cutoff") \
  X(SrcBlend, "_SrcBlend") \
  X(DstBlend, "_DstBlend") \
  X(ZWrite, "_ZWrite") \
  X(SceneFadeProgress, "_SceneFadeProgress")

// The engine's ids of the 152 property names. The table is filled once, in declaration order,
// the first time it is read (Get), so callers pass ids instead of names.
struct ShaderIDs {
// Turns every list entry into an int field. The fields are zero until filled, so a ShaderIDs made
// directly holds no usable ids; take the table from Get.
#define QEL_SHADER_ID_FIELD(field, name) int field = 0;
  // One new line in the list adds the field, the name and the id lookup together. Only kCount
  // below is kept by hand: if the list outgrows it, the array in Names() no longer compiles, but
  // if it is larger than the list, the array ends in null pointers without any error.
  QEL_SHADER_IDS(QEL_SHADER_ID_FIELD)
#undef QEL_SHADER_ID_FIELD

  static constexpr std::size_t kCount = 152;
  // Returns a reference to one shared table that lives until the program ends, so callers may keep
  // the reference. After the first call, reading an id costs no name lookup.
  static const ShaderIDs& Get();
  // The property names in declaration order.
  static const std::array<const char*, kCount>& Names();
};

// Keyword texts (texts, so enabling one never builds a temporary string).
struct ShaderKeywords {
  // Keywords are matched by their whole text, so each string has to equal the one in the shaders
  // exactly. The field name is only the C++ handle and often differs, as in this line. Unlike the
  // shader names further down, these strings are const.
  static inline const std::string ColorTexture = "_QEL_COLOR_TEXTURE";
  static inline const std::string DepthTexture = "_QEL_DEPTH_TEXTURE";
  static inline const std::string LastDepthTexture = "_QEL_LAST_DEPTH_TEXTURE";
  static inline const std::string QEL_FOG = "_QEL_FOG";
  static inline const std::string QEL_HEIGHT_FOG = "_QEL_HEIGHT_FOG";
  // This text and the one of QEL_ENV_COLOR_GRADING_OFF begin with four underscores, where the
  // neighbouring ones have a single one. Writing the text from the field name would give a
  // different keyword.
  static inline const std::string QEL_SHADOW_OFF = "____QEL_SHADOW_OFF";
  static inline const std::string QEL_SHADOW_SCENE = "_QEL_SHADOW_SCENE";
  static inline const std::string QEL_ENV_COLOR_GRADING_OFF = "____QEL_ENV_COLOR_GRADING_OFF";
  static inline const std::string QEL_FX_RAIN = "_QEL_FX_RAIN";
  static inline const std::string USE_ENNIX_FOG = "_USE_ENNIX_FOG";
  // From here on the text equals the field name, except for QEL_APLHA_TO_MASK and the two
  // self-shadow keywords at the end, which carry a leading underscore.
  static inline const std::string DISPLAY_SHADOW_OFF = "DISPLAY_SHADOW_OFF";
  // The four mask keywords are independent texts. Enabling one does not disable another, so code
  // that wants a single channel has to switch the other three off itself.
  static inline const std::string DISPLAY_SHADOW_MASK_R = "DISPLAY_SHADOW_MASK_R";
  static inline const std::string DISPLAY_SHADOW_MASK_G = "DISPLAY_SHADOW_MASK_G";
  static inline const std::string DISPLAY_SHADOW_MASK_B = "DISPLAY_SHADOW_MASK_B";
  static inline const std::string DISPLAY_SHADOW_MASK_A = "DISPLAY_SHADOW_MASK_A";
  static inline const std::string DISPLAY_NORMAL = "DISPLAY_NORMAL";
  static inline const std::string DISPLAY_TANGENT = "DISPLAY_TANGENT";
  static inline const std::string DISPLAY_SHAODW_ENTITY_ON = "DISPLAY_SHAODW_ENTITY_ON";
  // IS_UI, IS_UI_UBER and IS_UI_UBER_SWAP_Y begin alike but are three separate keywords: enabling
  // the longest does not enable the shorter ones.
  static inline const std::string IS_UI = "IS_UI";
  static inline const std::string IS_UI_UBER = "IS_UI_UBER";
  static inline const std::string IS_UI_UBER_SWAP_Y = "IS_UI_UBER_SWAP_Y";
  // Separate from IS_UI_UBER_SWAP_Y despite the shared ending; each has to be set on its own.
  static inline const std::string QEL_SWAP_Y = "QEL_SWAP_Y";
  // ShaderManager::InitGlobalUniforms disables this keyword and sets the AlphaToMask property to 0
  // in the same step. Code that changes one should keep the other in line with it.
  static inline const std::string QEL_APLHA_TO_MASK = "_QEL_APLHA_TO_MASK";
  static inline const std::string HIGH_LIGHT_ON = "HIGH_LIGHT_ON";
  // RIM and RIM_TEX are two keywords as well; neither implies the other.
  static inline const std::string RIM = "RIM";
  static inline const std::string RIM_TEX = "RIM_TEX";
  static inline const std::string WATERWAVE = "WATERWAVE";
  static inline const std::string DISTORT = "DISTORT";
  // This keyword and the next are not two states of one switch. Enabling one leaves the other as
  // it was, so both can be on, or neither, unless the caller sets the pair.
  static inline const std::string QEL_MODEL_SELF_SHADOW_OFF = "_QEL_MODEL_SELF_SHADOW_OFF";
  static inline const std::string QEL_MODEL_SELF_SHADOW = "_QEL_MODEL_SELF_SHADOW";
};

// Shader names (scripts may replace them).
struct ShaderName {
  // These strings are writable, and a new text counts only for lookups made after the change.
  // ShaderManager stores shared materials under the name they were requested by, so one made under
  // the old name stays in its table until Clear.
  static inline std::string QelBubble = "Hidden/Qel/Bubble";
  // ShaderManager::IsModelShaderName compares against its own literals, not against this field or
  // the next. Replacing the text here does not change which shaders count as model shaders.
  static inline std::string QelModelBaseStencilShadowOnly = "Hidden/Qel/ModelBaseStencilShadowOnly";
  static inline std::string QelModelBaseStencilShadow = "Hidden/Qel/ModelBaseStencilShadow";
  // Does not contain "Qel/Model", so IsModelShaderName returns false for it, unlike for the two
  // names above.
  static inline std::string QelStencilShadow = "Hidden/Qel/StencilShadow";
  // The only name of the five without the "Hidden/" prefix; the lookup needs the full path as
  // written.
  static inline std::string QelDepthClearGOWrapper = "Qel/DepthClearGOWrapper";
};

// How ShaderManager.SetGlobalColor blends into the scene colour.
struct ShaderGlobalColorBlend {
  // The modes are plain integers and SetGlobalColorBlend stores any value unchecked; one outside 2
  // to 4 behaves like Normal. ShaderManager's starting mode is written there as a literal 1, so
  // this value cannot change alone.
  static constexpr std::int32_t Normal = 1;
  // Adds per channel, then raises the result to at least 1: 0.7 + 0.6 stays 1.3, while 0.2 + 0.3
  // becomes 1.
  static constexpr std::int32_t Add = 2;
  // Multiplies per channel into the stored colour, so repeated calls compound: starting from 1,
  // two calls with 0.5 leave 0.25.
  static constexpr std::int32_t Mul = 3;
  // Keeps the smaller value of each channel: 0.8 and 0.3 blended with 0.5 and 0.6 give 0.5 and
  // 0.3. Repeating the same colour changes nothing, and this mode cannot brighten a channel; going
  // back up takes another mode.
  static constexpr std::int32_t Dark = 4;
};

}  // namespace QelGame
