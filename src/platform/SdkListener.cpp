/*
 * Passes answers from the host on to the script callbacks stored in the object's slots. Nearly all
 * answer methods are one call of Fire, which leaves the slot filled, or of FireOnce, which empties
 * it afterwards. Only OnGeneralCallback0 looks inside its data: it parses JSON text, converts the
 * flag through FlagToInt32 (and ParseInt32 for text flags) and fires the general callback when the
 * result is positive. An answer that arrives before its slot is filled is not kept for later.
 */
#include "platform/SdkListener.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "foundation/Logger.h"

namespace QelGame {
namespace {

// Calls a "once" slot's callback, then empties the slot (after the call, so a registration
// made by the callback for its own slot is dropped, and a throwing callback keeps its slot).
template <class D, class... A>
void FireOnce(D& slot, const A&... args) {
  if (!slot) return;
  D callback = slot;  // the slot may be rewritten during the call
  callback(args...);
  slot = nullptr;
}

// The slot stays filled for repeated answers. Calling through a copy lets the callback replace or
// clear its own slot, even through ClearCallbacks, while it runs.
template <class D, class... A>
void Fire(const D& slot, const A&... args) {
  if (!slot) return;
  D callback = slot;
  callback(args...);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal integer with an optional sign and surrounding blanks; anything else fails.
std::int32_t ParseInt32(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) throw std::invalid_argument("Input string was not in a correct format.");
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw std::invalid_argument("Input string was not in a correct format.");
    value = value * 10 + (c - '0');
    // The limit is one above the int32 maximum because the sign is applied later: the digits of
    // "-2147483648" must get through. Testing after each digit also keeps the 64-bit value from
    // overflowing, however long the text is.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
      throw std::overflow_error("Value was either too large or too small for an Int32.");
  }
  if (negative) value = -value;
  // Rejects 2147483648 without a minus sign, the one value the loop lets through that does not
  // fit.
  if (value > std::numeric_limits<std::int32_t>::max())
    throw std::overflow_error("Value was either too large or too small for an Int32.");
  return static_cast<std::int32_t>(value);
}

// The "flag" member as a 32-bit integer: numbers (fractions rounded half to even), decimal
// texts and booleans convert; null reads 0; anything else, or a value out of range, throws.
std::int32_t FlagToInt32(const nlohmann::json& v) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const char* overflow = "Value was either too large or too small for an Int32.";
  switch (v.type()) {
    case nlohmann::json::value_t::number_integer: {
      auto i = v.get<std::int64_t>();
      if (i < kMin || i > kMax) throw std::overflow_error(overflow);
      return static_cast<std::int32_t>(i);
    }
    case nlohmann::json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(kMax)) throw std::overflow_error(overflow);
      return static_cast<std::int32_t>(u);
    }
    case nlohmann::json::value_t::number_float: {
      double d = v.get<double>();
      // Written as a negated range test so that NaN fails too. 2147483647.4 passes and rounds down
      // to the maximum, while 2147483647.5 is refused before the cast.
      if (!(d >= double{kMin} - 0.5 && d < double{kMax} + 0.5)) throw std::overflow_error(overflow);
      double r = std::nearbyint(d);  // the default rounding mode rounds halves to even
      if (r < kMin || r > kMax) throw std::overflow_error(overflow);
      return static_cast<std::int32_t>(r);
    }
    case nlohmann::json::value_t::string:
      return ParseInt32(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    // Zero is a valid conversion here, but OnGeneralCallback0 then refuses it as not positive,
    // just as it does for false.
    case nlohmann::json::value_t::null:
      return 0;
    default:
      throw std::invalid_argument("Unable to cast object of this JSON kind to Int32.");
  }
}

}  // namespace

// Assigning a fresh object resets whatever slots the class declares, so a newly added slot needs
// no line here.
void SdkListener::ClearCallbacks() { *this = SdkListener(); }

