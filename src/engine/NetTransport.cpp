/*
 * Runs HTTP transfers on one background libcurl thread and brings their results back to the main
 * thread. A start or stop becomes a Command in the Mailbox; NetworkLoop takes it, drives the multi
 * handle and publishes Finished entries, which Poll turns into OnDone calls. The thread starts
 * with the first command, and results arrive only while Poll keeps being called. Jobs are shared
 * pointers passed between the two sides, so a job outlives curl's use of its handle. Around this
 * sit the connection settings and body limits, a pool of reusable easy handles, and helpers for
 * headers, status texts and decoding limits.
 */
#include "engine/NetTransport.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/Debug.h"
#include "engine/NetCurl.h"
#include "engine/Routine.h"
#include "engine/ThreadPool.h"
#include "engine/Threading.h"
#include "engine/Time.h"

namespace engine {
namespace detail {
// The transport's view of a job's private bookkeeping.
struct TransportAccess {
  static bool& stopped(CurlJob& j) { return j.stopped_; }
  static std::atomic<bool>& networkWorkDone(CurlJob& j) { return j.networkWorkDone_; }
};
}  // namespace detail

namespace {

using detail::CurlJob;
using detail::TransportAccess;
using JobPtr = std::shared_ptr<CurlJob>;

// The static initializer runs once even when several threads arrive together, and later callers
// wait until it is done.
void EnsureCurlGlobal() {
  static const bool once = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)once;
}

// Owns a reference, so the job lives until its result is delivered or dropped.
struct Finished {
  JobPtr job;
  CURLcode code;
};

// Configure carries no job; the new settings travel in the Mailbox instead.
struct Command {
  enum class Kind { Add, Remove, Resume, Run, Configure };
  Kind kind;
  JobPtr job;
};

// What the main thread and the network thread share; everything here is guarded by `mutex`, but
// for the two flags that let each side skip the lock when the other has sent nothing (the main
// thread looks every frame, the network thread every turn of its loop).
struct Mailbox {
  std::mutex mutex;
  std::atomic<bool> hasCommands{false};
  std::atomic<bool> hasNews{false};
  // A wake-up of the network thread is on its way for commands it has not taken yet: later
  // commands need none of their own.
  std::atomic<bool> woken{false};
  std::condition_variable networkWorkDone;  // a Run command finished
  std::vector<Command> commands;
  std::vector<Finished> finished;
  std::vector<JobPtr> released;  // jobs the network thread let go of; destroyed on the main thread
  HttpSettings settings;
  bool stop = false;
};

struct TransportState {
  // ---- network thread (the multi handle is made and cleaned up on the main thread while the
  // thread does not run; curl_multi_wakeup may be called from any thread)
  CURLM* multi = nullptr;
  std::thread thread;
  Mailbox mailbox;

  // ---- main thread
  HttpSettings settings;
  std::vector<JobPtr> tracked;
  std::vector<Finished> heldBack;  // finished in their start frame; delivered next frame
  std::vector<JobPtr> networkWork;  // Run commands not yet seen finished
  // Raw pointers serve only as identities here and are not dereferenced; Deliver and StopTransfer
  // take them out.
  std::set<CurlJob*> inFlight;       // started, neither delivered nor stopped

  std::mutex queueMutex;  // the continuation queue is fed from any thread
  std::vector<std::function<void()>> queue;

  std::mutex blockingMutex;
  std::set<BlockingHttpRequest*> blocking;
};

// Never destroyed: the transport may be used until the very end of the program.
TransportState& State() {
  static TransportState* s = new TransportState();
  return *s;
}

// Called by the main thread before the network thread starts, and by the network thread itself
// from then on.
void ApplyMultiSettings(CURLM* multi, const HttpSettings& settings) {
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(settings.connectionsPerServer));
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(settings.connectionRecords));
}

// ---------------------------------------------------------------- the network thread

