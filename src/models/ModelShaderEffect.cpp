/*
 * Switches shader looks on a model by writing flags, values and keywords to per-instance copies of
 * its materials. The effects reach those copies through ForEachCopy, which has them made on first
 * use and then walks parallel lists: the copy, the material it came from and its slot in its
 * renderer. Plain on/off switches such as SetGray compare with a member flag first, so a repeated
 * call changes nothing. The two dissolves that run over time keep their progress in members, and
 * LateUpdate pushes it to the copies. Renderers must be set before the first operation, because
 * the lists are built once.
 */
#include "models/ModelShaderEffect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Shader.h"
#include "engine/Time.h"
#include "foundation/Memory.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

const std::string kBriefVariants = "BRIEF_VARIANTS";
const std::string kShadowEntity = "_QEL_SHADOW_ENTITY";
const std::string kShadowScene = "_QEL_SHADOW_SCENE";

struct Ids {
  int time = engine::Shader::PropertyToID("_Time");
  int faceMaskColor = engine::Shader::PropertyToID("_FaceMaskColor");
  int color = engine::Shader::PropertyToID("_Color");
};
// A static inside the function, so the ids are looked up at the first call and not while globals
// are still being constructed.
const Ids& Props() {
  static const Ids ids;
  return ids;
}

float ShaderTime() { return engine::Shader::GetGlobalVector(Props().time).y; }

// The size test must come first: for "m" and "tm" the subtraction would wrap around and compare
// would throw.
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// The initialisers fill the fields by position and all are int, so a swapped pair would still
// compile; keep this order equal to the declaration of SIDs.
const SIDs& SIDs::Get() {
  static const SIDs ids{
      engine::Shader::PropertyToID("_BriefVariants"), engine::Shader::PropertyToID("_BVGray"),
      engine::Shader::PropertyToID("_BVStone"),       engine::Shader::PropertyToID("_BVFrozen"),
      engine::Shader::PropertyToID("_FrozenStartTime"), engine::Shader::PropertyToID("_BVDieDissolve"),
      engine::Shader::PropertyToID("_DieDissolvePrams"), engine::Shader::PropertyToID("_BVRim"),
      engine::Shader::PropertyToID("_BVDissolve"),    engine::Shader::PropertyToID("_BVDirDissolve"),
  };
  return ids;
}

// The material lists, flags and m_made start from their defaults. Sharing the lists would make
// both components destroy the same materials.
ModelShaderEffect::ModelShaderEffect(const ModelShaderEffect& other) : engine::MonoBehaviour(other), isUI_(other.isUI_) {}

// The index passed to fn is valid for m_originModelMaterials and m_materialIndices as well, which
// is how callers find a copy's source or slot.
template <class F>
void ModelShaderEffect::ForEachCopy(F fn) {
  materials();
  // By index: an effect may be switched from inside a material's own callbacks (none today), and
  // the arrays never change once made.
  for (std::size_t i = 0; i < m_cloneModelMaterials.size(); ++i)
    if (const auto& m = m_cloneModelMaterials[i]) fn(m, i);
}

const std::vector<engine::Ref<engine::Material>>& ModelShaderEffect::materials() {
  if (!m_made) MakeCopies();
  return m_cloneModelMaterials;
}

