/*
 * Keeps shaders by name, makes materials from them and holds the shader globals that several parts
 * share. AddAll fills the registry and then runs the queued callbacks; Get serves from it, and
 * both material functions build on Get. Registry, shared materials, callbacks and global textures
 * live in one State reached through S(), while the flags, scene colour and thunder factor are
 * class statics. Clear empties the first three and resets the filled flag, after which OnInited
 * queues again until the next AddAll.
 */
#include "render/ShaderManager.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "render/CommandBufferEx.h"
#include "render/ShaderTables.h"
#include "resources/GameResources.h"

namespace QelGame {
namespace {

using engine::Material;
using engine::Ref;
using engine::Shader;

// A map from text that walks in insertion order (the registry's dump follows it).
template <class V>
struct OrderedMap {
  std::vector<std::pair<std::string, V>> entries;
  // Maps a name to its position in entries. Positions stay right because entries are only appended
  // or all dropped together. The transparent comparator lets Find search by string_view without
  // building a string.
  std::map<std::string, std::size_t, std::less<>> index;

  // The pointer leads into the vector, so it is good only until the next Add or Clear.
  V* Find(std::string_view k) {
    auto it = index.find(k);
    return it == index.end() ? nullptr : &entries[it->second].second;
  }
  // The first value of a name wins: a second Add changes nothing and returns false. The index is
  // written before k is moved into entries, as k would be empty afterwards.
  bool Add(std::string k, V v) {
    if (index.count(k)) return false;
    index.emplace(k, entries.size());
    entries.emplace_back(std::move(k), std::move(v));
    return true;
  }
  void Clear() {
    entries.clear();
    index.clear();
  }
};

struct State {
  OrderedMap<Ref<Shader>> shaders;
  OrderedMap<Ref<Material>> materials;
  std::vector<std::function<void()>> onInited;
  std::array<Ref<engine::Texture>, 6> samplers;
};

State& S() {
  static State s;  // main thread only
  return s;
}

bool Alive(const Ref<Shader>& s) { return static_cast<bool>(s); }

}  // namespace

// A row's position is also its slot in State::samplers, so both arrays must keep the same length
// and order. The flag picks the cast in InitGlobalSamplers.
const std::array<ShaderManager::GlobalSampler, 6>& ShaderManager::GlobalSamplers() {
  static const std::array<GlobalSampler, 6> table = {{
      {"Assets/GameResources/Textures/GlobalDefromTex.png", "_GlobalDefromTex", true},
      {"Assets/GameResources/Textures/GlobalStoneTex.jpg", "_GlobalStoneTex", true},
      {"Assets/GameResources/Textures/GlobalIceTex.jpg", "_GlobalIceTex", true},
      {"Assets/GameResources/Textures/DissolveNoiseTex.png", "_DissolveTex", true},
      {"Assets/GameResources/Textures/DistortTex.png", "_DistortNoiseTex", true},
      {"Assets/GameResources/Textures/CarPaint.jpg", "_CarPaintTex", false},
  }};
  return table;
}

// ---- registry

void ShaderManager::AddAll(const std::vector<Ref<Shader>>* shaderList) {
  Init();
  if (!shaderList) throw std::invalid_argument("Value cannot be null. (Parameter 'shaderList')");
  auto& s = S();
  for (std::size_t i = 0; i < shaderList->size(); ++i) {
    const Ref<Shader>& shader = (*shaderList)[i];
    if (!shader) {
      engine::Debug::LogError("ShaderManager.AddAll: element " + std::to_string(i) + " is no shader; skipped");
      continue;
    }
    s.shaders.Add(shader->name(), shader);
  }
  // Set before the callbacks run, so that a callback which calls OnInited has its function run at
  // once instead of queued and then wiped by the clear below.
  s_hasInited = true;
  // A snapshot: a callback may queue, clear or refill meanwhile. A failure leaves the list.
  const std::vector<std::function<void()>> waiting = s.onInited;
  // If the second of three callbacks throws, all three stay queued, and the next AddAll starts
  // again with the first.
  for (const auto& cb : waiting)
    if (cb) cb();
  s.onInited.clear();
}

bool ShaderManager::AddOne(const Ref<Shader>& shader) {
  Init();
  if (!shader) return false;
  // A taken name gives false even when the shader stored under it has since been destroyed.
  return S().shaders.Add(shader->name(), shader);
}

void ShaderManager::OnInited(std::function<void()> callback) {
  if (s_hasInited) {
    if (callback) callback();
    return;
  }
  // An empty callback is queued as well; AddAll skips it.
  S().onInited.push_back(std::move(callback));
}

void ShaderManager::ClearInitedCallbacks() { S().onInited.clear(); }

// Tests the name only, so an entry whose shader is dead still counts.
bool ShaderManager::HasShader(std::string_view shaderName) { return S().shaders.Find(shaderName) != nullptr; }

Ref<Shader> ShaderManager::Get(std::string_view shaderName) {
  auto& s = S();
  if (const Ref<Shader>* found = s.shaders.Find(shaderName)) return *found;
  std::string dump = "现有shader列表：";
  for (const auto& [name, shader] : s.shaders.entries) {
    dump += '\n';
    dump += Format("{0}: {1}", name, Alive(shader) ? shader->name() : std::string("null"));
  }
  engine::Debug::Log(dump);
  engine::Debug::LogError(Format("Can not find the shader ({0})", std::string(shaderName)));
  // Since the result is not stored, each further request for this name logs the whole dump again.
  return Shader::Find(shaderName);
}

void ShaderManager::Clear() {
  CommandBufferEx::Clear();
  auto& s = S();
  s.shaders.Clear();
  // The list is moved out and the table emptied first, so the registry no longer offers a material
  // while it is being destroyed. The Clear that follows also drops the index, whose positions
  // would otherwise point at entries that are gone.
  auto materials = std::move(s.materials.entries);
  s.materials.Clear();
  for (auto& [name, material] : materials) Memory::Destroy(material);
  s.onInited.clear();
  s_hasInited = false;
}

// ---- materials and shaders

Ref<Material> ShaderManager::CreateMaterial(std::string_view shaderName) {
  Ref<Shader> shader = Get(shaderName);
  // Covers both a failed lookup and a registered shader that has died.
  if (!shader) return nullptr;
  return engine::New<Material>(shader);
}

Ref<Material> ShaderManager::GetMaterialInstance(std::string_view shaderName) {
  auto& s = S();
  if (Ref<Material>* cached = s.materials.Find(shaderName)) {
    if (*cached) return *cached;
    // Destroyed by a caller although shared: made again rather than handed out dead.
    Ref<Material> made = CreateMaterial(shaderName);
    // On failure the dead entry stays, and the next call tries again.
    if (made) *cached = made;
    return made;
  }
  Ref<Material> made = CreateMaterial(shaderName);
  if (made) s.materials.Add(std::string(shaderName), made);
  return made;
}

void ShaderManager::SetLimitShaderLOD(std::string_view shaderName, int lod) {
  if (Ref<Shader> shader = Get(shaderName)) shader->set_maximumLOD(lod);
}

void ShaderManager::SetKeywordEnabled(const std::string& keyword, bool enabled) {
  if (enabled)
    Shader::EnableKeyword(keyword);
  else
    Shader::DisableKeyword(keyword);
}

void ShaderManager::SetKeywordEnabled(const std::string& keyword, bool enabled, const Ref<Material>& material) {
  if (!material) return;
  if (enabled)
    material->EnableKeyword(keyword);
  else
    material->DisableKeyword(keyword);
}

bool ShaderManager::IsModelShaderName(std::string_view shaderName) {
  // The substring may stand anywhere, so "Hidden/Qel/ModelX" would count too.
  // "Qel/GPUSkinningEffect" does not contain it and needs its own test.
  return shaderName == "Hidden/Qel/ModelBaseStencilShadow" || shaderName == "Hidden/Qel/ModelBaseStencilShadowOnly" ||
         shaderName == "Qel/GPUSkinningEffect" || shaderName.find("Qel/Model") != std::string_view::npos;
}

bool ShaderManager::IsModelShdaer(const Ref<Shader>& shader) { return shader && IsModelShaderName(shader->name()); }

bool ShaderManager::IsModelMaterial(const Ref<Material>& material) {
  return material && IsModelShdaer(material->shader());
}

bool ShaderManager::IsTransparentModelMaterial(const Ref<Material>& material) {
  if (!material) throw std::invalid_argument("Value cannot be null. (Parameter 'material')");
  // The property is checked before it is read. A mode of 1 gives false, 2 gives true.
  return material->HasProperty(ShaderIDs::Get().Mode) && material->GetInt(ShaderIDs::Get().Mode) > 1;
}

bool ShaderManager::IsGLDeviceType() {
  const auto t = engine::SystemInfo::graphicsDeviceType();
  return t == engine::GraphicsDeviceType::OpenGLCore || t == engine::GraphicsDeviceType::OpenGLES2 ||
         t == engine::GraphicsDeviceType::OpenGLES3;
}

// ---- global shader state

void ShaderManager::Init() {
  if (s_hasInitGlobal) return;
  InitGlobalUniforms();
  // Set last, so an exception during the set-up leaves it false and the next Init tries again.
  s_hasInitGlobal = true;
}

void ShaderManager::InitGlobalUniforms() {
  Shader::SetGlobalColor(ShaderIDs::Get().SceneColor, engine::Color{1, 1, 1, 1});
  Shader::SetGlobalInt(ShaderIDs::Get().AlphaToMask, 0);
  Shader::DisableKeyword(ShaderKeywords::QEL_APLHA_TO_MASK);
  InitGlobalSamplers();
}

void ShaderManager::InitGlobalSamplers() {
  auto& slots = S().samplers;
  const auto& table = GlobalSamplers();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Only empty or dead slots are tried, so calling this again directly retries just the textures
    // that were not found. Init does not do so once its flag is set.
    if (slots[i]) continue;  // a live texture stays
    Ref<engine::Object> found = GameResources::Load(table[i].assetPath);
    slots[i] = table[i].texture2D ? Ref<engine::Texture>(engine::RefCast<engine::Texture2D>(found))
                                  : engine::RefCast<engine::Texture>(found);
    if (slots[i]) Shader::SetGlobalTexture(Shader::PropertyToID(table[i].property), slots[i]);
  }
}

