/*
 * Registers a builder that gives each component its own game object, and loads the scene it
 * describes. The builder runs when the engine makes the scene, so it keeps its own copy of
 * withConsole. GameManager's component is added last, when the objects of the others already
 * exist.
 */
#include "core/StartScene.h"

#include "core/CoreHooks.h"
#include "core/GameManager.h"
#include "engine/GameObject.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Timer.h"
#include "net/DownloadManager.h"
#include "net/HttpClient.h"
#include "platform/SDKManager.h"
#include "resources/ResourceLoader.h"
#include "resources/UITextureManager.h"

namespace QelGame {
namespace {

template <class T>
void Component(const char* name) {
  engine::GameObject::Create(name)->AddComponent<T>();
}

}  // namespace

void StartScene::Register(bool withConsole) {
  engine::SceneManager::RegisterScene(kName, [withConsole] {
    if (withConsole) Component<ConsoleWindow>("ConsoleWindow");
    Component<SDKManager>("SDKManager");
    Component<Timer>("Timer");
    Component<ResourceLoader>("ResourceLoader");
    Component<UITextureManager>("UITextureManager");
    Component<DownloadManager>("DownloadManager");
    Component<HttpClient>("HttpClient");
    CoreHooks::ComposeStartScene();  // the camera rig, the models' updater and what else the layers above add
    auto go = engine::GameObject::Create("GameManager");
    // The child is attached before AddComponent, so the application component finds it in place
    // from the start.
    engine::GameObject::Create(GameManager::kMapRootName)->transform()->SetParent(go->transform(), false);
    go->AddComponent<GameManager>();
  });
}

bool StartScene::Load(bool withConsole) {
  Register(withConsole);
  return engine::SceneManager::LoadScene(kName, engine::LoadSceneMode::Single);
}

}  // namespace QelGame