void ModelShaderEffect::MakeCopies() {
  // Set before the walk and never cleared, so a first read with no renderers leaves the lists
  // empty for good.
  m_made = true;
  const auto& ids = SIDs::Get();
  // A copy of the list: asking a renderer for its copies runs no script, but keep the walk
  // independent of the field all the same.
  const auto list = renderers;
  for (const auto& renderer : list) {
    if (!renderer) continue;
    // Taken before the copies are made, so each entry is the source that belongs to the copy in
    // the same slot.
    const auto shared = renderer->sharedMaterials();
    const auto copies = renderer->materials();  // makes the per-instance copies
    for (std::size_t i = 0; i < copies.size() && i < shared.size(); ++i) {
      const auto& copy = copies[i];
      const auto& source = shared[i];
      if (!copy || !source) continue;
      m_allMaterials.push_back(copy);
      // GetHairMaterialIndex tests how the copy's name ends, so the name has to end as the
      // source's does.
      copy->set_name(source->name());
      if (!ShaderManager::IsModelMaterial(copy)) continue;
      if (isUI_ && copy->shader() && copy->shader()->name() == "Qel/ModelOutline") {
        copy->set_shader(ShaderManager::Get("Qel/ModelOutlineAlways"));
        copy->CopyPropertiesFromMaterial(*source);
      }
      // These three lists grow together, one entry each per model material. The index is the slot
      // within one renderer: two renderers with two model materials each give 0, 1, 0, 1, so
      // SetColor with index 1 colours the second and the fourth copy.
      m_originModelMaterials.push_back(source);
      m_cloneModelMaterials.push_back(copy);
      m_materialIndices.push_back(static_cast<std::int32_t>(i));
      // Zeroed after the property copy above, which could otherwise bring in a count from the
      // source.
      copy->SetFloat(ids.BriefVariants, 0);
    }
  }
}

void ModelShaderEffect::SetMaterialBriefVariantEnable(const engine::Ref<engine::Material>& material, int id,
                                                      bool enable) {
  if (!material) return;
  const float step = enable ? 1.0f : -1.0f;
  material->SetFloat(id, step);
  const int counter = SIDs::Get().BriefVariants;
  // The count is a whole number kept in a float, hence the limits halfway between. Gray on gives 1
  // and enables the keyword; stone on gives 2 and leaves it alone; gray off gives 1 and enables it
  // again, without effect; stone off gives 0 and disables it. The lower bound keeps a switch-off
  // at 0 from going negative.
  const float count = std::max(0.0f, material->GetFloat(counter) + step);
  material->SetFloat(counter, count);
  if (count < 0.5f)
    material->DisableKeyword(kBriefVariants);
  else if (count < 1.5f)
    material->EnableKeyword(kBriefVariants);
}

void ModelShaderEffect::SwitchAll(int id, bool enable) {
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) { SetMaterialBriefVariantEnable(m, id, enable); });
}

void ModelShaderEffect::SetAlpha(float alpha) {
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    engine::Color c = m->color();
    c.a = alpha;
    m->set_color(c);
  });
}

void ModelShaderEffect::SetColor(engine::Color color, std::int32_t materialIndex) {
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t i) {
    if (materialIndex == -1 || m_materialIndices[i] == materialIndex) m->set_color(color);
  });
}

// Reads the source's present colour, alpha included, so this also undoes SetAlpha. A copy whose
// source is gone keeps its colour.
void ModelShaderEffect::ResetColor() {
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t i) {
    if (const auto& source = m_originModelMaterials[i]) m->set_color(source->color());
  });
}

void ModelShaderEffect::SetMaskColor(engine::Color color, std::int32_t materialIndex) {
  const int id = Props().faceMaskColor;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t i) {
    if (materialIndex == -1 || m_materialIndices[i] == materialIndex) m->SetColor(id, color);
  });
}

void ModelShaderEffect::ResetMaskColor() {
  const int id = Props().faceMaskColor;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t i) {
    if (const auto& source = m_originModelMaterials[i]) m->SetColor(id, source->GetColor(id));
  });
}

// Names are lower-cased for ASCII letters only: "Body_TM" is passed over, "Hair_A" gives its slot.
// The result -1 means "every copy" to SetColor and SetMaskColor, so a caller has to test for it
// before passing it on.
std::int32_t ModelShaderEffect::GetHairMaterialIndex() {
  materials();
  for (std::size_t i = 0; i < m_cloneModelMaterials.size(); ++i) {
    const auto& m = m_cloneModelMaterials[i];
    if (!m) return m_materialIndices[i];
    std::string name = m->name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (!EndsWith(name, "tm") && !EndsWith(name, "shadowonly")) return m_materialIndices[i];
  }
  return -1;
}

void ModelShaderEffect::SetGray(bool enable) {
  // Without this test a second call with the same value would move the counter again. It also
  // means that switching off an effect that was never on makes no copies.
  if (enable == m_gray) return;
  m_gray = enable;
  SwitchAll(SIDs::Get().BVGray, enable);
}