void NetworkLoop(TransportState& s) {
  ::pthread_setname_np(::pthread_self(), "qel-net");
  Mailbox& box = s.mailbox;
  // The shared pointer keeps a job, and with it its easy handle, alive for as long as the multi
  // handle holds it.
  std::map<CURL*, JobPtr> running;
  std::vector<Command> commands;
  std::vector<Finished> finished;
  std::vector<JobPtr> released;
  HttpSettings settings;
  bool stop = false;
  // Results gather in local lists and are handed over once per turn, so a burst of finished
  // transfers costs one lock and one notification.
  auto publish = [&] {
    if (finished.empty() && released.empty()) return;
    std::lock_guard lock(box.mutex);
    for (auto& f : finished) box.finished.push_back(std::move(f));
    for (auto& j : released) box.released.push_back(std::move(j));
    box.hasNews.store(true, std::memory_order_release);
    finished.clear();
    released.clear();
    NotifyMainThread();
  };
  while (!stop) {
    if (box.hasCommands.load(std::memory_order_acquire)) {
      std::lock_guard lock(box.mutex);
      // The local list was cleared at the end of the last turn, so the swap leaves the mailbox an
      // empty one.
      commands.swap(box.commands);
      settings = box.settings;
      stop = box.stop;
      box.hasCommands.store(false, std::memory_order_relaxed);
      // Reset under the same lock that takes the commands. A Send that comes later finds it false
      // and sends its own wake-up, so no command is left waiting behind an old one.
      box.woken.store(false, std::memory_order_relaxed);
    }
    bool ranWork = false;
    for (auto& c : commands) {
      CURL* easy = c.job ? c.job->easy() : nullptr;
      switch (c.kind) {
        case Command::Kind::Add:
          // A missing handle or a refused add still yields a result, CURLE_FAILED_INIT, so the job
          // gets its OnDone instead of staying in flight.
          if (easy && curl_multi_add_handle(s.multi, easy) == CURLM_OK)
            running.emplace(easy, std::move(c.job));
          else
            finished.push_back({std::move(c.job), CURLE_FAILED_INIT});
          break;
        case Command::Kind::Remove:
          // Not found means the transfer has already ended. There is nothing to remove then, and
          // the main thread drops its result through the stopped flag.
          if (auto it = running.find(easy); it != running.end()) {
            curl_multi_remove_handle(s.multi, easy);
            released.push_back(std::move(it->second));
            running.erase(it);
          }
          break;
        case Command::Kind::Resume:
          // Resuming a transfer that ended in the meantime is skipped, because its handle is no
          // longer part of the multi handle.
          if (running.count(easy)) curl_easy_pause(easy, CURLPAUSE_CONT);
          break;
        case Command::Kind::Run: {
          CURLcode code = CURLE_OK;
          try {
            // Runs inline, so the other transfers stand still until it returns.
            code = c.job->RunOnNetwork();
          } catch (...) {
            // An exception must not leave the thread function, which would end the program; it
            // becomes a read error for OnDone.
            code = CURLE_READ_ERROR;
          }
          // Stored without the mutex, but publish locks it before networkWorkDone is notified. A
          // waiter that saw false is therefore already waiting by then and cannot miss the
          // notification.
          TransportAccess::networkWorkDone(*c.job).store(true);
          finished.push_back({std::move(c.job), code});
          ranWork = true;
          break;
        }
        case Command::Kind::Configure:
          ApplyMultiSettings(s.multi, settings);
          break;
      }
    }
    // Drops the reference held by a Remove command before publish hands over the one in released,
    // so the job is not destroyed on this thread.
    commands.clear();
    // On a stop, the transfers still running are not driven any further; they are released below
    // without a result.
    if (stop) break;
    if (!running.empty()) {
      int still = 0;
      curl_multi_perform(s.multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running.find(msg->easy_handle);
        if (it == running.end()) continue;
        // Copied now, because msg is no longer valid once the handle has been removed from the
        // multi handle.
        const CURLcode code = msg->data.result;
        JobPtr job = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(s.multi, job->easy());
        try {
          // Comes after the handle has left the multi handle and before the main thread can learn
          // of the end. Exceptions are swallowed so that the result is still published.
          job->OnNetworkDone(code);
        } catch (...) {
        }
        finished.push_back({std::move(job), code});
      }
    }
    publish();
    if (ranWork) box.networkWorkDone.notify_all();
    // Sleeps until a socket is ready, a wake-up arrives or a second has passed. A wake-up sent
    // before the poll begins makes it return at once, so a command queued during this turn is not
    // delayed.
    curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& [easy, job] : running) {
    curl_multi_remove_handle(s.multi, easy);
    released.push_back(std::move(job));
  }
  running.clear();
  publish();
  // Releases a main thread that may still be waiting for network work.
  box.networkWorkDone.notify_all();
}

