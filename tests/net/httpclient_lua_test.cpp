// The client as scripts reach it: parameters and task construction, a download with a Lua
// callback, and a hotfix slot filled from Lua.
#include "httpclient_server.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "net/HttpClientExports.h"
#include "net/NetExports.h"

namespace hctest {
namespace {

// Adds a Lua environment to the client fixture. The exports are registered before a script runs,
// since the scripts use the QelGame table at once.
class HttpClientLuaTest : public HttpClientTest {
 protected:
  void SetUp() override {
    HttpClientTest::SetUp();
    luabind::RegisterEngineExports(env_.registry());
    QelGame::RegisterNetExports(env_.registry());
  }
  void TearDown() override {
    // The client is cleared before the environment is disposed, because waiting requests may hold
    // callbacks that are Lua functions of that environment.
    client->Clear();
    env_.SetIgnoreDelegateRef(true);
    env_.Dispose();
    HttpClientTest::TearDown();
  }
  luabind::Env env_;
};

TEST_F(HttpClientLuaTest, ScriptsDownloadAndReadTheDictionary) {
  env_.DoString(R"(
    local p = QelGame.HttpRequestParameters()
    p.timeout = 3
    assert(p.timeout == 3 and p.isDownload == false)
    p:Clear()
    local t = QelGame.HttpRequestTask()
    assert(t.state == QelGame.BaseNetworkTask_ETaskState.Created)
  )", "ctor");
  // The address and path are handed over as Lua globals in a chunk of their own. They are pasted
  // between single quotes, so they must not contain a quote or a backslash that Lua would read as
  // an escape.
  env_.DoString("url = '" + Url("/split") + "'; path = '" + (dir / "s.bin").string() + "'", "args");
  // The callback stores its result in the global "got", which the polling function reads from a
  // later chunk. The closing nil means that no MD5 is checked.
  env_.DoString(R"(
    task = QelGame.HttpClient.instance:DownloadFile(url, path, false, 0, function(r) got = r:Get("data") end, false, nil)
    assert(task.parameters.url == url)
  )", "download");
  env_.DoString("function Got() return got == 'abc' end", "poll");
  ASSERT_TRUE(FrameUntil([&] { return env_.CallGlobalBool("Got", false); }));
  EXPECT_EQ(ReadFile(dir / "s.bin"), kFileBody);
}

TEST_F(HttpClientLuaTest, ScriptsMakeEveryRequestKindAndGetOneDictionaryEach) {
  env_.DoString("ok = '" + Url("/ok") + "'; echo = '" + Url("/echo") + "'", "args");
  // keep returns a new closure per request, so each report is stored under its own name even
  // though three requests go to the same address.
  env_.DoString(R"(
    results = {}
    local function keep(name) return function(r) results[#results + 1] = name .. ':' .. r:Get("status") end end
    local c = QelGame.HttpClient.instance
    c:Get(ok, false, 0, keep('get'), false)
    c:Post(echo, 'a=1&b=2', false, 0, keep('post'), false)
    c:Post(echo, {a = '1'}, false, 0, keep('form'), false)
    c:PostJson(echo, '{"k":1}', false, 0, keep('json'), false)
    function Done() return #results == 4 end
  )", "requests");
  ASSERT_TRUE(FrameUntil([&] { return env_.CallGlobalBool("Done", false); }));
  for (int i = 0; i < 5; ++i) Frame();  // no second report arrives later
  // Requests don't finish in the order they were made, so the results are sorted before they are
  // compared. A repeated report would have made the count 5 or more.
  env_.DoString(R"(
    table.sort(results)
    assert(#results == 4, #results)
    assert(table.concat(results, ',') == 'form:200,get:200,json:200,post:200', table.concat(results, ','))
  )", "check");
}

// What servers send is bounded: an endless body fails its request at the memory limit, and a
// body that inflates far beyond its size is refused by the unzip step.
TEST_F(HttpClientLuaTest, ScriptsGetAFailureForBodiesBeyondTheLimits) {
  // 1 << 20 is 1048576 bytes, the number that the error text below must name.
  engine::NetTransport::SetBodyLimits({std::uint64_t{1} << 20, 0, 0});
  // 33554432 is 32 times that limit, but it is the inflated size. The compressed body is small
  // enough to arrive, so this request fails at unzipping and not in transfer.
  env_.DoString("endless = '" + Url("/endless") + "'; zeros = '" + Url("/zlib-zeros/33554432") + "'", "args");
  // The two failures show in different places. The endless body fails the request itself, which
  // fills "error" and "errorType", while the zeros arrive properly and only "data" holds an error
  // body.
  env_.DoString(R"(
    results = {}
    local c = QelGame.HttpClient.instance
    c:Get(endless, false, 0, function(r) results.endless = r:Get("error") .. '|' .. r:Get("errorType") end, false)
    c:Get(zeros, true, 0, function(r) results.zeros = r:Get("data") end, false)
    function Done() return results.endless ~= nil and results.zeros ~= nil end
  )", "requests");
  ASSERT_TRUE(FrameUntil([&] { return env_.CallGlobalBool("Done", false); }, 20000));
  env_.DoString(R"(
    assert(results.endless == 'The response body is larger than 1048576 bytes|unknown', results.endless)
    assert(results.zeros == '{"code":-1,"message":"unzip data failed"}', results.zeros)
  )", "check");
}

}  // namespace
}  // namespace hctest
