// PublicUtil: UI objects placed over the scene, picking, scene-object operations and material
// walks.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/Layers.h"
#include "engine/Screen.h"
#include "engine/Shader.h"
#include "engine/Time.h"
#include "foundation/BoneNodes.h"
#include "resources/PublicUtil.h"
#include "ui/GComponent.h"
#include "ui/GObject.h"

namespace QelGame {

using engine::Vector2;
using engine::Vector3;

namespace {

// customRTRatio while the frame buffer is on and the ratio is usable (> 0), else 1.
float FrameBufferRatio() {
  // Tested first because calling an empty std::function throws std::bad_function_call.
  if (!PublicUtilHooks::frameBufferRatio) return 1;
  const std::optional<float> r = PublicUtilHooks::frameBufferRatio();
  // NaN fails the comparison with 0 and so also gives 1. The result is therefore above 0, and
  // WorldToScreenPoint can divide by it.
  return r && *r > 0 ? *r : 1;
}

// Turns an optional camera into a live one or throws, so callers use the result without a further
// check.
engine::Ref<engine::Camera> CameraOrSceneCamera(const engine::Ref<engine::Camera>& camera) {
  if (camera) return camera;
  auto scene = PublicUtilHooks::SceneCamera();
  if (!scene) throw std::invalid_argument("PublicUtil: no camera (none given and no scene camera)");
  return scene;
}

// floor(v) as a 32-bit integer: clamped to the int range, NaN 0.
std::int32_t FloorToInt(double v) {
  // NaN is sorted out first: it would fail both range tests below and reach the integer cast,
  // which is undefined for it.
  if (std::isnan(v)) return 0;
  // Rounds down for negative values too: -1.5 becomes -2, where the cast alone would give -1.
  v = std::floor(v);
  // The limits are compared as doubles, which hold both exactly, because casting a double outside
  // the int range is undefined.
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Returns a reference into the list, valid only while the list is neither changed nor destroyed.
// `what` names the short list in the error text.
template <class T>
const T& ElementAt(const std::vector<T>& list, std::size_t i, const char* what) {
  if (i >= list.size()) throw std::out_of_range(std::string("PublicUtil: ") + what + " is shorter than headwearList");
  return list[i];
}

// Callers pass the reference converted to bool, so a destroyed object fails here just like a null
// one.
void Require(bool present, const char* what) {
  if (!present) throw std::invalid_argument(std::string("PublicUtil: ") + what + " is required");
}

}  // namespace

// ---- placement

Vector2 PublicUtil::WorldToScreenPoint(const CameraRef& camera, Vector3 position) {
  QEL_HOTFIX(Hotfix0_WorldToScreenPoint, camera, position);
  Require(static_cast<bool>(camera), "camera");
  const Vector3 s = camera->WorldToScreenPoint(position);
  // Camera pixels are ratio times screen pixels, so the way back divides: with a ratio of 0.5,
  // camera x 400 is screen x 800.
  const float r = FrameBufferRatio();
  if (r == 1) return {s.x, s.y};
  return {s.x / r, s.y / r};
}

Vector3 PublicUtil::ScreenToWorldPoint(const CameraRef& camera, Vector2 uiPos) {
  QEL_HOTFIX(Hotfix0_ScreenToWorldPoint, camera, uiPos);
  const auto cam = CameraOrSceneCamera(camera);
  const float r = FrameBufferRatio();
  // The opposite of the division in WorldToScreenPoint: screen x 800 at a ratio of 0.5 asks the
  // camera about pixel 400. The third value is the distance from the camera.
  return cam->ScreenToWorldPoint({uiPos.x * r, uiPos.y * r, cam->nearClipPlane()});
}

Vector2 PublicUtil::GetScreenPosition(Vector3 position, const CameraRef& camera) {
  QEL_HOTFIX(Hotfix0_GetScreenPosition, position, camera);
  const auto cam = CameraOrSceneCamera(camera);
  const Vector2 p = WorldToScreenPoint(cam, position);
  // The comparison uses the resolved camera, so a missing `camera` takes the scaled branch below.
  // There y is flipped, since camera pixels count upwards and UI units downwards: with a screen
  // height of 1080, a y of 800 and a ratio of 0.5 the result is (1080 - 800) * 0.5 = 140.
  if (cam != PublicUtilHooks::SceneCamera()) return p;
  return {p.x * screenWidthRatio, (static_cast<float>(engine::Screen::height()) - p.y) * screenHeightRatio};
}

// The other placement methods all end here. The world point goes through GetScreenPosition, is
// flipped for the UI scene camera, and is written to the object only when it has moved far enough.
void PublicUtil::SetUIPosCamera(const GObjectPtr& headwear, const CameraRef& camera, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetUIPosCamera, headwear, camera, x, y, z);
  if (!headwear) return;
  // When this leaves no live camera, GetScreenPosition throws, so a call with a valid `headwear`
  // but no camera at all is an error and not a silent skip.
  const CameraRef cam = camera.get() ? camera : PublicUtilHooks::SceneCamera();
  Vector2 p = GetScreenPosition({x, y, z}, cam);
  // For a UI scene camera that is not also the scene camera, GetScreenPosition returned plain
  // pixels counted from the bottom, so y is turned round here: in a parent 720 high, 200 becomes
  // 520.
  if (cam && cam == PublicUtilHooks::SceneCameraUI()) {
    const auto parent = headwear->parent();
    const float h = parent ? parent->height() : static_cast<float>(engine::Screen::height());
    p.y = h - p.y;
  }
  const double dx = static_cast<double>(p.x) - headwear->x();
  const double dy = static_cast<double>(p.y) - headwear->y();
  // Written as a negated "moved" test so that NaN counts as not moved: if one axis is NaN and the
  // other is within 0.01, the object stays where it is.
  if (!(std::abs(dx) > 0.01 || std::abs(dy) > 0.01)) return;
  headwear->SetXY(p.x, p.y);
  // Uses the y read back from the object, so the order follows the position it really holds. A y
  // of 120.5 gives 12050, and objects lower on the screen get the higher order.
  headwear->set_sortingOrder(FloorToInt(static_cast<double>(headwear->y() * 100.0f)));
}

void PublicUtil::SetUIPos(const GObjectPtr& headwear, float x, float y, float z) {
  QEL_HOTFIX(Hotfix0_SetUIPos, headwear, x, y, z);
  SetUIPosCamera(headwear, PublicUtilHooks::SceneCamera(), x, y, z);
}

void PublicUtil::SetUIPosEx(const std::vector<GObjectPtr>& headwearList, const std::vector<Vector3>& posList) {
  QEL_HOTFIX(Hotfix0_SetUIPosEx, headwearList, posList);
  for (std::size_t i = 0; i < headwearList.size(); ++i) {
    // The list is checked before SetUIPos looks at the element, so a null headwear beyond the end
    // of posList still raises the error.
    const Vector3 pos = ElementAt(posList, i, "posList");
    SetUIPos(headwearList[i], pos.x, pos.y, pos.z);
  }
}

void PublicUtil::SetUIPosByTransform(const TransformRef& transform, const GObjectPtr& headwear) {
  QEL_HOTFIX(Hotfix0_SetUIPosByTransform, transform, headwear);
  if (!headwear || !transform) return;
  const Vector3 pos = transform->position();
  SetUIPos(headwear, pos.x, pos.y, pos.z);
}

void PublicUtil::SetUIPosByTransformCamera(const TransformRef& transform, const GObjectPtr& headwear,
                                           const CameraRef& camera) {
  QEL_HOTFIX(Hotfix0_SetUIPosByTransformCamera, transform, headwear, camera);
  if (!headwear || !transform) return;
  const Vector3 pos = transform->position();
  SetUIPosCamera(headwear, camera, pos.x, pos.y, pos.z);
}

void PublicUtil::SetUIPosByTransformEx(const std::vector<GObjectPtr>& headwearList,
                                       const std::vector<TransformRef>& transformList) {
  QEL_HOTFIX(Hotfix0_SetUIPosByTransformEx, headwearList, transformList);
  // The transform is looked up before the null checks in SetUIPosByTransform, so a transformList
  // that is too short throws even where the headwear is null.
  for (std::size_t i = 0; i < headwearList.size(); ++i)
    SetUIPosByTransform(ElementAt(transformList, i, "transformList"), headwearList[i]);
}

void PublicUtil::SetUIPosByTransformExCamera(const std::vector<GObjectPtr>& headwearList,
                                             const std::vector<TransformRef>& transformList,
                                             const std::vector<CameraRef>& cameraList) {
  QEL_HOTFIX(Hotfix0_SetUIPosByTransformExCamera, headwearList, transformList, cameraList);
  for (std::size_t i = 0; i < headwearList.size(); ++i) {
    // Both lookups finish before anything is placed for this index, so a short cameraList leaves
    // this element unmoved while earlier ones keep their new position.
    const TransformRef& t = ElementAt(transformList, i, "transformList");
    SetUIPosByTransformCamera(t, headwearList[i], ElementAt(cameraList, i, "cameraList"));
  }
}

// ---- picking

std::int32_t PublicUtil::defaultLayerMask() {
  // Masking with 31 keeps the shift count within 0 to 31, as a negative count would be undefined:
  // a lookup result of -1 becomes 31. For layer 8 the mask is ~256, every bit set but bit 8. The
  // value is cached, so later changes to the layer names have no effect until ResetForTests.
  if (!s_layerMask) s_layerMask = ~(1 << (engine::LayerMask::NameToLayer("Hero") & 31));
  return *s_layerMask;
}

std::optional<std::vector<PublicUtil::GameObjectRef>> PublicUtil::RaycastNonAlloc(const CameraRef& camera,
                                                                                  Vector3 mousePosition) {
  QEL_HOTFIX(Hotfix0_RaycastNonAlloc, camera, mousePosition);
  return RaycastNonAllocWithLayer(camera, mousePosition, defaultLayerMask());
}

std::optional<std::vector<PublicUtil::GameObjectRef>> PublicUtil::RaycastNonAllocWithLayer(const CameraRef& camera,
                                                                                           Vector3 mousePosition,
                                                                                           std::int32_t layerMask) {
  QEL_HOTFIX(Hotfix0_RaycastNonAllocWithLayer, camera, mousePosition, layerMask);
  // Returns before the physics step, so a call without a camera does not advance the simulation.
  if (!camera) return std::nullopt;
  // `mousePosition` is a by-value copy, so the caller's vector is untouched. With a ratio of 0.5
  // the point (800, 600) becomes camera pixel (400, 300).
  mousePosition *= FrameBufferRatio();
  // As the scripts expect: every cast steps the simulation once (N casts a frame, N steps).
  engine::Physics::Simulate(engine::Time::deltaTime());
  const engine::Ray ray = camera->ScreenPointToRay(mousePosition);
  // Fills the shared buffer, so each cast overwrites the records hitInfos() exposes. Hits beyond
  // its 20 entries are not reported, and only the first `count` entries belong to this cast.
  const int count = engine::Physics::RaycastNonAlloc(ray, s_hitInfos, engine::Physics::kInfinity, layerMask,
                                                     engine::QueryTriggerInteraction::UseGlobal);
  if (count < 1) return std::nullopt;
  std::vector<GameObjectRef> objects;
  objects.reserve(static_cast<std::size_t>(count));
  // One entry per hit, without merging: an object hit through two colliders is listed twice. Index
  // i matches record i of hitInfos().
  for (int i = 0; i < count; ++i) objects.push_back(s_hitInfos[static_cast<std::size_t>(i)].gameObject());
  return objects;
}

void PublicUtil::ResetForTests() {
  s_layerMask.reset();
  s_hitInfos.fill(engine::RaycastHit{});
}

// ---- scene objects

PublicUtil::GameObjectRef PublicUtil::FindChildByName(const GameObjectRef& root, const std::string& name) {
  QEL_HOTFIX(Hotfix0_FindChildByName, root, name);
  Require(static_cast<bool>(root), "root");
  // A bone node wins; a model without that bone still has its children searched.
  if (const BoneNodeResult bone = BoneNodes::GetBoneNode(root, name);
      bone.status == BoneNodeLookup::Found && bone.node) {
    // A bone whose object is gone does not end the search; the walk by name below still runs.
    if (auto go = bone.node->gameObject()) return go;
  }
  GameObjectRef found;
  // The visitor returns true to go on and false to stop. Looking only at transforms tests each
  // object once, however many components it has. A match that yields no object leaves `found`
  // null, so the walk continues past it.
  root->VisitComponentsInChildren(false, [&](const std::shared_ptr<engine::Component>& c) {
    const auto* t = dynamic_cast<const engine::Transform*>(c.get());
    if (!t || c->IsDestroyed()) return true;
    if (c->name() != name) return true;
    found = c->gameObject();
    return !found;
  });
  return found;
}

void PublicUtil::DestroyChildren(const GameObjectRef& go) {
  QEL_HOTFIX(Hotfix0_DestroyChildren, go);
  if (!go) return;
  const auto t = go->transform();
  const int count = t->childCount();  // taken once: destruction completes at the end of the frame
  for (int i = 0; i < count; ++i)
    if (auto child = t->GetChild(i)) engine::Destroy(child->gameObject());
}

bool PublicUtil::HasComponent(const GameObjectRef& obj, const engine::TypeInfo* type) {
  QEL_HOTFIX(Hotfix0_HasComponent, obj, type);
  if (!obj || !type) return false;
  return static_cast<bool>(obj->GetComponent(*type));
}

bool PublicUtil::IsNull(const engine::Ref<engine::Object>& obj) {
  QEL_HOTFIX(Hotfix0_IsNull, obj);
  return !obj;
}

bool PublicUtil::EqualsNull(const engine::ObjectPtr& obj) {
  QEL_HOTFIX(Hotfix0_EqualsNull, obj);
  // Compares the bare pointer, while IsNull asks the Ref, which is also false for a destroyed
  // object. The different parameter types are what keeps the two answers apart.
  return obj == nullptr;
}

void PublicUtil::Follow(const TransformRef& a, const TransformRef& b) {
  QEL_HOTFIX(Hotfix0_Follow, a, b);
  if (a && b) a->set_position(b->position());
}

void PublicUtil::MakeForward(Vector3 direction, const GameObjectRef& go) {
  QEL_HOTFIX(Hotfix0_MakeForward, direction, go);
  Require(static_cast<bool>(go), "go");
  const auto t = go->transform();
  // The order matters: setting forward replaces the rotation, so a turn made before it would be
  // lost. After the turn a sideways axis lies along `direction`, no longer the forward axis.
  t->set_forward(direction);
  t->Rotate(Vector3::up(), 90, engine::Space::Self);
}

void PublicUtil::TanRotate(Vector3 a, Vector3 b, float angle, const GameObjectRef& obj) {
  QEL_HOTFIX(Hotfix0_TanRotate, a, b, angle, obj);
  Require(static_cast<bool>(obj), "obj");
  // The product below applies from right to left: first look along d, then roll by `angle` about
  // d, then turn 90 degrees about the world up axis. Swapping the factors gives a different pose.
  const Vector3 d = b - a;
  // A zero direction turns about no axis and looks nowhere: both give the identity (no NaN).
  obj->transform()->set_rotation(engine::Quaternion::AngleAxis(90, Vector3::up()) *
                                 engine::Quaternion::AngleAxis(angle, d) * engine::Quaternion::LookRotation(d, Vector3::up()));
}

void PublicUtil::SetBoxColliderEnabled(const GameObjectRef& obj, bool enabled) {
  QEL_HOTFIX(Hotfix0_SetBoxColliderEnabled, obj, enabled);
  if (!obj) return;
  if (auto box = obj->GetComponent<engine::BoxCollider>()) box->set_enabled(enabled);
}

PublicUtil::GameObjectRef PublicUtil::AddMeshCollider(const GameObjectRef& obj) {
  QEL_HOTFIX(Hotfix0_AddMeshCollider, obj);
  if (!obj) return nullptr;
  // Happens before the renderer search, so the old box goes even when the method then returns
  // null. Destruction completes at the end of the frame, so if the renderer sits on `obj` itself,
  // the old and new box exist side by side until then.
  if (auto box = obj->GetComponent<engine::BoxCollider>()) engine::Destroy(box);
  engine::Ref<engine::Renderer> renderer = obj->GetComponentInChildren<engine::SkinnedMeshRenderer>(false);
  if (!renderer) renderer = obj->GetComponentInChildren<engine::MeshRenderer>(false);
  if (!renderer) return nullptr;
  auto target = renderer->gameObject();
  if (!target) return nullptr;
  target->AddComponent<engine::BoxCollider>();
  return target;
}

PublicUtil::GameObjectRef PublicUtil::GetBoxColliderGameObjInChild(const GameObjectRef& gameObject) {
  QEL_HOTFIX(Hotfix0_GetBoxColliderGameObjInChild, gameObject);
  if (!gameObject) return nullptr;
  // Asked directly first, so the object's own box takes precedence over those of its descendants
  // and does not depend on the active-only search.
  auto box = gameObject->GetComponent<engine::BoxCollider>();
  if (!box) box = gameObject->GetComponentInChildren<engine::BoxCollider>(false);
  return box ? box->gameObject() : nullptr;
}

void PublicUtil::SetRigidBodyEnabled(const GameObjectRef& obj, bool enabled) {
  QEL_HOTFIX(Hotfix0_SetRigidBodyEnabled, obj, enabled);
  // Leaves before the check of `obj`, so a missing object is accepted when `enabled` is false. The
  // tag is all that changes; switching off does not restore an earlier one.
  if (!enabled) return;
  Require(static_cast<bool>(obj), "obj");
  obj->set_tag("HeroObj");
}

namespace {

// Shared body of the Close and Open methods. Only the first component found is switched; further
// ones below the object keep their state.
void SwitchSkillEffectExtension(const engine::Ref<engine::GameObject>& obj, bool enabled) {
  if (!obj || !PublicUtilHooks::skillEffectExtensionType) return;
  // The search includes inactive objects, so an effect can be switched before it is shown. The
  // cast works on the raw pointer, hence the extra test of `c` for a destroyed component.
  const auto c = obj->GetComponentInChildren(*PublicUtilHooks::skillEffectExtensionType, true);
  if (auto* behaviour = dynamic_cast<engine::Behaviour*>(c.get()); behaviour && c)
    behaviour->set_enabled(enabled);
}

}  // namespace

void PublicUtil::CloseSkillEffectExtension(const GameObjectRef& obj) {
  QEL_HOTFIX(Hotfix0_CloseSkillEffectExtension, obj);
  SwitchSkillEffectExtension(obj, false);
}

void PublicUtil::OpenSkillEffectExtension(const GameObjectRef& obj) {
  QEL_HOTFIX(Hotfix0_OpenSkillEffectExtension, obj);
  SwitchSkillEffectExtension(obj, true);
}

void PublicUtil::SetTimeScale(float timeScale) {
  QEL_HOTFIX(Hotfix0_SetTimeScale, timeScale);
  engine::Time::set_timeScale(timeScale);
}

// ---- material walks

namespace {

// Calls `fn` once per filled slot, not once per material: a material used by two renderers is
// passed twice. Callbacks must therefore give the same result when repeated, as setting a keyword
// or a fixed vector does.
template <class F>
void ForEachSharedMaterial(const engine::Ref<engine::GameObject>& go, bool includeInactive, F&& fn) {
  for (const auto& r : go->GetComponentsInChildren<engine::Renderer>(includeInactive)) {
    if (!r) continue;
    // A copy: the callback may change the renderer's slots.
    const std::vector<engine::Ref<engine::Material>> materials = r->sharedMaterials();
    for (const auto& m : materials)
      if (m) fn(*m);
  }
}

}  // namespace

void PublicUtil::EnableMaterialsKeywords(const GameObjectRef& go, const std::string& key, bool enable,
                                         bool includeDeactive) {
  QEL_HOTFIX(Hotfix0_EnableMaterialsKeywords, go, key, enable, includeDeactive);
  Require(static_cast<bool>(go), "go");
  ForEachSharedMaterial(go, includeDeactive, [&](engine::Material& m) {
    if (enable)
      m.EnableKeyword(key);
    else
      m.DisableKeyword(key);
  });
}

void PublicUtil::DisableSim3d(const GameObjectRef& go, bool includeDeactive) {
  QEL_HOTFIX(Hotfix0_DisableSim3d, go, includeDeactive);
  Require(static_cast<bool>(go), "go");
  // Looked up once, at the first call that gets this far, and reused afterwards.
  static const int uiPerspective0 = engine::Shader::PropertyToID("_UIPerspective0");
  ForEachSharedMaterial(go, includeDeactive,
                        [&](engine::Material& m) { m.SetVector(uiPerspective0, engine::Vector4{-1, -1, -1, -1}); });
}

void PublicUtil::TestResetBaseShader(const engine::Ref<engine::Component>& modelShaderEffect) {
  QEL_HOTFIX(Hotfix0_TestResetBaseShader, modelShaderEffect);
  if (!modelShaderEffect) return;
  // An empty hook and a component of another type both give nullopt and lead to the error below.
  // An empty list is a valid answer and just leaves the loop with nothing to do.
  auto renderers = PublicUtilHooks::modelShaderEffectRenderers
                       ? PublicUtilHooks::modelShaderEffectRenderers(modelShaderEffect)
                       : std::nullopt;
  if (!renderers) throw std::invalid_argument("PublicUtil.TestResetBaseShader: the component is no ModelShaderEffect");
  for (const auto& r : *renderers) {
    if (!r) continue;
    // Unlike the walks above, this takes the renderer's own material, so the shader change does
    // not reach other users of the shared one.
    const auto own = r->material();
    if (!own || !own->shader()) continue;
    own->set_shader(engine::Shader::Find(own->shader()->name()));
  }
}

}  // namespace QelGame