// Stops the network thread (when it runs) and joins it; the multi handle is cleaned up after.
void StopNetworkThread(TransportState& s) {
  if (!s.thread.joinable()) return;
  {
    std::lock_guard lock(s.mailbox.mutex);
    s.mailbox.stop = true;
    s.mailbox.hasCommands.store(true, std::memory_order_release);
  }
  curl_multi_wakeup(s.multi);
  // The join has to precede the cleanup, since the loop uses the multi handle until its last line.
  s.thread.join();
  curl_multi_cleanup(s.multi);  // closes cached connections
  s.multi = nullptr;
  std::lock_guard lock(s.mailbox.mutex);
  // Resetting the flag lets EnsureNetworkThread start a new loop later; otherwise that loop would
  // stop on its first batch of commands.
  s.mailbox.stop = false;
  s.mailbox.commands.clear();
  s.mailbox.hasCommands.store(false);
}

// Only ends and joins the thread, so that it does not run on while static objects are being
// destroyed. The multi handle is left alone.
void StopAtExit() {
  auto& s = State();
  if (!s.thread.joinable()) return;
  {
    std::lock_guard lock(s.mailbox.mutex);
    s.mailbox.stop = true;
    s.mailbox.hasCommands.store(true, std::memory_order_release);
  }
  curl_multi_wakeup(s.multi);
  s.thread.join();
}

void EnsureNetworkThread(TransportState& s) {
  if (s.thread.joinable()) return;
  EnsureCurlGlobal();
  // Registered once for the whole process, although the thread may be stopped and started again.
  static const bool atExit = [] { return std::atexit(StopAtExit) == 0; }();
  (void)atExit;
  s.multi = curl_multi_init();
  // Applied directly, because no other thread uses the multi handle yet.
  ApplyMultiSettings(s.multi, s.settings);
  {
    std::lock_guard lock(s.mailbox.mutex);
    s.mailbox.settings = s.settings;
  }
  s.thread = std::thread([&s] { NetworkLoop(s); });
}

void Send(TransportState& s, Command::Kind kind, JobPtr job) {
  EnsureNetworkThread(s);
  bool wake = false;
  {
    std::lock_guard lock(s.mailbox.mutex);
    s.mailbox.commands.push_back({kind, std::move(job)});
    s.mailbox.hasCommands.store(true, std::memory_order_release);
    // The first sender since the last batch wakes the thread. Three sends before the loop looks
    // again give one wake-up and one batch of three commands.
    wake = !s.mailbox.woken.exchange(true, std::memory_order_relaxed);
  }
  // Done after the lock is released, so the woken thread does not run straight into a held mutex.
  if (wake) curl_multi_wakeup(s.multi);
}

template <class F>
void Guarded(F&& f) {
  // Logs the exception and returns, so one failing callback does not keep the remaining jobs or
  // queued functions from running.
  try {
    f();
  } catch (...) {
    detail::LogCurrentException();
  }
}

void Deliver(TransportState& s, Finished& f) {
  // Taken out before OnDone, so a StopTransfer from inside the callback finds nothing in flight
  // and sends no Remove.
  s.inFlight.erase(f.job.get());
  Guarded([&] { f.job->OnDone(f.code); });
}

void DeliverHeldBack(TransportState& s) {
  if (s.heldBack.empty()) return;
  // Moved out first, because OnDone may stop other jobs and StopTransfer edits s.heldBack. The
  // stopped flag is read just before each delivery, so a job stopped by an earlier callback is
  // still skipped.
  auto held = std::move(s.heldBack);
  s.heldBack.clear();
  for (auto& f : held)
    if (!TransportAccess::stopped(*f.job)) Deliver(s, f);
}

// Network work started in an earlier frame is finished by now: it is waited for.
void WaitForNetworkWork(TransportState& s) {
  const auto frame = Time::frameCount();
  for (auto& job : s.networkWork) {
    // Work started in this frame is not waited for: its result could not be delivered yet anyway.
    if (job->startFrame >= frame) continue;
    std::unique_lock lock(s.mailbox.mutex);
    // Blocks the main thread until RunOnNetwork has returned, so such work has to stay short.
    s.mailbox.networkWorkDone.wait(lock, [&] { return TransportAccess::networkWorkDone(*job).load(); });
  }
  std::erase_if(s.networkWork, [](const JobPtr& j) { return TransportAccess::networkWorkDone(*j).load(); });
}

