/*
 * Turns a JSON object into a HostConfig, starting from the defaults and overwriting the fields
 * that the object names. Parse looks each key up in the Fields table, whose entries pair a JSON
 * key with a setter made by Bind; the setter calls the Read overload for the member's C++ type.
 * Each Read checks the JSON type before it assigns, and the first mismatch ends the parse with an
 * exception that names the key.
 */
#include "host/HostConfig.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace host {
namespace {

using nlohmann::json;

// Does not return, so a Read can use the value right after its check without an else branch.
[[noreturn]] void Bad(const std::string& key, const char* wanted) {
  throw std::runtime_error("host configuration: \"" + key + "\" must be " + wanted);
}

void Read(const json& v, const std::string& key, std::string& out) {
  if (!v.is_string()) Bad(key, "a text");
  out = v.get<std::string>();
}

void Read(const json& v, const std::string& key, bool& out) {
  if (!v.is_boolean()) Bad(key, "true or false");
  out = v.get<bool>();
}

void Read(const json& v, const std::string& key, float& out) {
  if (!v.is_number()) Bad(key, "a number");
  // Finite and within float's range: a wider double does not convert.
  const double d = v.get<double>();
  // Written as a negated <= so that NaN, for which every ordered comparison is false, is refused
  // too. 1e39 is refused, as float ends near 3.4e38; an integer such as 1 passes and becomes 1.0f.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) Bad(key, "a number in range");
  out = static_cast<float>(d);
}

template <class Int>
void ReadInt(const json& v, const std::string& key, Int& out) {
  // Unsigned comes first because is_number_integer is also true for unsigned values, and the
  // parser stores non-negative integers as unsigned. Read as int64, 9223372036854775808 would turn
  // negative and could slip past the upper bound. For an int32 field, 2147483648 is refused here.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) Bad(key, "an integer in range");
    out = static_cast<Int>(u);
  } else if (v.is_number_integer()) {
    // Only negative numbers from a parsed text arrive here: for an int32 field -2147483648 fits
    // and -2147483649 is refused. A number written with a fraction, such as 2.0, counts as a float
    // and falls to the last branch.
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) Bad(key, "an integer in range");
    out = static_cast<Int>(i);
  } else {
    Bad(key, "an integer");
  }
}

void Read(const json& v, const std::string& key, std::int32_t& out) { ReadInt(v, key, out); }
void Read(const json& v, const std::string& key, std::int64_t& out) { ReadInt(v, key, out); }

// Merged over the defaults: listed keys win, others stay.
void Read(const json& v, const std::string& key, std::map<std::string, std::string>& out) {
  if (!v.is_object()) Bad(key, "an object of texts");
  for (const auto& [k, text] : v.items()) {
    if (!text.is_string()) Bad(key + "." + k, "a text");
    out[k] = text.get<std::string>();
  }
}

void Read(const json& v, const std::string& key, std::map<std::int32_t, std::string>& out) {
  if (!v.is_object()) Bad(key, "an object of texts keyed by integers");
  for (const auto& [k, text] : v.items()) {
    std::int32_t flag = 0;
    auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), flag);
    // from_chars stops at the first character it can't use, so the end check refuses "10x", and ec
    // catches an empty key or one beyond int32. "-5" is accepted; "+5" and " 5" are not.
    if (ec != std::errc() || end != k.data() + k.size()) Bad(key + "." + k, "keyed by a decimal int32");
    if (!text.is_string()) Bad(key + "." + k, "a text");
    // Different spellings of one number share an entry: "07" and "7" both set 7, and the one
    // visited later wins.
    out[flag] = text.get<std::string>();
  }
}

void Read(const json& v, const std::string& key, std::set<std::string>& out) {
  if (!v.is_array()) Bad(key, "an array of texts");
  // Unlike the maps above, a listed array replaces the default as a whole. Repeated texts collapse
  // into one.
  out.clear();
  for (const auto& item : v) {
    if (!item.is_string()) Bad(key, "an array of texts");
    out.insert(item.get<std::string>());
  }
}

