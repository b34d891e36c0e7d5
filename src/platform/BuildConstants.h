// Build constants: which mini-game host and which publishing-channel SDK this build is made
// for. Read by the application core, the resource book and the local-file loads. Not
// reachable from Lua.
#pragma once

#include <cstdint>

namespace QelGame {

struct EMinigameType {
  static constexpr std::int32_t None = 0;
  static constexpr std::int32_t Wechat = 1;
  static constexpr std::int32_t Douyin = 2;
  static constexpr std::int32_t Alipay = 3;
  static constexpr std::int32_t Meituan = 4;
  static constexpr std::int32_t Xiaomi = 5;
  static constexpr std::int32_t Oppo = 6;
  static constexpr std::int32_t Vivo = 7;
  static constexpr std::int32_t Huawei = 8;
  static constexpr std::int32_t Honor = 9;
  static constexpr std::int32_t Bilibili = 10;
  static constexpr std::int32_t QQ = 11;
  static constexpr std::int32_t Taobao = 12;

  // This build runs in no mini-game host.
  static constexpr std::int32_t current() { return None; }
};

struct ESdkType {
  static constexpr std::int32_t None = 0;
  // The seven publisher kinds.
  static constexpr std::int32_t Publisher1 = 1;
  static constexpr std::int32_t Publisher2 = 2;
  static constexpr std::int32_t Publisher3 = 3;
  static constexpr std::int32_t Publisher4 = 4;
  static constexpr std::int32_t Publisher5 = 5;
  static constexpr std::int32_t Publisher6 = 6;
  static constexpr std::int32_t Publisher7 = 7;

  static constexpr std::int32_t current() { return Publisher4; }
};

}  // namespace QelGame