void TakeNews(TransportState& s) {
  if (!s.mailbox.hasNews.load(std::memory_order_acquire)) return;
  std::vector<Finished> finished;
  std::vector<JobPtr> released;
  {
    std::lock_guard lock(s.mailbox.mutex);
    finished.swap(s.mailbox.finished);
    released.swap(s.mailbox.released);
    // Cleared under the lock that publish holds while setting it, so news added later raises the
    // flag again.
    s.mailbox.hasNews.store(false, std::memory_order_relaxed);
  }
  released.clear();  // the last references of stopped jobs go here, on the main thread
  const auto frame = Time::frameCount();
  for (auto& f : finished) {
    // Checked for each entry in turn, because the OnDone of an earlier one may have stopped this
    // job.
    if (TransportAccess::stopped(*f.job)) continue;
    // A job started in frame 10 and already finished in that frame's Poll is held here, and the
    // next Poll delivers it.
    if (f.job->startFrame >= frame)
      s.heldBack.push_back(std::move(f));
    else
      Deliver(s, f);
  }
}

void DrainQueue(TransportState& s) {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(s.queueMutex);
    // Functions run without the lock and may call Post themselves; what they add waits for the
    // next Poll, so a function that keeps posting itself cannot trap this one.
    batch.swap(s.queue);
  }
  for (auto& fn : batch) Guarded(fn);
}

}  // namespace

// ---------------------------------------------------------------- names

const char* TransportStatusName(HttpTransportStatus status) {
  switch (status) {
    case HttpTransportStatus::Success: return "Success";
    case HttpTransportStatus::NameResolutionFailure: return "NameResolutionFailure";
    case HttpTransportStatus::ConnectFailure: return "ConnectFailure";
    case HttpTransportStatus::ReceiveFailure: return "ReceiveFailure";
    case HttpTransportStatus::SendFailure: return "SendFailure";
    case HttpTransportStatus::RequestCanceled: return "RequestCanceled";
    case HttpTransportStatus::ProtocolError: return "ProtocolError";
    case HttpTransportStatus::ConnectionClosed: return "ConnectionClosed";
    case HttpTransportStatus::TrustFailure: return "TrustFailure";
    case HttpTransportStatus::SecureChannelFailure: return "SecureChannelFailure";
    case HttpTransportStatus::ServerProtocolViolation: return "ServerProtocolViolation";
    case HttpTransportStatus::Timeout: return "Timeout";
    case HttpTransportStatus::UnknownError: return "UnknownError";
  }
  // Reached only by a value outside the enumerators.
  return "UnknownError";
}

// An unlisted code gives an empty text, which callers test: ProtocolErrorText then leaves the
// phrase out and HttpStatusName falls back to the number.
const char* HttpReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
  }
  return "";
}

std::string HttpStatusName(int status) {
  switch (status) {  // the few whose name is not the phrase without spaces
    case 302: return "Redirect";
    case 303: return "RedirectMethod";
    case 307: return "RedirectKeepVerb";
    case 413: return "RequestEntityTooLarge";
    case 414: return "RequestUriTooLong";
    case 416: return "RequestedRangeNotSatisfiable";
  }
  // 404 becomes "NotFound", while 418 has no phrase here and becomes "418".
  std::string phrase = HttpReasonPhrase(status);
  if (phrase.empty()) return std::to_string(status);
  phrase.erase(std::remove(phrase.begin(), phrase.end(), ' '), phrase.end());
  return phrase;
}

// ---------------------------------------------------------------- NetTransport

void NetTransport::ConfigureConnections(int connectionsPerServer) {
  auto& s = State();
  // Zero and negative values keep the current setting.
  if (connectionsPerServer > 0) s.settings.connectionsPerServer = connectionsPerServer;
  if (!s.thread.joinable()) return;  // applied when the thread starts
  {
    std::lock_guard lock(s.mailbox.mutex);
    // The thread works with its own copy, taken from the mailbox together with the next batch;
    // Configure then applies that copy to the multi handle.
    s.mailbox.settings = s.settings;
  }
  Send(s, Command::Kind::Configure, nullptr);
}

