// What the post-process chain hands to each of its steps while it records: the camera, the chain's
// command buffers, the current and spare images, the frame buffer's format and size, the sheet
// cache, the final pass's material and the temporaries released only after the final pass.
//
// The chain owns its context and lends it to script steps for the call (a plain object passed by
// pointer): a script that keeps it, or a buffer or the sheet cache read from it, gets a Lua error
// after the call instead of reaching a re-recorded buffer or a destroyed chain. A context a script
// makes itself is its own. Main thread; no hotfix slots.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Camera.h"
#include "engine/CommandBuffer.h"
#include "engine/GraphicsFormats.h"
#include "engine/Material.h"
#include "engine/RenderTarget.h"
#include "luabind/collections/Collections.h"
#include "render/PropertySheet.h"

namespace QelGame {

struct PostProcessRenderContext {
  engine::Ref<engine::Camera> camera;
  // Executed after the scene camera renders; also reached as `command`.
  std::shared_ptr<engine::CommandBuffer> commandAfterEverything;
  // Attached at the after-skybox event, or none.
  std::shared_ptr<engine::CommandBuffer> commandAfterForwardOpaque;
  // The current image (steps that write a new one swap it with destination) and the spare one
  // (property id 0 when there is none).
  engine::RenderTargetIdentifier source;
  engine::RenderTargetIdentifier destination;
  engine::RenderTextureFormat format = engine::RenderTextureFormat::ARGB32;
  std::shared_ptr<PropertySheetFactory> propertySheets;
  std::int32_t width = 0;
  std::int32_t height = 0;
  engine::Ref<engine::Material> uberMaterial;
  // Temporary ids the chain releases after the final pass.
  std::shared_ptr<Collections::ValueList<std::int32_t>> delayReleaseNameIDList =
      std::make_shared<Collections::ValueList<std::int32_t>>();

  std::shared_ptr<engine::CommandBuffer>& command() { return commandAfterEverything; }
};

}  // namespace QelGame
