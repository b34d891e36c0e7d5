/*
 * Carries out render work on the current device while modelling what each render target's contents
 * are, so that reads of undefined contents are reported. Work enters through immediate calls,
 * Execute or a camera render; Run resolves each command's identifiers, checks targets and reads,
 * marks what is written and hands the operation to the device. Passes bracket all writes:
 * BeginPass closes the previous pass, and EndPass applies its store actions to the targets it
 * wrote. Execute and the camera calls save the binding on one shared stack, so they must nest
 * strictly. Problems go through Fail, which logs them and tells the device.
 */
#include "engine/RenderContext.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Shader.h"
#include "engine/Time.h"

namespace engine::detail {
namespace {

// Takes a reference, so callers rule out null before they build a message.
std::string Label(const Texture& t) {
  return "'" + (t.name().empty() ? "#" + std::to_string(t.GetInstanceID()) : t.name()) + "'";
}

std::string IdLabel(int nameId) { return Shader::PropertyName(nameId); }

// Null and other kinds of texture both give null. The const is cast away because callers update
// the contents state through the result.
RenderTexture* AsRenderTexture(const Texture* t) {
  if (!t || !t->GetType().IsSubclassOf(RenderTexture::StaticType())) return nullptr;
  return static_cast<RenderTexture*>(const_cast<Texture*>(t));
}

// A reference can still point at an object that has been destroyed, so both tests are needed
// before using a target.
bool Alive(const Ref<RenderTexture>& t) { return t.get() && !t->IsDestroyed(); }

bool HasFlag(RenderTextureMemoryless m, RenderTextureMemoryless f) {
  return (static_cast<int>(m) & static_cast<int>(f)) != 0;
}

// Every action other than DontCare counts as keeping the contents.
bool Stores(RenderBufferStoreAction a) { return a != RenderBufferStoreAction::DontCare; }

}  // namespace

RenderContext& RenderContext::Get() {
  static RenderContext* c = new RenderContext;  // main thread only; never destroyed (it holds objects)
  return *c;
}

// The reserved sizes only save early allocations; they are not limits, and deeper nesting or more
// temporaries simply grow the vectors.
RenderContext::RenderContext() {
  binding_.origin = BindingOrigin::Implicit;
  saved_.reserve(8);
  savedCameraTargets_.reserve(8);
  temporaries_.reserve(32);
  samples_.reserve(16);
}

// The result is false in every case, so a check can write "return Fail(...)". The log line is
// built first because the message is then moved into the device's error.
bool RenderContext::Fail(std::string message) {
  Debug::LogError("Render: " + message);
  CurrentRenderDevice().Error(RenderError{std::move(message)});
  return false;
}

void RenderContext::BeginFrame() {
  const std::int32_t frame = Time::frameCount();
  RenderTextureAccess::BeginFrame(frame);
  CurrentRenderDevice().BeginFrame(frame);
}

// The slots stay allocated for the next frame, but their references are dropped so that queued
// meshes and materials are not held on to. With 3 of 10 slots used, only those 3 need clearing.
void RenderContext::EndFrame() {
  for (std::size_t i = 0; i < frameDrawsUsed_; ++i) {
    frameDraws_[i].mesh = nullptr;
    frameDraws_[i].material = nullptr;
  }
  frameDrawsUsed_ = 0;
  CurrentRenderDevice().EndFrame();
}

// Returns a slot that may have served an earlier frame. EndFrame clears only its mesh and
// material, so the caller must set every other field it relies on.
RenderContext::FrameDraw& RenderContext::QueueFrameDraw() {
  if (frameDrawsUsed_ == frameDraws_.size()) frameDraws_.emplace_back();
  return frameDraws_[frameDrawsUsed_++];
}

// Forgets all state on the spot: open passes get no store actions, and held temporaries are
// dropped without the error, the ReleaseTemporary call or the device notice that
// ReleaseLeftoverTemporaries gives them.
void RenderContext::Reset() {
  frameDraws_.clear();
  frameDrawsUsed_ = 0;
  active_ = nullptr;
  cameraTarget_ = nullptr;
  binding_ = TargetBinding{};
  binding_.origin = BindingOrigin::Implicit;
  std::fill(std::begin(wroteColor_), std::end(wroteColor_), false);
  wroteDepth_ = false;
  saved_.clear();
  temporaries_.clear();
  samples_.clear();
  sampleBase_ = 0;
  depth_ = 0;
  passMaterial_ = nullptr;
  pass_ = 0;
  savedCameraTargets_.clear();
}

// An id appears at most once in the list, because GetTemporaryRT gives back the old holder before
// adding a new one.
RenderTexture* RenderContext::HeldTemporary(int nameId) const {
  for (const auto& [id, rt] : temporaries_)
    if (id == nameId) return rt.get();
  return nullptr;
}

// ---- passes and the contents model

TargetBinding RenderContext::ImmediateBinding() const {
  TargetBinding b;
  b.colors[0].texture = active_;
  // This origin is what makes the recording device write "active T" instead of a full target line.
  b.origin = BindingOrigin::Active;
  return b;
}

void RenderContext::BeginPass(const TargetBinding& binding) {
  // Must come before the assignment: EndPass reads binding_ and the written flags, which still
  // describe the old pass.
  EndPass();
  binding_ = binding;
  const bool clearColor = binding_.colorLoad == RenderBufferLoadAction::Clear;
  const bool clearDepth = binding_.depthLoad == RenderBufferLoadAction::Clear;
  // Clearing on load is a write in its own right, so the contents become defined even when nothing
  // is drawn in the pass.
  if (clearColor || clearDepth) MarkWritten(clearColor, clearDepth);
  CurrentRenderDevice().SetRenderTarget(binding_);
}

// Only surfaces written during the pass are affected; a target that was bound but never written
// keeps its state whatever its store action is. The flags are reset at the end, so a second call
// with no write in between changes nothing, and callers may end a pass that BeginPass will end
// again.
void RenderContext::EndPass() {
  const auto memoryless = [](const Ref<RenderTexture>& t, RenderTextureMemoryless f) {
    return HasFlag(t->memorylessMode(), f);
  };
  for (int i = 0; i < binding_.colorCount && i < kMaxColorTargets; ++i) {
    const Ref<RenderTexture>& t = binding_.colors[static_cast<std::size_t>(i)].texture;
    // The Alive test also guards the memoryless test below, which dereferences the target.
    if (!wroteColor_[i] || !Alive(t)) continue;
    if (!Stores(binding_.colorStore) || memoryless(t, RenderTextureMemoryless::Color))
      RenderTextureAccess::SetColor(*t, ContentState::Undefined);
  }
  // Without a separate depth target, depth belongs to the first colour target.
  const Ref<RenderTexture>& d = binding_.separateDepth ? binding_.depth.texture : binding_.colors[0].texture;
  if (wroteDepth_ && Alive(d) && (!Stores(binding_.depthStore) || memoryless(d, RenderTextureMemoryless::Depth)))
    RenderTextureAccess::SetDepth(*d, ContentState::Undefined);
  std::fill(std::begin(wroteColor_), std::end(wroteColor_), false);
  wroteDepth_ = false;
}

// Call this only after the read checks. For a draw whose material samples the very target it draws
// into, marking first would turn undefined contents into written ones and hide the error.
void RenderContext::MarkWritten(bool color, bool depth) {
  if (color)
    for (int i = 0; i < binding_.colorCount && i < kMaxColorTargets; ++i) {
      const Ref<RenderTexture>& t = binding_.colors[static_cast<std::size_t>(i)].texture;
      if (!Alive(t)) continue;
      RenderTextureAccess::SetColor(*t, ContentState::Written);
      // A depth-format target's contents are its depth.
      if (t->isDepthFormat()) RenderTextureAccess::SetDepth(*t, ContentState::Written);
      wroteColor_[i] = true;
    }
  if (depth) {
    const Ref<RenderTexture>& d = binding_.separateDepth ? binding_.depth.texture : binding_.colors[0].texture;
    // A target without a depth buffer has no depth contents to track, whereas a target bound as
    // separate depth is taken as it is.
    if (Alive(d) && (d->depth() > 0 || binding_.separateDepth)) {
      RenderTextureAccess::SetDepth(*d, ContentState::Written);
      wroteDepth_ = true;
    }
  }
}

// ---- resolving and checking

DeviceTarget RenderContext::ResolveTarget(const RenderTargetIdentifier& id, std::string_view what) {
  // The result has three forms: a texture; no texture with none unset, meaning the screen; or none
  // set, meaning failure, already reported. A failed target is still returned and bound, and
  // CheckTargetsForDrawing then refuses the draws into it.
  DeviceTarget t;
  t.namedAs = id.type;
  t.nameId = id.nameId;
  switch (id.type) {
    case BuiltinRenderTextureType::PropertyName:
      if (id.nameId == 0) {
        t.none = true;
        Fail(std::string(what) + ": the target is none (property id 0)");
        return t;
      }
      if (RenderTexture* held = HeldTemporary(id.nameId)) {
        t.texture = RefOf(held);
        return t;
      }
      t.none = true;
      Fail(std::string(what) + ": no temporary is held under " + IdLabel(id.nameId));
      return t;
    case BuiltinRenderTextureType::CameraTarget:
      // With no live camera target this stays the screen, which is a valid target and not an
      // error.
      if (Alive(cameraTarget_)) t.texture = cameraTarget_;
      return t;
    case BuiltinRenderTextureType::CurrentActive:
      // Returns the bound target whole, with the name it was bound under, so a temporary still
      // reads by its property name.
      return binding_.colors[0];
    case BuiltinRenderTextureType::None:
      return t;  // the identifier of no texture: the screen
    case BuiltinRenderTextureType::RenderTexture:
    case BuiltinRenderTextureType::BindableTexture: {
      t.namedAs = BuiltinRenderTextureType::RenderTexture;
      const Texture* tex = id.texture.get();
      RenderTexture* rt = AsRenderTexture(tex);
      // The order matters: rt is null for a missing texture as well as for one of another kind, so
      // those cases are told apart before rt is dereferenced in the last test.
      if (!tex) {
        t.none = true;
        Fail(std::string(what) + ": the target is no texture");
      } else if (tex->IsDestroyed()) {
        t.none = true;
        Fail(std::string(what) + ": the target " + Label(*tex) + " is destroyed");
      } else if (!rt) {
        t.none = true;
        Fail(std::string(what) + ": " + Label(*tex) + " is not a render texture");
      } else if (rt->isTemporary() && !rt->isHeldTemporary()) {
        t.none = true;
        Fail(std::string(what) + ": the target " + Label(*tex) + " is a released temporary");
      } else {
        t.texture = RefOf(rt);
      }
      return t;
    }
    default:
      t.none = true;
      Fail(std::string(what) + ": the target is none");
      return t;
  }
}

Ref<Texture> RenderContext::ResolveTexture(const RenderTargetIdentifier& id, DeviceTarget& named, std::string_view what,
                                           bool& failed) {
  // Null is returned exactly when failed is set. The type and id in the named result are filled in
  // even then, so the caller can still tell what was asked for.
  failed = false;
  named = DeviceTarget{};
  named.namedAs = id.type;
  named.nameId = id.nameId;
  switch (id.type) {
    case BuiltinRenderTextureType::PropertyName:
      if (id.nameId == 0) {
        failed = true;
        Fail(std::string(what) + " reads none (property id 0)");
        return nullptr;
      }
      if (RenderTexture* held = HeldTemporary(id.nameId)) {
        named.texture = RefOf(held);
        return named.texture;
      }
      failed = true;
      Fail(std::string(what) + " reads " + IdLabel(id.nameId) + ", under which no temporary is held");
      return nullptr;
    case BuiltinRenderTextureType::CameraTarget:
    case BuiltinRenderTextureType::CurrentActive: {
      const Ref<RenderTexture> t =
          id.type == BuiltinRenderTextureType::CameraTarget ? cameraTarget_ : binding_.colors[0].texture;
      if (Alive(t)) {
        named.texture = t;
        return t;
      }
      // The screen is fine as a target, but it cannot be read, so here it is a failure where
      // ResolveTarget accepts it.
      failed = true;
      Fail(std::string(what) + " reads the screen, which is no texture");
      return nullptr;
    }
    case BuiltinRenderTextureType::RenderTexture:
    case BuiltinRenderTextureType::BindableTexture:
      named.namedAs = BuiltinRenderTextureType::RenderTexture;
      named.texture = RefCast<RenderTexture>(id.texture);
      if (!id.texture.get()) {
        failed = true;
        Fail(std::string(what) + " reads no texture");
        return nullptr;
      }
      return id.texture;
    default:
      failed = true;
      Fail(std::string(what) + " reads none");
      return nullptr;
  }
}

// Null passes, as an unset slot is no error here. Textures other than render targets pass once
// they are known not to be destroyed, because only render targets have tracked contents.
bool RenderContext::CheckRead(const Texture* texture, std::string_view what) {
  if (!texture) return true;
  if (texture->IsDestroyed()) return Fail(std::string(what) + " reads the destroyed texture " + Label(*texture));
  RenderTexture* rt = AsRenderTexture(texture);
  if (!rt) return true;
  if (rt->isTemporary() && !rt->isHeldTemporary())
    return Fail(std::string(what) + " reads the released temporary " + Label(*rt));
  if (HasFlag(rt->memorylessMode(), rt->isDepthFormat() ? RenderTextureMemoryless::Depth : RenderTextureMemoryless::Color))
    return Fail(std::string(what) + " reads the memoryless target " + Label(*rt));
  // Depth-format targets are judged by their depth, others by their colour. For example, a target
  // drawn with a DontCare colour store becomes Undefined in EndPass, and a later read of it fails
  // here.
  const ContentState s = rt->isDepthFormat() ? rt->depthContents() : rt->colorContents();
  if (s == ContentState::Undefined)
    return Fail(std::string(what) + " reads " + Label(*rt) +
                ", whose contents are undefined (never written, discarded or not stored)");
  return true;
}

bool RenderContext::CheckTextureRead(const Ref<Texture>& texture, std::string_view what) {
  return CheckRead(texture.get(), what);
}

bool RenderContext::CheckTargetsForDrawing(std::string_view what) {
  // True means the target cannot be drawn into. Fail returns false, hence the negation. The
  // callers stop at the first bad target, so one check reports at most one error.
  const auto bad = [&](const DeviceTarget& t) -> bool {
    if (t.none) return !Fail(std::string(what) + " draws into no target");
    const Ref<RenderTexture>& rt = t.texture;
    if (!rt.get()) return false;  // the screen
    if (rt->IsDestroyed()) return !Fail(std::string(what) + " draws into the destroyed target " + Label(*rt));
    if (rt->isTemporary() && !rt->isHeldTemporary())
      return !Fail(std::string(what) + " draws into the released temporary " + Label(*rt));
    return false;
  };
  for (int i = 0; i < binding_.colorCount && i < kMaxColorTargets; ++i)
    if (bad(binding_.colors[static_cast<std::size_t>(i)])) return false;
  if (binding_.separateDepth && bad(binding_.depth)) return false;
  return true;
}

// Checks the texture each slot would really use: the block's value hides the material's own, and
// either hides the global. Globals count only for the properties the shader declares.
bool RenderContext::CheckDrawReads(const Material& material, const PropertyValues* block, std::string_view what) {
  bool ok = true;
  const auto& own = material.values();
  // The check stands to the left of "&& ok" so that it still runs after an earlier failure and
  // every bad texture gets reported.
  for (const auto& slot : own.textures())
    if (!block || !block->FindTexture(slot.id)) ok = CheckTextureRead(slot.texture, what) && ok;
  if (block)
    for (const auto& slot : block->textures()) ok = CheckTextureRead(slot.texture, what) && ok;
  if (const Shader* shader = material.shader().get())
    for (int id : shader->propertyIds()) {
      if (own.FindTexture(id) || (block && block->FindTexture(id))) continue;
      if (const Ref<Texture>* global = Shader::FindGlobalTexture(id)) ok = CheckTextureRead(*global, what) && ok;
    }
  return ok;
}

// ---- drawing

void RenderContext::Draw(const DrawOp& op, std::string_view what) {
  // Bad arguments and bad targets drop the draw with one error. A mesh is established first
  // because later messages use its name.
  if (!op.mesh || op.mesh->IsDestroyed()) {
    Fail(std::string(what) + (op.mesh ? " draws a destroyed mesh" : " draws no mesh"));
    return;
  }
  if (!op.material || op.material->IsDestroyed()) {
    Fail(std::string(what) + " draws '" + op.mesh->name() + "' with " +
         (op.material ? "a destroyed material" : "no material"));
    return;
  }
  // -1 is accepted besides the real indices, so a material with 2 passes takes -1, 0 and 1.
  if (op.pass < -1 || op.pass >= op.material->passCount()) {
    Fail(std::string(what) + ": material '" + op.material->name() + "' has no pass " + std::to_string(op.pass));
    return;
  }
  if (op.subMesh < 0 || op.subMesh >= op.mesh->subMeshCount()) {
    Fail(std::string(what) + ": mesh '" + op.mesh->name() + "' has no sub-mesh " + std::to_string(op.subMesh));
    return;
  }
  if (!CheckTargetsForDrawing(what)) return;
  // The result is ignored on purpose: bad reads are reported, but the draw still reaches the
  // device.
  CheckDrawReads(*op.material, op.block, what);
  MarkWritten(true, true);
  CurrentRenderDevice().Draw(op);
}

// Nothing is checked here; an unusable material or pass number shows up when DrawMeshNow goes
// through Draw. The reference lasts until the next SetPass or Reset.
void RenderContext::SetPass(const Material* material, int pass) {
  passMaterial_ = RefIfShared(material);
  pass_ = pass;
}

void RenderContext::DrawMeshNow(const Mesh* mesh, const Matrix4x4& matrix, int subMesh) {
  if (!passMaterial_.get()) {
    Fail("DrawMeshNow without a current pass (Material.SetPass)");
    return;
  }
  DrawOp op;
  op.mesh = mesh;
  op.material = passMaterial_.get();
  op.matrix = &matrix;
  op.subMesh = subMesh;
  op.pass = pass_;
  op.immediate = true;
  Draw(op, "DrawMeshNow");
}

// A destroyed target silently becomes the screen, while a released temporary does so with an
// error. Either way a new pass begins, which applies the previous pass's store actions.
void RenderContext::SetActive(const Ref<RenderTexture>& target) {
  Ref<RenderTexture> t = target;
  if (t.get() && t->IsDestroyed()) {
    t = nullptr;  // a destroyed target reads as the screen
  } else if (t && t->isTemporary() && !t->isHeldTemporary()) {
    Fail("the released temporary " + Label(*t) + " cannot be made active");
    t = nullptr;
  }
  // Must be set before ImmediateBinding, which builds its result from it.
  active_ = t;
  BeginPass(ImmediateBinding());
}

void RenderContext::Blit(const Ref<Texture>& source, const Ref<RenderTexture>& dest, const Material* material,
                         int pass) {
  // The destination stays active after the call. Switching first also ends the previous pass, so a
  // source that pass wrote but did not store is already undefined when its read is checked.
  SetActive(dest);
  if (material && material->IsDestroyed()) {
    Fail("Blit with a destroyed material");
    return;
  }
  if (!CheckTargetsForDrawing("Blit")) return;
  CheckTextureRead(source, "Blit");
  if (material) CheckDrawReads(*material, nullptr, "Blit");
  // A blit writes colour only, so the destination's depth state is left alone.
  MarkWritten(true, false);
  BlitOp op;
  op.source = source.get();
  op.sourceNamed.texture = RefCast<RenderTexture>(source);
  op.dest = binding_.colors[0];
  op.material = material;
  op.pass = pass;
  CurrentRenderDevice().Blit(op);
}

namespace {
// The texels a checked copy moves: what later samples, blits and read-backs of `dst` see.
void CopyContents(const Texture& src, Texture& dst, const cmd::CopyTexture& c) {
  // Without a region the whole source goes to the origin. There are no bounds tests here:
  // CopyTexture has already proved that the sizes match or that the region fits both textures.
  const int sx = c.region ? c.srcX : 0, sy = c.region ? c.srcY : 0;
  const int w = c.region ? c.width : src.width(), h = c.region ? c.height : src.height();
  const int dx = c.region ? c.dstX : 0, dy = c.region ? c.dstY : 0;
  if (auto* d2 = dynamic_cast<Texture2D*>(&dst)) {
    d2->CopyRegionFrom(src, sx, sy, w, h, dx, dy);
  } else if (auto* rt = dynamic_cast<RenderTexture*>(&dst)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rt->SetTexel(dx + x, dy + y, src.SampleTexel(sx + x, sy + y));
  }
}
}  // namespace

void RenderContext::CopyTexture(const cmd::CopyTexture& c) {
  if (SystemInfo::copyTextureSupport() == CopyTextureSupport::None) {
    Fail("CopyTexture: the device cannot copy textures");
    return;
  }
  CopyOp op;
  bool failed = false;
  // The source must be readable in full, with defined contents; the destination is only checked
  // for being usable, as the copy is about to write it.
  const Ref<Texture> src = ResolveTexture(c.source, op.sourceNamed, "CopyTexture", failed);
  if (failed || !CheckTextureRead(src, "CopyTexture")) return;
  const Ref<Texture> dst = ResolveTexture(c.dest, op.destNamed, "CopyTexture into", failed);
  if (failed) return;
  // ResolveTexture passes on a directly given texture without looking at its state, so destroyed
  // and released destinations are caught here.
  if (dst->IsDestroyed()) {
    Fail("CopyTexture into the destroyed texture " + Label(*dst));
    return;
  }
  RenderTexture* srcRt = AsRenderTexture(src.get());
  RenderTexture* dstRt = AsRenderTexture(dst.get());
  if (dstRt && dstRt->isTemporary() && !dstRt->isHeldTemporary()) {
    Fail("CopyTexture into the released temporary " + Label(*dst));
    return;
  }
  // Formats are compared only between two render textures or two Texture2Ds; a mixed pair skips
  // the comparison.
  bool sameFormat = true;
  if (srcRt && dstRt) sameFormat = srcRt->format() == dstRt->format();
  const auto* src2d = dynamic_cast<const Texture2D*>(src.get());
  const auto* dst2d = dynamic_cast<const Texture2D*>(dst.get());
  if (src2d && dst2d) sameFormat = src2d->format() == dst2d->format();
  if (!sameFormat) {
    Fail("CopyTexture from " + Label(*src) + " into " + Label(*dst) + ": the formats differ");
    return;
  }
  if (!c.region) {
    if (src->width() != dst->width() || src->height() != dst->height()) {
      Fail("CopyTexture from " + Label(*src) + " into " + Label(*dst) + ": the sizes differ");
      return;
    }
  } else {
    // The limits subtract the region's size instead of adding it to the offset, so a huge offset
    // cannot overflow. For a source 64 wide and a region 16 wide, srcX may be at most 48.
    const bool inside = c.width > 0 && c.height > 0 && c.srcX >= 0 && c.srcY >= 0 && c.dstX >= 0 && c.dstY >= 0 &&
                        c.srcX <= src->width() - c.width && c.srcY <= src->height() - c.height &&
                        c.dstX <= dst->width() - c.width && c.dstY <= dst->height() - c.height;
    if (!inside) {
      Fail("CopyTexture: the region is not inside " + Label(*src) + " and " + Label(*dst));
      return;
    }
  }
  // Contents are tracked for the target as a whole, so copying even a small region marks all of
  // its colour as written.
  if (dstRt) RenderTextureAccess::SetColor(*dstRt, ContentState::Written);
  CopyContents(*src, *dst, c);
  op.source = src.get();
  op.dest = dst.get();
  op.region = c.region;
  op.srcX = c.srcX;
  op.srcY = c.srcY;
  op.width = c.width;
  op.height = c.height;
  op.dstX = c.dstX;
  op.dstY = c.dstY;
  CurrentRenderDevice().CopyTexture(op);
}

// Takes effect at once, without waiting for the pass to end; reads then fail until something
// writes the target again. A destroyed target is ignored without an error.
void RenderContext::Discard(RenderTexture& target, bool color, bool depth) {
  if (target.IsDestroyed()) return;
  if (color) RenderTextureAccess::SetColor(target, ContentState::Undefined);
  if (depth) RenderTextureAccess::SetDepth(target, ContentState::Undefined);
  CurrentRenderDevice().Discard(target, color, depth);
}

// ---- command buffers

void RenderContext::BeginScope() { ++depth_; }

// Only the outermost scope releases temporaries. A buffer run inside a camera render closes depth
// 2, so what it still holds remains available to later buffers until EndCamera. The first test
// keeps an unmatched call from going below zero.
void RenderContext::EndScope() {
  if (depth_ > 0 && --depth_ == 0) ReleaseLeftoverTemporaries();
}

void RenderContext::ReleaseLeftoverTemporaries() {
  while (!temporaries_.empty()) {
    // Plain auto copies the pair, so the reference outlives the pop and is still valid for the
    // release and the device call.
    auto [id, rt] = temporaries_.back();
    temporaries_.pop_back();
    Fail("the temporary " + IdLabel(id) + " was not released");
    RenderTexture::ReleaseTemporary(rt);
    CurrentRenderDevice().Temporary(TemporaryOp{id, rt.get(), true});
  }
}

void RenderContext::Execute(const CommandBuffer& buffer, const ExecutionScope& scope) {
  if (buffer.released()) {
    Fail("the released command buffer '" + buffer.name() + "' cannot run");
    return;
  }
  // Ending the outer pass before saving applies its store actions to what it has written so far;
  // the restore at the end begins it again as a new pass.
  EndPass();
  saved_.push_back(binding_);
  // The run starts on the targets it inherits, loaded and stored.
  TargetBinding inherited = binding_;
  // The store actions matter at the next EndPass: what the buffer writes to inherited targets is
  // kept even if the outer pass had DontCare.
  inherited.colorLoad = inherited.depthLoad = RenderBufferLoadAction::Load;
  inherited.colorStore = inherited.depthStore = RenderBufferStoreAction::Store;
  inherited.origin = BindingOrigin::Implicit;
  // Assigned directly and not through BeginPass, so the device gets no bind for targets it already
  // has.
  binding_ = inherited;
  const std::size_t outerBase = sampleBase_;
  // Marks where this run's samples start, so its EndSample commands cannot close samples opened
  // outside. With 2 already open the base is 2, and an EndSample before any BeginSample fails.
  const std::size_t sampleBase = sampleBase_ = samples_.size();
  BeginScope();
  CurrentRenderDevice().BeginExecute(scope);
  for (const Command& c : buffer.commands()) Run(c, buffer);
  EndPass();
  if (samples_.size() > sampleBase) {
    Fail("command buffer '" + buffer.name() + "' ends with " + std::to_string(samples_.size() - sampleBase) +
         " sample(s) not ended");
    // Cuts the stack back to the outer run's samples, so one unbalanced buffer does not upset the
    // next.
    samples_.resize(sampleBase);
  }
  sampleBase_ = outerBase;
  // Comes before EndExecute so that errors and releases for leftover temporaries reach the device
  // as part of this execution.
  EndScope();
  CurrentRenderDevice().EndExecute(scope);
  TargetBinding restored = saved_.back();
  saved_.pop_back();
  // Restoring a Clear would mark the target cleared again and tell the device to wipe what was
  // drawn before the run. The saved store actions are kept.
  restored.colorLoad = restored.depthLoad = RenderBufferLoadAction::Load;
  restored.origin = BindingOrigin::Implicit;
  BeginPass(restored);
}

// ---- camera renders

void RenderContext::BeginCamera(const TargetBinding& binding, const Ref<RenderTexture>& cameraTarget) {
  // Saves the outer state in the same way as Execute, plus the camera target. The two stacks are
  // pushed here and popped together in EndCamera.
  EndPass();
  saved_.push_back(binding_);
  savedCameraTargets_.push_back(cameraTarget_);
  cameraTarget_ = cameraTarget;
  // Opens a scope around the whole render, so buffers run inside it can share temporaries taken by
  // id.
  BeginScope();
  BeginPass(binding);
}

void RenderContext::EndCamera() {
  // A call without a matching BeginCamera does nothing.
  if (saved_.empty() || savedCameraTargets_.empty()) return;
  EndPass();
  EndScope();
  cameraTarget_ = std::move(savedCameraTargets_.back());
  savedCameraTargets_.pop_back();
  TargetBinding restored = saved_.back();
  saved_.pop_back();
  // As after Execute, the outer targets are loaded, not cleared a second time.
  restored.colorLoad = restored.depthLoad = RenderBufferLoadAction::Load;
  restored.origin = BindingOrigin::Implicit;
  BeginPass(restored);
}

void RenderContext::ClearTargets(const ClearOp& op, std::string_view what) {
  // With nothing to clear, the targets are not even checked, so no error can come from here.
  if (!op.color && !op.depth) return;
  if (!CheckTargetsForDrawing(what)) return;
  MarkWritten(op.color, op.depth);
  CurrentRenderDevice().Clear(op);
}

// A return inside the visitor leaves only the current command. A failed command therefore does not
// stop the buffer, and the ones after it still run.
void RenderContext::Run(const Command& command, const CommandBuffer& buffer) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, cmd::SetRenderTarget>) {
          TargetBinding b;
          b.origin = BindingOrigin::Command;
          b.colorLoad = c.colorLoad;
          b.colorStore = c.colorStore;
          b.depthLoad = c.depthLoad;
          b.depthStore = c.depthStore;
          // Zero means a single target held in the command itself. Otherwise the command names a
          // range in the buffer's shared list: firstColor 3 with colorCount 2 takes items 3 and 4,
          // cut off at the list's end.
          if (c.colorCount == 0) {
            b.colorCount = 1;
            b.colors[0] = ResolveTarget(c.color, "SetRenderTarget");
          } else {
            const auto& list = buffer.colorTargets();
            const std::size_t end = std::min<std::size_t>(list.size(), std::size_t{c.firstColor} + c.colorCount);
            b.colorCount = 0;
            for (std::size_t i = c.firstColor; i < end; ++i)
              b.colors[static_cast<std::size_t>(b.colorCount++)] = ResolveTarget(list[i], "SetRenderTarget");
          }
          b.separateDepth = c.separateDepth;
          if (c.separateDepth) b.depth = ResolveTarget(c.depth, "SetRenderTarget (depth)");
          // The targets are resolved before this call, so CurrentActive still means the old
          // binding. Targets that failed are bound too; otherwise later draws would land on the
          // previous target.
          BeginPass(b);
        } else if constexpr (std::is_same_v<C, cmd::ClearRenderTarget>) {
          if (!CheckTargetsForDrawing("ClearRenderTarget")) return;
          MarkWritten(c.clearColor, c.clearDepth);
          CurrentRenderDevice().Clear(ClearOp{c.clearDepth, c.clearColor, c.background, c.depth});
        } else if constexpr (std::is_same_v<C, cmd::SetGlobalTexture>) {
          DeviceTarget named;
          bool failed = false;
          const Ref<Texture> t = ResolveTexture(c.value, named, "SetGlobalTexture", failed);
          // A failed lookup sets the global to no texture, so the previous value does not linger.
          Shader::SetGlobalTextureFromRenderWork(c.id, failed ? Ref<Texture>() : t, named);
        } else if constexpr (std::is_same_v<C, cmd::SetGlobalFloat>) {
          Shader::SetGlobalFloat(c.id, c.value);
        } else if constexpr (std::is_same_v<C, cmd::SetGlobalVector>) {
          Shader::SetGlobalVector(c.id, c.value);
        } else if constexpr (std::is_same_v<C, cmd::SetGlobalMatrix>) {
          Shader::SetGlobalMatrix(c.id, c.value);
        } else if constexpr (std::is_same_v<C, cmd::GetTemporaryRT>) {
          if (c.id == 0) {
            Fail("GetTemporaryRT under property id 0");
            return;
          }
          for (auto it = temporaries_.begin(); it != temporaries_.end(); ++it)
            if (it->first == c.id) {  // taken again: the old one goes back first
              Ref<RenderTexture> old = std::move(it->second);
              temporaries_.erase(it);
              RenderTexture::ReleaseTemporary(old);
              CurrentRenderDevice().Temporary(TemporaryOp{c.id, old.get(), true});
              // The erase has invalidated the iterator, so the loop must stop here.
              break;
            }
          // Any earlier holder of the id is already gone, so if this fails nothing is held under
          // it.
          Ref<RenderTexture> rt = RenderTexture::GetTemporary(c.desc);
          if (!rt) {
            Fail("GetTemporaryRT " + IdLabel(c.id) + ": no target of " + std::to_string(c.desc.width) + "x" +
                 std::to_string(c.desc.height));
            return;
          }
          // Named after its property, the target can be recognised in messages built with Label.
          RenderTextureAccess::Name(*rt, Shader::PropertyNameRef(c.id));
          rt->set_filterMode(c.filter);
          temporaries_.emplace_back(c.id, rt);
          CurrentRenderDevice().Temporary(TemporaryOp{c.id, rt.get(), false});
        } else if constexpr (std::is_same_v<C, cmd::ReleaseTemporaryRT>) {
          // Releasing an id that is not held does nothing and reports nothing.
          for (auto it = temporaries_.begin(); it != temporaries_.end(); ++it)
            if (it->first == c.id) {
              Ref<RenderTexture> rt = std::move(it->second);
              temporaries_.erase(it);
              RenderTexture::ReleaseTemporary(rt);
              CurrentRenderDevice().Temporary(TemporaryOp{c.id, rt.get(), true});
              return;
            }
        } else if constexpr (std::is_same_v<C, cmd::Blit>) {
          BlitOp op;
          bool failed = false;
          // Resolved before the destination is bound, because a CurrentActive source means the
          // target in use up to now. Its contents are checked only after BeginPass, when the old
          // pass's store actions have been applied.
          const Ref<Texture> src = ResolveTexture(c.source, op.sourceNamed, "Blit", failed);
          // Blitting to the current target continues the pass in progress and sends no new bind.
          if (c.dest.type != BuiltinRenderTextureType::CurrentActive) {
            TargetBinding b;
            b.colors[0] = ResolveTarget(c.dest, "Blit");
            b.origin = BindingOrigin::Implicit;
            BeginPass(b);
          }
          if (c.material.get() && c.material->IsDestroyed()) {
            Fail("Blit with a destroyed material");
            return;
          }
          if (!CheckTargetsForDrawing("Blit")) return;
          if (!failed) CheckTextureRead(src, "Blit");
          if (c.material) CheckDrawReads(*c.material, nullptr, "Blit");
          MarkWritten(true, false);
          // An unresolved source does not cancel the blit: the destination still counts as
          // written, and the device gets a null source.
          op.source = failed ? nullptr : src.get();
          op.dest = binding_.colors[0];
          op.material = c.material.get();
          op.pass = c.pass;
          CurrentRenderDevice().Blit(op);
        } else if constexpr (std::is_same_v<C, cmd::DrawMesh>) {
          DrawOp op;
          op.mesh = c.mesh.get();
          op.material = c.material.get();
          op.subMesh = c.subMesh;
          op.pass = c.pass;
          op.block = c.block.get();
          // Zero marks a plain draw with its matrix in the command. An instanced draw points at
          // its first matrix in the buffer's list and passes the count alongside.
          if (c.count == 0) {
            op.matrix = &c.matrix;
          } else {
            const auto& m = buffer.matrices();
            if (std::size_t{c.firstMatrix} + c.count > m.size()) return;
            op.matrix = &m[c.firstMatrix];
            op.instances = static_cast<int>(c.count);
          }
          Draw(op, c.count == 0 ? "DrawMesh" : "DrawMeshInstanced");
        } else if constexpr (std::is_same_v<C, cmd::CopyTexture>) {
          CopyTexture(c);
        } else if constexpr (std::is_same_v<C, cmd::Sample>) {
          if (c.begin) {
            // Samples nest, so only the innermost open one can be ended. The size test comes
            // before back(), which must not be called on an empty stack. A mismatched EndSample
            // leaves the stack as it is and is not passed to the device.
            samples_.push_back(c.nameId);
          } else if (samples_.size() <= sampleBase_ || samples_.back() != c.nameId) {
            Fail("EndSample '" + RenderName(c.nameId) + "' ends " +
                 (samples_.size() <= sampleBase_ ? std::string("no sample") : "'" + RenderName(samples_.back()) + "'"));
            return;
          } else {
            samples_.pop_back();
          }
          CurrentRenderDevice().Sample(c.nameId, c.begin);
        }
      },
      command);
}

}  // namespace engine::detail
