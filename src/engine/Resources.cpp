#include "engine/Resources.h"

#include <map>

namespace engine {
namespace {

std::map<std::string, std::string, std::less<>>& Builtins() {
  static std::map<std::string, std::string, std::less<>> table;
  return table;
}

}  // namespace

Ref<TextAsset> Resources::LoadTextAsset(const std::string& path) {
  auto it = Builtins().find(path);
  if (it == Builtins().end()) return nullptr;
  return New<TextAsset>(path, it->second);
}

void Resources::UnloadAsset(const Ref<Object>& asset) { DestroyImmediate(asset); }

void Resources::SetBuiltinText(const std::string& path, std::string text) { Builtins()[path] = std::move(text); }

void Resources::RemoveBuiltin(const std::string& path) { Builtins().erase(path); }

void Resources::ResetForTests() { Builtins().clear(); }

}  // namespace engine
