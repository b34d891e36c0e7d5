// Raw HTTP responses through the scripts' HTTP client (QelGame::HttpClient): its result
// dictionaries for a text request, the same request asking for zlib inflation, and a download
// saved to a file.
//
// Input: a byte of options, then the bytes the server sends back. Checks: each request answers
// its callback exactly once, with a status and a text "data"; failures carry a lower-case
// error type; the inflating request's text is the inflated text of the plain one, or the
// fixed error body when it does not inflate; a download writes only its own file, holding the
// bytes after the head "data" reports.
#include <chrono>
#include <fstream>
#include <iterator>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "RawHttpServer.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/NetTransport.h"
#include "engine/ThreadPool.h"
#include "foundation/ZipUtil.h"
#include "net/HttpClient.h"

namespace fs = std::filesystem;
using QelGame::HttpCallback;
using QelGame::HttpClient;
using QelGame::HttpResultPtr;

namespace {

struct World {
  fuzz::RawHttpServer server;
  engine::Ref<HttpClient> client;
  fs::path saves = fuzz::ScratchRoot() / "saves";
};

World& W() {
  static World* world = [] {
    engine::Engine::ResetForTests();
    engine::NetTransport::ResetForTests();
    engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [] { engine::NetTransport::Poll(); });
    engine::ThreadPool::SetInline(true);
    auto* w = new World();  // lives to the end of the process
    w->client = engine::GameObject::Create("HttpClient")->AddComponent<HttpClient>();
    return w;
  }();
  return *world;
}

// Runs frames until every inbox has its answer (or a generous wall-clock bound passes).
void FrameUntilAnswered(const std::vector<std::vector<HttpResultPtr>*>& inboxes) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto answered = [&] {
    for (const auto* in : inboxes)
      if (in->empty()) return false;
    return true;
  };
  while (!answered() && std::chrono::steady_clock::now() < end) {
    W().client->Tick();
    engine::Engine::Step(0.016f);
  }
  for (int i = 0; i < 3; ++i) {  // a late second answer would show here
    W().client->Tick();
    engine::Engine::Step(0.016f);
  }
}

HttpCallback Into(std::vector<HttpResultPtr>& inbox) {
  return HttpCallback([&inbox](HttpResultPtr r) { inbox.push_back(std::move(r)); });
}

void CheckShape(const std::vector<HttpResultPtr>& inbox, const char* what) {
  QEL_FUZZ_CHECK(inbox.size() == 1, std::string(what) + " answered " + std::to_string(inbox.size()) + " times");
  const HttpResultPtr& r = inbox.front();
  QEL_FUZZ_CHECK(r->GetInt32("status").has_value(), std::string(what) + " without a status");
  QEL_FUZZ_CHECK(r->GetString("data").has_value(), std::string(what) + " without text data");
  if (const auto type = r->GetString("errorType"))
    QEL_FUZZ_CHECK(*type == "http" || *type == "network" || *type == "unknown", "error type " + *type);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  W();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const bool download = in.Bool();
  W().server.SetResponse(in.Rest());
  fuzz::ResetFolder(W().saves);

  std::vector<HttpResultPtr> plain, inflated, saved;
  W().client->Get(W().server.Url("plain"), false, 5, Into(plain), false);
  W().client->Get(W().server.Url("inflated"), true, 5, Into(inflated), false);
  const fs::path target = W().saves / "sub/file.bin";
  if (download) W().client->DownloadFile(W().server.Url("file"), target.string(), false, 5, Into(saved), false, std::nullopt);
  FrameUntilAnswered(download ? std::vector{&plain, &inflated, &saved} : std::vector{&plain, &inflated});

  CheckShape(plain, "the plain request");
  CheckShape(inflated, "the inflating request");
  const bool plainOk = !plain.front()->GetString("errorType");
  const bool inflatedOk = !inflated.front()->GetString("errorType");
  if (plainOk && inflatedOk) {
    const std::string text = *plain.front()->GetString("data");
    std::string expected = HttpClient::GenHttpReturnJson("unzip data failed", -1);
    try {
      const QelGame::Bytes out = QelGame::ZipUtil::Decompress_Deflate(QelGame::Bytes(text.begin(), text.end()));
      expected.assign(out.begin(), out.end());
    } catch (const std::runtime_error&) {
    }
    QEL_FUZZ_CHECK(*inflated.front()->GetString("data") == expected, "inflated text differs");
  }

  if (download) {
    CheckShape(saved, "the download");
    const fuzz::TreeListing files = fuzz::ListTree(W().saves);
    for (const auto& [path, what] : files)
      QEL_FUZZ_CHECK(path == "sub" || path == "sub/file.bin", "the download wrote " + path);
    const bool savedOk = !saved.front()->GetString("errorType");
    if (savedOk && plainOk && files.count("sub/file.bin")) {
      // The file is the body after the head; the head is what "data" says (bytes, any text).
      const std::string body = *plain.front()->GetString("data");
      const std::string head = *saved.front()->GetString("data");
      std::ifstream f(target, std::ios::binary);
      const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const std::size_t sep = body.find(HttpClient::SEPARATER);
      if (sep == std::string::npos) {
        QEL_FUZZ_CHECK(file == body && head.empty(), "saved file differs from the body");
      } else {
        QEL_FUZZ_CHECK(head == body.substr(0, sep), "the head differs");
        QEL_FUZZ_CHECK(file == body.substr(sep + HttpClient::SEPARATER.size()), "saved file differs from the tail");
      }
    }
  }
  return 0;
}