HttpSettings NetTransport::settings() { return State().settings; }

namespace {
constexpr BodyLimits kDefaultBodyLimits{};
// Atomic because DecodeMeter::Add reads the limits on the network thread while they may be changed
// elsewhere.
std::atomic<std::uint64_t> g_maxBufferedBytes{kDefaultBodyLimits.maxBufferedBytes};
std::atomic<std::uint64_t> g_maxDecodedBytes{kDefaultBodyLimits.maxDecodedBytes};
std::atomic<std::uint64_t> g_maxDecodeRatio{kDefaultBodyLimits.maxDecodeRatio};
}  // namespace

void NetTransport::SetBodyLimits(const BodyLimits& limits) {
  // A zero field keeps the current limit, so one limit can be changed alone. It also keeps a
  // caller's zero from becoming the divisor in DecodeMeter::Add.
  if (limits.maxBufferedBytes) g_maxBufferedBytes.store(limits.maxBufferedBytes, std::memory_order_relaxed);
  if (limits.maxDecodedBytes) g_maxDecodedBytes.store(limits.maxDecodedBytes, std::memory_order_relaxed);
  if (limits.maxDecodeRatio) g_maxDecodeRatio.store(limits.maxDecodeRatio, std::memory_order_relaxed);
}

BodyLimits NetTransport::bodyLimits() {
  // Three separate loads: a read during SetBodyLimits may combine old and new values.
  return BodyLimits{g_maxBufferedBytes.load(std::memory_order_relaxed), g_maxDecodedBytes.load(std::memory_order_relaxed),
                    g_maxDecodeRatio.load(std::memory_order_relaxed)};
}

bool NetTransport::SupportsBrotli() {
  static const bool brotli = [] {  // the linked library's, asked once
    EnsureCurlGlobal();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_BROTLI) != 0;
  }();
  return brotli;
}

std::string NetTransport::SupportedEncodings() {
  return SupportsBrotli() ? "gzip, deflate, br" : "gzip, deflate";
}

