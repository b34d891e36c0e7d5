// Stored callbacks of the rendering layer that replace or clear their own holder while they run:
// each runs to its end on its own captures, and the holder keeps what the callback left in it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline_fixture.h"
#include "render/CameraTargetStoreAction.h"
#include "render/PostProcessManager.h"

namespace rendertest {
namespace {

using Body = std::function<void()>;
using Step = PostProcessExtendableStep;

// One holder: `set` puts a callback that runs `body` in it (an empty body clears it), `run` drives
// the holder once (the callback runs when one is there).
struct Holder {
  const char* name;
  std::function<void(const Body& body)> set;
  std::function<void()> run;
};

class CallbackHoldersTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    MakeRig(true, false);
    step = std::make_shared<Step>();
    step->enable = true;
    PostProcessManager::instance()->customRTRatio = 0.125f;
    PostProcessManager::instance()->set_isFBOEnabled(true);
    PostProcessManager::instance()->RegisterStep(step);
    PostProcessManager::instance()->ApplyChange();
    Frame();
  }

  // A render callback of the step, run when the pipeline records the chain again.
  Holder RenderField(const char* name, Step::RenderCallback Step::*field) {
    return {name,
            [this, field](const Body& body) {
              if (body)
                (*step).*field = [body](PostProcessRenderContext*) { body(); };
              else
                (*step).*field = nullptr;
            },
            [this] {
              step->commandChanged = true;
              Frame();
            }};
  }

  std::vector<Holder> Holders() {
    const auto setUpdate = [this](const Body& body) {
      if (body)
        step->onUpdate = [body] { body(); };
      else
        step->onUpdate = nullptr;
    };
    return {
        {"onUpdate, by the pipeline's frame", setUpdate, [] { Frame(); }},
        {"onUpdate, by the step's Update", setUpdate, [this] { step->Update(); }},
        RenderField("onRenderBeforeRadialBlur", &Step::onRenderBeforeRadialBlur),
        RenderField("onRenderBeforeBloom", &Step::onRenderBeforeBloom),
        RenderField("onRenderAfterBloom", &Step::onRenderAfterBloom),
        {"the store action's custom callback",
         [this](const Body& body) { CameraTargetStoreAction::GetOrCreate(scene->gameObject())->set_custom(body); },
         [this] { CameraTargetStoreAction::GetOrCreate(scene->gameObject())->OnPostRender(); }},
    };
  }

  std::shared_ptr<Step> step;
};

TEST_F(CallbackHoldersTest, ACallbackThatReplacesThenClearsItselfRunsToItsEnd) {
  for (const Holder& h : Holders()) {
    SCOPED_TRACE(h.name);
    std::vector<std::string> runs;
    const auto tag = std::make_shared<std::string>("first");
    h.set([&, tag] {
      h.set([&] {
        runs.push_back("second");
        h.set(nullptr);
        runs.push_back("second ended");
      });
      runs.push_back(*tag);
    });
    h.run();
    h.run();
    h.run();
    EXPECT_EQ(runs, (std::vector<std::string>{"first", "second", "second ended"}));
  }
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

// A pipeline whose camera an earlier pre-cull handler destroys is not called through the handler
// list the call already took.
TEST_F(CallbackHoldersTest, APipelineDestroyedByAnEarlierPreCullHandlerIsNotCalled) {
  const auto other = MakeCamera("OtherCamera", 5);
  int calls = 0;
  const engine::Event<Ref<Camera>>::Handler destroyer([&](Ref<Camera> camera) {
    if (camera != other) return;
    ++calls;
    engine::DestroyImmediate(other->gameObject());
  });
  Camera::onPreCull.Add(destroyer);
  RenderPostProcess::GetOrCreate(other->gameObject());
  Frame();
  Frame();
  Camera::onPreCull.Remove(destroyer);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace rendertest
