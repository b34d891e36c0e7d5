// Writes the seed corpora of the harnesses with the project's own writers, so the seeds are
// real files of each format. Run by hand after a format changes, then commit fuzz/corpus/:
//
//   build-asan/fuzz/fuzz_make_seeds fuzz/corpus
//
// Seeds that no writer of ours makes (HTTP responses, JSON answers, hand-broken files) are kept
// as files in the corpus and left alone here.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "native/ProtectedBuffer.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path g_out;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_out / harness;
  fs::create_directories(dir);
  fuzz::WriteFile(dir / name, bytes);
}

// ---- protected_buffer: key byte (0 "", 1 "qel", 2 long), then the buffer
void ProtectedBufferSeeds() {
  const Bytes text = Of("GameAssets/ui/login.bundle|d41d8cd98f00b204e9800998ecf8427e|1024|1|0\n");
  for (std::uint8_t k = 0; k < 3; ++k) {
    const std::string_view key = k == 0 ? "" : k == 1 ? "qel" : "0123456789abcdef-and-more";
    Seed("protected_buffer", "list-key" + std::to_string(k),
         Cat({{k}, native::ProtectBuffer(text.data(), text.size(), key)}));
  }
  Seed("protected_buffer", "empty-plain", Cat({{0}, native::ProtectBuffer(nullptr, 0, "")}));
  Bytes wrong = Cat({{1}, native::ProtectBuffer(text.data(), text.size(), "")});
  Seed("protected_buffer", "wrong-key", wrong);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  ProtectedBufferSeeds();
  std::printf("seeds written under %s\n", g_out.c_str());
  return 0;
}
