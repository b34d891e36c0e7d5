// Shaders, shader-variant collections and the global shader state of the headless engine.
//
// A shader is a name with declared properties, passes, keywords, tags, a render queue and a
// maximum LOD; nothing compiles. Shader::Find looks among the live shaders by name (the first made
// wins). Property names are interned as ids (PropertyToID; "" gives 0).
//
// The global shader state: keywords, and float, int, vector, colour, matrix and texture values by
// property id, all readable back. Ints are kept as floats and colours as vectors, as the engine
// does (SetGlobalInt then GetGlobalFloat reads the same value). Every write is handed to the
// render device (the recorder journals it); writes of id 0 are ignored. Rewriting a value or a
// keyword that exists allocates nothing. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/RenderTarget.h"

namespace engine {

class Texture;
struct DeviceTarget;

class Shader : public Object {
 public:
  QEL_TYPE(Shader, "Engine.Shader", Object)

  explicit Shader(std::string name, std::vector<std::string> properties = {}, int renderQueue = 2000);
  ~Shader() override;

  // The first live shader of that name, or null.
  static Ref<Shader> Find(std::string_view name);
  static int PropertyToID(std::string_view name);
  // The name of an id, "" for 0 or an id never given out.
  static std::string PropertyName(int id);
  static const std::string& PropertyNameRef(int id);
  // The ids of the declared properties, in declaration order.
  const std::vector<int>& propertyIds() const { return propertyIds_; }

  // Pass names; a shader declaring none has one unnamed pass.
  int passCount() const { return passes_.empty() ? 1 : static_cast<int>(passes_.size()); }
  // "" for an unnamed pass or an index out of range.
  std::string GetPassName(int pass) const;
  // The index of the pass of that name, -1 when there is none.
  int FindPassIndex(std::string_view passName) const;
  void set_passes(std::vector<std::string> passes) { passes_ = std::move(passes); }
  // The keywords the shader declares.
  const std::vector<std::string>& keywords() const { return keywords_; }
  void set_keywords(std::vector<std::string> keywords) { keywords_ = std::move(keywords); }

  int maximumLOD() const { return maximumLOD_; }
  void set_maximumLOD(int lod) { maximumLOD_ = lod; }
  int renderQueue() const { return renderQueue_; }
  bool isSupported() const { return IsAlive(); }
  const std::vector<std::string>& properties() const { return properties_; }
  bool HasProperty(std::string_view name) const;
  // "" when the tag is not set.
  std::string GetTag(std::string_view tag) const;
  void SetTag(std::string tag, std::string value) { tags_[std::move(tag)] = std::move(value); }

  // ---- global state
  static void EnableKeyword(const std::string& keyword);
  static void DisableKeyword(const std::string& keyword);
  static bool IsKeywordEnabled(std::string_view keyword);
  static void SetGlobalTexture(int id, const Ref<Texture>& texture);
  static void SetGlobalTexture(std::string_view name, const Ref<Texture>& texture) {
    SetGlobalTexture(PropertyToID(name), texture);
  }
  // Null when unset or destroyed.
  static Ref<Texture> GetGlobalTexture(int id);
  static void SetGlobalFloat(int id, float value);
  static float GetGlobalFloat(int id);
  static void SetGlobalInt(int id, int value);
  static int GetGlobalInt(int id);
  static void SetGlobalVector(int id, Vector4 value);
  static Vector4 GetGlobalVector(int id);
  static void SetGlobalColor(int id, Color value);
  static Color GetGlobalColor(int id);
  static void SetGlobalMatrix(int id, const Matrix4x4& value);
  static Matrix4x4 GetGlobalMatrix(int id);
  // The global texture of a property as render work set it (to report how it was named).
  static void SetGlobalTextureFromRenderWork(int id, const Ref<Texture>& texture, const DeviceTarget& named);
  // The texture bound to `id`, including a destroyed one (to check what a draw reads).
  static const Ref<Texture>* FindGlobalTexture(int id);

  // Drops the global keywords and uniforms (ids stay: callers may keep them in statics).
  static void ResetForTests();

 protected:
  void OnObjectDestroy() override;

 private:
  void Unlist();
  std::vector<std::string> properties_;
  std::vector<int> propertyIds_;
  std::vector<std::string> passes_;
  std::vector<std::string> keywords_;
  std::map<std::string, std::string, std::less<>> tags_;
  int renderQueue_;
  int maximumLOD_ = -1;
  bool listed_ = true;
};

// A set of shader variants to compile ahead of use. WarmUp only marks it (and counts).
class ShaderVariantCollection : public Object {
 public:
  QEL_TYPE(ShaderVariantCollection, "Engine.ShaderVariantCollection", Object)

  ShaderVariantCollection(std::string name, int shaderCount, int variantCount)
      : Object(std::move(name)), shaderCount_(shaderCount), variantCount_(variantCount) {}

  int shaderCount() const { return shaderCount_; }
  int variantCount() const { return variantCount_; }
  bool isWarmedUp() const { return warmedUp_; }
  void WarmUp();
  int warmUpCount() const { return warmUps_; }

 private:
  int shaderCount_;
  int variantCount_;
  bool warmedUp_ = false;
  int warmUps_ = 0;
};

}  // namespace engine
