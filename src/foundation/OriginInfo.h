// Named values authored on a scene object: a list of keys and a parallel list of values, read
// and overwritten by name at run time (scripts use it through the Lua export). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/MonoBehaviour.h"

namespace QelGame {

class OriginInfo : public engine::MonoBehaviour {
 public:
  QEL_TYPE(OriginInfo, "QelGame.OriginInfo", engine::MonoBehaviour)

  // One authored value; which part is meant depends on how it is read.
  struct UnionValue {
    std::int32_t intValue = 0;
    std::string stringValue;
    engine::Vector4 vectorValue;
  };

  // Authored, parallel lists.
  std::vector<std::string> keys;
  std::vector<UnionValue> values;

  // Each Get answers false, with the zero value, for a missing name.
  bool GetNumber(const std::string& name, float& value) const;
  bool GetInt(const std::string& name, std::int32_t& value) const;
  // True for a non-zero intValue, so that SetBool round-trips.
  bool GetBool(const std::string& name, bool& value) const;
  bool GetString(const std::string& name, std::string& value) const;
  bool GetVector(const std::string& name, engine::Vector4& value) const;

  // Each Set replaces the whole entry, resetting the other parts.
  void SetNumber(const std::string& name, float value);
  void SetInt(const std::string& name, std::int32_t value);
  void SetBool(const std::string& name, bool value);
  void SetString(const std::string& name, std::string value);
  void SetVector(const std::string& name, engine::Vector4 value);

  // Builds the lookup from the authored lists.
  void Start() override;

 private:
  const UnionValue* Find(const std::string& name) const;
  void BuildDirectory();

  std::unordered_map<std::string, UnionValue> m_directory;  // not stored with the object
};

}  // namespace QelGame
