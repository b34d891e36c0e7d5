-- A skill played as a game plays it: a GPU-skinned hero, the skill's effect hung on the node of
-- its hand, a timeline whose GPU-skinning track makes the hero wave, the camera pushed, the scene
-- darkened and blurred while the effect's extension is open, and the effect fast-forwarded to
-- where it would be 1.5 s in (as after a reconnect). Every frame's state is checked from Lua.
--
--   qel lua skill.lua MODEL SHADERS
-- MODEL: the bundle of the template "Hero" (the demo's d3/hero.ab); SHADERS: a bundle of the
-- post-process chain's shaders (qelpack bundle post_process_shaders.json SHADERS).
local modelFile = assert(arg[1], "usage: qel lua skill.lua MODEL SHADERS")
local shaderFile = assert(arg[2], "usage: qel lua skill.lua MODEL SHADERS")
local shaders = assert(Engine.AssetBundle.LoadFromFile(shaderFile), "no bundle at " .. shaderFile)
QelGame.ShaderManager.AddAll(shaders:LoadAllAssets(Engine.Shader))
local bundle = assert(Engine.AssetBundle.LoadFromFile(modelFile), "no bundle at " .. modelFile)

local V = Engine.Vector3
local function near(a, b) return math.abs(a - b) < 1e-4 end
local function nearV(a, b) return near(a.x, b.x) and near(a.y, b.y) and near(a.z, b.z) end
local function show(v) return string.format("(%.3f, %.3f, %.3f)", v.x, v.y, v.z) end
local frame = 0
local function check(ok, what, ...)
  if not ok then error(string.format("frame %d: " .. what, frame, ...), 2) end
end
local function count(lines, text)
  local n = 0
  for _, l in ipairs(lines) do
    if l:find(text, 1, true) then n = n + 1 end
  end
  return n
end

-- The post-process settings a game runs skills with: the frame buffer and the radial blur.
local post = QelGame.PostProcessManager.instance
post.isFBOEnabled, post.isRadialBlurEnabled = true, true
post:ApplyChange()

-- The hero, idle.
local template = assert(bundle:LoadAsset("Hero", Engine.GameObject), "no template Hero")
local hero = Engine.Object.Instantiate(template)
hero.transform.position = V(2, 0, 0)
local skin = assert(hero:GetComponent(QelGame.GPUSkinning), "Hero is not a GPU-skinned model")
skin:Init(false)
assert(skin.inited, "the hero did not initialise")
skin:Play("idle", 0)
local hand = assert(skin.boneDriver:GetBoneNode("hand"), "the hero has no bone hand")

-- The camera shaker every skill pushes from.
local shaker = Engine.GameObject("CameraShaker").transform
shaker.localPosition = V(0, 3, -8)
local E = QelGame.SkillEffectExtension
E.InitShake(shaker, nil, false)
local origin = V(0, 3, -8)

-- The skill's effect, hung on the hand: its extension pushes 0.5 up and 1 forward, darkens and
-- blurs.
local fx = Engine.GameObject("skill_slash")
fx.transform:SetParent(hand, false)
local ext = fx:AddComponent(E)
ext.height, ext.forward = 0.5, 1
ext.sceneColorApply, ext.sceneColor = true, Engine.Color(0.4, 0.4, 0.4, 1)
ext.radialBlurChange, ext.radialBlurShape, ext.radialBlurAlpha = 0.6, 2, 0.8
assert(not ext.enabled, "an extension is off until a script opens it")
local blur = QelGame.ShaderManager.GetMaterialInstance("Hidden/Qel/PostProcess/RadialBlur")
-- Its parts: sparks after 2 s, a burst after 0.5 s, a trail's swing.
local function part(name)
  local go = Engine.GameObject(name)
  go.transform:SetParent(fx.transform, false)
  return go
end
local sparks = part("sparks"):AddComponent(Engine.ParticleSystem)
sparks.startDelay = 2
local burst = part("burst"):AddComponent(Engine.ParticleSystem)
burst.startDelay = 0.5
local trail = part("trail"):AddComponent(Engine.Animation)
local swingClip = Engine.AnimationClip("swing", 2, false)
trail:AddClip(swingClip, "swing")
trail.clip = swingClip

-- The cutscene: one GPU-skinning track bound to the hero through its record, waving from 0.11 s
-- for 0.5 s.
local cutscene = Engine.GameObject("skill_timeline")
local director = cutscene:AddComponent(Timeline.PlayableDirector)
local info = cutscene:AddComponent(QelGame.TimelineRuntimeInfo)
local timelineAsset = Timeline.TimelineAsset()
local track = QelGame.TimelineGPUSkinnningTrack()
local wave = QelGame.TimelineGPUSkinnningClip()
wave.action, wave.crossDuration = "wave", 0.2
track:AddClip(wave, 0.11, 0.5)
timelineAsset:AddTrack(track)
director.playableAsset = timelineAsset
local record = QelGame.TimelineBindingInfo()
record.objectType = QelGame.TimelineBindingObjectType.GPUModel
record.trackIndex, record.clipIndex = 0, -1
record.bindingObject = hero
record.position, record.scale = V(2, 0, 0), V(1, 1, 1)
info.bindingInfos = {record}
QelGame.TimelineUtil.Prepare(cutscene)
assert(director:GetGenericBinding(track) == skin, "the track is not bound to the hero")

-- Play: open the extension, then run the skill frame by frame.
QelGame.PublicUtil.OpenSkillEffectExtension(fx)
assert(ext.enabled, "the skill's extension did not open")
-- The skill started 1.5 s ago elsewhere: fast-forward.
QelGame.ModelUtilEx.CutEffect(fx, 1.5, 1)
local function cutParts()
  check(near(sparks.startDelay, 0.5) and sparks.isPlaying and sparks.time == 0, "the sparks do not wait 0.5 s more")
  check(burst.startDelay == 0 and near(burst.time, 1) and burst.isPlaying, "the burst is not 1 s in")
  local swing = trail:GetState("swing")
  check(near(swing.time, 1.5) and swing.speed == 1, "the swing is at %.3f", swing.time)
end
cutParts()
assert(fx:GetComponent(QelGame.CutSkillComponent), "no skill cut on the effect")
local dt = 1 / 60
local pushed = V(0, 3.5, -7)
local waved
for i = 1, 60 do
  frame = i
  director.time = (i - 1) * dt
  director:Evaluate()
  qel.frames(1, dt)
  local lines = qel.journal()
  check(nearV(shaker.localPosition, pushed), "the camera is at %s, not pushed", show(shaker.localPosition))
  local c = QelGame.ShaderManager.GetRealGlobalColor()
  check(near(c.r, 0.4) and near(c.g, 0.4) and near(c.b, 0.4), "the scene is not darkened")
  check(near(blur:GetFloat("_Range"), 0.3) and near(blur:GetFloat("_Shape"), 2) and near(blur:GetFloat("_Alpha"), 0.8),
        "the radial blur's parameters")
  check(count(lines, "begin sample 'Radial Blur'") == 1, "the radial blur is not drawn")
  check(nearV(fx.transform.position, hand.position), "the effect left the hand")
  -- The game sends the same cut again now and then: nothing moves.
  if i % 20 == 0 then QelGame.ModelUtilEx.CutEffect(fx, 1.5, 1) end
  cutParts()
  local a = skin.animator
  if director.time < 0.11 then
    check(a.currentState == "idle" and a.crossState == "", "before the wave: %s, %s", a.currentState, a.crossState)
  elseif not waved then
    check(a.crossState == "wave", "the track did not cross-fade to wave")
    waved = frame
  end
end
assert(waved, "the hero never waved")
check(skin.animator.currentState == "wave", "after the fade the hero plays %s", skin.animator.currentState)
print(string.format("skill: the hero waved from frame %d; the camera pushed to %s; the effect cut to 1.5 s", waved,
                    show(pushed)))

-- The skill ends: the camera back on its origin, the scene white, no blur from the next frame.
QelGame.PublicUtil.CloseSkillEffectExtension(fx)
frame = frame + 1
check(nearV(shaker.localPosition, origin), "the camera did not return")
check(QelGame.ShaderManager.GetRealGlobalColor() == Engine.Color(1, 1, 1, 1), "the scene is not white again")
qel.frames(1, dt)
check(count(qel.journal(), "begin sample 'Radial Blur'") == 0, "the radial blur is still drawn")
print("skill done")
