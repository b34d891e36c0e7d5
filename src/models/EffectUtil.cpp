/*
 * Edits effect objects in place for scripts: a level suffix in the name, the shape of a sector
 * warning, particle simulation spaces, a two-point line, pausing and alpha. The functions are
 * independent, and the only state kept between calls is the property block that the alpha setter
 * reuses. Pausing leaves a recorder component on each object that holds an animator or particle
 * system. Resuming finds those recorders and destroys them, so the pause state lives on the
 * objects themselves.
 */
#include "models/EffectUtil.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>

#include "engine/Debug.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/Renderer.h"
#include "models/EffectDelays.h"
#include "models/EffectHanging.h"

namespace QelGame {

namespace {

constexpr std::string_view kLevelMark = "_L";
constexpr std::string_view kBadSectorEffect = "扇形预警特效名称不对";

// The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return,
// whatever the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An integer as the platform's parse reads it: white space around, an optional sign, decimal
// digits, within 32 bits.
bool ParseInt(std::string_view s, std::int32_t& out) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  bool negative = false;
  // One sign at most is taken, directly before the digits: "+-3" and "- 3" both fail in the digit
  // loop.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Empty text, white space alone or a lone sign stops here; the loop would otherwise run zero
  // times and report 0.
  if (s.empty()) return false;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // The limit lets 2147483648 through because it is the magnitude of INT32_MIN. Stopping above
    // it also keeps the 64-bit product from overflowing on long digit strings.
    if (value > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) value = -value;
  // With the sign applied, "-2147483648" passes and "2147483648" is turned down.
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

std::int32_t EffectUtil::GetEffectLevel(const engine::Ref<engine::GameObject>& go) {
  if (!go) return -1;
  const std::string& name = go->name();
  // The last mark counts, so "a_L1_L03" reads as level 3.
  const auto at = name.rfind(kLevelMark);
  if (at == std::string::npos) return -1;
  std::int32_t level = -1;
  return ParseInt(std::string_view(name).substr(at + kLevelMark.size()), level) ? level : -1;
}

void EffectUtil::SetEffectLevel(const engine::Ref<engine::GameObject>& go, std::int32_t level) {
  if (!go) return;
  std::string base = go->name();
  // The name is cut only when a level was read from it. "fx_L02" becomes "fx", while "fx_Large"
  // has no integer after its mark and stays whole, giving "fx_Large_L03" for level 3.
  if (GetEffectLevel(go) != -1) base.resize(base.rfind(kLevelMark));
  // "{0}_L{1:D2}": the sign, then at least two digits.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(level));
  std::string digits = std::to_string(magnitude);
  // The padding counts digits without the sign: -5 is written "-05", and 123 stays as it is.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  go->set_name(base + std::string(kLevelMark) + (level < 0 ? "-" : "") + digits);
}

void EffectUtil::SetSectorEffect(const GameObjectRef& go, float /*scale*/, float angle, float maskOffset) {
  if (!go) return;
  const auto guadian = go->transform()->Find("guadian");
  if (!guadian) {
    engine::Debug::LogWarning(kBadSectorEffect);
    return;
  }
  for (const char* name : {"edge01", "edge02"}) {
    const auto edge = guadian->Find(name);
    if (!edge) {
      engine::Debug::LogWarning(kBadSectorEffect);
      return;
    }
    // An angle of 90 puts both edges at z = 45. The x angle is read back from the edge because the
    // setter takes all three angles at once.
    edge->set_localEulerAngles({edge->localEulerAngles().x, 0, angle / 2});
  }
  const int subTex = engine::Shader::PropertyToID("_SubTex");
  for (const char* name : {"sphere01", "sphere02"}) {
    const auto sphere = guadian->Find(name);
    if (!sphere) {
      engine::Debug::LogWarning(kBadSectorEffect);
      return;
    }
    const auto renderer = sphere->gameObject()->GetComponent<engine::MeshRenderer>();
    const auto material = renderer ? renderer->sharedMaterial() : nullptr;
    // A sphere without a renderer or material is passed over silently and the next one is still
    // handled, whereas a missing child ends the call.
    if (!material) continue;
    // This writes to the shared material, so everything drawn with it changes. Angle 90 with
    // maskOffset 0.1 gives an x offset of 0.35.
    material->SetTextureOffset(subTex, {angle / 360 + maskOffset, 0});
    material->SetTextureScale(subTex, {1, 1});
  }
}

void EffectUtil::SetSimulationSpaceCustom(const std::vector<GameObjectRef>& objects,
                                          const engine::Ref<engine::Transform>& customSimulationSpace,
                                          engine::ParticleSystemSimulationSpace type) {
  for (const auto& go : objects) SetGameObjSimulationSpaceCustom(go, customSimulationSpace, type);
}

void EffectUtil::SetGameObjSimulationSpaceCustom(const GameObjectRef& go,
                                                 const engine::Ref<engine::Transform>& customSimulationSpace,
                                                 engine::ParticleSystemSimulationSpace type) {
  if (!go) return;
  for (const auto& ps : go->GetComponentsInChildren<engine::ParticleSystem>()) {
    // A system that an earlier call moved out of world space is skipped, so a later call does not
    // replace its custom transform.
    if (ps->simulationSpace() != engine::ParticleSystemSimulationSpace::World) continue;
    ps->set_simulationSpace(type);
    if (customSimulationSpace) ps->set_customSimulationSpace(customSimulationSpace);
  }
}

void EffectUtil::SetLineRenderer(const engine::Ref<engine::Transform>& transform, engine::Vector3 startPos,
                                 engine::Vector3 endPos) {
  if (!transform) return;
  const auto line = transform->gameObject()->GetComponent<engine::LineRenderer>();
  if (!line || line->positionCount() != 2) return;
  line->set_useWorldSpace(true);
  line->SetPosition(0, startPos);
  line->SetPosition(1, endPos);
}

namespace {

// There is one recorder per object, so an animator and a particle system on the same object share
// it.
engine::Ref<EffectPauseRecorder> RecorderOf(const engine::Ref<engine::GameObject>& go) {
  if (!go) return nullptr;
  auto recorder = go->GetComponent<EffectPauseRecorder>();
  return recorder ? recorder : go->AddComponent<EffectPauseRecorder>();
}

}  // namespace

void EffectUtil::PauseEffect(const GameObjectRef& go) {
  if (!go) return;
  for (const auto& animator : go->GetComponentsInChildren<engine::Animator>()) {
    const auto recorder = RecorderOf(animator->gameObject());
    if (!recorder) continue;
    recorder->animator = animator;
    recorder->Init();
  }
  for (const auto& ps : go->GetComponentsInChildren<engine::ParticleSystem>()) {
    const auto recorder = RecorderOf(ps->gameObject());
    if (!recorder) continue;
    recorder->ps = ps;
    // Init follows the assignment so that it finds its target set. On an object with both kinds it
    // runs a second time here, with both fields filled.
    recorder->Init();
  }
}

void EffectUtil::ResumeEffect(const GameObjectRef& go) {
  if (!go) return;
  for (const auto& recorder : go->GetComponentsInChildren<EffectPauseRecorder>()) engine::Destroy(recorder);
}

void EffectUtil::SetAlpha(const GameObjectRef& effect, float alpha) {
  if (!effect) return;
  static std::optional<engine::MaterialPropertyBlock> block;  // main thread; made on first use
  if (!block) block.emplace();
  effecthanging::SetAlpha(*effect, alpha, *block);
}

}  // namespace QelGame