// Keeps the codings curl can decode here, with their parameters and in the order given. Without
// Brotli, "gzip;q=0.5, foo, br" gives "gzip;q=0.5"; a list with no known coding gives an empty
// string.
std::string NetTransport::FilterAcceptEncoding(std::string_view requested) {
  std::string out;
  const bool br = SupportsBrotli();
  // Asked for every request: views of the text, no stream.
  while (!requested.empty()) {
    const auto comma = requested.find(',');
    std::string_view item = requested.substr(0, comma);
    requested = comma == std::string_view::npos ? std::string_view() : requested.substr(comma + 1);
    const auto b = item.find_first_not_of(" \t");
    // Empty items, as in "gzip,,br", are passed over.
    if (b == std::string_view::npos) continue;
    const auto e = item.find_last_not_of(" \t");
    const std::string_view token = item.substr(b, e - b + 1);
    // Only the name is compared, without ";q=..."; the whole token is what gets copied to the
    // result.
    std::string_view name = token.substr(0, token.find(';'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    const bool known = detail::IEquals(name, "gzip") || detail::IEquals(name, "deflate") ||
                       detail::IEquals(name, "identity") || (br && detail::IEquals(name, "br"));
    if (!known) continue;
    if (!out.empty()) out += ", ";
    out += token;
  }
  return out;
}

void NetTransport::Post(std::function<void()> fn) {
  if (!fn) return;
  auto& s = State();
  {
    std::lock_guard lock(s.queueMutex);
    s.queue.push_back(std::move(fn));
  }
  NotifyMainThread();
}

// The order matters. Held-back results go out before TakeNews can add new ones, or a job could
// finish in its start frame after all. Waiting for network work comes before TakeNews, so its
// results can be picked up in the same Poll.
void NetTransport::Poll() {
  auto& s = State();
  DeliverHeldBack(s);
  // A copy is walked, because callbacks may track or untrack jobs. It also keeps each job alive
  // through its call, and a job untracked during the round may still get this one.
  for (auto& job : std::vector<JobPtr>(s.tracked)) Guarded([&] { job->OnFrame(); });
  WaitForNetworkWork(s);
  TakeNews(s);
  for (auto& job : std::vector<JobPtr>(s.tracked)) Guarded([&] { job->AfterPoll(); });
  DrainQueue(s);
}

int NetTransport::activeTransfers() { return static_cast<int>(State().inFlight.size()); }

int NetTransport::liveRequests() { return static_cast<int>(State().tracked.size()); }

// Sources are silenced before their results are thrown away: blocking requests are aborted, the
// pool is shut down and the network thread is joined, so that thread cannot publish into the
// mailbox after it is cleared. User callbacks still queued are dropped, not run.
void NetTransport::ResetForTests() {
  auto& s = State();
  {
    std::lock_guard lock(s.blockingMutex);
    for (auto* r : s.blocking) r->Abort();
  }
  ThreadPool::Shutdown();
  ThreadPool::SetInline(false);
  StopNetworkThread(s);
  // Moved out so that an Untrack from within OnReset does not disturb the loop below. With
  // inFlight cleared as well, a StopTransfer there returns early and does not start the thread
  // again.
  auto tracked = std::move(s.tracked);
  s.tracked.clear();
  s.heldBack.clear();
  s.networkWork.clear();
  s.inFlight.clear();
  {
    std::lock_guard lock(s.mailbox.mutex);
    s.mailbox.finished.clear();
    s.mailbox.released.clear();
    s.mailbox.hasNews.store(false);
  }
  for (auto& job : tracked) Guarded([&] { job->OnReset(); });
  {
    std::lock_guard lock(s.queueMutex);
    s.queue.clear();
  }
  s.settings = HttpSettings{};
  g_maxBufferedBytes = kDefaultBodyLimits.maxBufferedBytes;
  g_maxDecodedBytes = kDefaultBodyLimits.maxDecodedBytes;
  g_maxDecodeRatio = kDefaultBodyLimits.maxDecodeRatio;
}

// ---------------------------------------------------------------- detail

namespace detail {

namespace {
// Easy handles of ended jobs, reset, for the next jobs: making and freeing one per request cost
// more than the rest of a small request's main-thread work. Any thread.
struct SpareHandles {
  // Bounds the idle handles after a burst: with 64 already waiting, the next one is freed.
  static constexpr std::size_t kKept = 64;
  std::mutex mutex;
  std::vector<CURL*> handles;
};
SpareHandles& Spares() {
  static SpareHandles* s = new SpareHandles();  // jobs may die during static destruction
  return *s;
}
}  // namespace

CurlJob::CurlJob() : easy_(nullptr) {
  EnsureCurlGlobal();
  {
    auto& spares = Spares();
    std::lock_guard lock(spares.mutex);
    if (!spares.handles.empty()) {
      // Handles are put back already reset, so a reused one starts with default options like a new
      // one.
      easy_ = spares.handles.back();
      spares.handles.pop_back();
      return;
    }
  }
  // May yield null. The destructor and the Add command both allow for that, and such a job ends
  // with CURLE_FAILED_INIT.
  easy_ = curl_easy_init();
}

CurlJob::~CurlJob() {
  if (!easy_) return;
  // Done before the handle is shared, since another thread may take it as soon as it is in the
  // list.
  curl_easy_reset(easy_);  // every option back to its default; no pointer into this job is kept
  auto& spares = Spares();
  {
    std::lock_guard lock(spares.mutex);
    if (spares.handles.size() < SpareHandles::kKept) {
      spares.handles.push_back(easy_);
      return;
    }
  }
  curl_easy_cleanup(easy_);
}

void Track(const std::shared_ptr<CurlJob>& job) { State().tracked.push_back(job); }

void Untrack(CurlJob* job) {
  // Removes every entry of the job, because Track does not filter repeats.
  std::erase_if(State().tracked, [job](const JobPtr& j) { return j.get() == job; });
}

void StartTransfer(const std::shared_ptr<CurlJob>& job) {
  auto& s = State();
  // TakeNews compares this frame with the current one to decide whether a result must be held
  // back.
  job->startFrame = Time::frameCount();
  s.inFlight.insert(job.get());
  Send(s, Command::Kind::Add, job);
}

void StartNetworkWork(const std::shared_ptr<CurlJob>& job) {
  auto& s = State();
  job->startFrame = Time::frameCount();
  s.inFlight.insert(job.get());
  // This entry is what makes the Poll of a later frame wait for the work.
  s.networkWork.push_back(job);
  Send(s, Command::Kind::Run, job);
}

void StopTransfer(CurlJob* job) {
  auto& s = State();
  // Set even when nothing is in flight, so a result already in the mailbox is dropped as well.
  // Nothing sets it back: a stopped job gets no OnDone even if it is started again.
  TransportAccess::stopped(*job) = true;
  if (!s.inFlight.erase(job)) return;  // never started, or already delivered
  std::erase_if(s.heldBack, [job](const Finished& f) { return f.job.get() == job; });
  // The command needs its own reference, so the job must be owned by a shared_ptr.
  if (s.thread.joinable()) Send(s, Command::Kind::Remove, job->shared_from_this());
}

void ResumeTransfer(CurlJob* job) {
  auto& s = State();
  if (!TransportAccess::stopped(*job) && s.thread.joinable()) Send(s, Command::Kind::Resume, job->shared_from_this());
}

void DecodeMeter::Begin(const HeaderList& headers) {
  const std::string coding = FindHeader(headers, "Content-Encoding");
  // A missing, blank or "identity" coding counts as not encoded, and Add then accepts everything
  // without counting.
  encoded_ = coding.find_first_not_of(" \t") != std::string::npos && !IEquals(coding, "identity");
}

bool DecodeMeter::Add(CURL* easy, std::size_t n) {
  // A refusal is final: later calls return false without counting further, and the first error
  // text stays.
  if (!encoded_ || refused()) return !refused();
  decoded_ += n;
  const BodyLimits limits = NetTransport::bodyLimits();
  if (decoded_ > limits.maxDecodedBytes) {
    error_ = "The decoded response body is larger than " + std::to_string(limits.maxDecodedBytes) + " bytes";
    return false;
  }
  // Up to 1 MiB of decoded data only the absolute limit applies, so a small body that compresses
  // very well is not refused for its ratio.
  constexpr std::uint64_t kRatioFrom = std::uint64_t{1} << 20;
  if (decoded_ <= kRatioFrom) return true;
  // curl counts the encoded bytes of a chunked body after it has decoded a read: up to one
  // receive buffer may not be counted yet.
  curl_off_t encoded = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &encoded);
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // number.
  const std::uint64_t taken = static_cast<std::uint64_t>(std::max<curl_off_t>(encoded, 0)) + kReceiveBufferBytes;
  // Dividing avoids an overflow that multiplying taken by the ratio could cause. With a ratio of
  // 100 and 10000 encoded bytes, taken is 272144, and the body is refused from 27214500 decoded
  // bytes on.
  if (decoded_ / limits.maxDecodeRatio > taken) {
    error_ = "The decoded response body is more than " + std::to_string(limits.maxDecodeRatio) +
             " times its encoded size";
    return false;
  }
  return true;
}

void ApplyCommonOptions(CURL* easy, const HttpSettings& st) {
  // Keeps curl from using signals for timeouts, which does not work in a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Limits redirects separately, so a response cannot lead the transfer to another scheme such as
  // file.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl check that the certificate matches the host name.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  // Curl takes whole seconds: 2500 ms becomes 2, and 500 ms would become 0 and is raised to 1.
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, std::max(1L, st.keepAliveIdleMs / 1000));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, std::max(1L, st.keepAliveIntervalMs / 1000));
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy, also none from the environment
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBufferBytes));
}

