-- demo.update: the hot update. With a content host configured (the host configuration value
-- DEMO_CONTENT_HOST), the game registers it, reads the host's version file, downloads the newer
-- resource list and the files it names (each checked against its MD5), adds the new compiled-Lua
-- pack (checked against the package's key), loads the new bundle and instantiates its template,
-- showing its progress on the loading screen. Without one it shows the update installed by an
-- earlier run, or else the content of the package.
local tasks = require "demo.tasks"
local cjson = require "cjson"

local update = {}
local R = QelGame.ResourceLoader.instance
local book = QelGame.ResourceFileBook.instance
local LV, LC = QelGame.LoadingView, QelGame.LoadingConfig
local kFrames = 60 * 30  -- no step may take more than 30 s
local kSteps = 3         -- the list, the pack, the bundle

-- The loading screen's description line and progress bar.
local function progress(step, text)
  LV.OnEventS(LC.Event_LOADING_DESC_MSG, text)
  LV.OnEventD(LC.Event_LOADING_PROGRESS_UPDATE, step / kSteps)
end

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

-- Adds the update's pack u9.txt (from the update folder once it is installed) and runs its module.
local function addNews(pack)
  waitLoaded(pack, "the pack u9.txt")
  local ok, count = R:LoadLuaPack(pack, 0)
  assert(ok and count > 0, "the pack u9.txt was not taken")
  print(string.format("demo: pack u9.txt verified, %d modules added", count))
  local news = require "demo.news"
  print("demo: " .. news.message())
  return news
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

-- Runs the update; returns the crate the game plays with.
function update.run()
  local host = QelGame.SDKManager.instance:GetConfigValue("DEMO_CONTENT_HOST")
  if host == nil or host == "" then
    -- The resource book knows the pack once an update that names it is installed.
    local pack = R:CreateLuaPackLoader("u9.txt")
    if not pack then
      print("demo: no content host configured (DEMO_CONTENT_HOST): the packaged content")
      return select(2, update.show("d3/demo.ab"))
    end
    print("demo: no content host configured (DEMO_CONTENT_HOST): the update installed before")
    local news = addNews(pack)
    local logo, crate = update.show("d3/demo.ab")
    assert(logo.width == news.logoWidth, "the installed bundle was not loaded")
    return crate
  end
  QelGame.DownloadHelper.AddDownloadHost(host)
  print("demo: content host " .. host)
  LV.OnEventB(LC.Event_LOADING_SHOW_PROGRESS, true)
  progress(0, "downloading the update")

  local version = cjson.decode(fetch(host .. "version.json"))
  local list = waitLoaded(book:LoadResList(version.listMd5, version.listSize, false), "the resource list")
  book:LoadAllResourceMap(list)
  print(string.format("demo: resource list %s (%d bytes) downloaded", version.listMd5, version.listSize))
  progress(1, "the resource list is in")

  local news = addNews(R:CreateLuaPackLoader("u9.txt"))
  progress(2, "the new code is in")

  local logo, crate = update.show("d3/demo.ab")
  assert(logo.width == news.logoWidth, "the new bundle was not loaded")
  progress(3, "the update is in")
  print("demo: update installed, list renamed: " .. tostring(book:RenameResList() == 0))
  return crate
end

return update
