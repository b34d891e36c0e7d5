-- demo.update: the hot update. With a content host configured (the host configuration value
-- DEMO_CONTENT_HOST), the game registers it, reads the host's version file, downloads the newer
-- resource list and the files it names (each checked against its MD5), adds the new compiled-Lua
-- pack (checked against the package's key), loads the new bundle and instantiates its template.
-- Without one it shows the content of the package.
local tasks = require "demo.tasks"
local cjson = require "cjson"

local update = {}
local R = QelGame.ResourceLoader.instance
local book = QelGame.ResourceFileBook.instance
local kFrames = 60 * 30  -- no step may take more than 30 s

local function fetch(url)
  local result = tasks.await(function(done)
    QelGame.HttpClient.instance:Get(url, false, 10, done, false)
  end, kFrames, url)
  local status = result:Get("status")
  if status ~= 200 then error(string.format("%s: status %s, %s", url, tostring(status), tostring(result:Get("error")))) end
  return result:Get("data")
end

local function waitLoaded(loader, what)
  assert(loader, "no loader for " .. what)
  tasks.waitUntil(function() return loader.isCompleted end, kFrames, what)
  if not loader.isSuccess then error(what .. " did not load: " .. tostring(loader.error)) end
  return loader
end

-- Loads the bundle's texture "logo" and a new instance of its template "Crate".
function update.show(bundle)
  local logo = tasks.await(function(done) R:LoadAssetAsync(bundle, "logo", done, 2, {Engine.Texture2D}) end, kFrames, "logo")
  assert(logo, bundle .. ": no texture logo")
  local crate = tasks.await(function(done) R:LoadInstanceAssetAsync(bundle, "Crate", done, 2, nil) end, kFrames, "Crate")
  assert(crate, bundle .. ": no template Crate")
  local names = {}
  for i = 0, crate.transform.childCount - 1 do names[#names + 1] = crate.transform:GetChild(i).gameObject.name end
  print(string.format("demo: %s: texture logo %dx%d, instance %s with children %s", bundle, logo.width, logo.height,
                      crate.name, table.concat(names, ", ")))
  return logo, crate
end

function update.run()
  local host = QelGame.SDKManager.instance:GetConfigValue("DEMO_CONTENT_HOST")
  if host == nil or host == "" then
    print("demo: no content host configured (DEMO_CONTENT_HOST): the packaged content")
    return update.show("d3/demo.ab")
  end
  QelGame.DownloadHelper.AddDownloadHost(host)
  print("demo: content host " .. host)

  local version = cjson.decode(fetch(host .. "version.json"))
  local list = waitLoaded(book:LoadResList(version.listMd5, version.listSize, false), "the resource list")
  book:LoadAllResourceMap(list)
  print(string.format("demo: resource list %s (%d bytes) downloaded", version.listMd5, version.listSize))

  local pack = waitLoaded(R:CreateLuaPackLoader("u9.txt"), "the pack u9.txt")
  local ok, count = R:LoadLuaPack(pack, 0)
  assert(ok and count > 0, "the pack u9.txt was not taken")
  print(string.format("demo: pack u9.txt verified, %d modules added", count))
  local news = require "demo.news"
  print("demo: " .. news.message())

  local logo, crate = update.show("d3/demo.ab")
  assert(logo.width == news.logoWidth, "the new bundle was not loaded")
  print("demo: update installed, list renamed: " .. tostring(book:RenameResList() == 0))
end

return update