void ShaderManager::SetGlobalColor(engine::Color c) {
  engine::Color& m = s_sceneColor;
  switch (s_sceneColorMixture) {
    case ShaderGlobalColorBlend::Add:
      // Raised to at least 1 per channel, not clamped to at most 1 (as specified).
      m = m + c;
      m = {std::max(m.r, 1.0f), std::max(m.g, 1.0f), std::max(m.b, 1.0f), std::max(m.a, 1.0f)};
      break;
    case ShaderGlobalColorBlend::Mul: m = m * c; break;
    case ShaderGlobalColorBlend::Dark:
      m = {std::min(m.r, c.r), std::min(m.g, c.g), std::min(m.b, c.b), std::min(m.a, c.a)};
      break;
    // Normal and any unknown mode replace the stored colour.
    default: m = c; break;
  }
  const float t = s_thunderLightColor;
  Shader::SetGlobalColor(ShaderIDs::Get().SceneColor, engine::Color{m.r * t, m.g * t, m.b * t, 1});
}

// Includes the thunder factor, which GetGlobalColor leaves out.
engine::Color ShaderManager::GetRealGlobalColor() { return Shader::GetGlobalColor(ShaderIDs::Get().SceneColor); }

// Starts from the unscaled stored colour, so factors replace each other: 2 followed by 1 brings
// back the plain colour.
void ShaderManager::SetThunderLightColor(float value) {
  s_thunderLightColor = value;
  const engine::Color& m = s_sceneColor;
  Shader::SetGlobalColor(ShaderIDs::Get().SceneColor, engine::Color{m.r * value, m.g * value, m.b * value, 1});
}

// Clear leaves the key, the global flag, the colour state and the texture slots alone, so they are
// put back here one by one. With the slots empty, the next Init loads the textures again.
void ShaderManager::ResetForTests() {
  Clear();
  key = QEL_SHADER_BUNDLE_KEY;
  s_hasInitGlobal = false;
  s_sceneColor = {1, 1, 1, 1};
  s_sceneColorMixture = ShaderGlobalColorBlend::Normal;
  s_thunderLightColor = 1;
  S().samplers = {};
}

}  // namespace QelGame
