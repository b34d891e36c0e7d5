/*
 * Records full-screen passes: the source is bound as the global main texture, the destination is
 * set with explicit load and store actions, and one oversized triangle is drawn with the pass's
 * material. The overloads differ in where the material comes from and in how many targets and
 * which depth they take; one draws at once instead of recording. The triangle, copy material and
 * copy sheet are shared, made on first use and held in S(). Clear drops the copy material and
 * sheet but keeps the triangle. A pass without a material is skipped before anything is recorded.
 */
#include "render/CommandBufferEx.h"

#include "engine/Device.h"
#include "engine/Graphics.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "render/ShaderManager.h"
#include "render/ShaderTables.h"

namespace QelGame {
namespace {

using engine::Material;
using engine::Ref;

constexpr const char* kCopyShader = "Hidden/Qel/BlitCopy";

struct Shared {
  Ref<engine::Mesh> triangle;
  Ref<Material> copyMaterial;
  std::shared_ptr<PropertySheet> copySheet;
  // Limits the missing-copy error to one log entry until Clear resets it.
  bool loggedNoCopy = false;
};

Shared& S() {
  static auto* s = new Shared;  // main thread only; never destroyed (its sheet destroys engine objects)
  return *s;
}

int MainTex() { return ShaderIDs::Get().MainTex; }

// False (logged) when a pass has no material to draw with: the pass is not recorded.
bool HasMaterial(const Ref<Material>& material, bool isCopy) {
  if (material) return true;
  // A missing copy material is one lasting condition that would affect every copy pass, so it is
  // reported once; a missing material of the caller's own is reported on each call.
  if (isCopy) {
    if (!S().loggedNoCopy) {
      S().loggedNoCopy = true;
      Logger::LogError(std::string("CommandBufferEx: no copy material (shader ") + kCopyShader +
                       " missing); copy passes are skipped");
    }
  } else {
    Logger::LogError("CommandBufferEx: a full-screen pass without a material is skipped");
  }
  return false;
}

}  // namespace

Ref<engine::Mesh> CommandBufferEx::fullscreenTriangle() {
  auto& s = S();
  if (!s.triangle) {
    auto m = engine::New<engine::Mesh>();
    m->set_name("Fullscreen Triangle");
    // The long edge runs along x + y = 2 and touches the corner (1, 1), so this single triangle
    // covers the whole -1 to 1 square. Unlike a quad it has no diagonal seam across the image. The
    // positions are already in clip range, which is why the passes draw it with an identity
    // matrix.
    m->set_vertices({{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}});
    m->SetIndices({0, 1, 2}, engine::MeshTopology::Triangles, 0, false);
    m->UploadMeshData(false);
    s.triangle = m;
  }
  return s.triangle;
}

Ref<Material> CommandBufferEx::copyMaterial() {
  auto& s = S();
  // Made only once the shader can be found, so a missing one is not looked up (and logged) on
  // every pass.
  if (!s.copyMaterial && (ShaderManager::HasShader(kCopyShader) || engine::Shader::Find(kCopyShader))) {
    s.copyMaterial = ShaderManager::CreateMaterial(kCopyShader);
    if (s.copyMaterial) s.copyMaterial->set_hideFlags(engine::HideFlags::HideAndDontSave);
  }
  return s.copyMaterial ? s.copyMaterial : nullptr;
}

std::shared_ptr<PropertySheet> CommandBufferEx::copySheet() {
  auto& s = S();
  // The sheet is made even when there is no copy material; the passes test its material before
  // drawing.
  if (!s.copySheet) s.copySheet = std::make_shared<PropertySheet>(copyMaterial());
  return s.copySheet;
}

void CommandBufferEx::Clear() {
  auto& s = S();
  Memory::DestroyNull(s.copyMaterial);
  if (s.copySheet) {
    Memory::Destroy(s.copySheet->material);
    // The sheet is shared, so another holder may outlive this call. It then finds a null material,
    // and a pass using that sheet is skipped instead of drawing with a destroyed one.
    s.copySheet->material = nullptr;
    s.copySheet = nullptr;
  }
  s.loggedNoCopy = false;
}

void CommandBufferEx::SetRenderTargetWithLoadStoreAction(CommandBuffer& cmd, const RTI& rt, Load loadAction,
                                                         Store storeAction) {
  cmd.SetRenderTarget(rt, loadAction, storeAction);
}

void CommandBufferEx::SetRenderTargetWithLoadStoreAction(CommandBuffer& cmd, const RTI& color, Load colorLoadAction,
                                                         Store colorStoreAction, const RTI& depth,
                                                         Load depthLoadAction, Store depthStoreAction) {
  cmd.SetRenderTarget(color, colorLoadAction, colorStoreAction, depth, depthLoadAction, depthStoreAction);
}

void CommandBufferEx::BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                             PropertySheet& propertySheet, int pass, Load loadAction) {
  // The sheet's address decides which message applies. Before the copy sheet exists the pointer is
  // null and matches no sheet.
  if (!HasMaterial(propertySheet.material, &propertySheet == S().copySheet.get())) return;
  cmd.SetGlobalTexture(MainTex(), source);
  // Clear is turned into an explicit clear of colour and depth to transparent black. The old
  // contents are about to be overwritten, so they need not be loaded. Any other action is passed
  // on as given; Load is the one to use when the pass blends over what is there.
  if (loadAction == Load::Clear) {
    SetRenderTargetWithLoadStoreAction(cmd, destination, Load::DontCare, Store::Store);
    cmd.ClearRenderTarget(true, true, engine::Color::clear());
  } else {
    SetRenderTargetWithLoadStoreAction(cmd, destination, loadAction, Store::Store);
  }
  cmd.DrawMesh(fullscreenTriangle(), engine::Matrix4x4::identity(), propertySheet.material, 0, pass,
               propertySheet.properties.get());
}

