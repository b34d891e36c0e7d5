// The hooks of the lower layers that rendering answers. src/app installs them at start-up (as do
// tests that run those layers with rendering).
#pragma once

namespace QelGame {

// The resource system's navigation meshes (NavMeshFactory) become render/NavMesh, and its shader
// registry slots (ShaderRegistryHooks) reach ShaderManager. Idempotent.
void InstallRenderHooks();

}  // namespace QelGame
