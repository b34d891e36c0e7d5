// Materials of the headless engine: a shader, a render queue, keywords and property values.
// Nothing is drawn; values are stored by property id and read back. A material does not own its
// shader or textures. Main thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Shader.h"
#include "engine/Texture.h"

namespace engine {

class Material : public Object {
 public:
  QEL_TYPE(Material, "Engine.Material", Object)

  // A material of the shader (which may be null: a material whose shader is missing).
  explicit Material(Ref<Shader> shader);
  // A copy of shader, render queue, keywords and properties (named like the source).
  Material(const Material& source);
  Material& operator=(const Material&) = delete;

  Ref<Shader> shader() const { return shader_; }
  void set_shader(Ref<Shader> shader) { shader_ = std::move(shader); }
  // The material's own queue, or the shader's when it has none (-1).
  int renderQueue() const;
  void set_renderQueue(int queue) { renderQueue_ = queue; }
  // The shader's tag ("" without shader or tag).
  std::string GetTag(std::string_view tag) const;

  void EnableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.count(keyword) > 0; }
  std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }
  void set_shaderKeywords(const std::vector<std::string>& keywords) { keywords_ = {keywords.begin(), keywords.end()}; }

  // Whether the shader declares the property, or a value was set for it.
  bool HasProperty(std::string_view name) const;
  bool HasProperty(int id) const;

  // Values by id (Shader::PropertyToID) and by name; a value never set reads 0, zero or null.
  void SetFloat(int id, float v) { floats_[id] = v; }
  float GetFloat(int id) const;
  void SetInt(int id, int v) { SetFloat(id, static_cast<float>(v)); }
  int GetInt(int id) const { return static_cast<int>(GetFloat(id)); }
  void SetVector(int id, Vector4 v) { vectors_[id] = v; }
  Vector4 GetVector(int id) const;
  void SetColor(int id, Color c) { SetVector(id, {c.r, c.g, c.b, c.a}); }
  Color GetColor(int id) const;
  void SetTexture(int id, Ref<Texture> t) { textures_[id].texture = std::move(t); }
  Ref<Texture> GetTexture(int id) const;
  void SetTextureOffset(int id, Vector2 v) { textures_[id].offset = v; }
  Vector2 GetTextureOffset(int id) const;
  void SetTextureScale(int id, Vector2 v) { textures_[id].scale = v; }
  Vector2 GetTextureScale(int id) const;

  void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
  float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
  void SetVector(std::string_view name, Vector4 v) { SetVector(Shader::PropertyToID(name), v); }
  Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
  void SetColor(std::string_view name, Color c) { SetColor(Shader::PropertyToID(name), c); }
  Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
  void SetTexture(std::string_view name, Ref<Texture> t) { SetTexture(Shader::PropertyToID(name), std::move(t)); }
  Ref<Texture> GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }

  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void set_color(Color c) { SetColor("_Color", c); }
  Ref<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void set_mainTexture(Ref<Texture> t) { SetTexture("_MainTex", std::move(t)); }

  // Takes every property value and keyword of `source` (shader and queue stay).
  void CopyPropertiesFromMaterial(const Material& source);

 private:
  struct TextureSlot {
    Ref<Texture> texture;
    Vector2 offset{0, 0};
    Vector2 scale{1, 1};
  };
  Ref<Shader> shader_;
  int renderQueue_ = -1;
  std::set<std::string, std::less<>> keywords_;
  std::map<int, float> floats_;
  std::map<int, Vector4> vectors_;
  std::map<int, TextureSlot> textures_;
};

}  // namespace engine
