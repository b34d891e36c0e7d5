/*
 * Turns a list of bundles and their dependencies into a compact byte form and back. Encoding gives
 * each distinct name a number, writes the name table once, then writes records that refer to names
 * by number. Decoding reads the table through a bounds-checked cursor, puts the path prefix on
 * each name and rebuilds the records. Both directions share the same cycle search: Encode runs it
 * on a copy and refuses any cycle, while Decode runs it on its result and removes the edges it
 * finds. The byte order, the length format and the -1 end mark must stay matched between the two.
 */
#include "resources/BundleDependencyManifest.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#ifndef QEL_DEPENDENCY_MANIFEST_KEY
#define QEL_DEPENDENCY_MANIFEST_KEY "qelDependKey_v01"
#endif

namespace QelGame {
namespace {

// Writes four bytes, lowest first, whatever the machine's own order, to match Reader::Int. The
// value 258 becomes 02 01 00 00, and -1 becomes four FF bytes.
void PutInt(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// A forward cursor over borrowed bytes, which must outlive it. pos_ never passes the end, so
// left() cannot wrap around. Int and Text consume nothing when they fail, but Length may already
// have moved past some bytes.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  std::size_t left() const { return b_.size() - pos_; }
  bool Int(std::int32_t& v) {
    if (left() < 4) return false;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b_[pos_ + i]) << (8 * i);
    pos_ += 4;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  // An unsigned 7-bit-group length of at most 5 bytes fitting an int32.
  bool Length(std::uint32_t& v) {
    v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (left() < 1) return false;
      const std::uint8_t byte = b_[pos_++];
      // The fifth byte supplies bits 28 to 30 only, so anything above 7 would exceed an int32 or
      // claim a sixth byte. As a normal case, AC 02 reads as 0x2C + (2 << 7) = 300.
      if (shift == 28 && byte > 0x07) return false;
      v |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;
  }
  bool Text(std::size_t n, std::string& s) {
    if (left() < n) return false;
    s.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

// Drops the back edges of a depth-first walk in entry order: what is left has no cycle, and
// a manifest without cycles loses nothing. Iterative, linear in names and edges.
std::vector<std::string> DropCycles(std::vector<BundleDependencyManifest::Entry>& entries) {
  // Maps a name to its entry. If a name occurs twice, emplace keeps the first position, so edges
  // to that name lead to the first entry.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].bundle, i);
  // White is not yet visited, grey is on the current path, black is finished. Only an edge to a
  // grey node closes a cycle; an edge to a black one is a shared dependency and stays.
  enum Color : std::uint8_t { kWhite, kGrey, kBlack };
  std::vector<Color> color(entries.size(), kWhite);
  std::vector<std::vector<bool>> drop(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) drop[i].assign(entries[i].dependencies.size(), false);
  std::vector<std::string> dropped;
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next edge
  for (std::size_t root = 0; root < entries.size(); ++root) {
    if (color[root] != kWhite) continue;
    color[root] = kGrey;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [v, edge] = stack.back();
      const auto& deps = entries[v].dependencies;
      if (edge == deps.size()) {
        color[v] = kBlack;
        stack.pop_back();
        continue;
      }
      // The edge counter advances before any push, because emplace_back may move the stack's
      // storage and leave the reference dangling. On return to this node the walk then continues
      // with the next edge.
      const std::size_t e = edge++;
      auto it = index.find(deps[e]);
      // A dependency without an entry of its own has no outgoing edges here, so it cannot be part
      // of a cycle.
      if (it == index.end()) continue;
      const std::size_t w = it->second;
      // With A -> B and B -> A, the walk starts at A, pushes B, then finds A grey: "B -> A" is
      // dropped and "A -> B" stays. A bundle that depends on itself is caught the same way.
      if (color[w] == kGrey) {
        drop[v][e] = true;
        dropped.push_back(entries[v].bundle + " -> " + deps[e]);
      } else if (color[w] == kWhite) {
        color[w] = kGrey;
        stack.emplace_back(w, 0);  // `v` and `edge` are not used after this
      }
    }
  }
  // Edges are removed only after the whole walk, since the stack and the drop flags address them
  // by their original positions. Kept dependencies keep their order.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::find(drop[i].begin(), drop[i].end(), true) == drop[i].end()) continue;
    std::vector<std::string> kept;
    for (std::size_t e = 0; e < entries[i].dependencies.size(); ++e)
      if (!drop[i][e]) kept.push_back(std::move(entries[i].dependencies[e]));
    entries[i].dependencies = std::move(kept);
  }
  return dropped;
}

}  // namespace

const std::string& BundleDependencyManifest::DefaultKey() {
  static const std::string key = QEL_DEPENDENCY_MANIFEST_KEY;
  return key;
}

// Every refusal happens before the first byte is written, so out is empty whenever this returns
// false.
bool BundleDependencyManifest::Encode(const std::vector<Entry>& entries, std::vector<std::uint8_t>& out,
                                      std::string& error) {
  out.clear();
  std::vector<std::string> names;
  std::map<std::string, std::int32_t> indexOf;
  // Gives a name the next free number on first sight and does nothing for a known one. The error
  // text quotes at most 64 bytes of a bad name.
  auto add = [&](const std::string& n) -> bool {
    if (n.empty() || n.size() > kMaxNameBytes || n.find('\0') != std::string::npos) {
      error = "bad bundle name \"" + n.substr(0, 64) + "\"";
      return false;
    }
    if (!indexOf.count(n)) {
      indexOf[n] = static_cast<std::int32_t>(names.size());
      names.push_back(n);
    }
    return true;
  };
  std::map<std::string, bool> listed;
  for (const auto& e : entries) {
    if (!add(e.bundle)) return false;
    // A name may already be known as a dependency without having a record, so records are tracked
    // apart from the numbers.
    if (listed[e.bundle]) {
      error = "bundle \"" + e.bundle + "\" is given twice";
      return false;
    }
    listed[e.bundle] = true;
    for (const auto& d : e.dependencies)
      if (!add(d)) return false;
  }
  // DropCycles edits its argument, so it gets a copy and the caller's entries stay as given.
  auto copy = entries;
  const auto cycles = DropCycles(copy);
  if (!cycles.empty()) {
    error = "dependency cycle: " + cycles.front();
    return false;
  }
  PutInt(out, static_cast<std::int32_t>(names.size()));
  for (const auto& n : names) {
    std::uint32_t len = static_cast<std::uint32_t>(n.size());
    // Seven bits per byte, lowest group first, with the high bit set while more follow. A length
    // of 300 gives AC 02; the longest permitted name, 1024 bytes, gives 80 08.
    do {
      std::uint8_t byte = len & 0x7F;
      len >>= 7;
      if (len) byte |= 0x80;
      out.push_back(byte);
    } while (len);
    out.insert(out.end(), n.begin(), n.end());
  }
  for (const auto& e : entries) {
    PutInt(out, indexOf[e.bundle]);
    PutInt(out, static_cast<std::int32_t>(e.dependencies.size()));
    for (const auto& d : e.dependencies) PutInt(out, indexOf[d]);
  }
  // The decoder reads at most as many records as there are names, so the end mark is needed only
  // when some name has no record. For one entry a -> b there are two names and one record (0, 1,
  // 1), so -1 follows.
  if (entries.size() < names.size()) PutInt(out, -1);
  return true;
}

BundleDependencyManifest::Decoded BundleDependencyManifest::Decode(std::span<const std::uint8_t> plain) {
  Decoded result;
  Reader r(plain);
  std::int32_t count = 0;
  if (!r.Int(count) || count < 0) {
    result.error = "bad name count";
    return result;
  }
  // Every name takes at least one byte: a count beyond the bytes left is refused before anything
  // is reserved.
  if (static_cast<std::size_t>(count) > r.left()) {
    result.error = "name count " + std::to_string(count) + " beyond the data";
    return result;
  }
  std::vector<std::string> names(static_cast<std::size_t>(count));
  for (auto& n : names) {
    std::uint32_t len = 0;
    // The size limit applies to the stored name, before the prefix is added.
    if (!r.Length(len) || len > kMaxNameBytes || !r.Text(len, n)) {
      result.error = "bad or truncated name";
      return result;
    }
    n.insert(0, kPathPrefix);
  }
  std::vector<bool> listed(names.size(), false);
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t bundle = 0, n = 0;
    if (!r.Int(bundle)) {
      result.error = "records end early";
      break;
    }
    if (bundle == -1) break;
    if (bundle < 0 || bundle >= count) {
      result.error = "bundle index " + std::to_string(bundle) + " outside the names";
      break;
    }
    if (listed[static_cast<std::size_t>(bundle)]) {
      result.error = "bundle " + names[static_cast<std::size_t>(bundle)] + " listed twice";
      break;
    }
    // Each dependency takes four bytes, so with 10 bytes left at most 2 are accepted. Dividing the
    // remainder instead of multiplying n avoids overflow and bounds the reserve below.
    if (!r.Int(n) || n < 0 || static_cast<std::size_t>(n) > r.left() / 4) {
      result.error = "bad dependency count";
      break;
    }
    // The entry is built aside and added only when all its dependencies were read, so a record
    // that breaks off leaves nothing in the result.
    Entry e{names[static_cast<std::size_t>(bundle)], {}};
    e.dependencies.reserve(static_cast<std::size_t>(n));
    bool ok = true;
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t d = 0;
      if (!r.Int(d)) d = -1;  // cannot happen: n was checked against the bytes
      if (d < 0 || d >= count) {
        result.error = "dependency index " + std::to_string(d) + " outside the names";
        ok = false;
        break;
      }
      e.dependencies.push_back(names[static_cast<std::size_t>(d)]);
    }
    if (!ok) break;
    listed[static_cast<std::size_t>(bundle)] = true;
    result.entries.push_back(std::move(e));
  }
  // Also reached after a broken record, so the entries kept from a partial read are free of cycles
  // too.
  result.droppedCycles = DropCycles(result.entries);
  return result;
}

}  // namespace QelGame
