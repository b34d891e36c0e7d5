/*
 * Turns each operation handed to the device into a journal entry that owns its data, and turns
 * entries into text on request. The callbacks copy the operation's fields, take objects through
 * RefIfShared and pass the entry to Add, which enforces the cap. SetRenderTarget also remembers
 * the first colour target, and Draw stamps it on its entry, so a bind has to arrive before the
 * draws that belong to it. Text is built only in Lines and Describe, from the objects as they are
 * then, so an object renamed after recording reads under its new name. BeginFrame empties the
 * journal but leaves the error list alone.
 */
#include "engine/RecordingDevice.h"

#include <fmt/format.h>

#include "engine/CommandBuffer.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"

namespace engine {
namespace {

// Null reads as a bare none, while an object that happens to be named none keeps its quotes. An
// unnamed object falls back to its instance id, such as '#42'.
std::string Quoted(const Object* o) {
  if (!o) return "none";
  return "'" + (o->name().empty() ? "#" + std::to_string(o->GetInstanceID()) : o->name()) + "'";
}

// The order of the tests decides the label: a property id wins over the texture it resolved to,
// and a camera target reads "camera" even when its texture is null. "screen" is left for a null
// texture that has neither.
std::string TargetLabel(const DeviceTarget& t) {
  if (t.none) return "none";
  if (t.namedAs == BuiltinRenderTextureType::PropertyName && t.nameId != 0) return Shader::PropertyName(t.nameId);
  if (t.namedAs == BuiltinRenderTextureType::CameraTarget) return "camera";
  if (!t.texture.get()) return "screen";
  return Quoted(t.texture.get());
}

std::string Vec(const Vector4& v) { return fmt::format("({}, {}, {}, {})", v.x, v.y, v.z, v.w); }

std::string Actions(RenderBufferLoadAction l, RenderBufferStoreAction s) {
  return std::string(ToString(l)) + "/" + std::string(ToString(s));
}

// Depth appears in two cases: a separate depth target, with its label, or one shared surface whose
// depth actions differ from the colour ones. With Load/Store for both on one surface, the line
// ends after the colour actions.
std::string TargetLine(const TargetBinding& b) {
  if (b.origin == BindingOrigin::Active) return "active " + TargetLabel(b.colors[0]);
  std::string line = "target ";
  if (b.colorCount == 1) {
    line += TargetLabel(b.colors[0]);
  } else {
    line += "[";
    for (int i = 0; i < b.colorCount; ++i)
      line += (i ? ", " : "") + TargetLabel(b.colors[static_cast<std::size_t>(i)]);
    line += "]";
  }
  line += " " + Actions(b.colorLoad, b.colorStore);
  if (b.separateDepth)
    line += " depth " + TargetLabel(b.depth) + " " + Actions(b.depthLoad, b.depthStore);
  else if (b.depthLoad != b.colorLoad || b.depthStore != b.colorStore)
    line += " depth " + Actions(b.depthLoad, b.depthStore);
  return line;
}

// The default covers the keyword kinds; Describe returns for those before it asks for a kind name.
const char* GlobalKind(GlobalWrite::Kind k) {
  switch (k) {
    case GlobalWrite::Kind::Float: return "float";
    case GlobalWrite::Kind::Int: return "int";
    case GlobalWrite::Kind::Vector: return "vector";
    case GlobalWrite::Kind::Color: return "color";
    case GlobalWrite::Kind::Matrix: return "matrix";
    case GlobalWrite::Kind::Texture: return "texture";
    default: return "keyword";
  }
}

}  // namespace

// The pointer form of dynamic_cast gives null for another kind of device instead of throwing, so
// callers must test the result.
RecordingDevice* RecordingDevice::Current() { return dynamic_cast<RecordingDevice*>(&CurrentRenderDevice()); }

// All entries pass through here, so the cap holds for every kind. When the journal is full the
// newest entries are lost, not the oldest: entry 65537 is not stored and raises dropped_ to 1.
template <class E>
void RecordingDevice::Add(E&& e) {
  if (entries_.size() >= kMaxEntries) {
    ++dropped_;
    return;
  }
  entries_.emplace_back(std::forward<E>(e));
}

// current_ is not reset, so a draw made before the frame's first bind is still stamped with the
// target left from the previous frame.
void RecordingDevice::BeginFrame(std::int32_t frame) {
  frame_ = frame;
  ClearJournal();
}

// clear() destroys the entries, dropping the references they hold, but keeps the vector's capacity
// for the next frame.
void RecordingDevice::ClearJournal() {
  entries_.clear();
  dropped_ = 0;
}

void RecordingDevice::BeginExecute(const ExecutionScope& scope) {
  Add(journal::Execute{scope.buffer ? scope.buffer->nameId() : 0, scope.atCameraEvent, scope.event, false});
}

void RecordingDevice::EndExecute(const ExecutionScope& scope) {
  Add(journal::Execute{scope.buffer ? scope.buffer->nameId() : 0, scope.atCameraEvent, scope.event, true});
}

// Implicit bindings arrive here too. They have no text line, but without them current_ would go
// stale and later draws would name the wrong target.
void RecordingDevice::SetRenderTarget(const TargetBinding& binding) {
  current_ = binding.colors[0];
  Add(journal::Target{binding});
}

void RecordingDevice::Clear(const ClearOp& op) { Add(journal::Clear{op}); }

// The operation's pointers are only good during the call (DrawMeshNow passes the address of its
// caller's matrix), so whatever the entry needs is copied or referenced here.
void RecordingDevice::Draw(const DrawOp& op) {
  journal::Draw d;
  d.mesh = RefIfShared(op.mesh);
  d.material = RefIfShared(op.material);
  d.pass = op.pass;
  d.subMesh = op.subMesh;
  d.instances = op.instances;
  // An empty block counts as no block.
  d.block = op.block && !op.block->empty();
  d.immediate = op.immediate;
  if (op.matrix) d.matrix = *op.matrix;
  d.target = current_;
  Add(std::move(d));
}

// Keeps both the resolved source and the identifier it was given by, because Describe chooses
// between the two for the label.
void RecordingDevice::Blit(const BlitOp& op) {
  journal::Blit b;
  b.source = RefIfShared(op.source);
  b.sourceNamed = op.sourceNamed;
  b.dest = op.dest;
  b.material = RefIfShared(op.material);
  b.pass = op.pass;
  Add(std::move(b));
}

void RecordingDevice::CopyTexture(const CopyOp& op) {
  journal::Copy c;
  c.source = RefIfShared(op.source);
  c.dest = RefIfShared(op.dest);
  c.sourceNamed = op.sourceNamed;
  c.destNamed = op.destNamed;
  c.region = op.region;
  c.srcX = op.srcX;
  c.srcY = op.srcY;
  c.width = op.width;
  c.height = op.height;
  c.dstX = op.dstX;
  c.dstY = op.dstY;
  Add(std::move(c));
}

void RecordingDevice::Discard(const RenderTexture& target, bool color, bool depth) {
  Add(journal::Discard{RefIfShared(&target), color, depth});
}

void RecordingDevice::Sample(int nameId, bool begin) { Add(journal::Sample{nameId, begin}); }

void RecordingDevice::Temporary(const TemporaryOp& op) {
  Add(journal::Temporary{op.nameId, RefIfShared(op.texture), op.release});
}

// Copies the value fields whatever the kind is; the kind tells the reader which one counts. The
// matrix comes by pointer and stays at its default when there is none.
void RecordingDevice::GlobalChanged(const GlobalWrite& w) {
  journal::Global g;
  g.kind = w.kind;
  g.id = w.id;
  g.f = w.f;
  g.v = w.v;
  if (w.m) g.m = *w.m;
  g.texture = RefIfShared(w.texture);
  g.named = w.named;
  Add(std::move(g));
}

// The count goes on after the text list is full: 1030 errors leave 1024 texts and an errorCount_
// of 1030. The journal entry is subject to the journal's own cap.
void RecordingDevice::Error(const RenderError& error) {
  ++errorCount_;
  if (errors_.size() < kMaxErrorTexts) errors_.push_back(error.message);
  Add(journal::Error{error.message});
}

namespace {
// Shared by both ends of a camera render, so the two entries carry the same fields and differ only
// in the end flag.
journal::Camera CameraEntry(const CameraRenderOp& op, bool end) {
  journal::Camera c;
  c.camera = RefIfShared(op.camera);
  c.color = op.color;
  c.depth = op.depth;
  c.separateDepth = op.separateDepth;
  c.manual = op.manual;
  c.invertCulling = op.invertCulling;
  c.replacement = RefIfShared(op.replacement);
  c.replacementTag = op.replacementTag;
  c.nesting = op.nesting;
  c.end = end;
  return c;
}
}  // namespace

void RecordingDevice::BeginCamera(const CameraRenderOp& op) { Add(CameraEntry(op, false)); }
void RecordingDevice::EndCamera(const CameraRenderOp& op) { Add(CameraEntry(op, true)); }
void RecordingDevice::SettingChanged(const SettingWrite& write) { Add(journal::Setting{write}); }

// Error entries already in the journal stay until the journal itself is cleared.
void RecordingDevice::ClearErrors() {
  errors_.clear();
  errorCount_ = 0;
}

std::vector<std::string> RecordingDevice::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(entries_.size());
  // Entries without a line are skipped, so an index into the result is not an index into entries_.
  for (const auto& e : entries_)
    if (std::string line = Describe(e); !line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Picks the branch at compile time from the entry's type. The last else serves journal::Error, so
// a new entry type needs its own branch before it; otherwise it lands there and compiles only if
// it has a message.
std::string RecordingDevice::Describe(const JournalEntry& entry) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, journal::Execute>) {
          std::string line = (e.end ? "end '" : "execute '") + RenderName(e.bufferName) + "'";
          if (!e.end && e.atCameraEvent) line += " at " + std::string(ToString(e.event));
          return line;
        } else if constexpr (std::is_same_v<E, journal::Target>) {
          return e.binding.origin == BindingOrigin::Implicit ? std::string() : TargetLine(e.binding);
        } else if constexpr (std::is_same_v<E, journal::Clear>) {
          std::string line = "clear";
          if (e.op.color) {
            line += " color " + Vec({e.op.background.r, e.op.background.g, e.op.background.b, e.op.background.a});
          }
          if (e.op.depth) line += fmt::format(" depth {}", e.op.depthValue);
          return line;
        } else if constexpr (std::is_same_v<E, journal::Draw>) {
          std::string line = e.immediate ? "draw now " : "draw ";
          line += Quoted(e.mesh.get()) + " with " + Quoted(e.material.get()) + " pass " + std::to_string(e.pass);
          if (e.subMesh != 0) line += " submesh " + std::to_string(e.subMesh);
          // An instanced draw of a single instance reads the same as a plain draw.
          if (e.instances > 1) line += " x" + std::to_string(e.instances);
          if (e.block) line += " block";
          return line + " into " + TargetLabel(e.target);
        } else if constexpr (std::is_same_v<E, journal::Blit>) {
          // The property name is used only when a texture was really resolved, so a blit whose
          // source failed reads "none" instead of naming the id it asked for.
          std::string src = e.source.get() ? (e.sourceNamed.namedAs == BuiltinRenderTextureType::PropertyName
                                                  ? TargetLabel(e.sourceNamed)
                                                  : Quoted(e.source.get()))
                                           : std::string("none");
          std::string line = "blit " + src + " -> " + TargetLabel(e.dest);
          if (e.material.get()) line += " with " + Quoted(e.material.get()) + " pass " + std::to_string(e.pass);
          return line;
        } else if constexpr (std::is_same_v<E, journal::Copy>) {
          // Unlike TargetLabel, this names a camera or current target by its texture's own name,
          // since a copy works on real textures.
          const auto label = [](const DeviceTarget& named, const Ref<Texture>& t) {
            return named.namedAs == BuiltinRenderTextureType::PropertyName ? TargetLabel(named) : Quoted(t.get());
          };
          std::string line = "copy " + label(e.sourceNamed, e.source) + " -> " + label(e.destNamed, e.dest);
          if (e.region)
            line += fmt::format(" ({}, {}, {}, {}) at ({}, {})", e.srcX, e.srcY, e.width, e.height, e.dstX, e.dstY);
          return line;
        } else if constexpr (std::is_same_v<E, journal::Discard>) {
          return "discard " + Quoted(e.target.get()) + (e.color ? " color" : "") + (e.depth ? " depth" : "");
        } else if constexpr (std::is_same_v<E, journal::Sample>) {
          return (e.begin ? "begin sample '" : "end sample '") + RenderName(e.name) + "'";
        } else if constexpr (std::is_same_v<E, journal::Temporary>) {
          const std::string id = Shader::PropertyName(e.nameId);
          // The lines below dereference the texture, so an entry without one must leave here.
          if (e.release || !e.texture.get()) return "release " + id;
          const auto& d = e.texture->descriptor();
          static constexpr const char* kFilters[] = {"Point", "Bilinear", "Trilinear"};
          // The mode indexes kFilters, so it is range-checked first; a value outside 0 to 2 prints
          // "?".
          const int f = static_cast<int>(e.texture->filterMode());
          return fmt::format("temporary {} {}x{} {} depth{} x{} {}", id, d.width, d.height, ToString(d.colorFormat),
                             d.depthBufferBits, d.msaaSamples, f >= 0 && f < 3 ? kFilters[f] : "?");
        } else if constexpr (std::is_same_v<E, journal::Global>) {
          // Keyword ids are looked up with KeywordName, not as property ids, so these kinds must
          // return before PropertyName is called.
          if (e.kind == GlobalWrite::Kind::KeywordOn) return "keyword on " + KeywordName(e.id);
          if (e.kind == GlobalWrite::Kind::KeywordOff) return "keyword off " + KeywordName(e.id);
          std::string line = std::string("global ") + GlobalKind(e.kind) + " " + Shader::PropertyName(e.id);
          switch (e.kind) {
            case GlobalWrite::Kind::Float: return line + fmt::format(" = {}", e.f);
            // An integer global shares the float field, so it is cast back for printing.
            case GlobalWrite::Kind::Int: return line + fmt::format(" = {}", static_cast<int>(e.f));
            case GlobalWrite::Kind::Vector:
            case GlobalWrite::Kind::Color: return line + " = " + Vec(e.v);
            case GlobalWrite::Kind::Texture:
              if (e.named.namedAs == BuiltinRenderTextureType::PropertyName && e.named.nameId != 0)
                return line + " = " + TargetLabel(e.named);
              return line + " = " + Quoted(e.texture.get());
            // A matrix ends here: the line names it without its values.
            default: return line;
          }
        } else if constexpr (std::is_same_v<E, journal::Camera>) {
          if (e.end) return "end render " + Quoted(e.camera.get());
          std::string line = "render " + Quoted(e.camera.get()) + " into " + TargetLabel(e.color);
          if (e.separateDepth) line += " depth " + TargetLabel(e.depth);
          if (e.manual) line += " manual";
          if (e.invertCulling) line += " inverted";
          if (e.replacement.get())
            line += " replacing with " + Quoted(e.replacement.get()) + " tag '" + RenderName(e.replacementTag) + "'";
          return line;
        } else if constexpr (std::is_same_v<E, journal::Setting>) {
          if (e.write.kind == SettingWrite::Kind::InvertCulling)
            return std::string("setting invertCulling = ") + (e.write.value ? "on" : "off");
          if (e.write.kind == SettingWrite::Kind::Lightmaps) return "setting lightmaps = " + std::to_string(e.write.value);
          return "setting antiAliasing = " + std::to_string(e.write.value);
        } else {
          return "error: " + e.message;
        }
      },
      entry);
}

}  // namespace engine
