// Lua exports of the engine's assets: textures, sprites, render textures, shaders, materials,
// fonts, text assets, audio clips, renderers and asset bundles with their requests, and the type
// objects of the asset types (Engine.Texture2D etc. passed where an asset type is asked for).
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/Graphics.h"
#include "engine/RenderTexture.h"
#include "engine/LineRenderer.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Shader.h"
#include "engine/SortingGroup.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/engine/PhysicsConvert.lua.h"

namespace luabind::detail {
namespace {

using engine::Color;
using engine::Object;
using engine::Ref;
using engine::Texture;
using engine::Texture2D;
using Bytes = std::vector<std::uint8_t>;
using Objects = std::vector<Ref<Object>>;

// Registers the three enums, then Texture as the shared base, then Texture2D, Sprite and
// RenderTexture. Where the engine function has optional arguments or overloads, a lambda fixes one
// argument list per form, because a plain member pointer would lose the defaults.
void RegisterTextures(Registry& r) {
  // The numbers are spelled out here and not taken from engine::TextureFormat, which the Texture2D
  // constructors below receive. If the C++ enum gains or renumbers a value, this table has to be
  // changed with it, or scripts will ask for another format than the one they name.
  r.Enum("Engine.TextureFormat", {{"Alpha8", 1},   {"ARGB4444", 2}, {"RGB24", 3},     {"RGBA32", 4},
                                  {"ARGB32", 5},   {"RGB565", 6},   {"R16", 7},       {"R8", 8},
                                  {"RG16", 9},     {"BGRA32", 10},  {"RHalf", 11},    {"RGHalf", 12},
                                  {"RGBAHalf", 13}, {"RFloat", 14}, {"RGFloat", 15},  {"RGBAFloat", 16}});
  // These are the values scripts assign to Texture.filterMode, so they have to agree with the type
  // that set_filterMode takes.
  r.Enum("Engine.FilterMode", {{"Point", 0}, {"Bilinear", 1}, {"Trilinear", 2}});
  // The same holds for Texture.wrapMode: a script writing Clamp sends 1, which the engine's enum
  // must read as Clamp too.
  r.Enum("Engine.TextureWrapMode", {{"Repeat", 0}, {"Clamp", 1}, {"Mirror", 2}, {"MirrorOnce", 3}});

  // Texture2D and RenderTexture name this class as their base, so the size, filter and wrap
  // properties are declared once here. Scripts may change filterMode and wrapMode, while width,
  // height and isReadable have no setter.
  r.Class<Texture>("Engine.Texture")
      .Base<Object>()
      .Property("width", &Texture::width)
      .Property("height", &Texture::height)
      .Property("filterMode", &Texture::filterMode, &Texture::set_filterMode)
      .Property("wrapMode", &Texture::wrapMode, &Texture::set_wrapMode)
      .Property("isReadable", &Texture::isReadable);

  // Construction goes through Texture2D::Create with two, four or five arguments; the format is
  // therefore given together with mipChain. The shorter forms leave the remaining choices to the
  // defaults of Create, so changing those defaults in the engine changes what scripts get.
  r.Class<Texture2D>("Engine.Texture2D")
      .Base<Texture>()
      .CtorWith([](int w, int h) { return Texture2D::Create(w, h); })
      .CtorWith([](int w, int h, engine::TextureFormat f, bool mipChain) { return Texture2D::Create(w, h, f, mipChain); })
      .CtorWith([](int w, int h, engine::TextureFormat f, bool mipChain, bool linear) {
        // This is the form in which a script can choose linear itself; the two constructors above
        // leave it to the engine's default.
        return Texture2D::Create(w, h, f, mipChain, linear);
      })
      .Property("format", &Texture2D::format)
      .Property("mipmapCount", &Texture2D::mipmapCount)
      .Method("GetPixel", &Texture2D::GetPixel)
      .Method("SetPixel", &Texture2D::SetPixel)
      .Method("GetPixels", &Texture2D::GetPixels)
      .Method("SetPixels", [](Texture2D& t, const std::vector<Color>& c) { t.SetPixels(c); })
      .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
      .Method("Apply", [](Texture2D& t) { t.Apply(); })
      .Method("Apply", [](Texture2D& t, bool mips) { t.Apply(mips); })
      .Method("Apply", [](Texture2D& t, bool mips, bool noLongerReadable) { t.Apply(mips, noLongerReadable); })
      .Method("LoadImage", [](Texture2D& t, const Bytes& data) { return t.LoadImage(data); })
      .Method("LoadImage", [](Texture2D& t, const Bytes& data, bool markNonReadable) { return t.LoadImage(data, markNonReadable); })
      .Method("LoadRawTextureData", [](Texture2D& t, const Bytes& data) { return t.LoadRawTextureData(data); })
      .Method("GetRawTextureData", [](Texture2D& t) {
        // The engine's result is copied byte by byte into a vector, which is the type the binding
        // hands on. The script's data therefore stays apart from the texture: editing it changes
        // nothing until it is passed back, for instance to LoadRawTextureData.
        auto raw = t.GetRawTextureData();
        return Bytes(raw.begin(), raw.end());
      })
      .Method("EncodeToPNG", &Texture2D::EncodeToPNG)
      .Method("EncodeToJPG", [](const Texture2D& t) { return t.EncodeToJPG(); })
      .Method("EncodeToJPG", [](const Texture2D& t, int quality) { return t.EncodeToJPG(quality); })
      .Method("ReadPixels", &Texture2D::ReadPixels);

  // Sprites are made through the static Create and not through a constructor. Every property has a
  // getter and no setter, so a script that wants another rect, pivot or scale has to create a new
  // sprite.
  r.Class<engine::Sprite>("Engine.Sprite")
      .Base<Object>()
      .StaticMethod("Create", [](const Ref<Texture2D>& t, engine::Rect rect, engine::Vector2 pivot) {
        // Leaves pixels per unit to the engine's default.
        return engine::Sprite::Create(t, rect, pivot);
      })
      .StaticMethod("Create", [](const Ref<Texture2D>& t, engine::Rect rect, engine::Vector2 pivot, float ppu) {
        // Passes ppu on as given, with no check here for zero or negative values.
        return engine::Sprite::Create(t, rect, pivot, ppu);
      })
      .Property("texture", &engine::Sprite::texture)
      .Property("rect", &engine::Sprite::rect)
      .Property("textureRect", &engine::Sprite::textureRect)
      .Property("pivot", &engine::Sprite::pivot)
      .Property("pixelsPerUnit", &engine::Sprite::pixelsPerUnit);

  using engine::RenderTexture;
  // Scripts get no constructor here, just the GetTemporary and ReleaseTemporary pair, so a script
  // that takes a temporary texture has to hand it back itself. The active property is static:
  // setting it affects the whole program, and a script that changes it should keep the old value
  // and restore it afterwards.
  r.Class<RenderTexture>("Engine.RenderTexture")
      .Base<Texture>()
      .StaticMethod("GetTemporary", [](int w, int h) { return RenderTexture::GetTemporary(w, h); })
      .StaticMethod("GetTemporary", [](int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth); })
      .StaticMethod("ReleaseTemporary", &RenderTexture::ReleaseTemporary)
      .StaticProperty("active", &RenderTexture::active, &RenderTexture::set_active)
      .Property("depth", &RenderTexture::depth);
}

// Registers shaders, variant collections, materials and the renderers that use them. Shader and
// material values are mostly exported in pairs, one overload taking an integer id and one taking a
// name, and both reach the same property because the name is turned into its id.
void RegisterShading(Registry& r) {
  using engine::Material;
  using engine::Shader;
  // The global setters and getters are static, so their values are shared by the whole program and
  // not tied to one shader object. Most name forms call PropertyToID first: if "_Fade" has id 12,
  // SetGlobalFloat("_Fade", 0.5) becomes SetGlobalFloat(12, 0.5), and GetGlobalFloat(12) reads the
  // same value. SetGlobalTexture differs by handing the name to an engine overload. Code that sets
  // a value often can fetch the id once with PropertyToID and skip the lookup.
  r.Class<Shader>("Engine.Shader")
      .Base<Object>()
      .StaticMethod("Find", [](const std::string& name) { return Shader::Find(name); })
      .StaticMethod("PropertyToID", [](const std::string& name) { return Shader::PropertyToID(name); })
      .StaticMethod("EnableKeyword", &Shader::EnableKeyword)
      .StaticMethod("DisableKeyword", &Shader::DisableKeyword)
      .StaticMethod("IsKeywordEnabled", [](const std::string& k) { return Shader::IsKeywordEnabled(k); })
      .StaticMethod("SetGlobalTexture", [](int id, const Ref<Texture>& t) { Shader::SetGlobalTexture(id, t); })
      .StaticMethod("SetGlobalTexture", [](const std::string& n, const Ref<Texture>& t) { Shader::SetGlobalTexture(n, t); })
      .StaticMethod("GetGlobalTexture", [](int id) { return Shader::GetGlobalTexture(id); })
      .StaticMethod("GetGlobalTexture",
                    [](const std::string& n) { return Shader::GetGlobalTexture(Shader::PropertyToID(n)); })
      .StaticMethod("SetGlobalFloat", [](int id, float v) { Shader::SetGlobalFloat(id, v); })
      .StaticMethod("SetGlobalFloat", [](const std::string& n, float v) { Shader::SetGlobalFloat(Shader::PropertyToID(n), v); })
      .StaticMethod("SetGlobalVector", [](int id, engine::Vector4 v) { Shader::SetGlobalVector(id, v); })
      .StaticMethod("SetGlobalVector",
                    [](const std::string& n, engine::Vector4 v) { Shader::SetGlobalVector(Shader::PropertyToID(n), v); })
      .StaticMethod("GetGlobalFloat", [](int id) { return Shader::GetGlobalFloat(id); })
      .StaticMethod("GetGlobalFloat", [](const std::string& n) { return Shader::GetGlobalFloat(Shader::PropertyToID(n)); })
      .StaticMethod("GetGlobalVector", [](int id) { return Shader::GetGlobalVector(id); })
      .StaticMethod("GetGlobalVector",
                    [](const std::string& n) { return Shader::GetGlobalVector(Shader::PropertyToID(n)); })
      .StaticMethod("SetGlobalInt", [](int id, int v) { Shader::SetGlobalInt(id, v); })
      .StaticMethod("SetGlobalInt", [](const std::string& n, int v) { Shader::SetGlobalInt(Shader::PropertyToID(n), v); })
      .StaticMethod("GetGlobalInt", [](int id) { return Shader::GetGlobalInt(id); })
      .StaticMethod("GetGlobalInt", [](const std::string& n) { return Shader::GetGlobalInt(Shader::PropertyToID(n)); })
      .StaticMethod("SetGlobalColor", [](int id, Color c) { Shader::SetGlobalColor(id, c); })
      .StaticMethod("SetGlobalColor",
                    [](const std::string& n, Color c) { Shader::SetGlobalColor(Shader::PropertyToID(n), c); })
      .StaticMethod("GetGlobalColor", [](int id) { return Shader::GetGlobalColor(id); })
      .StaticMethod("GetGlobalColor", [](const std::string& n) { return Shader::GetGlobalColor(Shader::PropertyToID(n)); })
      .StaticMethod("SetGlobalMatrix", [](int id, const engine::Matrix4x4& m) { Shader::SetGlobalMatrix(id, m); })
      .StaticMethod("SetGlobalMatrix", [](const std::string& n, const engine::Matrix4x4& m) {
        // The matrix is taken by const reference and passed straight on; the name is resolved anew
        // on each call.
        Shader::SetGlobalMatrix(Shader::PropertyToID(n), m);
      })
      .StaticMethod("GetGlobalMatrix", [](int id) { return Shader::GetGlobalMatrix(id); })
      .StaticMethod("GetGlobalMatrix",
                    [](const std::string& n) { return Shader::GetGlobalMatrix(Shader::PropertyToID(n)); })
      .Property("passCount", &Shader::passCount)
      .Property("maximumLOD", &Shader::maximumLOD, &Shader::set_maximumLOD)
      .Property("renderQueue", &Shader::renderQueue)
      .Property("isSupported", &Shader::isSupported);

  // The counts and isWarmedUp are read-only, and WarmUp is the one action offered. A script can
  // test isWarmedUp before it calls WarmUp.
  r.Class<engine::ShaderVariantCollection>("Engine.ShaderVariantCollection")
      .Base<Object>()
      .Property("isWarmedUp", &engine::ShaderVariantCollection::isWarmedUp)
      .Property("shaderCount", &engine::ShaderVariantCollection::shaderCount)
      .Property("variantCount", &engine::ShaderVariantCollection::variantCount)
      .Method("WarmUp", &engine::ShaderVariantCollection::WarmUp);

  // Property values by id (integers) or by name (texts): ids are registered first.
  r.Class<Material>("Engine.Material")
      .Base<Object>()
      .CtorWith([](const Ref<Shader>& s) { return engine::New<Material>(s); })
      .CtorWith([](const Ref<Material>& m) -> Ref<Material> { return m ? engine::New<Material>(*m) : nullptr; })
      .Property("shader", &Material::shader, &Material::set_shader)
      .Property("renderQueue", &Material::renderQueue, &Material::set_renderQueue)
      .Property("color", &Material::color, &Material::set_color)
      .Property("mainTexture", &Material::mainTexture, &Material::set_mainTexture)
      .Property("shaderKeywords", &Material::shaderKeywords, &Material::set_shaderKeywords)
      .Method("GetTag", [](const Material& m, const std::string& tag) { return m.GetTag(tag); })
      .Method("EnableKeyword", &Material::EnableKeyword)
      .Method("DisableKeyword", &Material::DisableKeyword)
      .Method("IsKeywordEnabled", [](const Material& m, const std::string& k) { return m.IsKeywordEnabled(k); })
      .Method("HasProperty", [](const Material& m, int id) { return m.HasProperty(id); })
      .Method("HasProperty", [](const Material& m, const std::string& n) { return m.HasProperty(n); })
      .Method("SetFloat", [](Material& m, int id, float v) { m.SetFloat(id, v); })
      .Method("SetFloat", [](Material& m, const std::string& n, float v) { m.SetFloat(n, v); })
      .Method("GetFloat", [](const Material& m, int id) { return m.GetFloat(id); })
      .Method("GetFloat", [](const Material& m, const std::string& n) { return m.GetFloat(n); })
      .Method("SetColor", [](Material& m, int id, Color c) { m.SetColor(id, c); })
      .Method("SetColor", [](Material& m, const std::string& n, Color c) { m.SetColor(n, c); })
      .Method("GetColor", [](const Material& m, int id) { return m.GetColor(id); })
      .Method("GetColor", [](const Material& m, const std::string& n) { return m.GetColor(n); })
      .Method("SetVector", [](Material& m, int id, engine::Vector4 v) { m.SetVector(id, v); })
      .Method("SetVector", [](Material& m, const std::string& n, engine::Vector4 v) { m.SetVector(n, v); })
      .Method("GetVector", [](const Material& m, int id) { return m.GetVector(id); })
      .Method("GetVector", [](const Material& m, const std::string& n) { return m.GetVector(n); })
      .Method("SetTexture", [](Material& m, int id, const Ref<Texture>& t) { m.SetTexture(id, t); })
      .Method("SetTexture", [](Material& m, const std::string& n, const Ref<Texture>& t) { m.SetTexture(n, t); })
      .Method("GetTexture", [](const Material& m, int id) { return m.GetTexture(id); })
      .Method("GetTexture", [](const Material& m, const std::string& n) { return m.GetTexture(n); })
      .Method("CopyPropertiesFromMaterial", [](Material& m, const Ref<Material>& src) {
        // A null source is skipped because *src needs a real object, and the target material then
        // keeps its values. The copying constructor above guards the same case but answers with
        // null, so a script copying a missing material gets no material back.
        if (src) m.CopyPropertiesFromMaterial(*src);
      })
      .Property("passCount", &Material::passCount)
      .Method("SetPass", &Material::SetPass)
      .Method("GetPassName", &Material::GetPassName)
      .Method("FindPass", [](const Material& m, const std::string& n) { return m.FindPass(n); })
      .Method("SetInt", [](Material& m, int id, int v) { m.SetInt(id, v); })
      .Method("SetInt", [](Material& m, const std::string& n, int v) { m.SetInt(n, v); })
      .Method("GetInt", [](const Material& m, int id) { return m.GetInt(id); })
      .Method("GetInt", [](const Material& m, const std::string& n) { return m.GetInt(n); })
      .Method("SetMatrix", [](Material& m, int id, const engine::Matrix4x4& v) { m.SetMatrix(id, v); })
      .Method("SetMatrix", [](Material& m, const std::string& n, const engine::Matrix4x4& v) { m.SetMatrix(n, v); })
      .Method("GetMatrix", [](const Material& m, int id) { return m.GetMatrix(id); })
      .Method("GetMatrix", [](const Material& m, const std::string& n) { return m.GetMatrix(n); })
      .Method("SetVectorArray", [](Material& m, int id, const std::vector<engine::Vector4>& v) { m.SetVectorArray(id, v); })
      .Method("SetVectorArray", [](Material& m, const std::string& n, const std::vector<engine::Vector4>& v) {
        // SetFloat, SetColor and their like give the name to an engine overload, whereas the array
        // calls turn it into an id here and use the id form. A new array type should follow the
        // same pattern in both its setter and its getter, so that a value set by name can be read
        // by id.
        m.SetVectorArray(Shader::PropertyToID(n), v);
      })
      .Method("GetVectorArray", [](const Material& m, int id) { return m.GetVectorArray(id); })
      .Method("GetVectorArray",
              [](const Material& m, const std::string& n) { return m.GetVectorArray(Shader::PropertyToID(n)); })
      .Method("SetColorArray", [](Material& m, int id, const std::vector<Color>& v) { m.SetColorArray(id, v); })
      .Method("SetColorArray", [](Material& m, const std::string& n, const std::vector<Color>& v) {
        // Colours go through SetColorArray and not SetVectorArray, so the engine receives them as
        // Color values, just as in the id form above.
        m.SetColorArray(Shader::PropertyToID(n), v);
      })
      .Method("GetColorArray", [](const Material& m, int id) { return m.GetColorArray(id); })
      .Method("GetColorArray",
              [](const Material& m, const std::string& n) { return m.GetColorArray(Shader::PropertyToID(n)); })
      .Method("SetFloatArray", [](Material& m, int id, const std::vector<float>& v) { m.SetFloatArray(id, v); })
      .Method("SetFloatArray", [](Material& m, const std::string& n, const std::vector<float>& v) {
        // The vector's own length tells the engine how many floats there are; no separate count is
        // passed, and an empty list is handed on unchanged.
        m.SetFloatArray(Shader::PropertyToID(n), v);
      })
      .Method("GetFloatArray", [](const Material& m, int id) { return m.GetFloatArray(id); })
      .Method("GetFloatArray",
              [](const Material& m, const std::string& n) { return m.GetFloatArray(Shader::PropertyToID(n)); })
      .Method("SetTextureOffset", [](Material& m, const std::string& n, engine::Vector2 v) {
        // Texture offset and scale are exported by name alone, unlike the other values, so an
        // integer id from PropertyToID has no matching overload here. Give the texture property's
        // own name, the same one used with SetTexture.
        m.SetTextureOffset(Shader::PropertyToID(n), v);
      })
      .Method("GetTextureOffset",
              [](const Material& m, const std::string& n) { return m.GetTextureOffset(Shader::PropertyToID(n)); })
      .Method("SetTextureScale", [](Material& m, const std::string& n, engine::Vector2 v) {
        // Offset and scale are separate calls: setting one through these exports does not pass a
        // value for the other.
        m.SetTextureScale(Shader::PropertyToID(n), v);
      })
      .Method("GetTextureScale",
              [](const Material& m, const std::string& n) { return m.GetTextureScale(Shader::PropertyToID(n)); });

  using engine::Renderer;
  // The base is Component and not Behaviour, and enabled is exported on this class itself.
  // MeshRenderer, SkinnedMeshRenderer and LineRenderer name Renderer as their base, so a property
  // added here is meant for all three. The material properties are the shared ones, so a change
  // made to such a material shows on whatever else uses it.
  r.Class<Renderer>("Engine.Renderer")
      .Base<engine::Component>()
      .Property("enabled", &Renderer::enabled, &Renderer::set_enabled)
      .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::set_sharedMaterial)
      .Property("sharedMaterials", &Renderer::sharedMaterials, &Renderer::set_sharedMaterials)
      .Property("shadowCastingMode", &Renderer::shadowCastingMode, &Renderer::set_shadowCastingMode)
      .Property("receiveShadows", &Renderer::receiveShadows, &Renderer::set_receiveShadows)
      .Property("lightmapIndex", &Renderer::lightmapIndex, &Renderer::set_lightmapIndex)
      .Property("lightmapScaleOffset", &Renderer::lightmapScaleOffset, &Renderer::set_lightmapScaleOffset);
  // These are the values for Renderer.shadowCastingMode. They are written by hand, so they must
  // keep step with the engine's enum; On is 1 and ShadowsOnly is 3, which means the property can't
  // be treated as a plain yes or no.
  r.Enum("Engine.ShadowCastingMode", {{"Off", 0}, {"On", 1}, {"TwoSided", 2}, {"ShadowsOnly", 3}});
  // Unlike the renderers, this class is based on Behaviour. It sits here because it deals with
  // drawing order, and sortingOrder is both readable and writable.
  r.Class<engine::SortingGroup>("Engine.SortingGroup")
      .Base<engine::Behaviour>()
      .Property("sortingOrder", &engine::SortingGroup::sortingOrder, &engine::SortingGroup::set_sortingOrder);
  ExportComponentType<engine::SortingGroup>(r, "Engine.SortingGroup");
  // Adds no members of its own. The separate class gives scripts the type's own name, and the
  // component export further down refers to it.
  r.Class<engine::MeshRenderer>("Engine.MeshRenderer").Base<Renderer>();
  using engine::SkinnedMeshRenderer;
  // Both additions are writable: localBounds replaces the bounds as a whole, so a script that
  // wants to alter one part reads the value, changes it and assigns it back.
  r.Class<SkinnedMeshRenderer>("Engine.SkinnedMeshRenderer")
      .Base<Renderer>()
      .Property("updateWhenOffscreen", &SkinnedMeshRenderer::updateWhenOffscreen,
                &SkinnedMeshRenderer::set_updateWhenOffscreen)
      .Property("localBounds", &SkinnedMeshRenderer::localBounds, &SkinnedMeshRenderer::set_localBounds);
  using engine::LineRenderer;
  // The number of points is set through positionCount, and single points are then read or written
  // with GetPosition and SetPosition. A script building a line should set the count first, then
  // fill in the points.
  r.Class<LineRenderer>("Engine.LineRenderer")
      .Base<Renderer>()
      .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::set_positionCount)
      .Property("useWorldSpace", &LineRenderer::useWorldSpace, &LineRenderer::set_useWorldSpace)
      .Method("GetPosition", &LineRenderer::GetPosition)
      .Method("SetPosition", &LineRenderer::SetPosition);
  // Renderer is the shared base, and it alone passes false as the last argument; the three
  // concrete renderers below leave that argument out. Keep the difference when adding another
  // renderer type.
  ExportComponentType<Renderer>(r, "Engine.Renderer", false);
  ExportComponentType<engine::MeshRenderer>(r, "Engine.MeshRenderer");
  ExportComponentType<SkinnedMeshRenderer>(r, "Engine.SkinnedMeshRenderer");
  ExportComponentType<LineRenderer>(r, "Engine.LineRenderer");
}

