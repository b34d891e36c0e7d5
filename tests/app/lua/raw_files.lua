-- Raw files of a qelpack-made package, as the scripts load them: the installed resource list
-- read into the book, then one file from each location (package, update folder, an unlisted
-- package file), one that only a content host has, and one that is nowhere.
--
--   qel lua raw_files.lua HOST_URL EXPECTED...
-- HOST_URL: the content host's root URL. EXPECTED: "path=text" pairs, the text each file holds.
local host = assert(arg[1], "usage: qel lua raw_files.lua HOST_URL path=text...")
local expected = {}
for i = 2, #arg do
  local path, text = arg[i]:match("^([^=]+)=(.*)$")
  expected[path] = text
end

local book = QelGame.ResourceFileBook.instance
local door = QelGame.ResourceLoader.instance
local L = QelGame.EExistLocation
local names = {}
for k, v in pairs(L) do names[v] = k end

-- Frames until the loader is done (a download takes wall-clock time on the network thread).
local function waitFor(loader)
  local deadline = os.time() + 30
  while not loader.isCompleted do
    qel.frames(1)
    assert(os.time() <= deadline, "no end for " .. loader.uniqueKey)
  end
end

-- The installed list, from the package (the launch would read it; here the script does).
local list = book:LoadResList("", 0, true)
waitFor(list)
assert(list.isSuccess, "the installed resource list did not load: " .. tostring(list.error))
book:LoadAllResourceMap(list)

local function load(path, wantWhere)
  local where, full = book:GetAssetFullPath(path)
  assert(where == wantWhere, path .. " resolves to " .. tostring(names[where]) .. ", not " .. names[wantWhere])
  local got
  local loader = door:LoadBinaryAssetAsync(path, function(bytes) got = bytes end, 3, nil)
  waitFor(loader)
  qel.frames(1)
  print(string.format("%-20s %-7s %s", path, names[wantWhere], full))
  door:DestroyLoader(loader)
  return got, loader
end

for path, where in pairs({["lua/s1.txt"] = L.Local, ["d3/updated.ab"] = L.Update, ["plain/readme.txt"] = L.Local}) do
  local got = load(path, where)
  assert(got == expected[path], path .. ": " .. tostring(got))
end

-- Only the content host has it: downloaded, recorded, then read from the update folder.
QelGame.DownloadHelper.AddDownloadHost(host)
local got, loader = load("d3/remote.ab", L.Server)
assert(got == expected["d3/remote.ab"], "d3/remote.ab: " .. tostring(got) .. " (" .. tostring(loader.error) .. ")")
assert(loader.hasDownloaded)
assert(book:GetAssetFullPath("d3/remote.ab") == L.Update)
assert(book:IsResourceExistUpdateIO("d3/remote.ab"))

-- Nowhere: the callback gets nil and the loader says why.
local missing
got, missing = load("nothing/here.txt", L.None)
assert(got == nil and missing.error == "NotFound" and not missing.isSuccess, tostring(missing.error))
print("all raw files loaded")
