#include "foundation/OriginInfo.h"

#include <stdexcept>

#include "engine/Debug.h"

namespace QelGame {

void OriginInfo::Start() {
  try {
    BuildDirectory();
  } catch (const std::exception& e) {
    // As an unhandled error of the component's start: logged, and the start goes no further.
    engine::Debug::LogException(e);
  }
}

// Pairs are added from the last index down; a duplicate key stops the build where it is, with
// the pairs of higher index in the map and the rest left out.
void OriginInfo::BuildDirectory() {
  m_directory.clear();
  if (keys.size() != values.size()) return;
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (!m_directory.emplace(keys[i], values[i]).second)
      throw std::invalid_argument("An item with the same key has already been added. Key: " + keys[i]);
  }
}

const OriginInfo::UnionValue* OriginInfo::Find(const std::string& name) const {
  auto it = m_directory.find(name);
  return it == m_directory.end() ? nullptr : &it->second;
}

bool OriginInfo::GetNumber(const std::string& name, float& value) const {
  const UnionValue* v = Find(name);
  value = v ? v->vectorValue.x : 0.0f;
  return v != nullptr;
}

bool OriginInfo::GetInt(const std::string& name, std::int32_t& value) const {
  const UnionValue* v = Find(name);
  value = v ? v->intValue : 0;
  return v != nullptr;
}

bool OriginInfo::GetBool(const std::string& name, bool& value) const {
  const UnionValue* v = Find(name);
  value = v && v->intValue != 0;
  return v != nullptr;
}

bool OriginInfo::GetString(const std::string& name, std::string& value) const {
  const UnionValue* v = Find(name);
  value = v ? v->stringValue : std::string();
  return v != nullptr;
}

bool OriginInfo::GetVector(const std::string& name, engine::Vector4& value) const {
  const UnionValue* v = Find(name);
  value = v ? v->vectorValue : engine::Vector4{};
  return v != nullptr;
}

void OriginInfo::SetNumber(const std::string& name, float value) {
  m_directory[name] = UnionValue{0, "", {value, 0, 0, 0}};
}

void OriginInfo::SetInt(const std::string& name, std::int32_t value) {
  m_directory[name] = UnionValue{value, "", {}};
}

void OriginInfo::SetBool(const std::string& name, bool value) {
  m_directory[name] = UnionValue{value ? 1 : 0, "", {}};
}

void OriginInfo::SetString(const std::string& name, std::string value) {
  m_directory[name] = UnionValue{0, std::move(value), {}};
}

void OriginInfo::SetVector(const std::string& name, engine::Vector4 value) {
  m_directory[name] = UnionValue{0, "", value};
}

}  // namespace QelGame
