-- Main: the demo game. It starts when the launch runs the entry modules, steps its tasks from
-- the application object's update callback, runs the hot update and quits.
local tasks = require "demo.tasks"
local update = require "demo.update"

local GM = QelGame.GameManager.instance
print(string.format("demo: Main started (language %s, branch %s, engine %d)", GM.language, GM.branch,
                    QelGame.GameManager.ENGINE_VERSION))

GM:RegisterLuaUpdateCallbacks(function(dt, time) tasks.step() end, nil)

tasks.start(function()
  local ok, err = pcall(update.run)
  if not ok then
    print("demo: failed: " .. tostring(err))
    Engine.Application.Quit(1)
    return
  end
  print("demo: done")
  Engine.Application.Quit(0)
end)
