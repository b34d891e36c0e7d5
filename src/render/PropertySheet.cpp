/*
 * Pairs a material with the per-draw values of a pass and keeps one such sheet for a shader. The
 * factory looks the shader up, returns the sheet it has or makes one, and on Release destroys the
 * materials of its sheets.
 */
#include "render/PropertySheet.h"

#include "foundation/Memory.h"
#include "render/ShaderManager.h"

namespace QelGame {

PropertySheet::PropertySheet(engine::Ref<engine::Material> m)
    : properties(std::make_shared<engine::MaterialPropertyBlock>()), material(std::move(m)) {}

PropertySheet::~PropertySheet() { Release(); }

void PropertySheet::ClearKeywords() {
  if (material) material->ClearKeywords();
}

void PropertySheet::EnableKeyword(const std::string& keyword) {
  if (material) material->EnableKeyword(keyword);
}

void PropertySheet::DisableKeyword(const std::string& keyword) {
  if (material) material->DisableKeyword(keyword);
}

// The test is on the raw pointer, so a reference whose material was destroyed elsewhere is dropped
// as well. Nulling it makes a second call, such as the destructor's after a factory release, do
// nothing.
void PropertySheet::Release() {
  if (!material.get()) return;
  Memory::Destroy(material);
  material = nullptr;
}

std::shared_ptr<PropertySheet> PropertySheetFactory::Get(std::string_view shaderName) {
  return Get(ShaderManager::Get(shaderName));
}

std::shared_ptr<PropertySheet> PropertySheetFactory::Get(const engine::Ref<engine::Shader>& shader) {
  if (!shader) return nullptr;
  // Shaders are compared by identity: two shaders of one name get two sheets.
  for (const auto& [s, sheet] : m_Sheets)
    if (s.get() == shader.get()) return sheet;
  const std::string& name = shader->name();
  // "A/B/Blur" has its last slash at 3, so substr(4) gives "PostProcess - Blur".
  const std::size_t slash = name.rfind('/');
  auto material = engine::New<engine::Material>(shader);
  material->set_name("PostProcess - " + (slash == std::string::npos ? name : name.substr(slash + 1)));
  material->set_hideFlags(engine::HideFlags::DontSave);
  auto sheet = std::make_shared<PropertySheet>(std::move(material));
  m_Sheets.emplace_back(shader, sheet);
  return sheet;
}

void PropertySheetFactory::Release() {
  // The list is emptied before the sheets are released. Sheets still held by others live on
  // without a material.
  auto sheets = std::move(m_Sheets);
  m_Sheets.clear();
  for (auto& [shader, sheet] : sheets) sheet->Release();
}

}  // namespace QelGame