void SdkListener::OnLowMemery(double level) { Fire(m_lowMemeryCallback, level); }
void SdkListener::OnOpenCameraResult(const std::string&) {}
void SdkListener::OnOpenAlbumResult(const std::string& result) { FireOnce(m_openAlbumCallback, result); }
void SdkListener::OnCaptureScreenResult(const std::string& result) { FireOnce(m_captureScreenCallback, result); }
void SdkListener::OnBatteryLevelChanged(const std::string& level) { Fire(m_batteryLevelCallback, level); }
void SdkListener::OnBatteryStateChanged(const std::string& state) { Fire(m_batteryStateCallback, state); }
void SdkListener::OnNetworkChanged(const std::string& status) { Fire(m_networkCallback, status); }
void SdkListener::OnScreenRotated(const std::string& ori) { Fire(m_screenRotatedCallback, ori); }
void SdkListener::OnGyroscopeCallBack(const std::string& data) { Fire(m_gyroscopeCallBack, data); }
void SdkListener::OnAccelerometerCallBack(const std::string& data) { Fire(m_accelerometerCallBack, data); }

void SdkListener::OnStartPlayRecordCallBack() {
  // Logged before the slot is looked at, so the answer leaves a trace even when no callback is
  // registered.
  Logger::Log("OnStartPlayRecordCallBack");
  Fire(m_startPlayCallback);
}

void SdkListener::OnStopPlayRecordCallBack() {
  Logger::Log("OnStopPlayRecordCallBack");
  Fire(m_stopPlayCallback);
}

void SdkListener::OnStartRecordCallBack(const std::string& result) {
  Logger::LogFormat("OnStartRecordCallBack: {0}", result);
  FireOnce(m_startRecordCallback, result);
}

void SdkListener::OnStopRecordCallBack() {
  Logger::Log("OnStopRecordCallBack");
  Fire(m_stopRecordCallback);
}

void SdkListener::OnRealStartRecordCallBack(const std::string& result) { Fire(m_realStarCallback, result); }
void SdkListener::OnInit(const std::string& result) { Fire(m_initCallback, result); }
void SdkListener::OnLogin(const std::string& result) { Fire(m_loginCallback, result); }
void SdkListener::OnLogout(const std::string& result) { Fire(m_logoutCallback, result); }
void SdkListener::OnPurchase(const std::string& result) { Fire(m_purchaseCallback, result); }
void SdkListener::OnExtraAPI(const std::string& result) { Fire(m_extraAPICallback, result); }
void SdkListener::OnExitNoUI(const std::string& result) { Fire(m_exitNoUICallback, result); }

// The type is passed on unchecked, so zero and negative values reach the callback here, unlike in
// OnGeneralCallback0.
void SdkListener::OnGeneralCallback(std::int32_t type, const std::string& data) {
  Fire(m_generalCallback, type, data);
}

void SdkListener::OnGeneralCallback0(const std::string& data) {
  if (!m_generalCallback) return;
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // takes the same error path as a missing flag.
  auto json = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object() || !json.contains("flag")) {
    engine::Debug::LogError(kBadGeneralCallbackData);
    return;
  }
  std::int32_t flag = 0;
  // Only the conversion is inside the try block; an exception thrown by the callback itself leaves
  // this method.
  try {
    flag = FlagToInt32(json["flag"]);
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
    engine::Debug::LogError(kBadGeneralCallbackData);
    return;
  }
  // The test sees the converted value: 0.5 rounds to 0 and is refused, while "12" and true pass as
  // 12 and 1.
  if (flag <= 0) {
    engine::Debug::LogError(kBadGeneralCallbackData);
    return;
  }
  Fire(m_generalCallback, flag, data);
}

void SdkListener::QuickFixClient() { throw std::logic_error("SdkListener.QuickFixClient is not implemented"); }

void SdkListener::OnCleanDiskCallback() { FireOnce(m_cleanDiskCallback); }
void SdkListener::OnPushNotifedCallback(const std::string& data) { FireOnce(m_pushNotifedCallback, data); }

}  // namespace QelGame
