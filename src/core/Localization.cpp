/*
 * Turns a JSON text asset into a map of text id to language to text and answers lookups from it.
 * Initialize hands the asset's text to Parse, which touches no shared state, and keeps the result
 * in the static table that GetString reads. A lookup before a successful load gives null instead
 * of loading on demand, and after Clear the next Initialize loads again.
 */
#include "core/Localization.h"

#include <nlohmann/json.hpp>

#include "core/GameManager.h"
#include "engine/Resources.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"

namespace QelGame {
namespace {

using Json = nlohmann::json;

// A text for every JSON value of an entry (strings as they are).
std::string ValueText(const Json& v) {
  // Strings go first because dump() would return them quoted and escaped. Numbers, arrays and
  // objects reach dump(), so 5 becomes "5".
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_null()) return "";
  return v.dump();
}

}  // namespace

std::optional<Localization::Table> Localization::Parse(std::string_view text) {
  Json doc;
  // A text over the limit is never parsed: doc stays null and takes the same path as a syntax
  // error below.
  if (text.size() <= kMaxTableSize) {
    // Refuses deep nesting while parsing, so no recursion over a hostile document follows.
    const Json::parser_callback_t depthLimit = [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxDepth) throw std::length_error("nested too deep");
      return true;
    };
    try {
      doc = Json::parse(text.begin(), text.end(), depthLimit);
    } catch (const std::exception&) {
      doc = Json();
    }
  }
  if (!doc.is_object()) {
    Logger::LogErrorFormat("Deserialize strings.txt failed: {0}", std::string(text));
    return std::nullopt;
  }
  Table table;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it.value().is_object()) {
      Logger::LogErrorFormat("kv in json is invalid: key={0}, valueType={1}", it.key(), it.value().type_name());
      continue;
    }
    Entry entry;
    for (auto lang = it.value().begin(); lang != it.value().end(); ++lang) entry[lang.key()] = ValueText(lang.value());
    table[it.key()] = std::move(entry);
  }
  return table;
}

bool Localization::Initialize() {
  QEL_HOTFIX(Hotfix0_Initialize);
  if (_stringsDict) return true;
  auto asset = engine::Resources::LoadTextAsset(kAssetPath);
  if (!asset) {
    Logger::LogError("Load strings.txt failed");
    return false;
  }
  // The text is taken out before the asset is unloaded, since Parse still needs it afterwards.
  const std::string text = asset->text();
  engine::Resources::UnloadAsset(asset);
  _stringsDict = Parse(text);
  return _stringsDict.has_value();
}

std::optional<std::string> Localization::GetString(const std::string& id, bool displayAsErrorMsg) {
  QEL_HOTFIX(Hotfix0_GetString, id, displayAsErrorMsg);
  if (!_stringsDict) return std::nullopt;
  const auto entry = _stringsDict->find(id);
  if (entry == _stringsDict->end()) return std::nullopt;
  // Without an application object (or a language yet) the fallback language is asked.
  auto gm = GameManager::instance();
  const std::string language = gm && gm->language() ? *gm->language() : std::string(kFallbackLanguage);
  auto text = entry->second.find(language);
  // With language "en", an entry holding only "cn" answers with its "cn" text.
  if (text == entry->second.end()) text = entry->second.find(kFallbackLanguage);
  if (text == entry->second.end())
    throw std::out_of_range("Localization: text " + id + " has neither \"" + language + "\" nor \"cn\"");
  return displayAsErrorMsg ? Format("[{0}] {1}", id, text->second) : text->second;
}

void Localization::Clear() {
  QEL_HOTFIX(Hotfix0_Clear);
  _stringsDict.reset();
}

}  // namespace QelGame