void RegisterMedia(Registry& r) {
  // Offers the same asset as text and as raw bytes, both read-only. Binary content should be read
  // through bytes.
  r.Class<engine::TextAsset>("Engine.TextAsset")
      .Base<Object>()
      .Property("text", &engine::TextAsset::text)
      .Property("bytes", [](const engine::TextAsset& t) {
        // Copies the engine's bytes into a vector, as GetRawTextureData does, so the script's
        // result does not depend on the asset staying loaded. Each read of the property makes a
        // new copy, so a script should keep the result in a local and not read it inside a loop.
        auto b = t.bytes();
        return Bytes(b.begin(), b.end());
      });
  // The base class supplies the rest; dynamic can be read but not set.
  r.Class<engine::Font>("Engine.Font").Base<Object>().Property("dynamic", &engine::Font::dynamic);
  using engine::AudioClip;
  // Clips come from the static Create, bound directly, so a script has to pass its full argument
  // list. The properties describe the finished clip and have no setters.
  r.Class<AudioClip>("Engine.AudioClip")
      .Base<Object>()
      .StaticMethod("Create", &AudioClip::Create)
      .Property("samples", &AudioClip::samples)
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .Property("length", &AudioClip::length);
  // No members are added beyond those of Object. Registering the class still gives mixers a script
  // type of their own, which the type list at the end refers to by the same name.
  r.Class<engine::AudioMixer>("Engine.AudioMixer").Base<Object>();
}

