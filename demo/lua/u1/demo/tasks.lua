-- demo.tasks: coroutines stepped once a frame by the application object's update callback.
local tasks = {}
local running = {}

-- Runs fn as a task from the next frame on; an error is printed and ends the task.
function tasks.start(fn)
  running[#running + 1] = coroutine.create(fn)
end

-- Inside a task: waits until pred() is true (checked once a frame), at most `frames` frames.
function tasks.waitUntil(pred, frames, what)
  local n = 0
  while not pred() do
    n = n + 1
    if frames and n > frames then error("timed out waiting for " .. (what or "a condition"), 2) end
    coroutine.yield()
  end
end

-- Inside a task: calls start(done) and waits until done(...) was called; returns its arguments.
function tasks.await(start, frames, what)
  local result
  start(function(...) result = table.pack(...) end)
  tasks.waitUntil(function() return result ~= nil end, frames, what)
  return table.unpack(result, 1, result.n)
end

-- One step of every task (the update callback).
function tasks.step()
  local i = 1
  while i <= #running do
    local co = running[i]
    local ok, err = coroutine.resume(co)
    if not ok then print("demo: task failed: " .. tostring(err)) end
    if coroutine.status(co) == "dead" then table.remove(running, i) else i = i + 1 end
  end
end

function tasks.count() return #running end

return tasks
