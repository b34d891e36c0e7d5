// Stored callbacks of the rendering layer that replace or clear their own holder while they run:
// each runs to its end on its own captures, and the holder keeps what the callback left in it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CallbackHolders.h"
#include "pipeline_fixture.h"
#include "render/CameraTargetStoreAction.h"
#include "render/PostProcessManager.h"

namespace rendertest {
namespace {

using callbacktest::Body;
using callbacktest::Holder;
using Step = PostProcessExtendableStep;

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
  callbacktest::ExpectEachRunsToItsEnd(Holders());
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