// An asset type as scripts give it: a type object, a class table or a name; nil for any.
const engine::TypeInfo* TypeOrAny(const std::optional<TypeRef>& t) { return t ? t->info : nullptr; }

// Registers the two request types before AssetBundle, whose asynchronous loaders start such work.
// A script holds the request, watches isDone or progress, and then reads the result from it; the
// other loaders return their result directly.
void RegisterBundles(Registry& r) {
  using engine::AssetBundle;
  using engine::AssetBundleCreateRequest;
  using engine::AssetBundleRequest;
  // No base is declared, so requests don't share the members of Engine.Object. The result of
  // opening a bundle is read from assetBundle, and a script should wait for isDone before it does
  // so.
  r.Class<AssetBundleCreateRequest>("Engine.AssetBundleCreateRequest")
      .Property("isDone", [](AssetBundleCreateRequest& q) { return q.isDone(); })
      .Property("progress", [](AssetBundleCreateRequest& q) { return q.progress(); })
      .Property("assetBundle", [](AssetBundleCreateRequest& q) { return q.assetBundle(); });
  // Serves both a single load and a load of many: asset gives one object and allAssets the list.
  // These are getters called afresh on each read, so isDone and progress show the current state
  // whenever a script polls them.
  r.Class<AssetBundleRequest>("Engine.AssetBundleRequest")
      .Property("isDone", [](AssetBundleRequest& q) { return q.isDone(); })
      .Property("progress", [](AssetBundleRequest& q) { return q.progress(); })
      .Property("asset", [](AssetBundleRequest& q) { return q.asset(); })
      .Property("allAssets", [](AssetBundleRequest& q) { return q.allAssets(); });

  // The two file loaders carry FileNames<0>{}, naming argument 0, their path; the memory loaders
  // take bytes and go without it. LoadFromMemory receives its vector by value and moves it on,
  // which saves a second copy of the bundle. For typed loads, TypeOrAny turns the script's
  // argument into a type pointer: LoadAsset("icon", nil) passes nullptr, which means any type,
  // while LoadAsset("icon", Engine.Sprite) passes the type info of Sprite.
  r.Class<AssetBundle>("Engine.AssetBundle")
      .Base<Object>()
      .StaticMethod("LoadFromFile", &AssetBundle::LoadFromFile, FileNames<0>{})
      .StaticMethod("LoadFromFileAsync", &AssetBundle::LoadFromFileAsync, FileNames<0>{})
      .StaticMethod("LoadFromMemory", [](Bytes bytes) { return AssetBundle::LoadFromMemory(std::move(bytes)); })
      .StaticMethod("LoadFromMemoryAsync", &AssetBundle::LoadFromMemoryAsync)
      .StaticMethod("GetAllLoadedAssetBundles", &AssetBundle::GetAllLoadedAssetBundles)
      .StaticMethod("UnloadAllAssetBundles", &AssetBundle::UnloadAllAssetBundles)
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Method("Contains", [](const AssetBundle& b, const std::string& n) { return b.Contains(n); })
      .Method("LoadAsset", [](AssetBundle& b, const std::string& n) { return b.LoadAsset(n); })
      .Method("LoadAsset",
              [](AssetBundle& b, const std::string& n, const std::optional<TypeRef>& t) { return b.LoadAsset(n, TypeOrAny(t)); })
      .Method("LoadAllAssets", [](AssetBundle& b) { return b.LoadAllAssets(); })
      .Method("LoadAllAssets", [](AssetBundle& b, const std::optional<TypeRef>& t) { return b.LoadAllAssets(TypeOrAny(t)); })
      .Method("LoadAssetAsync", [](AssetBundle& b, const std::string& n, const std::optional<TypeRef>& t) {
        // The type goes through the same TypeOrAny step as in LoadAsset, so nil means any type in
        // both the direct and the asynchronous call.
        return b.LoadAssetAsync(n, TypeOrAny(t));
      })
      .Method("LoadAllAssetsAsync",
              [](AssetBundle& b, const std::optional<TypeRef>& t) { return b.LoadAllAssetsAsync(TypeOrAny(t)); })
      .Method("Unload", &AssetBundle::Unload);
}

