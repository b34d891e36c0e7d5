// Shader property values by property id: what a material, a material property block and the
// global shader state hold.
//
// Flat lists in the order the ids were first set. Setting an id again overwrites its value in
// place, and Clear keeps the lists' capacity, so a steady frame that rewrites the same values
// allocates nothing. Arrays keep the length of their first set, as the engine's do: a longer
// array is cut to that length, a shorter one overwrites only its first elements. Values are
// typed: a float and a vector of the same id are two values. Main thread.
#pragma once

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Texture;

class PropertyValues {
 public:
  struct TextureSlot {
    int id = 0;
    Ref<Texture> texture;
    Vector2 offset{0, 0};
    Vector2 scale{1, 1};
  };

  void SetFloat(int id, float v) { Put(floats_, id, v); }
  void SetVector(int id, const Vector4& v) { Put(vectors_, id, v); }
  void SetMatrix(int id, const Matrix4x4& m) { Put(matrices_, id, m); }
  void SetTexture(int id, Ref<Texture> t) { TextureAt(id).texture = std::move(t); }
  // The slot of an id, made (unbound, offset 0, scale 1) when missing.
  TextureSlot& TextureAt(int id);
  void SetFloatArray(int id, std::span<const float> values) { PutArray(floatArrays_, id, values); }
  void SetVectorArray(int id, std::span<const Vector4> values) { PutArray(vectorArrays_, id, values); }

  // Null when the id has no value of that kind.
  const float* FindFloat(int id) const { return Find(floats_, id); }
  const Vector4* FindVector(int id) const { return Find(vectors_, id); }
  const Matrix4x4* FindMatrix(int id) const { return Find(matrices_, id); }
  const TextureSlot* FindTexture(int id) const;
  const std::vector<float>* FindFloatArray(int id) const { return Find(floatArrays_, id); }
  const std::vector<Vector4>* FindVectorArray(int id) const { return Find(vectorArrays_, id); }

  // The value, or the kind's default: 0, zero, identity, null, an empty array.
  float GetFloat(int id) const {
    const float* f = FindFloat(id);
    return f ? *f : 0.0f;
  }
  Vector4 GetVector(int id) const {
    const Vector4* v = FindVector(id);
    return v ? *v : Vector4{};
  }
  Matrix4x4 GetMatrix(int id) const {
    const Matrix4x4* m = FindMatrix(id);
    return m ? *m : Matrix4x4::identity();
  }
  // Null when unset or destroyed.
  Ref<Texture> GetTexture(int id) const;
  std::vector<float> GetFloatArray(int id) const {
    const auto* a = FindFloatArray(id);
    return a ? *a : std::vector<float>{};
  }
  std::vector<Vector4> GetVectorArray(int id) const {
    const auto* a = FindVectorArray(id);
    return a ? *a : std::vector<Vector4>{};
  }

  // Whether the id has a value of any kind.
  bool Has(int id) const;
  bool empty() const;
  // Forgets every value (capacity kept).
  void Clear();
  // Every texture slot, in the order first set.
  std::span<const TextureSlot> textures() const { return textures_; }

 private:
  template <class V>
  using List = std::vector<std::pair<int, V>>;

  template <class V>
  static void Put(List<V>& list, int id, const V& v) {
    for (auto& [k, value] : list)
      if (k == id) {
        value = v;
        return;
      }
    list.emplace_back(id, v);
  }
  template <class V>
  static const V* Find(const List<V>& list, int id) {
    for (const auto& [k, value] : list)
      if (k == id) return &value;
    return nullptr;
  }
  template <class V>
  static void PutArray(List<std::vector<V>>& list, int id, std::span<const V> values) {
    for (auto& [k, array] : list)
      if (k == id) {
        const std::size_t n = std::min(array.size(), values.size());
        std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), array.begin());
        return;
      }
    list.emplace_back(id, std::vector<V>(values.begin(), values.end()));
  }
  template <class V>
  static bool Contains(const List<V>& list, int id) {
    return Find(list, id) != nullptr;
  }

  List<float> floats_;
  List<Vector4> vectors_;
  List<Matrix4x4> matrices_;
  std::vector<TextureSlot> textures_;
  List<std::vector<float>> floatArrays_;
  List<std::vector<Vector4>> vectorArrays_;
};

}  // namespace engine
