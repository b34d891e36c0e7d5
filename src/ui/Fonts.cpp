/*
 * Keeps the process-wide font registry: lookups try the registered names first, then fall back to
 * cached placeholders, which sit in a separate map so that FindFont does not report them.
 */
#include "ui/Fonts.h"

#include <map>

#include "ui/UIConfig.h"
#include "ui/Vexa.h"

namespace ui {
namespace {

struct FontState {
  std::map<std::string, std::shared_ptr<BaseFont>, std::less<>> byName;
  std::map<std::string, std::shared_ptr<BaseFont>, std::less<>> placeholders;
};

FontState& S() {
  // Never deleted, so the maps stay usable while other statics are destroyed.
  static FontState* s = new FontState;
  return *s;
}

}  // namespace

void DynamicFont::Dispose() {
  if (disposed()) return;
  BaseFont::Dispose();
  ReleaseResource(font_, releaseMode_);
  font_ = nullptr;
}

void FontManager::RegisterFont(const std::shared_ptr<BaseFont>& font, const std::string& alias) {
  if (!font) return;
  S().byName[alias.empty() ? font->name() : alias] = font;
}

void FontManager::UnregisterFont(const std::shared_ptr<BaseFont>& font) {
  if (!font) return;
  std::erase_if(S().byName, [&](const auto& kv) { return kv.second == font; });
  font->Dispose();
}

std::shared_ptr<BaseFont> FontManager::FindFont(const std::string& name) {
  auto& m = S().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

std::shared_ptr<BaseFont> FontManager::GetFont(const std::string& name) {
  const std::string& key = name.empty() ? UIConfig::defaultFont : name;
  // Tried before the placeholders, so a font registered later wins over a placeholder already made
  // for its name.
  if (auto f = FindFont(key)) return f;
  auto& p = S().placeholders[key];
  if (!p) p = std::make_shared<DynamicFont>(key, nullptr);
  return p;
}

void FontManager::Clear() {
  // Moved out first, so a Dispose that looks up fonts finds none registered.
  auto fonts = std::move(S().byName);
  S().byName.clear();
  S().placeholders.clear();
  for (auto& [name, f] : fonts) f->Dispose();
}

}  // namespace ui
