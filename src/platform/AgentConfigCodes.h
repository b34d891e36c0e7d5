// Integer keys the scripts pass to the host as `flag` of ExtraAPI, GetExtraKey and general
// callbacks. The framework reads none of them. (Extra key 1010, the publishing SDK's version,
// is read by SDKManager::GetSDKVersion and is not listed here.)
#pragma once

#include <cstdint>

namespace QelGame {

// Named int32 constants with no state and no behaviour, usable at compile time without an
// instance. Their type matches the flag parameter of ExtraAPI and GetExtraKey in ISdkApi, so a
// constant fits there without conversion. The numbers are an agreement between scripts and host:
// changing one here changes neither of those sides, and a new key needs a number not yet taken,
// 1010 included.
struct AgentConfigCodes {
  static constexpr std::int32_t SDK_OPEN_CUSTOMER_SERVICE = 110;
  static constexpr std::int32_t SDK_REPORT_SCENE = 111;
  static constexpr std::int32_t CHANNEL_VAR_APP_ID = 999;
  static constexpr std::int32_t CHANNEL_VAR_CHANNEL_ID = 1001;
  // The numbering has holes from here on (1012 to 1014, 1016 and 1017), so a range check cannot
  // tell whether a number is a listed key.
  static constexpr std::int32_t EXTRA_KEY_HIDE_CP_PRIVACY = 1011;
  static constexpr std::int32_t EXTRA_KEY_BEHAVIOR_REPORT = 1015;
  static constexpr std::int32_t EXTRA_KEY_REQUIRE_PRIVACY_AUTH = 1018;
  static constexpr std::int32_t GET_LAUNCH_OPTION_SCENE = 1019;
  static constexpr std::int32_t GET_GAME_CLUB_DATA = 1020;
  static constexpr std::int32_t WX_LOGIN = 1021;
  static constexpr std::int32_t GAME_CLUB_BUTTON_CREATE = 1022;
  static constexpr std::int32_t GAME_CLUB_BUTTON_DESTROY = 1023;
  static constexpr std::int32_t GET_MENU_BUTTON_CLIENT_RECT = 1024;
  static constexpr std::int32_t EXTRA_KEY_INIT_SUBSCRIBE = 1025;
  static constexpr std::int32_t EXTRA_KEY_SHOW_SUBSCRIBE = 1026;
  static constexpr std::int32_t EXTRA_KEY_REG_ON_TOUCH_END = 1027;
  static constexpr std::int32_t EXTRA_KEY_UNREG_ON_TOUCH_END = 1028;
  static constexpr std::int32_t EXTRA_KEY_GET_SETTING = 1029;
  static constexpr std::int32_t EXTRA_KEY_GET_FLOAT_CONFIG = 1030;
  // The numbers jump from 1030 to 1041 here and then run without a gap to 1054. That 1031 to 1040
  // have no name in this table does not show that the host leaves them unused.
  static constexpr std::int32_t EXTRA_KEY_CHECK_SHORTCUT = 1041;
  static constexpr std::int32_t EXTRA_KEY_ADD_SHORTCUT = 1042;
  static constexpr std::int32_t EXTRA_KEY_CHECK_SIDEBAR = 1043;
  static constexpr std::int32_t EXTRA_KEY_ADD_SIDEBAR = 1044;
  static constexpr std::int32_t EXTRA_KEY_CHECK_FEED = 1045;
  static constexpr std::int32_t EXTRA_KEY_SUBSCRIBE_FEED = 1046;
  static constexpr std::int32_t EXTRA_KEY_STORE_FEED_DATA = 1047;
  static constexpr std::int32_t EXTRA_KEY_GET_FEED_DATA = 1048;
  static constexpr std::int32_t EXTRA_KEY_FEED_STATUS_CHANGE = 1049;
  static constexpr std::int32_t EXTRA_KEY_CREATE_REWARDED_VIDEO_AD = 1050;
  static constexpr std::int32_t EXTRA_KEY_SHOW_REWARDED_VIDEO_AD = 1051;
  static constexpr std::int32_t EXTRA_KEY_CREATE_INTERSTITIAL_AD = 1052;
  static constexpr std::int32_t EXTRA_KEY_SHOW_INTERSTITIAL_AD = 1053;
  static constexpr std::int32_t EXTRA_KEY_MSG_CHECK = 1054;
  // Far above the other values, so it cannot be mistaken for one of them, such as 1027 or 1028.
  static constexpr std::int32_t GCALLBACK_ON_TOUCH_END = 10003;
};

}  // namespace QelGame
