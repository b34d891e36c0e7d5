/*
 * Keeps one table of value and name pairs per enumeration and answers both kinds of query from it.
 * The All functions return the table's first column through Values, which copies it once into
 * static storage. The ToString overloads search the same table through NameOf. A new enumerator
 * therefore needs a row here, at its place in value order, or it is missing from the list and its
 * name comes back empty.
 */
#include "engine/GraphicsFormats.h"

#include <algorithm>
#include <array>
#include <utility>

namespace engine {
namespace {

template <class E>
using NameTable = std::span<const std::pair<E, std::string_view>>;

// Row order is the order AllTextureFormats reports, since nothing sorts it later. The enumeration
// starts at 1, so a zero cast to TextureFormat has no row and gets an empty name.
constexpr std::pair<TextureFormat, std::string_view> kTextureFormats[] = {
    {TextureFormat::Alpha8, "Alpha8"},         {TextureFormat::ARGB4444, "ARGB4444"},
    {TextureFormat::RGB24, "RGB24"},           {TextureFormat::RGBA32, "RGBA32"},
    {TextureFormat::ARGB32, "ARGB32"},         {TextureFormat::RGB565, "RGB565"},
    {TextureFormat::R16, "R16"},               {TextureFormat::R8, "R8"},
    {TextureFormat::RG16, "RG16"},             {TextureFormat::BGRA32, "BGRA32"},
    {TextureFormat::RHalf, "RHalf"},           {TextureFormat::RGHalf, "RGHalf"},
    {TextureFormat::RGBAHalf, "RGBAHalf"},     {TextureFormat::RFloat, "RFloat"},
    {TextureFormat::RGFloat, "RGFloat"},       {TextureFormat::RGBAFloat, "RGBAFloat"},
    {TextureFormat::DXT1, "DXT1"},             {TextureFormat::DXT5, "DXT5"},
    {TextureFormat::ETC_RGB4, "ETC_RGB4"},     {TextureFormat::ETC2_RGB, "ETC2_RGB"},
    {TextureFormat::ETC2_RGBA8, "ETC2_RGBA8"}, {TextureFormat::ASTC_4x4, "ASTC_4x4"},
    {TextureFormat::ASTC_6x6, "ASTC_6x6"},     {TextureFormat::ASTC_8x8, "ASTC_8x8"},
};

// Some names also occur in the texture format table with other values: "ARGB32" is 0 here but 5
// there. A name alone doesn't tell which enumeration it came from.
constexpr std::pair<RenderTextureFormat, std::string_view> kRenderTextureFormats[] = {
    {RenderTextureFormat::ARGB32, "ARGB32"},
    {RenderTextureFormat::Depth, "Depth"},
    {RenderTextureFormat::ARGBHalf, "ARGBHalf"},
    {RenderTextureFormat::Shadowmap, "Shadowmap"},
    {RenderTextureFormat::RGB565, "RGB565"},
    {RenderTextureFormat::ARGB4444, "ARGB4444"},
    {RenderTextureFormat::ARGB1555, "ARGB1555"},
    {RenderTextureFormat::Default, "Default"},
    {RenderTextureFormat::ARGB2101010, "ARGB2101010"},
    {RenderTextureFormat::DefaultHDR, "DefaultHDR"},
    {RenderTextureFormat::ARGB64, "ARGB64"},
    {RenderTextureFormat::ARGBFloat, "ARGBFloat"},
    {RenderTextureFormat::RGFloat, "RGFloat"},
    {RenderTextureFormat::RGHalf, "RGHalf"},
    {RenderTextureFormat::RFloat, "RFloat"},
    {RenderTextureFormat::RHalf, "RHalf"},
    {RenderTextureFormat::R8, "R8"},
    {RenderTextureFormat::BGRA32, "BGRA32"},
    {RenderTextureFormat::RGB111110Float, "RGB111110Float"},
    {RenderTextureFormat::RG16, "RG16"},
    {RenderTextureFormat::R16, "R16"},
};

// None has a row of its own, so walks over AllGraphicsFormats meet it first and its name is
// "None", distinct from the empty result for an unknown value.
constexpr std::pair<GraphicsFormat, std::string_view> kGraphicsFormats[] = {
    {GraphicsFormat::None, "None"},
    {GraphicsFormat::R8_UNorm, "R8_UNorm"},
    {GraphicsFormat::R8G8_UNorm, "R8G8_UNorm"},
    {GraphicsFormat::R8G8B8A8_UNorm, "R8G8B8A8_UNorm"},
    {GraphicsFormat::R8G8B8A8_SRGB, "R8G8B8A8_SRGB"},
    {GraphicsFormat::B8G8R8A8_UNorm, "B8G8R8A8_UNorm"},
    {GraphicsFormat::R16_SFloat, "R16_SFloat"},
    {GraphicsFormat::R16G16B16A16_SFloat, "R16G16B16A16_SFloat"},
    {GraphicsFormat::R32_SFloat, "R32_SFloat"},
    {GraphicsFormat::R32G32B32A32_SFloat, "R32G32B32A32_SFloat"},
    {GraphicsFormat::D16_UNorm, "D16_UNorm"},
    {GraphicsFormat::D24_UNorm_S8_UInt, "D24_UNorm_S8_UInt"},
    {GraphicsFormat::D32_SFloat, "D32_SFloat"},
    {GraphicsFormat::RGBA_DXT1_UNorm, "RGBA_DXT1_UNorm"},
    {GraphicsFormat::RGBA_DXT5_UNorm, "RGBA_DXT5_UNorm"},
    {GraphicsFormat::RGB_ETC2_UNorm, "RGB_ETC2_UNorm"},
    {GraphicsFormat::RGBA_ETC2_UNorm, "RGBA_ETC2_UNorm"},
    {GraphicsFormat::RGBA_ASTC4X4_UNorm, "RGBA_ASTC4X4_UNorm"},
    {GraphicsFormat::RGBA_ASTC8X8_UNorm, "RGBA_ASTC8X8_UNorm"},
};

// Usages are consecutive numbers, not bit flags: Linear (1) or-ed with Render (2) would give 3,
// which is Blend. Each usage has to be handled on its own.
constexpr std::pair<FormatUsage, std::string_view> kFormatUsages[] = {
    {FormatUsage::Sample, "Sample"}, {FormatUsage::Linear, "Linear"},     {FormatUsage::Render, "Render"},
    {FormatUsage::Blend, "Blend"},   {FormatUsage::LoadStore, "LoadStore"}, {FormatUsage::MSAA2x, "MSAA2x"},
    {FormatUsage::MSAA4x, "MSAA4x"}, {FormatUsage::MSAA8x, "MSAA8x"},
};

// Deduces the enumeration and row count from the array, so the result's length follows the table
// when rows are added.
template <class E, std::size_t N>
std::span<const E> Values(const std::pair<E, std::string_view> (&table)[N]) {
  // Built on the first call and kept for the program's life, which is why the returned span stays
  // valid. There is one such static per pair of E and N, not per table: a second table with the
  // same enumeration and length would get the first one's values.
  static const auto values = [&] {
    std::array<E, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = table[i].first;
    return v;
  }();
  return values;
}

// Linear search by value, so it doesn't depend on row order or on values being contiguous. The
// returned view points at a string literal and never dangles.
template <class E>
std::string_view NameOf(NameTable<E> table, E value) {
  auto it = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == value; });
  return it == table.end() ? std::string_view{} : it->second;
}

}  // namespace

std::span<const TextureFormat> AllTextureFormats() { return Values(kTextureFormats); }
std::span<const RenderTextureFormat> AllRenderTextureFormats() { return Values(kRenderTextureFormats); }
std::span<const GraphicsFormat> AllGraphicsFormats() { return Values(kGraphicsFormats); }
std::span<const FormatUsage> AllFormatUsages() { return Values(kFormatUsages); }

// The enumeration is given explicitly because it can't be deduced through the conversion from
// array to span; without it the call wouldn't compile.
std::string_view ToString(TextureFormat f) { return NameOf<TextureFormat>(kTextureFormats, f); }
std::string_view ToString(RenderTextureFormat f) { return NameOf<RenderTextureFormat>(kRenderTextureFormats, f); }
std::string_view ToString(GraphicsFormat f) { return NameOf<GraphicsFormat>(kGraphicsFormats, f); }
std::string_view ToString(FormatUsage u) { return NameOf<FormatUsage>(kFormatUsages, u); }

}  // namespace engine
