// Every process-wide state the application core and the layers below it keep, back to a fresh
// process (the core tests and the launch benchmark run many launches in one process).
#pragma once

#include "core/CoreHooks.h"
#include "core/GameManager.h"
#include "core/LaunchHandler.h"
#include "core/LoadingView.h"
#include "core/Localization.h"
#include "core/PluxoHelper.h"
#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Hotfix.h"
#include "foundation/Logger.h"
#include "host/AndroidHost.h"
#include "native/PackSettings.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetworkConfig.h"
#include "platform/AndroidPlugin.h"
#include "platform/PlatformHooks.h"
#include "platform/SDKManager.h"
#include "platform/SoundManager.h"
#include "platform/WindowStateManager.h"
#include "resources/AssetCollector.h"
#include "resources/LoaderCache.h"
#include "resources/LoaderPriority.h"
#include "resources/NativeCache.h"
#include "resources/ResourceFileBook.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceSeams.h"
#include "ui/UIState.h"

namespace coretest {

// Puts the process-wide state back by calling each layer's own reset in one fixed sequence, from
// the engine up to the UI. The calls are not guarded, so one that throws leaves the later ones
// undone. EnnixProxyTest runs it before a test builds its objects and again after the script
// environment is gone. A new static in these layers needs its reset added here, or its value
// carries over into the next test of the same process.
inline void ResetStatics() {
  using namespace QelGame;

    engine::Engine::ResetForTests();
    engine::ThreadPool::SetInline(false);
    // Drops replacements such as the GameManager start slot that DriveTest fills; one left set
    // would change the next launch.
    HotfixSlotBase::ClearAll();
    PluxoHelper::ResetForTests();
    GameManager::ResetForTests();
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    // Set after the logger's reset, so Info holds whatever level that reset leaves.
    Logger::set_logLevel(LogLevel::Info);
    LoaderCache::ResetForTests();
    LoaderPriority::ResetForTests();
    ResourceFileBook::ResetForTests();
    ResourceSeams::ResetForTests();
    AssetCollector::ClearCollection();
    NativeCache::ResetForTests();
    ResourceManager::ResetForTests();
    DownloadManager::ResetStaticsForTests();
    DownloadHelper::ResetForTests();
    NetworkConfig::ResetForTests();
    SDKManager::ResetForTests();
    SoundManager::ResetForTests();
    WindowStateManager::ResetForTests();
    PlatformHooks::ResetForTests();
    AndroidPlugin::ResetForTests();
    host::AndroidHost::ResetForTests();
    native::PackSettings::Reset();
    Localization::Clear();
    LoadingView::ResetForTests();
    LaunchHandler::s_onAlert = nullptr;
    // DriveTest's hooks capture the fixture, so they must not outlive the test that set them.
    CoreHooks::ResetForTests();
    ui::ResetForTests();
}

}  // namespace coretest