void CommandBufferEx::BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                             PropertySheet& propertySheet, int pass, bool clear) {
  // Without clear the old contents are undefined, so the pass has to write every pixel it wants to
  // be valid.
  BlitFullscreenTriangle(cmd, source, destination, propertySheet, pass, clear ? Load::Clear : Load::DontCare);
}

void CommandBufferEx::BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                             const Ref<Material>& material, bool clear) {
  // Reads the stored reference directly, so this comparison does not create the copy material. The
  // null test in the next line keeps two null references from counting as the copy case.
  const Ref<Material>& copy = S().copyMaterial;
  if (!HasMaterial(material, copy.get() && material.get() == copy.get())) return;
  cmd.SetGlobalTexture(MainTex(), source);
  SetRenderTargetWithLoadStoreAction(cmd, destination, Load::DontCare, Store::Store);
  if (clear) cmd.ClearRenderTarget(true, true, engine::Color::clear());
  cmd.DrawMesh(fullscreenTriangle(), engine::Matrix4x4::identity(), material, 0, 0);
}

void CommandBufferEx::BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                             bool clear) {
  const Ref<Material> copy = copyMaterial();
  // Tested here because the overload below would take a null material for the caller's own and log
  // it on every call.
  if (!HasMaterial(copy, true)) return;
  BlitFullscreenTriangle(cmd, source, destination, copy, clear);
}

void CommandBufferEx::BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source, const RTI& destination,
                                             const RTI& depth, PropertySheet& propertySheet, int pass, bool clear) {
  if (!HasMaterial(propertySheet.material, &propertySheet == S().copySheet.get())) return;
  cmd.SetGlobalTexture(MainTex(), source);
  if (clear) {
    SetRenderTargetWithLoadStoreAction(cmd, destination, Load::DontCare, Store::Store, depth, Load::DontCare,
                                       Store::Store);
    cmd.ClearRenderTarget(true, true, engine::Color::clear());
  } else {
    // Colour is replaced but depth is loaded, so the pass can test against the depth already
    // drawn. With clear set, both are discarded and cleared instead.
    SetRenderTargetWithLoadStoreAction(cmd, destination, Load::DontCare, Store::Store, depth, Load::Load,
                                       Store::Store);
  }
  cmd.DrawMesh(fullscreenTriangle(), engine::Matrix4x4::identity(), propertySheet.material, 0, pass,
               propertySheet.properties.get());
}

void CommandBufferEx::BlitFullscreenTriangle(CommandBuffer& cmd, const RTI& source,
                                             const std::vector<RTI>& destinations, const RTI& depth,
                                             PropertySheet& propertySheet, int pass, bool clear) {
  if (!HasMaterial(propertySheet.material, &propertySheet == S().copySheet.get())) return;
  cmd.SetGlobalTexture(MainTex(), source);
  // This form takes no load or store actions, so unlike the single-target overloads it does not
  // mark the old contents as unneeded.
  cmd.SetRenderTarget(destinations, depth);
  if (clear) cmd.ClearRenderTarget(true, true, engine::Color::clear());
  cmd.DrawMesh(fullscreenTriangle(), engine::Matrix4x4::identity(), propertySheet.material, 0, pass,
               propertySheet.properties.get());
}

// Draws immediately rather than recording, so it changes the global render state and has to
// restore the active target itself. A null destination means the screen.
void CommandBufferEx::BlitFullscreenTriangle(const Ref<engine::Texture>& source,
                                             const Ref<engine::RenderTexture>& destination,
                                             const Ref<Material>& material, int pass) {
  if (!HasMaterial(material, false)) return;
  const Ref<engine::RenderTexture> previous = engine::RenderTexture::active();
  material->SetPass(pass);
  if (source) material->SetTexture(MainTex(), source);
  // Only colour is discarded, as the triangle draws over it; the destination's depth is kept.
  if (destination) destination->DiscardContents(true, false);
  engine::Graphics::SetRenderTarget(destination);
  engine::Graphics::DrawMeshNow(fullscreenTriangle(), engine::Matrix4x4::identity());
  // Puts back the target that was active on entry, so the caller's later immediate draws still go
  // where they did.
  engine::RenderTexture::set_active(previous);
}

void CommandBufferEx::BuiltinBlit(CommandBuffer& cmd, const RTI& source, const RTI& dest) {
  // The target is bound first and the blit then goes to the current one. Naming dest in the blit
  // would let it bind the target itself, without these load and store actions.
  SetRenderTargetWithLoadStoreAction(cmd, dest, Load::DontCare, Store::Store);
  cmd.Blit(source, RTI(engine::BuiltinRenderTextureType::CurrentActive));
}

void CommandBufferEx::BuiltinBlit(CommandBuffer& cmd, const RTI& source, const RTI& dest, const Ref<Material>& mat,
                                  int pass) {
  SetRenderTargetWithLoadStoreAction(cmd, dest, Load::DontCare, Store::Store);
  cmd.Blit(source, RTI(engine::BuiltinRenderTextureType::CurrentActive), mat, pass);
}

void CommandBufferEx::CopyTexture(CommandBuffer& cmd, const RTI& source, const RTI& destination) {
  // Devices without texture copies get a full-screen draw with the copy material, which needs a
  // destination that can be rendered to. A direct copy does no scaling, so source and destination
  // should have the same size and compatible formats for both paths to agree.
  if (engine::SystemInfo::copyTextureSupport() == engine::CopyTextureSupport::None)
    BlitFullscreenTriangle(cmd, source, destination, false);
  else
    cmd.CopyTexture(source, destination);
}

}  // namespace QelGame
