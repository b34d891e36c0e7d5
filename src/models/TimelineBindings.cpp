/*
 * Copies a timeline's runtime records, finds its director, and carries animated values and model
 * actions to the scene. The clip creates a playable with its settings, and the playable acts on
 * the bound model in its first processed frame.
 */
#include "models/TimelineBindings.h"

#include "engine/GameObject.h"
#include "engine/Renderer.h"
#include "models/GPUSkinning.h"

namespace QelGame {

TimelineRuntimeInfo::TimelineRuntimeInfo(const TimelineRuntimeInfo& other) : MonoBehaviour(other), duration(other.duration) {
  bindingInfos.reserve(other.bindingInfos.size());
  // Null records are copied as null, because parentIndex refers to positions in this list.
  for (const auto& r : other.bindingInfos)
    bindingInfos.push_back(r ? std::make_shared<TimelineBindingInfo>(*r) : nullptr);
}

engine::Ref<timeline::PlayableDirector> TimelineRuntimeInfo::director() {
  if (!m_director) {
    const auto go = gameObject();
    m_director = go ? go->GetComponent<timeline::PlayableDirector>() : nullptr;
  }
  return m_director;
}

void TimelineModelShaderEffect::Update() {
  const auto t = transform();
  const auto mesh = t ? t->Find("mesh") : nullptr;
  if (!mesh) return;
  const auto renderer = mesh->gameObject()->GetComponent<engine::Renderer>();
  if (!renderer) return;
  // Reads the current block first, so that properties others have set on the renderer survive the
  // write back.
  renderer->GetPropertyBlock(block_);
  block_.SetVector("_RimLightParams", {color.r, color.g, color.b, shininess});
  renderer->SetPropertyBlock(&block_);
}

void TimelineGPUSkinnningPlayable::ProcessFrame(const timeline::Playable& playable, const timeline::FrameData& info,
                                                const engine::Ref<engine::Object>& playerData) {
  PlayableBehaviour::ProcessFrame(playable, info, playerData);
  if (played) return;
  // Set before the model is looked at, so a missing model uses up the one play as well.
  played = true;
  const auto model = engine::RefCast<GPUSkinning>(playerData);
  if (!model) return;
  if (crossDuration > 0)
    model->CrossFade(action, crossDuration, 0);
  else
    model->Play(action, 0);
}

timeline::Playable TimelineGPUSkinnningClip::CreatePlayable(timeline::PlayableGraph& graph,
                                                           const engine::Ref<engine::Object>& owner) {
  timeline::Playable p = graph.CreateScriptPlayable<TimelineGPUSkinnningPlayable>();
  const auto b = p.GetBehaviour<TimelineGPUSkinnningPlayable>();
  // The playable gets copies; later changes to the clip do not reach it.
  b->action = action;
  b->crossDuration = crossDuration;
  return p;
}

}  // namespace QelGame