void SetHeaders(CURL* easy, curl_slist*& list, const HeaderList& headers) {
  // Curl does not copy the list and points into it until it is replaced, so this must not run
  // during a transfer. The caller owns the new list and has to keep it until the transfer has
  // ended.
  if (list) curl_slist_free_all(list);
  list = nullptr;
  for (auto& [k, v] : headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    list = curl_slist_append(list, line.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

HttpTransportStatus StatusFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return HttpTransportStatus::Success;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpTransportStatus::NameResolutionFailure;
    case CURLE_COULDNT_CONNECT: return HttpTransportStatus::ConnectFailure;
    case CURLE_OPERATION_TIMEDOUT: return HttpTransportStatus::Timeout;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return HttpTransportStatus::ReceiveFailure;
    case CURLE_GOT_NOTHING: return HttpTransportStatus::ConnectionClosed;
    case CURLE_SEND_ERROR: return HttpTransportStatus::SendFailure;
    case CURLE_SSL_CONNECT_ERROR: return HttpTransportStatus::SecureChannelFailure;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return HttpTransportStatus::TrustFailure;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING: return HttpTransportStatus::ServerProtocolViolation;
    case CURLE_ABORTED_BY_CALLBACK: return HttpTransportStatus::RequestCanceled;
    case CURLE_HTTP_RETURNED_ERROR: return HttpTransportStatus::ProtocolError;
    // Codes not listed land here. CURLE_TOO_MANY_REDIRECTS is one of them, although
    // ErrorTextFromCurl has a text of its own for it.
    default: return HttpTransportStatus::UnknownError;
  }
}

std::string ErrorTextFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return "";
    case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Cannot resolve proxy";
    case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
    case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "Failed to receive data";
    case CURLE_GOT_NOTHING: return "Received no data in response";
    case CURLE_SEND_ERROR: return "Failed to transmit data";
    case CURLE_SSL_CONNECT_ERROR: return "Unable to complete SSL connection";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return "SSL CA certificate error";
    case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "Malformed URL";
    case CURLE_BAD_CONTENT_ENCODING: return "Failed to decompress data";
    case CURLE_WRITE_ERROR: return "Failed to write data";
    case CURLE_ABORTED_BY_CALLBACK: return "Request aborted";
    case CURLE_OUT_OF_MEMORY: return "Out of memory";
    case CURLE_WEIRD_SERVER_REPLY: return "Invalid response from server";
    default: return "Unknown Error";
  }
}

