#include "engine/Material.h"

namespace engine {

Material::Material(Ref<Shader> shader) : Object(shader ? shader->name() : std::string()), shader_(std::move(shader)) {}

Material::Material(const Material& source)
    : Object(source),
      shader_(source.shader_),
      renderQueue_(source.renderQueue_),
      keywords_(source.keywords_),
      floats_(source.floats_),
      vectors_(source.vectors_),
      textures_(source.textures_) {}

int Material::renderQueue() const {
  if (renderQueue_ >= 0) return renderQueue_;
  return shader_ ? shader_->renderQueue() : 2000;
}

std::string Material::GetTag(std::string_view tag) const { return shader_ ? shader_->GetTag(tag) : std::string(); }

bool Material::HasProperty(std::string_view name) const {
  if (shader_ && shader_->HasProperty(name)) return true;
  return HasProperty(Shader::PropertyToID(name));
}

bool Material::HasProperty(int id) const {
  if (floats_.count(id) || vectors_.count(id) || textures_.count(id)) return true;
  return shader_ && id != 0 && shader_->HasProperty(Shader::PropertyName(id));
}

float Material::GetFloat(int id) const {
  auto it = floats_.find(id);
  return it == floats_.end() ? 0.0f : it->second;
}

Vector4 Material::GetVector(int id) const {
  auto it = vectors_.find(id);
  return it == vectors_.end() ? Vector4{} : it->second;
}

Color Material::GetColor(int id) const {
  const Vector4 v = GetVector(id);
  return {v.x, v.y, v.z, v.w};
}

Ref<Texture> Material::GetTexture(int id) const {
  auto it = textures_.find(id);
  return it == textures_.end() || !it->second.texture ? nullptr : it->second.texture;
}

Vector2 Material::GetTextureOffset(int id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? Vector2{0, 0} : it->second.offset;
}

Vector2 Material::GetTextureScale(int id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? Vector2{1, 1} : it->second.scale;
}

void Material::CopyPropertiesFromMaterial(const Material& source) {
  if (&source == this) return;
  keywords_ = source.keywords_;
  floats_ = source.floats_;
  vectors_ = source.vectors_;
  textures_ = source.textures_;
}

}  // namespace engine