// Asset types scripts name (loader arguments, LoadAsset); components are noted with their class.
void RegisterAssetTypes(Registry& r) {
  // Links each engine type to the name scripts use for it, so that a type and its script name can
  // be matched. The text must equal the name the class was registered under; a misspelling would
  // compile and show up only when a script uses the type. A new asset type needs a line here as
  // well as its Class registration.
  NoteExportedType(r, Object::StaticType(), "Engine.Object");
  // GameObject is listed with the assets because scripts can name it as the type to load, though
  // its class is not registered by the functions above.
  NoteExportedType(r, engine::GameObject::StaticType(), "Engine.GameObject");
  NoteExportedType(r, Texture::StaticType(), "Engine.Texture");
  NoteExportedType(r, Texture2D::StaticType(), "Engine.Texture2D");
  NoteExportedType(r, engine::RenderTexture::StaticType(), "Engine.RenderTexture");
  NoteExportedType(r, engine::Sprite::StaticType(), "Engine.Sprite");
  NoteExportedType(r, engine::Shader::StaticType(), "Engine.Shader");
  NoteExportedType(r, engine::ShaderVariantCollection::StaticType(), "Engine.ShaderVariantCollection");
  NoteExportedType(r, engine::Material::StaticType(), "Engine.Material");
  NoteExportedType(r, engine::TextAsset::StaticType(), "Engine.TextAsset");
  NoteExportedType(r, engine::Font::StaticType(), "Engine.Font");
  NoteExportedType(r, engine::AudioClip::StaticType(), "Engine.AudioClip");
  NoteExportedType(r, engine::AudioMixer::StaticType(), "Engine.AudioMixer");
  // Bundles are themselves objects with a static type, so they are listed like the assets they
  // contain.
  NoteExportedType(r, engine::AssetBundle::StaticType(), "Engine.AssetBundle");
}

}  // namespace

// The entry point for the asset exports; the helpers sit in an unnamed namespace and can't be
// called from other source files. The classes are registered first and their type names noted
// last, so by then the asset classes declared here are already in the registry. Textures also come
// before shading, whose functions take and return them.
void RegisterAssetExports(Registry& r) {
  RegisterTextures(r);
  RegisterShading(r);
  RegisterMedia(r);
  RegisterBundles(r);
  RegisterAssetTypes(r);
}

}  // namespace luabind::detail