std::string ProtocolErrorText(long status) {
  std::string phrase = HttpReasonPhrase(static_cast<int>(status));
  // A code without a phrase leaves no trailing space: 599 gives "HTTP/1.1 599".
  return "HTTP/1.1 " + std::to_string(status) + (phrase.empty() ? "" : " " + phrase);
}

bool IEquals(std::string_view a, std::string_view b) {
  // Equal sizes are required first, so the loop can index both views with the same position.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string FindHeader(const HeaderList& headers, std::string_view name) {
  // The first match wins. An absent header and one with an empty value both give an empty string.
  for (auto& [k, v] : headers)
    if (IEquals(k, name)) return v;
  return "";
}

void SetHeader(HeaderList& headers, const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers)
    if (IEquals(k, name)) {
      // The entry keeps its place and the spelling of its name; later entries with the same name
      // are left as they are.
      v = value;
      return;
    }
  headers.emplace_back(name, value);
}

bool ParseHeaderLine(std::string_view line, HeaderList& headers, long& status) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return true;
  if (line.rfind("HTTP/", 0) == 0) {
    // Interim responses and redirects bring header blocks of their own; clearing here leaves only
    // those of the last one.
    headers.clear();
    auto sp = line.find(' ');
    status = 0;
    if (sp != std::string_view::npos) {
      // Reads at most three digits after the first space: "HTTP/1.1 404 Not Found" gives 4, 40,
      // 404. Without any digit the status stays 0.
      for (std::size_t i = sp + 1; i < line.size() && i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        status = status * 10 + (line[i] - '0');
      }
    }
    return false;
  }
  auto colon = line.find(':');
  // A line without a colon or without a name is skipped and does not end the block.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return false;
}

// Lengths are compared as text after trimming: "10, 10" agrees, "10, 12" does not, and "10"
// against "010" counts as a disagreement too.
bool LengthsDisagree(const HeaderList& headers) {
  std::string_view first;
  bool seen = false;
  for (auto& [k, v] : headers) {
    if (!IEquals(k, "Content-Length")) continue;
    std::string_view rest = v;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (!seen) {
        first = item;
        seen = true;
      } else if (item != first) {
        return true;
      }
    }
  }
  return false;
}

// The set does not own the request. It has to unregister before it dies, because ResetForTests
// calls Abort on each entry; the shared mutex makes UnregisterBlocking wait while that happens.
void RegisterBlocking(BlockingHttpRequest* r) {
  auto& s = State();
  std::lock_guard lock(s.blockingMutex);
  s.blocking.insert(r);
}

void UnregisterBlocking(BlockingHttpRequest* r) {
  auto& s = State();
  std::lock_guard lock(s.blockingMutex);
  s.blocking.erase(r);
}

}  // namespace detail
}  // namespace engine
