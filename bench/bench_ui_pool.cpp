// Building and disposing a view from a UI package with the object pool on, beside the same
// work with it off (every object and engine object made and destroyed anew). One frame is
// stepped per round so deferred engine destroys happen in both runs.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Engine.h"
#include "ui/FObjectPool.h"
#include "ui/GObject.h"
#include "ui/UIPackage.h"
#include "ui/UIState.h"

namespace {

// A view of 40 children: texts, images, loaders, buttons made from a button component.
std::string ViewPackage() {
  std::string children;
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    children += R"({"type":"text","name":"t)" + n + R"(","text":"label"},)";
    children += R"({"type":"image","name":"i)" + n + R"(","src":"img"},)";
    children += R"({"type":"loader","name":"l)" + n + R"(","url":"ui://Bench/img"},)";
    children += R"({"type":"button","name":"b)" + n + R"(","src":"btn","title":"go"})";
    if (i < 9) children += ",";
  }
  return R"({"format":"qel-uipackage","version":1,"id":"bench","name":"Bench","items":[
    {"type":"atlas","id":"a","file":"a.png","width":64,"height":64},
    {"type":"image","id":"img","name":"img","atlas":"a","rect":[0,0,32,32]},
    {"type":"component","id":"btn","name":"Btn","extension":"button",
     "children":[{"type":"text","name":"title"},{"type":"loader","name":"icon"}]},
    {"type":"component","id":"v","name":"View","width":720,"height":1280,"children":[)" +
         children + "]}]}";
}

void BuildAndDispose(benchmark::State& state, bool pool) {
  ui::ResetForTests();
  engine::Engine::ResetForTests();
  const std::string text = ViewPackage();
  auto pkg = ui::UIPackage::AddPackage(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "bench", nullptr);
  ui::FObjectPool::set_s_enable(pool);
  for (auto _ : state) {
    auto view = pkg->CreateObject("View");
    benchmark::DoNotOptimize(view.get());
    view->Dispose();
    engine::Engine::Step(0.016f);
  }
  state.SetItemsProcessed(state.iterations());
  ui::ResetForTests();
  engine::Engine::ResetForTests();
}

void BM_ViewWithPool(benchmark::State& state) { BuildAndDispose(state, true); }
void BM_ViewWithoutPool(benchmark::State& state) { BuildAndDispose(state, false); }

BENCHMARK(BM_ViewWithPool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewWithoutPool)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
