-- Main: the demo game. It starts when the launch runs the entry modules, steps its tasks from
-- the application object's update callback, runs the hot update, shows the model with the crate
-- on its hand, plays for one second and quits.
local tasks = require "demo.tasks"
local update = require "demo.update"
local model = require "demo.model"

local GM = QelGame.GameManager.instance
print(string.format("demo: Main started (language %s, branch %s, engine %d)", GM.language, GM.branch,
                    QelGame.GameManager.ENGINE_VERSION))

GM:RegisterLuaUpdateCallbacks(function(dt, time) tasks.step() end, nil)

-- The game's state: kept in this table from frame to frame while the crate turns.
local game = {frames = 0, degrees = 0}

local function play(crate)
  QelGame.LoadingView.Dispose()  -- the game takes the screen over from the loading screen
  model.show(crate)
  tasks.waitUntil(function()
    game.frames = game.frames + 1
    game.degrees = game.degrees + 90 / 60
    crate.transform.localEulerAngles = Engine.Vector3(0, game.degrees, 0)
    return game.frames == 60
  end, 120, "the crate's turn")
  print(string.format("demo: the crate turned %.0f degrees in %d frames", crate.transform.localEulerAngles.y,
                      game.frames))
end

tasks.start(function()
  local ok, err = pcall(function() play(update.run()) end)
  if not ok then
    print("demo: failed: " .. tostring(err))
    Engine.Application.Quit(1)
    return
  end
  print("demo: done")
  Engine.Application.Quit(0)
end)
