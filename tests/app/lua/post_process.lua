-- The post-process settings switched as a game's options screen does, each choice checked in the
-- render journal of the frames that follow it.
--
--   qel lua post_process.lua SHADERS
-- SHADERS: a bundle of the chain's shaders (qelpack bundle post_process_shaders.json SHADERS).
local shaders = assert(arg[1], "usage: qel lua post_process.lua SHADERS")
local bundle = assert(Engine.AssetBundle.LoadFromFile(shaders), "no bundle at " .. shaders)
QelGame.ShaderManager.AddAll(bundle:LoadAllAssets(Engine.Shader))
local M = QelGame.PostProcessManager

-- The journal of the next frame.
local function frame()
  qel.frames(1)
  return qel.journal()
end
local function count(lines, text)
  local n = 0
  for _, l in ipairs(lines) do
    if l:find(text, 1, true) then n = n + 1 end
  end
  return n
end
-- The first line matching a Lua pattern.
local function find(lines, pattern)
  for _, l in ipairs(lines) do
    if l:find(pattern) then return l end
  end
end
local function check(lines, text, wanted, what)
  local n = count(lines, text)
  if n ~= wanted then
    error(string.format("%s: %d lines with %q, %d wanted\n%s", what, n, text, wanted, table.concat(lines, "\n")), 2)
  end
end

-- The options screen: switches, then one ApplyChange.
local function apply(what, switches)
  local m = M.instance
  for k, v in pairs(switches) do m[k] = v end
  m:ApplyChange()
  print("option: " .. what)
  return m
end

-- Off (the start): the scene camera draws to the screen, no chain.
local lines = frame()
check(lines, "render 'SceneCamera' into screen", 1, "off")
check(lines, "MainCameraCommand", 0, "off")

-- The frame buffer at half scale with 4 samples; the UI camera draws the uber pass.
local m = apply("frame buffer", {isFBOEnabled = true, customRTRatio = 0.5, msaa = 4})
lines = frame()
check(lines, "render 'SceneCamera' into 'Custom FBO Color MSAAx4 depth32'", 1, "frame buffer")
check(lines, "execute 'MainCameraCommand(AfterEverything)'", 1, "frame buffer")
check(lines, "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/Uber' pass -1 into screen", 1, "frame buffer")
check(lines, "begin sample 'BloomPyramid'", 0, "frame buffer")
assert(m.renderPostProcess.needFlip, "4 samples are drawn flipped")

-- A sample count the game does not offer: 1.
apply("sample count 3", {msaa = 3})
assert(m.msaa == 1)
check(frame(), "render 'SceneCamera' into 'Custom FBO Color MSAAx1 depth32'", 1, "sample count")

-- Bloom, high then low quality (the colour formats follow).
apply("bloom", {isBloomEnabled = true, isBloomLowQuality = false})
lines = frame()
check(lines, "begin sample 'BloomPyramid'", 1, "bloom")
assert(find(lines, "^temporary _BloomMipDown0 %d+x%d+ ARGBHalf "), "bloom in half floats")
apply("bloom low quality", {isBloomLowQuality = true})
lines = frame()
check(lines, "begin sample 'BloomPyramid'", 1, "low bloom")
assert(find(lines, "^temporary _BloomMipDown0 %d+x%d+ RGB111110Float "), "low bloom in packed floats")
-- Steady frames replay the chain.
local steady = frame()
assert(#steady == #frame(), "steady frames differ")

-- Radial blur, driven as a skill effect does.
apply("radial blur", {isRadialBlurEnabled = true})
m:ApplyRadialBlur(0.3, 1, 0.6)
check(frame(), "begin sample 'Radial Blur'", 1, "radial blur")
m:ApplyRadialBlur(0.3, 1, 0)
check(frame(), "begin sample 'Radial Blur'", 0, "radial blur ended")

-- A water wave of half a second with a callback.
local ended = 0
m:ApplyWaterWave(true, 0.5, function() ended = ended + 1 end)
lines = frame()
check(lines, "global float _CurWaveDis = ", 1, "water wave")
qel.seconds(0.6)
assert(ended == 1 and not m.isWaterWaveEnabled, "the wave did not end once")
check(frame(), "global float _CurWaveDis = ", 0, "water wave ended")

-- A step of the game's own: a half-size copy of the image, released after the uber pass.
local step = QelGame.PostProcessExtendableStep()
step.enable, step.name, step.keyword = true, "half copy", "HALF_COPY"
local kept, width, height
step.onRenderBeforeBloom = function(ctx)
  kept, width, height = ctx, ctx.width, ctx.height
  local half = Engine.Shader.PropertyToID("_HalfCopy")
  ctx.command:GetTemporaryRT(half, ctx.width // 2, ctx.height // 2, 0)
  QelGame.CommandBufferEx.BlitFullscreenTriangle(ctx.command, ctx.source, Engine.RenderTargetIdentifier(half), false)
  ctx.delayReleaseNameIDList:Add(half)
end
m:RegisterStep(step)
step.commandChanged = true
lines = frame()
assert(kept, "the step did not run")
check(lines, string.format("temporary _HalfCopy %dx%d ", width // 2, height // 2), 1, "own step")
check(lines, "into _HalfCopy", 1, "own step")
check(lines, "release _HalfCopy", 1, "own step")
assert(not pcall(function() return kept.width end), "a context kept past its call must be refused")
step.enable, step.commandChanged = false, true
check(frame(), "_HalfCopy", 0, "own step off")

-- The grab pass for one frame.
apply("grab pass", {isGrabPassEnabled = true})
m:ApplyGrabPassThisFrame()
frame()
assert(Engine.Shader.Find("Qel/EffectDistortionScreen").maximumLOD == 500)
frame()
assert(Engine.Shader.Find("Qel/EffectDistortionScreen").maximumLOD == 300)

-- Back to the screen, then a relaunch's clear: a fresh manager.
apply("frame buffer off", {isFBOEnabled = false})
lines = frame()
check(lines, "render 'SceneCamera' into screen", 1, "frame buffer off")
check(lines, "MainCameraCommand", 0, "frame buffer off")
m:Clear()
frame()
assert(M.instance ~= m and M.instance.customRTRatio == 1 and not M.instance.isBloomEnabled)
print("post-process options done")
