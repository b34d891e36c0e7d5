// The typed download handlers of the web request (WebRequest.h): they make their object from the
// whole body when the request succeeds. Complete runs on the main thread, like every handler hook,
// since it makes engine objects.
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Debug.h"
#include "engine/Texture.h"
#include "engine/WebRequest.h"

namespace engine {

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle() = default;

Ref<AssetBundle> DownloadHandlerAssetBundle::assetBundle() const { return Ref<AssetBundle>(bundle_); }

bool DownloadHandlerAssetBundle::Complete() {
  auto bundle = AssetBundle::LoadFromMemory(std::span<const std::uint8_t>(data()));
  if (!bundle) {
    SetError("The downloaded data is not a loadable AssetBundle");
    return false;
  }
  bundle_ = bundle.shared();
  return true;
}

DownloadHandlerTexture::~DownloadHandlerTexture() = default;

Ref<Texture2D> DownloadHandlerTexture::texture() const { return Ref<Texture2D>(texture_); }

bool DownloadHandlerTexture::Complete() {
  auto tex = DecodeTexture("", data(), !readable_);
  if (!tex) {
    SetError("The downloaded data is not a PNG or JPEG image");
    return false;
  }
  texture_ = tex.shared();
  return true;
}

DownloadHandlerAudioClip::~DownloadHandlerAudioClip() = default;

Ref<AudioClip> DownloadHandlerAudioClip::audioClip() const { return Ref<AudioClip>(clip_); }

bool DownloadHandlerAudioClip::Complete() {
  clip_ = AudioClip::FromEncodedData("", data().size()).shared();
  return true;
}

}  // namespace engine
