// Property sheets: a material paired with a property block (the per-draw values of a pass), and
// their cache, one sheet per shader. Main thread; no hotfix slots.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Material.h"
#include "engine/Shader.h"

namespace QelGame {

class PropertySheet {
 public:
  // Takes the material (the sheet owns it; null: a sheet around none) and makes an empty block.
  explicit PropertySheet(engine::Ref<engine::Material> material);
  // A sheet discarded without Release destroys its material the same way.
  ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  std::shared_ptr<engine::MaterialPropertyBlock> properties;
  engine::Ref<engine::Material> material;

  // Removes every keyword of the material; the keyword calls act on the material (none: nothing).
  void ClearKeywords();
  void EnableKeyword(const std::string& keyword);
  void DisableKeyword(const std::string& keyword);
  // Destroys the material (deferred) and forgets it.
  void Release();
};

class PropertySheetFactory {
 public:
  PropertySheetFactory() = default;
  // A factory discarded releases every sheet.
  ~PropertySheetFactory() { Release(); }
  PropertySheetFactory(const PropertySheetFactory&) = delete;
  PropertySheetFactory& operator=(const PropertySheetFactory&) = delete;

  // Get(ShaderManager.Get(shaderName)).
  std::shared_ptr<PropertySheet> Get(std::string_view shaderName);
  // The sheet of the shader (null without a live shader): cached, else made around a new material
  // named "PostProcess - <the shader's name after its last '/'>" and flagged don't-save.
  std::shared_ptr<PropertySheet> Get(const engine::Ref<engine::Shader>& shader);
  // Releases every cached sheet and forgets them.
  void Release();
  std::size_t sheetCount() const { return m_Sheets.size(); }

 private:
  std::vector<std::pair<engine::Ref<engine::Shader>, std::shared_ptr<PropertySheet>>> m_Sheets;
};

}  // namespace QelGame
