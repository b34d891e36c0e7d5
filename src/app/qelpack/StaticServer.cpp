/*
 * Serves the regular files under one folder over HTTP on the loopback address, from a background
 * thread. The constructor fixes the folder's real path, and each GET is mapped to a file by
 * Resolve, which gives nothing for a path that leaves the folder. Single ranges and whole files
 * are streamed from disk, while several ranges are answered from memory. Start binds the port
 * before the thread begins, and Stop ends the loop and joins the thread before the server object
 * goes.
 */
#include "app/qelpack/StaticServer.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/qelpack/CommandLine.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;

// The most that is read and sent in one step, and the size of a buffer on the stack.
constexpr std::size_t kChunk = 64 * 1024;

// Refuses the empty segment as well, which covers both "//" and a slash at the end of a path.
bool PlainSegment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '\\' || c == '\0') return false;
  return true;
}

// 64 MiB. A request for several ranges loads the whole file, so larger files get 416 for it.
constexpr std::uint64_t kMaxMultiRangeFile = std::uint64_t{64} << 20;

// Whether some range of a "bytes=" header lies in a file of `size` bytes (a header of another
// form is left to the library, which ignores what it cannot read).
bool Satisfiable(const std::string& header, std::uint64_t size) {
  const std::string_view prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return true;
  std::string_view specs = std::string_view(header).substr(prefix.size());
  while (!specs.empty()) {
    const auto comma = specs.find(',');
    std::string_view spec = specs.substr(0, comma);
    // Moved on before the checks, so that the continue below goes to the next range.
    specs = comma == std::string_view::npos ? std::string_view() : specs.substr(comma + 1);
    while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return true;
    const std::string_view left = spec.substr(0, dash), right = spec.substr(dash + 1);
    // "-5" means the last five bytes, which any file with content can give; "-0" asks for nothing.
    if (left.empty()) {
      if (size > 0 && !right.empty() && right.find_first_not_of('0') != std::string_view::npos) return true;
      continue;
    }
    // Nineteen digits always fit 64 bits, so stoull cannot overflow. For a file of 100 bytes,
    // "500-" fails the comparison below, while "500-,0-9" passes on its second range.
    if (left.size() > 19 || left.find_first_not_of("0123456789") != std::string_view::npos) return true;
    if (std::stoull(std::string(left)) < size) return true;
  }
  return false;
}

}  // namespace

StaticServer::StaticServer(const std::string& root) {
  std::error_code ec;
  // Links are resolved here once, because Resolve compares resolved paths with root_ as text.
  const fs::path canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical, ec)) throw Failure(root + " is not a folder");
  root_ = canonical.generic_string();
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// A std::thread destroyed while joinable ends the process.
StaticServer::~StaticServer() { Stop(); }

// Checks the request's text first and then the file it leads to. The second step is needed because
// a plain name can still be a link to somewhere else.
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
  // The slash keeps /srv/data2 from passing as part of /srv/data. The root directory already ends
  // in one.
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;  // a link out of the folder
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return text;
}

// Can be called again, as it stops a running server first. Binding happens on the caller's thread,
// so a port in use is thrown from here and the chosen port is known on return.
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
    // Shared, because the content provider below runs after this handler has returned and must
    // keep the file open.
    auto file = std::make_shared<std::ifstream>(*path, std::ios::binary);
    if (!*file) {
      res.status = 404;
      return;
    }
    // The library answers the request's byte ranges from the whole file's content; an
    // unsatisfiable range is answered here, and several ranges from the bytes in memory (the
    // library cannot make their parts from a provider).
    const std::string range = req.get_header_value("Range");
    if (!range.empty() && !Satisfiable(range, size)) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    if (req.ranges.size() > 1) {
      if (size > kMaxMultiRangeFile) {
        res.status = 416;
        return;
      }
      std::string bytes(static_cast<std::size_t>(size), '\0');
      file->read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      res.set_content(std::move(bytes), "application/octet-stream");
      return;
    }
    res.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[kChunk];
          // A read that hit the end leaves the stream failed, and seekg would then do nothing.
          file->clear();
          file->seekg(static_cast<std::streamoff>(offset));
          while (length > 0) {
            const std::size_t n = std::min(length, kChunk);
            file->read(buffer, static_cast<std::streamsize>(n));
            const auto got = static_cast<std::size_t>(file->gcount());
            // false breaks off the response, when the file has become shorter than the announced
            // size or the client is gone.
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
  // The bare pointer stays valid because Stop joins this thread before it resets server_.
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  return bound;
}

// Does nothing when no server runs, so Start and the destructor call it without asking.
void StaticServer::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace qelpack
