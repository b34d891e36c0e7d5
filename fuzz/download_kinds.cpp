// Raw HTTP responses through the four download kinds (the engine-request kind, the external kind,
// the async-HTTP kind and the blocking ranged kind), as a resource download or a script's
// external download meets them.
//
// Input: a byte of options (the kind; for the blocking kind, a resumed temporary file of 1000
// bytes), then the bytes the server sends back. Checks: the task reports exactly once, in the
// success or the failure form, with a documented error type; nothing is written outside the
// target's folder; a failure keeps the old target, and leaves a temporary file only for a
// network failure or a cancel; a success never comes from a partial answer (206) to a request
// for the whole file, and for a plain answer (one Content-Length, no transfer or content
// coding) the file, or the resumed part followed by the body, is exactly what was sent.
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>

#include "FuzzEngine.h"
#include "FuzzSupport.h"
#include "HttpAnswer.h"
#include "RawHttpServer.h"
#include "engine/Engine.h"
#include "engine/NetTransport.h"
#include "engine/TaskScheduler.h"
#include "engine/ThreadPool.h"
#include "foundation/Logger.h"
#include "net/DownloadTask.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/DownloadTaskHttpClient.h"
#include "net/DownloadTaskWebRequest.h"

namespace fs = std::filesystem;
using QelGame::BaseDownloadTask;
using QelGame::HttpResultPtr;

namespace {

struct World {
  fuzz::RawHttpServer server;
  fs::path root = fuzz::ScratchRoot() / "downloads";
};

World& W() {
  static World* world = [] {
    engine::Engine::ResetForTests();
    engine::NetTransport::ResetForTests();
    engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [] { engine::NetTransport::Poll(); });
    QelGame::Logger::set_logLevel(QelGame::LogLevel::None);
    return new World();  // lives to the end of the process
  }();
  return *world;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

enum class Kind { Engine, External, Async, Blocking };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietEngineReports();
  W();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t options = in.Byte();
  const Kind kind = static_cast<Kind>(options & 3);
  const bool resume = kind == Kind::Blocking && (options & 4) != 0;
  W().server.SetResponse(in.Rest());
  const std::string sent = W().server.response();

  fuzz::ResetFolder(W().root);
  const fs::path target = W().root / "sub/file.bin";
  const fs::path temp = target.string() + ".downloading";
  fs::create_directories(target.parent_path());
  { std::ofstream(target, std::ios::binary) << "old copy"; }
  const std::string part(1000, 'p');
  if (resume) std::ofstream(temp, std::ios::binary) << part;

  std::vector<HttpResultPtr> reports;
  auto p = std::make_shared<QelGame::DownloadTaskParameters>();
  p->key = "fuzz";
  p->relativePath = W().server.Url("file");
  p->saveFileFullPath = target.string();
  p->timeout = 5;
  p->callback = QelGame::HttpCallback([&reports](HttpResultPtr r) { reports.push_back(std::move(r)); });
  std::shared_ptr<BaseDownloadTask> task;
  switch (kind) {
    case Kind::Engine: task = std::make_shared<QelGame::DownloadTaskEnnixWebRequest>(true); break;
    case Kind::External:
      p->url = p->relativePath;
      task = std::make_shared<QelGame::DownloadTaskWebRequest>();
      break;
    case Kind::Async: task = std::make_shared<QelGame::DownloadTaskHttpClient>(); break;
    case Kind::Blocking: task = std::make_shared<QelGame::DownloadTask>(); break;
  }
  task->Init(p, resume);
  auto run = engine::TaskScheduler::Start(task->Start());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!run.IsDone() && std::chrono::steady_clock::now() < end) engine::Engine::Step(0.02f);
  for (int i = 0; i < 3; ++i) engine::Engine::Step(0.02f);  // a late second report would show here
  QEL_FUZZ_CHECK(run.IsDone(), "the download did not end");
  // A blocking worker that its step gave up runs on until its request notices the abort: it is
  // waited for here, so that no input's thread outlives it (or looks like a leak of it).
  engine::ThreadPool::Shutdown();

  QEL_FUZZ_CHECK(reports.size() == 1, "reported " + std::to_string(reports.size()) + " times");
  const QelGame::HttpResult& r = *reports.front();
  const auto type = r.GetString("errorType").value_or("?");
  const bool ok = type.empty();
  const std::vector<std::string> keys = r.Keys();
  if (ok) {
    QEL_FUZZ_CHECK(r.GetInt32("status") == 200, "success with another status");
    const std::vector<std::string> form =
        kind == Kind::External ? std::vector<std::string>{"status", "error", "errorType", "resultObj"}
                               : std::vector<std::string>{"status", "size", "saveFilePath", "error", "errorType"};
    QEL_FUZZ_CHECK(keys == form, "success form");
  } else {
    static const std::set<std::string> kTypes = {"Cancel", "Network", "Web", "Http", "CheckMd5", "Unknown"};
    QEL_FUZZ_CHECK(kTypes.count(type) == 1, "error type " + type);
    QEL_FUZZ_CHECK(r.GetInt32("status") == 500, "failure with another status");
    QEL_FUZZ_CHECK((keys == std::vector<std::string>{"status", "error", "errorType"}), "failure form");
  }

  for (const auto& [path, what] : fuzz::ListTree(W().root))
    QEL_FUZZ_CHECK(path == "sub" || path == "sub/file.bin" || path == "sub/file.bin.downloading",
                   "the download wrote " + path);
  const bool fileKind = kind != Kind::External;
  if (!ok || !fileKind) {
    QEL_FUZZ_CHECK(ReadFile(target) == "old copy",
                   "a failed download changed the target (" + type + ": " + r.GetString("error").value_or("") + ")");
    if (!ok && type != "Network" && type != "Cancel" && fileKind)
      QEL_FUZZ_CHECK(!fs::exists(temp), "a " + type + " failure left its temporary file");
  }

  const fuzz::HttpAnswer look = fuzz::ReadHttpAnswer(sent);
  if (ok && look.status == 206) QEL_FUZZ_CHECK(resume, "a partial answer taken as the whole file");
  if (ok && fileKind && look.plain) {
    const std::string file = ReadFile(target);
    if (resume && look.status == 206)
      QEL_FUZZ_CHECK(file == part + look.body, "the resumed file is not the part and the body");
    else if (look.status == 200)
      QEL_FUZZ_CHECK(file == look.body, "the file is not the body");
  }
  if (ok && kind == Kind::External && look.plain && look.status == 200) {
    const auto bytes = r.GetBytes("resultObj");
    QEL_FUZZ_CHECK(bytes && std::string(bytes->begin(), bytes->end()) == look.body, "the bytes are not the body");
  }
  return 0;
}
