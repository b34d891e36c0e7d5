-- A navmesh of a qelpack-made package as the scripts use one: loaded through the resource
-- loader, queried through the one registered result table, released; a damaged file and a
-- missing one beside it.
--
--   qel lua navmesh.lua MESH DAMAGED MISSING
-- MESH: a package path of the water room (a 20 x 20 floor, water at x 8..12, z 0..15).
local meshPath = assert(arg[1], "usage: qel lua navmesh.lua MESH DAMAGED MISSING")
local F, A = QelGame.ENavFlag, QelGame.ENavArea
local door = QelGame.ResourceLoader.instance
local result = {}
QelGame.NavMesh.SetNoGCTable(result)

-- Frames until the callback has run; gives the mesh (false for none) and the loader.
local function load(path)
  local got
  local loader = door:LoadNavMeshAsync(path, function(mesh) got = mesh or false end, 3, nil)
  for _ = 1, 600 do
    if got ~= nil then break end
    qel.frames(1)
  end
  assert(got ~= nil, "no answer for " .. path)
  return got, loader
end

local function vertices(n)
  local out = {}
  for i = 0, n - 1 do
    out[#out + 1] = string.format("%d:(%.1f, %.1f, %.1f)", result[4 * i + 1], result[4 * i + 2], result[4 * i + 3],
                                  result[4 * i + 4])
  end
  return table.concat(out, " ")
end

local mesh, loader = load(meshPath)
assert(mesh, "the mesh did not load")

-- A walker goes round the water, past z 15; a swimmer crosses it.
local n = mesh:FindStraightPath(2, 0, 2, 18, 0, 2, F.Walk)
print("walk", n, vertices(n))
local past = false
for i = 0, n - 1 do past = past or result[4 * i + 4] > 15 end
assert(n >= 3 and past, "the walker's way does not go round the water")
n = mesh:FindPath(2, 0, 2, 18, 0, 2, F.Walk | F.Swim)
print("swim", n, vertices(n))
local wet = false
for i = 0, n - 1 do wet = wet or result[4 * i + 1] == A.Water end
assert(wet, "the swimmer's way does not cross the water")
-- Water made dear: the swimmer walks round too.
mesh:SetAreaCost(A.Water, 50)
n = mesh:FindPath(2, 0, 2, 18, 0, 2, F.Walk | F.Swim)
for i = 0, n - 1 do assert(result[4 * i + 1] == A.Walk, "water at vertex " .. i) end

-- Out of the room: the way ends at the room's edge.
n = mesh:FindStraightPath(2, 0, 2, 19, 0, 19, F.Walk)
assert(n >= 2)
assert(mesh:RayCast(2, 0, 5, 18, 0, 5, F.Walk), "the water is a wall to a walker")
print("wall at", result[1], result[2], result[3])
assert(result[1] > 7 and result[1] < 8.3)
result[1] = "kept"
assert(not mesh:RayCast(2, 0, 17, 18, 0, 17, F.Walk) and result[1] == "kept")
assert(mesh:GetArea(10, 0, 5, F.Swim) == A.Water and mesh:GetArea(3, 0, 3, F.Walk) == A.Walk)
assert(mesh:GetArea(50, 0, 50, F.Walk) == 0)
assert(mesh:GetClosestPoint(3, 3, 10, 2, 4, 2, F.Walk) and math.abs(result[1] - 3) < 0.01)

-- A damaged file gives a mesh that answers as none; a missing file gives nil.
local damaged, damagedLoader = load(arg[2])
assert(damaged and damaged:FindPath(2, 0, 2, 18, 0, 2, F.Walk) == -1 and damaged:GetArea(3, 0, 3, F.Walk) == -1)
local missing, missingLoader = load(arg[3])
assert(missing == false)

-- Release: the loaders back to the loader, the mesh disposed (twice is harmless).
for _, l in ipairs({loader, damagedLoader, missingLoader}) do door:DestroyLoader(l) end
mesh:Dispose()
mesh:Dispose()
assert(mesh:FindPath(2, 0, 2, 18, 0, 2, F.Walk) == -1)
QelGame.NavMesh.SetNoGCTable(nil)
print("navmesh queries done")