void ModelShaderEffect::SetStone(bool enable) {
  if (enable == m_stone) return;
  m_stone = enable;
  SwitchAll(SIDs::Get().BVStone, enable);
}

void ModelShaderEffect::SetFrozen(bool enable) {
  if (enable == m_frozen) return;
  m_frozen = enable;
  const auto& ids = SIDs::Get();
  // Read once, so all copies start freezing at the same moment.
  const float now = ShaderTime();
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    if (enable) m->SetFloat(ids.FrozenStartTime, now);
    SetMaterialBriefVariantEnable(m, ids.BVFrozen, enable);
  });
}

void ModelShaderEffect::SetDieDissolve(bool enable, float positionY, float height, float speed) {
  // While the effect is on, another call with true is ignored together with its position, height
  // and speed; switch it off first to give new ones.
  if (enable == m_dieDissolve) return;
  m_dieDissolve = enable;
  const auto& ids = SIDs::Get();
  const engine::Vector4 params{ShaderTime(), positionY, height, speed};
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    if (enable) m->SetVector(ids.DieDissolvePrams, params);
    SetMaterialBriefVariantEnable(m, ids.BVDieDissolve, enable);
  });
}

// The rim has no per-frame step here: the colours and parameters stay on the copies as written
// until the next call.
void ModelShaderEffect::StartRim(engine::Color c1, engine::Color c2, engine::Color c3, engine::Vector4 param) {
  inRim = true;
  const auto& sid = ShaderIDs::Get();
  const int rim = SIDs::Get().BVRim;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    SetMaterialBriefVariantEnable(m, rim, true);
    m->SetColor(sid.BVRimColor, c1);
    m->SetColor(sid.BVRimInnerColor, c2);
    m->SetColor(sid.BVRimMainColor, c3);
    m->SetVector(sid.BVRimParam, param);
  });
}

void ModelShaderEffect::StopRim() {
  inRim = false;
  SwitchAll(SIDs::Get().BVRim, false);
}

void ModelShaderEffect::StartDissolve(float duration, float ratio) {
  m_dissolve = true;
  m_dissolveDuration = duration;
  // The factor is the remaining part of the duration. With duration 2 and ratio 0.25 it starts at
  // 1.5.
  m_dissolveFactor = (1 - ratio) * duration;
  SwitchAll(SIDs::Get().BVDissolve, true);
  UpdateDissolve();
}

// The factor falls at twice the clock's rate. From 1.5 of 2, a frame of 0.25 s leaves 1.0, and the
// shader gets 1 - 1.0 / 2 = 0.5. Once nothing remains, no value is written and the last one stays
// on the copies until StopDissolve or a new start.
void ModelShaderEffect::UpdateDissolve() {
  if (!m_dissolve) return;
  m_dissolveFactor -= 2 * engine::Time::deltaTime();
  if (!(m_dissolveFactor > 0)) return;  // also a clock that is not a number
  // A positive factor needs a duration other than 0 (factor = (1 - ratio) x duration).
  const float value = std::clamp(1 - m_dissolveFactor / m_dissolveDuration, 0.0f, 1.0f);
  const int id = ShaderIDs::Get().BVDissolveFactor;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) { m->SetFloat(id, value); });
}

void ModelShaderEffect::StopDissolve() {
  if (!m_dissolve) return;
  m_dissolve = false;
  SwitchAll(SIDs::Get().BVDissolve, false);
}

// Limits the blend changes of the directional dissolve to materials tagged as opaque or cut-out;
// others keep their own blending.
bool ModelShaderEffect::BlendSwitchable(const engine::Ref<engine::Material>& m) const {
  const std::string type = m->GetTag("RenderType");
  return type == "Opaque" || type == "TransparentCutout";
}

