#include "models/EffectUtil.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace QelGame {

namespace {

constexpr std::string_view kLevelMark = "_L";

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An integer as the platform's parse reads it: white space around, an optional sign, decimal
// digits, within 32 bits.
bool ParseInt(std::string_view s, std::int32_t& out) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

std::int32_t EffectUtil::GetEffectLevel(const engine::Ref<engine::GameObject>& go) {
  if (!go) return -1;
  const std::string& name = go->name();
  const auto at = name.rfind(kLevelMark);
  if (at == std::string::npos) return -1;
  std::int32_t level = -1;
  return ParseInt(std::string_view(name).substr(at + kLevelMark.size()), level) ? level : -1;
}

void EffectUtil::SetEffectLevel(const engine::Ref<engine::GameObject>& go, std::int32_t level) {
  if (!go) return;
  std::string base = go->name();
  if (GetEffectLevel(go) != -1) base.resize(base.rfind(kLevelMark));
  // "{0}_L{1:D2}": the sign, then at least two digits.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(level));
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  go->set_name(base + std::string(kLevelMark) + (level < 0 ? "-" : "") + digits);
}

}  // namespace QelGame
