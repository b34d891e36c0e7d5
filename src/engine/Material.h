// Materials and material property blocks of the headless engine.
//
// A material is a shader, a render queue, keywords and property values (floats, ints, vectors,
// colours, matrices, textures with offset and scale, float, vector and colour arrays) by property
// id; nothing is drawn, values are stored and read back (ShaderProperties.h: ints are floats,
// colours are vectors, arrays keep their first length). A material does not own its shader or
// textures. SetPass makes one of its shader's passes current for Graphics::DrawMeshNow.
//
// A property block holds per-draw values beside a material (a renderer's, or one handed to a
// command-buffer draw, which copies it when recorded). Main thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Shader.h"
#include "engine/ShaderProperties.h"
#include "engine/Texture.h"

namespace engine {

inline Color ToColor(const Vector4& v) { return {v.x, v.y, v.z, v.w}; }

// The typed accessors of a holder of property values (a material, a property block), by id
// (Shader::PropertyToID) and by name; a value never set reads 0, zero, identity, an empty array
// or null.
class PropertyAccessors {
 public:
  void SetFloat(int id, float v) { values_.SetFloat(id, v); }
  float GetFloat(int id) const { return values_.GetFloat(id); }
  void SetInt(int id, int v) { SetFloat(id, static_cast<float>(v)); }
  int GetInt(int id) const { return static_cast<int>(GetFloat(id)); }
  void SetVector(int id, Vector4 v) { values_.SetVector(id, v); }
  Vector4 GetVector(int id) const { return values_.GetVector(id); }
  void SetColor(int id, Color c) { SetVector(id, {c.r, c.g, c.b, c.a}); }
  Color GetColor(int id) const { return ToColor(GetVector(id)); }
  void SetMatrix(int id, const Matrix4x4& m) { values_.SetMatrix(id, m); }
  Matrix4x4 GetMatrix(int id) const { return values_.GetMatrix(id); }
  void SetTexture(int id, Ref<Texture> t) { values_.SetTexture(id, std::move(t)); }
  Ref<Texture> GetTexture(int id) const { return values_.GetTexture(id); }
  void SetFloatArray(int id, std::span<const float> values) { values_.SetFloatArray(id, values); }
  std::vector<float> GetFloatArray(int id) const { return values_.GetFloatArray(id); }
  void SetVectorArray(int id, std::span<const Vector4> values) { values_.SetVectorArray(id, values); }
  std::vector<Vector4> GetVectorArray(int id) const { return values_.GetVectorArray(id); }

  void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
  float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
  void SetInt(std::string_view name, int v) { SetInt(Shader::PropertyToID(name), v); }
  int GetInt(std::string_view name) const { return GetInt(Shader::PropertyToID(name)); }
  void SetVector(std::string_view name, Vector4 v) { SetVector(Shader::PropertyToID(name), v); }
  Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
  void SetColor(std::string_view name, Color c) { SetColor(Shader::PropertyToID(name), c); }
  Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
  void SetMatrix(std::string_view name, const Matrix4x4& m) { SetMatrix(Shader::PropertyToID(name), m); }
  Matrix4x4 GetMatrix(std::string_view name) const { return GetMatrix(Shader::PropertyToID(name)); }
  void SetTexture(std::string_view name, Ref<Texture> t) { SetTexture(Shader::PropertyToID(name), std::move(t)); }
  Ref<Texture> GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }

  // Every value set (what a draw reads).
  const PropertyValues& values() const { return values_; }

 protected:
  PropertyValues values_;
};

class Material : public Object, public PropertyAccessors {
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

  // ---- passes (of the shader; 1 without shader)
  int passCount() const { return shader_ ? shader_->passCount() : 1; }
  std::string GetPassName(int pass) const { return shader_ ? shader_->GetPassName(pass) : std::string(); }
  int FindPass(std::string_view passName) const { return shader_ ? shader_->FindPassIndex(passName) : -1; }
  // Makes the pass current for immediate drawing. False (error logged) for a destroyed material,
  // a missing shader or a pass out of range.
  bool SetPass(int pass);

  // ---- keywords (names interned; rewriting a keyword allocates nothing)
  void EnableKeyword(const std::string& keyword);
  void DisableKeyword(const std::string& keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  // The enabled keywords, sorted by name.
  std::vector<std::string> shaderKeywords() const;
  void set_shaderKeywords(const std::vector<std::string>& keywords);
  // Disables every keyword.
  void ClearKeywords() { keywords_.clear(); }

  // Whether the shader declares the property, or a value was set for it.
  bool HasProperty(std::string_view name) const;
  bool HasProperty(int id) const;

  // Values (PropertyAccessors), and textures' offset and scale, colour arrays.
  void SetTextureOffset(int id, Vector2 v) { values_.TextureAt(id).offset = v; }
  Vector2 GetTextureOffset(int id) const;
  void SetTextureScale(int id, Vector2 v) { values_.TextureAt(id).scale = v; }
  Vector2 GetTextureScale(int id) const;
  void SetColorArray(int id, std::span<const Color> values);
  std::vector<Color> GetColorArray(int id) const;

  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void set_color(Color c) { SetColor("_Color", c); }
  Ref<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void set_mainTexture(Ref<Texture> t) { SetTexture("_MainTex", std::move(t)); }

  // Takes every property value and keyword of `source` (shader and queue stay).
  void CopyPropertiesFromMaterial(const Material& source);

 private:
  Ref<Shader> shader_;
  int renderQueue_ = -1;
  std::vector<int> keywords_;  // keyword ids, in the order enabled
};

// Per-draw values beside a material. Main thread.
class MaterialPropertyBlock : public PropertyAccessors {
 public:
  bool isEmpty() const { return values_.empty(); }
  void Clear() { values_.Clear(); }
  // Whether a value of any kind is set for the id.
  bool HasProperty(int id) const { return values_.Has(id); }

  using PropertyAccessors::values;
  PropertyValues& values() { return values_; }
};

}  // namespace engine
