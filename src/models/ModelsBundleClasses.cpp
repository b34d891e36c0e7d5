// The bundle records of the models layer (docs/formats.md, "Bundles"): the data asset
// GPUSkinningAnimationInfo and the template components GPUSkinning, ModelEffectInfo and
// EffectLevelController.
#include <climits>

#include "engine/BundleClasses.h"
#include "engine/GameObject.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningAnimationInfo.h"
#include "models/ModelEffectInfo.h"
#include "models/ModelsHooks.h"

namespace QelGame {
namespace {

using engine::bundle::Json;
namespace check = engine::bundle;

// Each list of a description is capped by itself; the bone limit applies to boneNames and to
// inverseBindPoses separately.
constexpr std::size_t kMaxClips = 65536;
constexpr std::size_t kMaxBones = 65536;

// Validates the description that MakeInfo later reads. MakeInfo converts values without testing
// them again, so a field added there needs its rule here too. The text in at names the place for
// error messages, and the array callbacks receive the place of their own element as w.
void CheckInfo(const Json& f, const std::string& at) {
  check::CheckInt(f, "textureWidth", at, 0, engine::Texture::kMaxSize);
  check::CheckInt(f, "textureHeight", at, 0, engine::Texture::kMaxSize);
  check::CheckArray(f, "clipInfos", at, kMaxClips, [](const Json& c, const std::string& w) {
    // MakeInfo calls value() on each clip, which works only on a JSON object, so another kind of
    // element is refused here.
    if (!c.is_object()) throw check::FormatError{w + " must be an object"};
    check::CheckInt(c, "fps", w, 0, INT_MAX);
    check::CheckText(c, "name", w, true);
    check::CheckNumber(c, "duration", w);
    check::CheckInt(c, "frameOffset", w, 0, INT_MAX);
    check::CheckBool(c, "loop", w);
    check::CheckBool(c, "secondRaw", w);
  });
  check::CheckArray(f, "boneNames", at, kMaxBones, [](const Json& n, const std::string& w) {
    if (!n.is_string()) throw check::FormatError{w + " must be a text"};
    // CheckText finds its text by field name inside an object, so the bare array element is
    // wrapped as {"n": element} to go through the same check as a named field.
    Json wrap = {{"n", n}};
    check::CheckText(wrap, "n", w);
  });
  check::CheckArray(f, "inverseBindPoses", at, kMaxBones, [](const Json& m, const std::string& w) {
    // MakeInfo reads indexes 0 to 15 of each matrix without a bounds test, so the length must be
    // exactly 16.
    if (!m.is_array() || m.size() != 16) throw check::FormatError{w + " must be an array of 16 numbers"};
    for (const Json& x : m)
      if (!x.is_number() || !std::isfinite(x.get<double>())) throw check::FormatError{w + " must be an array of 16 numbers"};
  });
  check::CheckRef(f, "inverseBindPoseRawData", at);
}

// Builds the asset from fields that CheckInfo has accepted. An absent field becomes zero, false,
// or an empty text or list, so a sparse description still yields an object. The last parameter is
// not used.
engine::Ref<engine::Object> MakeInfo(const std::string& name, const Json& f, const engine::BundleRefs& refs,
                                     std::string&) {
  auto info = engine::New<GPUSkinningAnimationInfo>(name);
  info->textureWidth = f.value("textureWidth", 0);
  info->textureHeight = f.value("textureHeight", 0);
  if (auto clips = f.find("clipInfos"); clips != f.end())
    for (const Json& c : *clips) {
      // Clips are appended in description order, so a clip's index in clipInfos equals its index
      // in the JSON array.
      auto clip = std::make_shared<GPUSkinningClipInfo>();
      clip->fps = c.value("fps", 0);
      clip->name = c.value("name", std::string());
      clip->duration = c.value("duration", 0.0f);
      clip->frameOffset = c.value("frameOffset", 0);
      clip->loop = c.value("loop", false);
      clip->secondRaw = c.value("secondRaw", false);
      info->clipInfos.push_back(std::move(clip));
    }
  info->boneNames = f.value("boneNames", std::vector<std::string>{});
  if (auto poses = f.find("inverseBindPoses"); poses != f.end())
    for (const Json& m : *poses) {
      engine::Matrix4x4 matrix;
      // The 16 numbers are read row by row: index 7 lands in row 1, column 3, since 1 * 4 + 3 = 7.
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) matrix(row, col) = m[static_cast<std::size_t>(row * 4 + col)].get<float>();
      info->inverseBindPoses.push_back(matrix);
    }
  info->inverseBindPoseRawData = refs.Field<engine::TextAsset>(f, "inverseBindPoseRawData");
  return info;
}

// Checks the record that AddModel reads; both name the same fields and have to change together.
void CheckModel(const Json& c, const std::string& at) {
  check::CheckBool(c, "enabled", at);
  for (const char* ref : {"mesh", "textureRawData", "animationInfo", "textureRawData2", "animationInfo2", "dynamicBoneData"})
    check::CheckRef(c, ref, at);
  check::CheckArray(c, "materials", at, 256, [](const Json& m, const std::string& w) {
    // CheckRef also works on a named field, so each material reference is wrapped in a one-field
    // object first.
    Json wrap = {{"m", m}};
    check::CheckRef(wrap, "m", w);
  });
  for (const char* text : {"raw2AssetName", "raw2AssetBundlePath", "defaultAction"}) check::CheckText(c, text, at);
  check::CheckNumber(c, "hud", at);
}

void AddModel(engine::GameObject& go, const Json& c, const engine::BundleRefs& refs) {
  auto model = go.AddComponent<GPUSkinning>();
  // When the component could not be added, the object simply goes without it and the rest of the
  // record is ignored.
  if (!model) return;
  model->set_enabled(c.value("enabled", true));
  model->mesh = refs.Field<engine::Mesh>(c, "mesh");
  // A null entry is kept as an empty material instead of being dropped, so the later ones keep
  // their index: [a, null, b] leaves b at index 2.
  if (auto mats = c.find("materials"); mats != c.end())
    for (const Json& m : *mats) model->materials.push_back(m.is_null() ? nullptr : refs.Get<engine::Material>(m));
  model->textureRawData = refs.Field<engine::TextAsset>(c, "textureRawData");
  model->animationInfo = refs.Field<GPUSkinningAnimationInfo>(c, "animationInfo");
  model->textureRawData2 = refs.Field<engine::TextAsset>(c, "textureRawData2");
  model->animationInfo2 = refs.Field<GPUSkinningAnimationInfo>(c, "animationInfo2");
  model->raw2AssetName = c.value("raw2AssetName", std::string());
  model->raw2AssetBundlePath = c.value("raw2AssetBundlePath", std::string());
  model->defaultAction = c.value("defaultAction", std::string());
  model->hud = c.value("hud", 0.0f);
  model->dynamicBoneData = refs.Field<engine::TextAsset>(c, "dynamicBoneData");
}

// ---- effect templates: their node references resolve once the whole template is made

constexpr std::size_t kMaxEffectRecords = 65536;

// Here effectGO is checked as a node reference, not as an asset reference like those in
// CheckModel, because it points to an object inside the template.
void CheckEffectInfo(const Json& c, const std::string& at) {
  check::CheckBool(c, "enabled", at);
  // The full 32-bit range is accepted, negative values included; the check only ensures that the
  // number fits the field.
  check::CheckInt(c, "skeletonId", at, INT32_MIN, INT32_MAX);
  check::CheckInt(c, "totalLevel", at, INT32_MIN, INT32_MAX);
  check::CheckArray(c, "metadataList", at, kMaxEffectRecords, [](const Json& m, const std::string& w) {
    if (!m.is_object()) throw check::FormatError{w + " must be an object"};
    check::CheckNodeRef(m, "effectGO", w);
    check::CheckText(m, "bonePath", w);
    check::CheckInt(m, "level", w, INT32_MIN, INT32_MAX);
  });
}

// Fills the plain fields at once but leaves each effectGO empty until the template is complete,
// because the node it names may not have been made yet.
void AddEffectInfo(engine::GameObject& go, const Json& c, const engine::BundleRefs& refs) {
  auto info = go.AddComponent<ModelEffectInfo>();
  if (!info) return;
  info->set_enabled(c.value("enabled", true));
  info->skeletonId = c.value("skeletonId", 0);
  info->totalLevel = c.value("totalLevel", 0);
  const auto list = c.find("metadataList");
  // A record without a list is complete at this point, with an empty metadataList.
  if (list == c.end()) return;
  for (const Json& m : *list) {
    // The list and the deferred callback share this one record, so the node written later shows up
    // in metadataList. The callback holds its own copy of the reference JSON and does not rely on
    // the description still being there.
    auto entry = std::make_shared<ModelEffectMetadata>();
    entry->bonePath = m.value("bonePath", std::string());
    entry->level = m.value("level", 0);
    info->metadataList.push_back(entry);
    if (auto ref = m.find("effectGO"); ref != m.end() && !ref->is_null())
      refs.AfterTemplate([entry, holder = go.transform(), ref = *ref] {
        // The holder may be gone by the time the callback runs; effectGO then stays empty.
        if (const auto t = holder; t && t->gameObject()) entry->effectGO = engine::BundleRefs::Node(*t->gameObject(), ref);
      });
  }
}

void CheckLevelController(const Json& c, const std::string& at) {
  check::CheckBool(c, "enabled", at);
  check::CheckInt(c, "maxLevel", at, INT32_MIN, INT32_MAX);
  check::CheckArray(c, "nodeList", at, kMaxEffectRecords, [](const Json& n, const std::string& w) {
    if (!n.is_object()) throw check::FormatError{w + " must be an object"};
    check::CheckNodeRef(n, "node", w);
    check::CheckInt(n, "level", w, INT32_MIN, INT32_MAX);
    check::CheckBool(n, "actived", w);
  });
}

// Works in two stages like AddEffectInfo: level and actived are set now, the node once the
// template is whole. An entry whose node is absent or null still goes into nodeList.
void AddLevelController(engine::GameObject& go, const Json& c, const engine::BundleRefs& refs) {
  auto controller = go.AddComponent<EffectLevelController>();
  if (!controller) return;
  controller->set_enabled(c.value("enabled", true));
  controller->maxLevel = c.value("maxLevel", 0);
  const auto list = c.find("nodeList");
  if (list == c.end()) return;
  for (const Json& n : *list) {
    auto entry = std::make_shared<EffectLevelController::EffectLevelInfo>();
    entry->level = n.value("level", 0);
    entry->actived = n.value("actived", false);
    controller->nodeList.push_back(entry);
    if (auto ref = n.find("node"); ref != n.end() && !ref->is_null())
      refs.AfterTemplate([entry, holder = go.transform(), ref = *ref] {
        if (const auto t = holder; t && t->gameObject()) entry->node = engine::BundleRefs::Node(*t->gameObject(), ref);
      });
  }
}

}  // namespace

// Registers the asset's type together with its check and its maker under the class name that
// bundle descriptions use.
void GPUSkinningAnimationInfo::RegisterBundleClass() {
  engine::RegisterBundleDataClass("QelGame.GPUSkinningAnimationInfo",
                                  {&GPUSkinningAnimationInfo::StaticType(), &CheckInfo, &MakeInfo});
}

// Each component class is registered as a pair of check and add function, which must agree on the
// record's fields. A new bundle class of this layer is added here, so that both InstallModelsHooks
// and a caller that wants only the bundle classes learn it.
void RegisterModelsBundleClasses() {
  GPUSkinningAnimationInfo::RegisterBundleClass();
  engine::RegisterBundleComponentClass("QelGame.GPUSkinning", {&CheckModel, &AddModel});
  engine::RegisterBundleComponentClass("QelGame.ModelEffectInfo", {&CheckEffectInfo, &AddEffectInfo});
  engine::RegisterBundleComponentClass("QelGame.EffectLevelController", {&CheckLevelController, &AddLevelController});
}

}  // namespace QelGame
