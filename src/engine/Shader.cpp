#include "engine/Shader.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "engine/Texture.h"

namespace engine {
namespace {

struct ShaderState {
  std::vector<Shader*> live;  // in creation order
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> names{""};  // id -> name; 0 is none
  std::set<std::string, std::less<>> keywords;
  std::map<int, Ref<Texture>> textures;
  std::map<int, float> floats;
  std::map<int, Vector4> vectors;
};

ShaderState& State() {
  static ShaderState s;  // main thread only
  return s;
}

}  // namespace

Shader::Shader(std::string name, std::vector<std::string> properties, int renderQueue)
    : Object(std::move(name)), properties_(std::move(properties)), renderQueue_(renderQueue) {
  State().live.push_back(this);
}

Shader::~Shader() { Unlist(); }

void Shader::Unlist() {
  if (!listed_) return;
  listed_ = false;
  std::erase(State().live, this);
}

void Shader::OnObjectDestroy() { Unlist(); }

Ref<Shader> Shader::Find(std::string_view name) {
  for (Shader* s : State().live) {
    if (s->name() != name) continue;
    auto owner = s->weak_from_this().lock();
    if (owner) return Ref<Shader>(std::static_pointer_cast<Shader>(owner));
  }
  return nullptr;
}

int Shader::PropertyToID(std::string_view name) {
  if (name.empty()) return 0;
  auto& s = State();
  auto [it, added] = s.ids.try_emplace(std::string(name), static_cast<int>(s.names.size()));
  if (added) s.names.push_back(it->first);
  return it->second;
}

std::string Shader::PropertyName(int id) {
  const auto& names = State().names;
  return id > 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : std::string();
}

bool Shader::HasProperty(std::string_view name) const {
  return std::find(properties_.begin(), properties_.end(), name) != properties_.end();
}

std::string Shader::GetTag(std::string_view tag) const {
  auto it = tags_.find(tag);
  return it == tags_.end() ? std::string() : it->second;
}

void Shader::EnableKeyword(const std::string& keyword) { State().keywords.insert(keyword); }
void Shader::DisableKeyword(const std::string& keyword) { State().keywords.erase(keyword); }
bool Shader::IsKeywordEnabled(std::string_view keyword) { return State().keywords.count(keyword) > 0; }

void Shader::SetGlobalTexture(int id, const Ref<Texture>& texture) {
  if (id != 0) State().textures[id] = texture;
}

Ref<Texture> Shader::GetGlobalTexture(int id) {
  auto& t = State().textures;
  auto it = t.find(id);
  return it == t.end() || !it->second ? nullptr : it->second;
}

void Shader::SetGlobalFloat(int id, float value) {
  if (id != 0) State().floats[id] = value;
}

float Shader::GetGlobalFloat(int id) {
  auto& f = State().floats;
  auto it = f.find(id);
  return it == f.end() ? 0.0f : it->second;
}

void Shader::SetGlobalVector(int id, Vector4 value) {
  if (id != 0) State().vectors[id] = value;
}

Vector4 Shader::GetGlobalVector(int id) {
  auto& v = State().vectors;
  auto it = v.find(id);
  return it == v.end() ? Vector4{} : it->second;
}

void Shader::ResetForTests() {
  auto& s = State();
  s.keywords.clear();
  s.textures.clear();
  s.floats.clear();
  s.vectors.clear();
}

void ShaderVariantCollection::WarmUp() {
  if (IsDestroyed()) return;
  warmedUp_ = true;
  ++warmUps_;
}

}  // namespace engine
