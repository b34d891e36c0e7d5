// Finalizers that change a container while the binding pushes it. Every Lua allocation is a
// collector step, so with the collector tuned to finish a whole cycle at each step, every push of
// a walk runs a script finalizer; here each finalizer replaces the container's contents with a
// new generation. A push that walked the container C++ holds would read freed memory; the
// binding pushes from a copy, so the result is one generation, whole.
#include <cctype>

#include "exports_fixture.h"

namespace lbcore {
namespace {

// During(mutate, call): calls call() while a chain of finalizers calls mutate(1), mutate(2), ...
// at each collection; returns call's result and how many finalizers ran.
constexpr const char* kPrelude = R"(
function During(mutate, call)
  local live, runs = true, 0
  local mt = {}
  -- Made in a coroutine that ends at once: no stale stack slot keeps the object alive.
  local function arm() coroutine.wrap(function() setmetatable({}, mt) end)() end
  mt.__gc = function() if live then runs = runs + 1; mutate(runs); arm() end end
  collectgarbage("incremental", 1, 1000, 40)  -- no pause; a step is a whole cycle
  collectgarbage()
  arm()
  local ok, result = pcall(call)
  live = false
  collectgarbage("incremental", 200, 100, 13)
  collectgarbage()
  assert(ok, result)
  return result, runs
end
N = 4
-- Long texts: each push of one allocates.
function Text(gen, i) return string.rep("g", 48) .. gen .. ":" .. i end
function Texts(gen) local t = {} for i = 1, N do t[i] = Text(gen, i) end return t end
function GenOf(text) return tonumber(text:match("g(%d+):")) end
function CopyOut(list, ...) local t = {} list:CopyTo(t, ...) return t end
-- A package whose component "Box" has N children and N controllers made by C++ (no box in Lua
-- yet, so pushing each one allocates).
PKG = [[{"format": "qel-uipackage", "version": 1, "id": "walk0001", "name": "Walk", "items": [
  {"type": "sound", "id": "s1", "name": "a", "file": "a.wav"}, {"type": "sound", "id": "s2", "name": "b", "file": "b.wav"},
  {"type": "sound", "id": "s3", "name": "c", "file": "c.wav"}, {"type": "sound", "id": "s4", "name": "d", "file": "d.wav"},
  {"type": "component", "id": "b1", "name": "Box", "width": 10, "height": 10,
   "controllers": [{"name": "k1", "pages": ["p"]}, {"name": "k2", "pages": ["p"]}, {"name": "k3", "pages": ["p"]},
                   {"name": "k4", "pages": ["p"]}],
   "children": [{"type": "group", "name": "c1"}, {"type": "group", "name": "c2"}, {"type": "group", "name": "c3"},
                {"type": "group", "name": "c4"}]}]}]]
function Package() return Gavix.UIPackage.AddPackageEx("ui/Walk", function() return PKG end) end
)";

struct Case {
  const char* name;
  // Lua chunk returning fill(gen), read(), gen(element) (the generation an element belongs to)
  // and the count of a generation (N when nil).
  const char* setup;
};

const Case kCases[] = {
    {"GComboBox.items", R"(local cb = Gavix.GComboBox()
       return function(g) cb.items = Texts(g) end, function() return cb.items end, GenOf)"},
    // Each generation after the first empties the component: its objects go with it.
    {"GComponent:GetChildren()", R"(local box = Package():CreateObject("Box")
       local function fill(g) if g > 0 then box:RemoveChildren(0, -1, true) end end
       return fill, function() return box:GetChildren() end, function(o) return o.name:match("^c%d$") and 0 end)"},
    {"GComponent.controllers", R"(local box = Package():CreateObject("Box")
       local function fill(g) if g > 0 then for _, k in ipairs(box.controllers) do box:RemoveController(k) end end end
       return fill, function() return box.controllers end, function(k) return k.name:match("^k%d$") and 0 end)"},
    {"UIPackage:GetItems()", R"(local p = Package()
       local function fill(g) if g > 0 then Gavix.UIPackage.RemoveAllPackages(); Package() end end
       return fill, function() return p:GetItems() end, function(i) return i.name and 0 end, 5)"},
    {"StringList:CopyTo(t)", R"(local l = Collections.StringList()
       local function fill(g) l:Clear(); for _, s in ipairs(Texts(g)) do l:Add(s) end end
       return fill, function() return CopyOut(l) end, GenOf)"},
    {"StringList:CopyTo(t, i)", R"(local l = Collections.StringList()
       local function fill(g) l:Clear(); for _, s in ipairs(Texts(g)) do l:Add(s) end end
       return fill, function() return CopyOut(l, 0) end, GenOf)"},
    {"StringList:CopyTo(i, t, j, n)", R"(local l = Collections.StringList()
       local function fill(g) l:Clear(); for _, s in ipairs(Texts(g)) do l:Add(s) end end
       return fill, function() local t = {} l:CopyTo(0, t, 0, N) return t end, GenOf)"},
    {"IntList:CopyTo(t)", R"(local l = Collections.IntList()
       local function fill(g) l:Clear(); for i = 1, N do l:Add(g * 1000 + i) end end
       return fill, function() return CopyOut(l) end, function(v) return v // 1000 end)"},
    {"StringStringMap.Keys:CopyTo", R"(local m = Collections.StringStringMap()
       local function fill(g) m:Clear(); for _, s in ipairs(Texts(g)) do m:Add(s, s) end end
       return fill, function() local t = {} m.Keys:CopyTo(t, 0) return t end, GenOf)"},
    {"StringStringMap.Values:CopyTo", R"(local m = Collections.StringStringMap()
       local function fill(g) m:Clear(); for _, s in ipairs(Texts(g)) do m:Add(s, s) end end
       return fill, function() local t = {} m.Values:CopyTo(t, 0) return t end, GenOf)"},
    {"OriginInfo.keys", R"(local o = Engine.GameObject("o"):AddComponent(QelGame.OriginInfo)
       return function(g) o.keys = Texts(g) end, function() return o.keys end, GenOf)"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PushWalkTest : public ExportsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PushWalkTest, AFinalizerChangingTheContainerDuringItsPushLeavesTheResultWhole) {
  Run(kPrelude);
  Run(std::string("fill, read, gen, count = (function() ") + GetParam().setup + " end)()\n" +
      "count = count or N\n"
      "fill(0)\n"
      "result, runs = During(fill, read)\n"
      "first = result[1] ~= nil and gen(result[1])\n"
      "whole = #result == count\n"
      "for i = 1, count do whole = whole and result[i] ~= nil and gen(result[i]) == first end");
  EXPECT_TRUE(Eval<bool>("whole")) << Eval<int>("#result");
  EXPECT_GT(Eval<int>("runs"), 0);  // the finalizers did run under the call
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Exports, PushWalkTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace lbcore