// Keeps the order and any repeated texts, which matters for alertAnswers, where the position tells
// which alert is answered.
void Read(const json& v, const std::string& key, std::vector<std::string>& out) {
  if (!v.is_array()) Bad(key, "an array of texts");
  out.clear();
  for (const auto& item : v) {
    if (!item.is_string()) Bad(key, "an array of texts");
    out.push_back(item.get<std::string>());
  }
}

using Field = std::function<void(HostConfig&, const json&, const std::string&)>;

// The member's type T selects the Read overload at compile time. A Read for a new type has to be
// declared above this template, since argument-dependent lookup does not search this namespace for
// standard library or built-in types.
template <class T>
Field Bind(T HostConfig::*member) {
  return [member](HostConfig& c, const json& v, const std::string& key) { Read(v, key, c.*member); };
}

// A new HostConfig field needs an entry here; without one, Parse rejects its key as unknown.
const std::map<std::string, Field>& Fields() {
  static const std::map<std::string, Field> fields = {
      {"defaultLanguage", Bind(&HostConfig::defaultLanguage)},
      {"configValues", Bind(&HostConfig::configValues)},
      {"extraKeys", Bind(&HostConfig::extraKeys)},
      {"checkFuncAnswers", Bind(&HostConfig::checkFuncAnswers)},
      {"invokeFuncAnswers", Bind(&HostConfig::invokeFuncAnswers)},
      {"obbPaths", Bind(&HostConfig::obbPaths)},
      {"packageName", Bind(&HostConfig::packageName)},
      {"versionName", Bind(&HostConfig::versionName)},
      {"versionCode", Bind(&HostConfig::versionCode)},
      {"buildTime", Bind(&HostConfig::buildTime)},
      {"channel", Bind(&HostConfig::channel)},
      {"osVersion", Bind(&HostConfig::osVersion)},
      {"deviceUID", Bind(&HostConfig::deviceUID)},
      {"deviceId", Bind(&HostConfig::deviceId)},
      {"deviceIMEI", Bind(&HostConfig::deviceIMEI)},
      {"macAddress", Bind(&HostConfig::macAddress)},
      {"clipboard", Bind(&HostConfig::clipboard)},
      {"freeDiskSpace", Bind(&HostConfig::freeDiskSpace)},
      {"runningInEmulator", Bind(&HostConfig::runningInEmulator)},
      {"inited", Bind(&HostConfig::inited)},
      {"networkType", Bind(&HostConfig::networkType)},
      {"networkStatus", Bind(&HostConfig::networkStatus)},
      {"batteryLevel", Bind(&HostConfig::batteryLevel)},
      {"batteryState", Bind(&HostConfig::batteryState)},
      {"screenOri", Bind(&HostConfig::screenOri)},
      {"screenBrightness", Bind(&HostConfig::screenBrightness)},
      {"simOperator", Bind(&HostConfig::simOperator)},
      {"nullAnswers", Bind(&HostConfig::nullAnswers)},
      {"packageRoot", Bind(&HostConfig::packageRoot)},
      {"answerObject", Bind(&HostConfig::answerObject)},
      {"alertAnswers", Bind(&HostConfig::alertAnswers)},
  };
  return fields;
}

}  // namespace

HostConfig HostConfig::Parse(std::string_view jsonText) {
  // The last argument turns exceptions off, so malformed or empty text gives a discarded value,
  // reported below in the same form as the other errors.
  json doc = json::parse(jsonText, nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error("host configuration: not valid JSON");
  if (!doc.is_object()) throw std::runtime_error("host configuration: the top level must be an object");
  // Filled locally, so a throw halfway through the keys leaves the caller with no partly read
  // configuration.
  HostConfig config;
  const auto& fields = Fields();
  for (const auto& [key, value] : doc.items()) {
    auto it = fields.find(key);
    if (it == fields.end()) throw std::runtime_error("host configuration: unknown key \"" + key + "\"");
    it->second(config, value, key);
  }
  return config;
}

HostConfig HostConfig::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("host configuration: cannot read " + path);
  std::ostringstream text;
  // An empty file yields an empty text, which Parse then refuses as invalid JSON.
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("host configuration: cannot read " + path);
  return Parse(text.str());
}

}  // namespace host
