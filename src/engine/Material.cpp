/*
 * Implements materials as a shader reference plus their own queue, keywords and property values.
 * Questions about passes, tags and the queue go to the shader, with a fallback when there is none.
 * Keywords are kept as a list of distinct ids, and SetPass checks the material before handing it
 * to the shared RenderContext.
 */
#include "engine/Material.h"

#include <algorithm>

#include "engine/RenderContext.h"
#include "engine/RenderDevice.h"

namespace engine {

// The Object base is built before shader_, so the name is read before the parameter is moved from.
Material::Material(Ref<Shader> shader) : Object(shader ? shader->name() : std::string()), shader_(std::move(shader)) {}

Material::Material(const Material& source)
    : Object(source),
      PropertyAccessors(source),
      shader_(source.shader_),
      renderQueue_(source.renderQueue_),
      keywords_(source.keywords_) {}

// Any negative stored value counts as unset; 0 is a real queue and is returned as it is.
int Material::renderQueue() const {
  if (renderQueue_ >= 0) return renderQueue_;
  return shader_ ? shader_->renderQueue() : 2000;
}

std::string Material::GetTag(std::string_view tag) const { return shader_ ? shader_->GetTag(tag) : std::string(); }

bool Material::SetPass(int pass) {
  if (IsDestroyed()) return detail::RenderContext::Get().Fail("SetPass on a destroyed material");
  // Must come before the range check: without a shader passCount() is 1, so pass 0 would get
  // through.
  if (!shader_) return detail::RenderContext::Get().Fail("SetPass: material '" + name() + "' has no shader");
  if (pass < 0 || pass >= passCount())
    return detail::RenderContext::Get().Fail("SetPass: material '" + name() + "' has no pass " + std::to_string(pass));
  detail::RenderContext::Get().SetPass(this, pass);
  return true;
}

void Material::EnableKeyword(const std::string& keyword) {
  if (keyword.empty()) return;
  const int id = KeywordId(keyword);
  // Enabling a keyword twice keeps one entry, so shaderKeywords() lists each name once.
  if (std::find(keywords_.begin(), keywords_.end(), id) == keywords_.end()) keywords_.push_back(id);
}

void Material::DisableKeyword(const std::string& keyword) {
  if (keyword.empty()) return;
  std::erase(keywords_, KeywordId(keyword));
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  if (keyword.empty()) return false;
  return std::find(keywords_.begin(), keywords_.end(), KeywordId(keyword)) != keywords_.end();
}

std::vector<std::string> Material::shaderKeywords() const {
  std::vector<std::string> names;
  names.reserve(keywords_.size());
  for (int id : keywords_) names.push_back(KeywordName(id));
  std::sort(names.begin(), names.end());
  return names;
}

void Material::set_shaderKeywords(const std::vector<std::string>& keywords) {
  keywords_.clear();
  // Going through EnableKeyword drops empty names and duplicates from the list.
  for (const auto& k : keywords) EnableKeyword(k);
}

bool Material::HasProperty(std::string_view name) const {
  if (shader_ && shader_->HasProperty(name)) return true;
  return values_.Has(Shader::PropertyToID(name));
}

bool Material::HasProperty(int id) const {
  if (values_.Has(id)) return true;
  if (!shader_ || id == 0) return false;
  const auto& ids = shader_->propertyIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Vector2 Material::GetTextureOffset(int id) const {
  const auto* slot = values_.FindTexture(id);
  return slot ? slot->offset : Vector2{0, 0};
}

Vector2 Material::GetTextureScale(int id) const {
  const auto* slot = values_.FindTexture(id);
  // A texture never set reads scale (1, 1) with offset (0, 0), the pair that leaves coordinates
  // unchanged.
  return slot ? slot->scale : Vector2{1, 1};
}

void Material::SetColorArray(int id, std::span<const Color> values) {
  // The cast below reads r, g, b, a as x, y, z, w. Only the size is checked here, so reordering
  // the members of either type would still compile but mix up the channels.
  static_assert(sizeof(Color) == sizeof(Vector4));
  values_.SetVectorArray(id, std::span<const Vector4>(reinterpret_cast<const Vector4*>(values.data()), values.size()));
}

std::vector<Color> Material::GetColorArray(int id) const {
  std::vector<Color> out;
  if (const auto* a = values_.FindVectorArray(id))
    for (const Vector4& v : *a) out.push_back({v.x, v.y, v.z, v.w});
  return out;
}

void Material::CopyPropertiesFromMaterial(const Material& source) {
  if (&source == this) return;
  keywords_ = source.keywords_;
  values_ = source.values_;
}

}  // namespace engine
