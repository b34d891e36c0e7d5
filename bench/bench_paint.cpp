// Scratch-off: Eraser::SmothErase on a 512 x 512 target along a scripted stroke, beside a plain
// C++ reference doing the same dabs (discs of radius 10 every 2 pixels, alpha cleared in an RGBA8
// buffer) and one whole-texture copy per touch (the upload). Both report touches per second and
// heap allocations per touch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Renderer.h"
#include "render/Eraser.h"

namespace {

using engine::Vector2;

constexpr int kSize = 512;
constexpr float kBrush = 10;
constexpr int kDivide = 5;  // a step of 2 pixels

// The scripted stroke in input coordinates (the input space is the texture's size): a wave
// across the texture, 96 touches about 5 pixels apart.
std::vector<Vector2> Stroke() {
  std::vector<Vector2> points;
  for (int i = 0; i < 96; ++i) {
    const float x = 16 + 5.0f * static_cast<float>(i);
    points.push_back({x, 256 + 180 * std::sin(x / 60.0f)});
  }
  return points;
}

void BM_SmothErase(benchmark::State& state) {
  engine::Engine::ResetForTests();
  auto card = engine::GameObject::Create("Card");
  auto texture = engine::Texture2D::Create(kSize, kSize);
  std::vector<engine::Color> opaque(static_cast<std::size_t>(kSize) * kSize, engine::Color{1, 1, 1, 1});
  texture->SetPixels(opaque);
  auto material = engine::New<engine::Material>(engine::Ref<engine::Shader>());
  material->set_mainTexture(texture);
  card->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  auto eraser = engine::GameObject::Create("Eraser")->AddComponent<QelGame::Eraser>();
  eraser->SetTargetGO(card);
  eraser->SetPaintSize(kSize, kSize);
  eraser->SetBrushSize(kBrush, kDivide);
  const auto stroke = Stroke();
  std::uint64_t touches = 0, allocations = 0;
  for (auto _ : state) {
    eraser->ReleaseTouch();
    const std::uint64_t before = qelbench::Allocations();
    for (const Vector2& p : stroke) eraser->SmothErase(p.x, p.y);
    allocations += qelbench::Allocations() - before;
    touches += stroke.size();
  }
  benchmark::DoNotOptimize(eraser->GetProgress());
  state.SetItemsProcessed(static_cast<std::int64_t>(touches));
  state.counters["allocs/touch"] = static_cast<double>(allocations) / static_cast<double>(touches);
  engine::Engine::ResetForTests();
}

// The same dabs and one whole copy per touch, on plain buffers.
void BM_DiscClearAndCopy(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSize) * kSize * 4, 255), uploaded(pixels.size());
  const auto stroke = Stroke();
  const float step = kBrush / kDivide;
  const int r = static_cast<int>(kBrush);
  auto disc = [&](float x, float y) {
    const int cx = static_cast<int>(x), cy = static_cast<int>(y);
    for (int i = std::max(cy - r, 0); i <= std::min(cy + r, kSize - 1); ++i)
      for (int k = std::max(cx - r, 0); k <= std::min(cx + r, kSize - 1); ++k)
        if ((k - cx) * (k - cx) + (i - cy) * (i - cy) <= r * r)
          pixels[(static_cast<std::size_t>(i) * kSize + static_cast<std::size_t>(k)) * 4 + 3] = 0;
  };
  std::uint64_t touches = 0, allocations = 0;
  for (auto _ : state) {
    bool anchored = false;
    Vector2 last;
    const std::uint64_t before = qelbench::Allocations();
    for (const Vector2& p : stroke) {
      if (!anchored) {
        anchored = true;
        last = p;
        continue;
      }
      const Vector2 delta = p - last;
      const float dist = delta.magnitude();
      if (dist > step) {
        const int n = static_cast<int>(std::ceil(dist / step));
        const Vector2 u = delta / dist;
        for (int i = 1; i <= n; ++i) {
          const Vector2 c = last + u * static_cast<float>(i) * step;
          disc(c.x, c.y);
        }
      } else {
        disc(p.x, p.y);
      }
      last = p;
      std::memcpy(uploaded.data(), pixels.data(), pixels.size());
      benchmark::ClobberMemory();
    }
    allocations += qelbench::Allocations() - before;
    touches += stroke.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(touches));
  state.counters["allocs/touch"] = static_cast<double>(allocations) / static_cast<double>(touches);
}

BENCHMARK(BM_SmothErase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscClearAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
