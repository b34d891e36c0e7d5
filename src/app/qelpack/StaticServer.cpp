#include "app/qelpack/StaticServer.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/qelpack/CommandLine.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;

bool PlainSegment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

StaticServer::StaticServer(const std::string& root) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical, ec)) throw Failure(root + " is not a folder");
  root_ = canonical.generic_string();
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

StaticServer::~StaticServer() { Stop(); }

std::optional<std::string> StaticServer::Resolve(std::string_view requestPath) const {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  std::string_view rest = requestPath.substr(1);
  if (rest.empty()) return std::nullopt;  // no listing
  for (std::size_t start = 0;;) {
    const std::size_t slash = rest.find('/', start);
    if (!PlainSegment(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)))
      return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  const fs::path real = fs::canonical(fs::path(root_) / fs::path(std::string(rest)), ec);
  if (ec) return std::nullopt;
  const std::string text = real.generic_string();
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;  // a link out of the folder
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return text;
}

int StaticServer::Start(int port) {
  Stop();
  server_ = std::make_unique<httplib::Server>();
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    const auto path = Resolve(req.path);
    std::error_code ec;
    const auto size = path ? fs::file_size(*path, ec) : 0;
    if (!path || ec) {
      res.status = 404;
      return;
    }
    auto file = std::make_shared<std::ifstream>(*path, std::ios::binary);
    if (!*file) {
      res.status = 404;
      return;
    }
    res.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[kChunk];
          file->clear();
          file->seekg(static_cast<std::streamoff>(offset));
          while (length > 0) {
            const std::size_t n = std::min(length, kChunk);
            file->read(buffer, static_cast<std::streamsize>(n));
            const auto got = static_cast<std::size_t>(file->gcount());
            if (got == 0 || !sink.write(buffer, got)) return false;
            length -= got;
          }
          return true;
        });
  });
  const auto refuse = [](const httplib::Request&, httplib::Response& res) { res.status = 405; };
  server_->Post(R"(/.*)", refuse);
  server_->Put(R"(/.*)", refuse);
  server_->Patch(R"(/.*)", refuse);
  server_->Delete(R"(/.*)", refuse);
  const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) {
    server_.reset();
    throw Failure("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  return bound;
}

void StaticServer::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace qelpack
