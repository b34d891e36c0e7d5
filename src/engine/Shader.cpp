/*
 * Keeps the live-shader list, the interned property names and the global values in one state
 * object reached through State(). A global setter drops id 0, stores the value, then hands a
 * GlobalWrite to the current render device, so the new value can already be read back when the
 * device hears of it. Keywords take a parallel path, with flags indexed by keyword id. A shader
 * joins the live list in its constructor and leaves it once, on destruction of the object or in
 * the destructor, whichever comes first.
 */
#include "engine/Shader.h"

#include <algorithm>
#include <deque>
#include <map>

#include "engine/RenderDevice.h"
#include "engine/RenderTexture.h"
#include "engine/ShaderProperties.h"
#include "engine/Texture.h"

namespace engine {
namespace {

struct ShaderState {
  std::vector<Shader*> live;  // in creation order
  std::map<std::string, int, std::less<>> ids;  // heterogeneous lookup: no text copy per call
  std::deque<std::string> names{""};  // id -> name; 0 is none (a deque: references stay valid)
  // Grown on demand: an id past the end counts as off.
  std::vector<std::uint8_t> keywordOn;   // by keyword id
  PropertyValues globals;
};

ShaderState& State() {
  // Main thread only; never destroyed: shaders kept by other statics unlist themselves from it
  // when those statics are destroyed at exit.
  static auto* s = new ShaderState;
  return *s;
}

// Reports keyword, number, vector and colour writes; texture and matrix setters fill their own
// GlobalWrite because they pass pointers.
void Note(GlobalWrite::Kind kind, int id, float f = 0, Vector4 v = {}) {
  GlobalWrite w;
  w.kind = kind;
  w.id = id;
  w.f = f;
  w.v = v;
  CurrentRenderDevice().GlobalChanged(w);
}

void SetKeyword(const std::string& keyword, bool on) {
  if (keyword.empty()) return;
  const int id = KeywordId(keyword);
  auto& flags = State().keywordOn;
  // Ids index the flags directly: a first write of id 5 into an empty list grows it to 6 entries,
  // with 0 to 4 off.
  if (static_cast<std::size_t>(id) >= flags.size()) flags.resize(static_cast<std::size_t>(id) + 1, 0);
  flags[static_cast<std::size_t>(id)] = on ? 1 : 0;
  // Sent on every call, even when the flag already had this value.
  Note(on ? GlobalWrite::Kind::KeywordOn : GlobalWrite::Kind::KeywordOff, id);
}

}  // namespace

Shader::Shader(std::string name, std::vector<std::string> properties, int renderQueue)
    : Object(std::move(name)), properties_(std::move(properties)), renderQueue_(renderQueue) {
  // Runs parallel to properties_, so entry i is the id of name i; an empty name keeps its place as
  // 0.
  for (const auto& p : properties_) propertyIds_.push_back(PropertyToID(p));
  State().live.push_back(this);
}

Shader::~Shader() { Unlist(); }

// The flag makes a second call harmless, since a destroyed shader comes through here again from
// its destructor.
void Shader::Unlist() {
  if (!listed_) return;
  listed_ = false;
  std::erase(State().live, this);
}

void Shader::OnObjectDestroy() { Unlist(); }

Ref<Shader> Shader::Find(std::string_view name) {
  for (Shader* s : State().live) {
    if (s->name() != name) continue;
    // The list holds raw pointers, so ownership is taken here. A shader that no shared pointer
    // owns, or whose last owner is already gone, fails the lock and the search goes on to the next
    // one of that name.
    auto owner = s->weak_from_this().lock();
    if (owner) return Ref<Shader>(std::static_pointer_cast<Shader>(owner));
  }
  return nullptr;
}

int Shader::PropertyToID(std::string_view name) {
  if (name.empty()) return 0;
  auto& s = State();
  if (auto it = s.ids.find(name); it != s.ids.end()) return it->second;
  // The next id is the current length of names. Slot 0 is taken by the empty name, so the first
  // property gets 1 and the second 2. Both containers must grow together and nothing may be
  // removed, or ids would stop matching their names.
  const int id = static_cast<int>(s.names.size());
  s.ids.emplace(std::string(name), id);
  s.names.emplace_back(name);
  return id;
}

std::string Shader::PropertyName(int id) {
  const auto& names = State().names;
  return id > 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : std::string();
}

// Copies nothing, unlike PropertyName. The reference may be kept, because names are only appended
// and the state is never deleted; an unknown id gives the empty name in slot 0.
const std::string& Shader::PropertyNameRef(int id) {
  const auto& names = State().names;
  return id > 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : names[0];
}

std::string Shader::GetPassName(int pass) const {
  return pass >= 0 && static_cast<std::size_t>(pass) < passes_.size() ? passes_[static_cast<std::size_t>(pass)]
                                                                      : std::string();
}

int Shader::FindPassIndex(std::string_view passName) const {
  for (std::size_t i = 0; i < passes_.size(); ++i)
    if (passes_[i] == passName) return static_cast<int>(i);
  return -1;
}

bool Shader::HasProperty(std::string_view name) const {
  return std::find(properties_.begin(), properties_.end(), name) != properties_.end();
}

std::string Shader::GetTag(std::string_view tag) const {
  auto it = tags_.find(tag);
  return it == tags_.end() ? std::string() : it->second;
}

void Shader::EnableKeyword(const std::string& keyword) { SetKeyword(keyword, true); }
void Shader::DisableKeyword(const std::string& keyword) { SetKeyword(keyword, false); }

bool Shader::IsKeywordEnabled(std::string_view keyword) {
  if (keyword.empty()) return false;
  const int id = KeywordId(keyword);
  const auto& flags = State().keywordOn;
  // The bound check covers keywords that were never switched, whose id may lie past the end of the
  // flags.
  return static_cast<std::size_t>(id) < flags.size() && flags[static_cast<std::size_t>(id)] != 0;
}

void Shader::SetGlobalTexture(int id, const Ref<Texture>& texture) {
  if (id == 0) return;
  State().globals.SetTexture(id, texture);
  GlobalWrite w;
  w.kind = GlobalWrite::Kind::Texture;
  w.id = id;
  w.texture = texture.get();
  // Here the named target is derived from the texture itself; render work passes its own through
  // SetGlobalTextureFromRenderWork.
  w.named.texture = RefCast<RenderTexture>(texture);
  CurrentRenderDevice().GlobalChanged(w);
}

void Shader::SetGlobalTextureFromRenderWork(int id, const Ref<Texture>& texture, const DeviceTarget& named) {
  if (id == 0) return;
  State().globals.SetTexture(id, texture);
  GlobalWrite w;
  w.kind = GlobalWrite::Kind::Texture;
  w.id = id;
  w.texture = texture.get();
  w.named = named;
  CurrentRenderDevice().GlobalChanged(w);
}

Ref<Texture> Shader::GetGlobalTexture(int id) { return State().globals.GetTexture(id); }

// The result points into the slot list: binding a texture to a new id can move the slots, so don't
// keep it across writes. Null means the id has no slot, while a slot bound to null still gives a
// pointer.
const Ref<Texture>* Shader::FindGlobalTexture(int id) {
  const auto* slot = State().globals.FindTexture(id);
  return slot ? &slot->texture : nullptr;
}

void Shader::SetGlobalFloat(int id, float value) {
  if (id == 0) return;
  State().globals.SetFloat(id, value);
  Note(GlobalWrite::Kind::Float, id, value);
}

float Shader::GetGlobalFloat(int id) { return State().globals.GetFloat(id); }

void Shader::SetGlobalInt(int id, int value) {
  if (id == 0) return;
  // Shares the float's slot, so the last write of either kind wins. Whole numbers are exact up to
  // 16777216; 16777217 reads back as 16777216.
  State().globals.SetFloat(id, static_cast<float>(value));
  Note(GlobalWrite::Kind::Int, id, static_cast<float>(value));
}

// Truncates toward zero: a float of 2.7 reads as 2 and -2.7 as -2.
int Shader::GetGlobalInt(int id) { return static_cast<int>(GetGlobalFloat(id)); }

void Shader::SetGlobalVector(int id, Vector4 value) {
  if (id == 0) return;
  State().globals.SetVector(id, value);
  Note(GlobalWrite::Kind::Vector, id, 0, value);
}

Vector4 Shader::GetGlobalVector(int id) { return State().globals.GetVector(id); }

void Shader::SetGlobalColor(int id, Color value) {
  if (id == 0) return;
  const Vector4 v{value.r, value.g, value.b, value.a};
  State().globals.SetVector(id, v);
  // Stored as a plain vector, so only the kind tells the device that this was a colour.
  Note(GlobalWrite::Kind::Color, id, 0, v);
}

Color Shader::GetGlobalColor(int id) {
  const Vector4 v = GetGlobalVector(id);
  return {v.x, v.y, v.z, v.w};
}

void Shader::SetGlobalMatrix(int id, const Matrix4x4& value) {
  if (id == 0) return;
  State().globals.SetMatrix(id, value);
  GlobalWrite w;
  w.kind = GlobalWrite::Kind::Matrix;
  w.id = id;
  // Points at the caller's argument, which may be a temporary, so it is good only during the
  // GlobalChanged call.
  w.m = &value;
  CurrentRenderDevice().GlobalChanged(w);
}

Matrix4x4 Shader::GetGlobalMatrix(int id) { return State().globals.GetMatrix(id); }

void Shader::ResetForTests() {
  auto& s = State();
  // Flags are zeroed in place because keyword ids stay in use. The device is not told of this
  // reset, and live shaders stay listed.
  std::fill(s.keywordOn.begin(), s.keywordOn.end(), 0);
  s.globals.Clear();
}

void ShaderVariantCollection::WarmUp() {
  if (IsDestroyed()) return;
  warmedUp_ = true;
  ++warmUps_;
}

}  // namespace engine
