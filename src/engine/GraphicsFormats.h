// Texture, render-texture and graphics formats of the headless engine, with their names and
// the list of each enumeration's values in value order (what format reports walk).
#pragma once

#include <span>
#include <string_view>

namespace engine {

enum class TextureFormat : int {
  Alpha8 = 1,
  ARGB4444,
  RGB24,
  RGBA32,
  ARGB32,
  RGB565,
  R16,
  R8,
  RG16,
  BGRA32,
  RHalf,
  RGHalf,
  RGBAHalf,
  RFloat,
  RGFloat,
  RGBAFloat,
  DXT1,
  DXT5,
  ETC_RGB4,
  ETC2_RGB,
  ETC2_RGBA8,
  ASTC_4x4,
  ASTC_6x6,
  ASTC_8x8,
};

enum class RenderTextureFormat : int {
  ARGB32 = 0,
  Depth,
  ARGBHalf,
  Shadowmap,
  RGB565,
  ARGB4444,
  ARGB1555,
  Default,
  ARGB2101010,
  DefaultHDR,
  ARGB64,
  ARGBFloat,
  RGFloat,
  RGHalf,
  RFloat,
  RHalf,
  R8,
  BGRA32,
  RGB111110Float,
  RG16,
  R16,
};

enum class GraphicsFormat : int {
  None = 0,
  R8_UNorm,
  R8G8_UNorm,
  R8G8B8A8_UNorm,
  R8G8B8A8_SRGB,
  B8G8R8A8_UNorm,
  R16_SFloat,
  R16G16B16A16_SFloat,
  R32_SFloat,
  R32G32B32A32_SFloat,
  D16_UNorm,
  D24_UNorm_S8_UInt,
  D32_SFloat,
  RGBA_DXT1_UNorm,
  RGBA_DXT5_UNorm,
  RGB_ETC2_UNorm,
  RGBA_ETC2_UNorm,
  RGBA_ASTC4X4_UNorm,
  RGBA_ASTC8X8_UNorm,
};

enum class FormatUsage : int {
  Sample = 0,
  Linear,
  Render,
  Blend,
  LoadStore,
  MSAA2x,
  MSAA4x,
  MSAA8x,
};

// Every value of each enumeration, in value order.
std::span<const TextureFormat> AllTextureFormats();
std::span<const RenderTextureFormat> AllRenderTextureFormats();
std::span<const GraphicsFormat> AllGraphicsFormats();
std::span<const FormatUsage> AllFormatUsages();

// The value's name ("RGBA32"); "" for a value outside the enumeration.
std::string_view ToString(TextureFormat f);
std::string_view ToString(RenderTextureFormat f);
std::string_view ToString(GraphicsFormat f);
std::string_view ToString(FormatUsage u);

}  // namespace engine