void ModelShaderEffect::StartDirDissolve(engine::Vector3 position, engine::Vector3 direct, float speed,
                                         engine::Vector4 colorType, engine::Vector4 dirDissolveParams,
                                         const engine::Ref<engine::Texture2D>& texture, engine::Vector4 textureST) {
  m_dirDissolvePos = position;
  m_dirDissolve = true;
  const float length = std::sqrt(direct.x * direct.x + direct.y * direct.y + direct.z * direct.z);
  // Normalised so that speed is distance per second: {0, 3, 4} becomes {0, 0.6, 0.8}. A direction
  // too short to divide by becomes zero, and the plane then stays where it is.
  m_dirDissolveDir = length > 1e-5f ? engine::Vector3{direct.x / length, direct.y / length, direct.z / length}
                                    : engine::Vector3{0, 0, 0};
  m_dirDissolveSpeed = speed;
  const auto& sid = ShaderIDs::Get();
  const int flag = SIDs::Get().BVDirDissolve;
  // Kept in a member because StopDirDissolve needs to know whether the blend factors were changed.
  m_dirDissolveSetTransparent = dirDissolveParams.w < 1;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    SetMaterialBriefVariantEnable(m, flag, true);
    m->SetVector(sid.DirDissolveColorType, colorType);
    m->SetVector(sid.DirDissolveParams, dirDissolveParams);
    m->SetTexture(sid.DirDissolveTexture, texture);
    m->SetVector(sid.DirDissolveTextureST, textureST);
    if (m_dirDissolveSetTransparent && BlendSwitchable(m)) {
      m->SetInt(sid.SrcBlend, 5);   // source alpha
      m->SetInt(sid.DstBlend, 10);  // one minus source alpha
    }
  });
  // Gives the copies a clip plane at once instead of leaving them without one until LateUpdate;
  // this already moves the position by one frame's step.
  UpdateDictionalDissolve();
}

void ModelShaderEffect::UpdateDictionalDissolve() {
  if (!m_dirDissolve) return;
  const float step = engine::Time::deltaTime() * m_dirDissolveSpeed;
  const engine::Vector3 d = m_dirDissolveDir;
  m_dirDissolvePos = {m_dirDissolvePos.x + d.x * step, m_dirDissolvePos.y + d.y * step, m_dirDissolvePos.z + d.z * step};
  // The normal in xyz and, in w, its dot product with the moved point. For direction {0, 1, 0},
  // height 2, speed 4 and a frame of 0.5 s, the height becomes 4 and the plane {0, 1, 0, 4}.
  const engine::Vector4 plane{d.x, d.y, d.z, d.x * m_dirDissolvePos.x + d.y * m_dirDissolvePos.y + d.z * m_dirDissolvePos.z};
  const int id = ShaderIDs::Get().DirDissolveClipPlane;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) { m->SetVector(id, plane); });
}

void ModelShaderEffect::StopDirDissolve() {
  if (!m_dirDissolve) return;
  m_dirDissolve = false;
  const auto& sid = ShaderIDs::Get();
  const int flag = SIDs::Get().BVDirDissolve;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    SetMaterialBriefVariantEnable(m, flag, false);
    // The same two conditions as at the start, so only copies that were given alpha blending are
    // set to opaque blending.
    if (m_dirDissolveSetTransparent && BlendSwitchable(m)) {
      m->SetInt(sid.SrcBlend, 1);  // one
      m->SetInt(sid.DstBlend, 0);  // zero
    }
  });
}

void ModelShaderEffect::EnableSelfShadow(bool enable) {
  if (enable == m_selfShadow) return;
  m_selfShadow = enable;
  ForEachCopy([&](const engine::Ref<engine::Material>& m, std::size_t) {
    if (enable) {
      m->EnableKeyword(kShadowEntity);
      m->EnableKeyword(kShadowScene);
    } else {
      m->DisableKeyword(kShadowEntity);
      m->DisableKeyword(kShadowScene);
    }
  });
}

void ModelShaderEffect::LateUpdate() {
  UpdateDissolve();
  UpdateDictionalDissolve();
}

// Walks m_allMaterials and not the model-material list, since copies that take no effects need
// destroying too. m_made stays true, so later calls make no new copies.
void ModelShaderEffect::OnComponentDestroy() {
  engine::MonoBehaviour::OnComponentDestroy();
  for (const auto& m : m_allMaterials) Memory::Destroy(m);
  m_allMaterials.clear();
}

}  // namespace QelGame
