// Reading a resource list of 100,000 records as the resource book does (read the protected
// file, decrypt and decompress it, split it, fill the in-use map), beside reading and splitting
// the same plain text with the standard library alone (and, for context, also filling a
// std::unordered_map). The ratio of the first to the second is the cost of the book's work
// over the bare minimum.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "engine/Application.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "native/ProtectedBuffer.h"
#include "resources/BinaryAssetLoader.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceLists.h"

namespace {

namespace fs = std::filesystem;
using namespace QelGame;

// Also the item count of each benchmark and the reserve size of the map, so the rates stay per
// record if it changes.
constexpr int kRecords = 100000;

struct Fixture {
  fs::path dir;
  std::string protectedPath;
  std::string plainPath;

  Fixture() {
    // The process id keeps two runs at the same time from writing to, or deleting, each other's
    // files.
    dir = fs::temp_directory_path() / ("qel-bench-res-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    engine::Application::SetDataRoots(dir.string());
    std::vector<std::vector<reslists::ResListEntry>> sections(3);
    static const char* kExt[] = {".ab", ".png", ".txt", ".bytes", ""};
    for (int i = 0; i < kRecords; ++i) {
      char md5[33];
      // Not real hashes: four 8-digit hex words make 32 characters, and the terminator fills
      // md5[33]. The unsigned constants make the products wrap instead of overflowing a signed
      // int. The second word alone differs for each i, so no two records share a value.
      std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", i * 2654435761u, i ^ 0x5bd1e995u, i * 40503u, i + 12345u);
      // For i = 7 this gives the name d7/res_7.txt, size 1007 and extension .txt. The index in the
      // name keeps all names distinct, so no record replaces another in a map. Every fifth record
      // has an empty extension.
      reslists::ResListEntry e{"d" + std::to_string(i % 97) + "/res_" + std::to_string(i) + kExt[i % 5], md5,
                               1000 + i % 50000, kExt[i % 5]};
      // The sections get 500, 1,500 and 98,000 records.
      sections[i < 500 ? 0 : (i < 2000 ? 1 : 2)].push_back(std::move(e));
    }
    const std::string text = reslists::WriteResListText(sections);
    const auto list =
        native::ProtectBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "");
    protectedPath = (dir / "list.bin").string();
    plainPath = (dir / "list.txt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a benchmark reads it.
    std::ofstream(protectedPath, std::ios::binary).write(reinterpret_cast<const char*>(list.data()),
                                                         static_cast<std::streamsize>(list.size()));
    std::ofstream(plainPath, std::ios::binary) << text;
    Logger::set_logLevel(LogLevel::None);
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    fs::remove_all(dir, ec);
  }
};

Fixture& TheFixture() {
  // Built on the first call and shared by the benchmarks. Each calls this before its timed loop,
  // so writing the files is not measured, and the directory is removed at normal program exit.
  static Fixture f;
  return f;
}

void BM_BookReadsTheProtectedList(benchmark::State& state) {
  Fixture& f = TheFixture();
  auto book = ResourceFileBook::instance();
  for (auto _ : state) {
    auto bytes = XFile::ReadAllBytes(f.protectedPath);
    auto raw = std::make_shared<const Bytes>(std::move(*bytes));
    const BytesPtr plain = BinaryAssetLoader::DecryptCompressedBuffer(raw, std::nullopt);
    // A view into plain's bytes, so plain must stay alive as long as text is used.
    const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    const auto lines = reslists::SplitLines(text);
    // Empties the map so that each iteration inserts the records again instead of finding them
    // present.
    book->m_gameResDict.Clear();
    book->LoadResourceMapFromStrings(&lines, 0);
    benchmark::DoNotOptimize(book->m_gameResDict.Count());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  // Must be read before the block below replaces the map.
  state.counters["records"] = static_cast<double>(book->m_gameResDict.Count());
  // What the in-use map holds per record, filled from empty (entries, keys, records).
  {
    auto bytes = XFile::ReadAllBytes(f.protectedPath);
    auto raw = std::make_shared<const Bytes>(std::move(*bytes));
    const BytesPtr plain = BinaryAssetLoader::DecryptCompressedBuffer(raw, std::nullopt);
    const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    const auto lines = reslists::SplitLines(text);
    // Fresh maps drop the storage kept from the timed loop. Clear alone could leave capacity
    // behind, and the growth measured below would then be too small.
    book->m_gameResDict = ResourceFileBook::ResDict();
    book->m_launchResDict = ResourceFileBook::ResDict();
    ::malloc_trim(0);
    // The file bytes, the plain text and the lines are alive at both readings, so they cancel out
    // and the difference is what loading leaves allocated.
    const double before = static_cast<double>(::mallinfo2().uordblks);
    book->LoadResourceMapFromStrings(&lines, 0);
    const double after = static_cast<double>(::mallinfo2().uordblks);
    state.counters["heap_bytes_per_record"] = (after - before) / book->m_gameResDict.Count();
  }
}
BENCHMARK(BM_BookReadsTheProtectedList)->Unit(benchmark::kMillisecond);

// The reference: the plain text read and split into lines and fields, nothing kept.
void BM_StdReadsAndSplitsThePlainText(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::size_t fields = 0;
  for (auto _ : state) {
    std::ifstream in(f.plainPath, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Reset in each pass, so the counter shows the fields of one pass, not the sum over the
    // iterations.
    fields = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t nl = text.find('\n', start);
      // A last line without a newline ends at the end of the text. start then becomes size + 1,
      // which ends the loop.
      if (nl == std::string::npos) nl = text.size();
      std::string_view line(text.data() + start, nl - start);
      if (line.size() > 4) {
        // Cuts two characters from each end, then removes the quotes. A line ('a','b'), becomes
        // a,b: one comma plus the last field makes 2. Lines of four characters or fewer have
        // nothing left and are skipped.
        std::string inner(line.substr(2, line.size() - 4));
        std::erase(inner, '\'');
        std::size_t from = 0;
        for (std::size_t comma; (comma = inner.find(',', from)) != std::string::npos; from = comma + 1) ++fields;
        ++fields;
        benchmark::DoNotOptimize(inner.data());
      }
      start = nl + 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_StdReadsAndSplitsThePlainText)->Unit(benchmark::kMillisecond);

// Context: the same, also keeping every record in a std::unordered_map.
void BM_StdReadsSplitsAndMapsThePlainText(benchmark::State& state) {
  Fixture& f = TheFixture();
  struct Rec {
    std::string md5, md5Path;
    int size;
  };
  std::unordered_map<std::string, Rec> map;
  for (auto _ : state) {
    std::ifstream in(f.plainPath, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // Destroying the previous pass's records is timed too, from the second iteration on. Reserving
    // up front avoids rehashing while the map fills.
    map.clear();
    map.reserve(kRecords);
    std::size_t start = 0;
    std::vector<std::string> fields;
    while (start < text.size()) {
      std::size_t nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      std::string_view line(text.data() + start, nl - start);
      // Advanced before the continue statements below, otherwise a skipped line would be read
      // forever.
      start = nl + 1;
      if (line.size() <= 4) continue;
      std::string inner(line.substr(2, line.size() - 4));
      std::erase(inner, '\'');
      fields.clear();
      std::size_t from = 0;
      for (std::size_t comma; (comma = inner.find(',', from)) != std::string::npos; from = comma + 1)
        fields.emplace_back(inner, from, comma - from);
      // The text after the last comma. If the line ends in a comma, from equals inner.size() and
      // this adds an empty field.
      fields.emplace_back(inner, from);
      // Guards fields[4], the size. The extension in fields[5] is optional and defaults to empty.
      if (fields.size() < 5) continue;
      const std::string ext = fields.size() > 5 ? fields[5] : std::string();
      // With fields[1] = 0a1b and extension .ab the path is GameAssets/0a/0a1b.ab. A repeated name
      // overwrites the earlier record, so map.size() counts distinct names. std::stoi throws if
      // the size field is not a number.
      map[fields[0]] = Rec{fields[1], "GameAssets/" + fields[1].substr(0, 2) + "/" + fields[1] + ext,
                           std::stoi(fields[4])};
    }
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["records"] = static_cast<double>(map.size());
}
BENCHMARK(BM_StdReadsSplitsAndMapsThePlainText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
