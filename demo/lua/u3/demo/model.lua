-- demo.model: the GPU-skinned model of the bundle d3/hero.ab. The game places an instance of its
-- template "Hero", plays its clip "idle", hangs an object on the node of its bone "hand" (which
-- follows the drawn frames), cross-fades to "wave" and logs where the hand and the object are.
local tasks = require "demo.tasks"

local model = {}
local R = QelGame.ResourceLoader.instance
local kBundle = "d3/hero.ab"
local kFrames = 60 * 30  -- no step may take more than 30 s

local function at(transform)
  local p = transform.position
  return string.format("(%.2f, %.2f, %.2f)", p.x, p.y, p.z)
end

-- Inside a task: waits n frames.
local function frames(n)
  local i = 0
  tasks.waitUntil(function() i = i + 1; return i > n end)
end

-- Loads and places the model, hangs object on its hand and plays; returns the model.
function model.show(object)
  local hero = tasks.await(function(done) R:LoadInstanceAssetAsync(kBundle, "Hero", done, 2, nil) end, kFrames, "Hero")
  assert(hero, kBundle .. ": no template Hero")
  hero.transform.position = Engine.Vector3(2, 0, 0)
  local skin = hero:GetComponent(QelGame.GPUSkinning)
  assert(skin, kBundle .. ": Hero is not a GPU-skinned model")
  skin:Init(false)
  assert(skin.inited, kBundle .. ": the model Hero did not initialise")
  print(string.format("demo: %s: model %s with bones %s, clips idle (%.1f s) and wave (%.1f s)", kBundle, hero.name,
                      table.concat(skin.boneNames, ", "), skin:GetActionDuration("idle"), skin:GetActionDuration("wave")))

  skin:Play("idle", 0)
  local hand = skin.boneDriver:GetBoneNode("hand")
  assert(hand, "the model has no bone hand")
  object.transform:SetParent(hand, false)
  object.transform.localPosition = Engine.Vector3(0, 0.5, 0)
  print(string.format("demo: Hero plays idle; the %s hangs on the node %s", object.name, hand.name))
  frames(24)
  print(string.format("demo: idle at %.2f s: the hand at %s, the %s at %s", skin.animator.playStateInfo.elapsedTime,
                      at(hand), object.name, at(object.transform)))

  skin:CrossFade("wave", 0.2)
  print("demo: Hero cross-fades to wave in 0.2 s")
  frames(4)
  print(string.format("demo: fading into wave at %.2f s: the hand at %s", skin.animator.crossPlayStateInfo.elapsedTime,
                      at(hand)))
  tasks.waitUntil(function() return skin.animator.playType == 0 end, 60, "the end of the cross-fade")
  print(string.format("demo: %s at %.2f s: the hand at %s, the %s at %s", skin.animator.currentState,
                      skin.animator.playStateInfo.elapsedTime, at(hand), object.name, at(object.transform)))
  return skin
end

return model
