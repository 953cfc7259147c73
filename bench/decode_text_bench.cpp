// DecodeText over 1 MiB of GB18030 against ICU's own converter on the same bytes, in the same
// run. DecodeText makes two passes by design (size, then convert), so a ratio near 0.5 is the
// cost of that design, not of overhead; the ICU two-pass line shows that floor.
//
// Prints the throughput of each and "ratio: X" = DecodeText / ICU one-pass.
#include "best_time.h"
#include <unicode/ucnv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lang/text_decoding.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

// Chat lines, notices and settings of the kind the launcher reads: Chinese with ASCII mixed in,
// full-width punctuation, the odd four-byte character.
const char16_t* const kLines[] = {
    u"欢迎使用启动器，请输入账号和密码。Welcome!\n",
    u"服务器 192.168.1.10:8080 正在维护中，预计今晚 22:00 恢复。\n",
    u"[系统] 玩家 Player_01 进入了房间「节奏大师」。\n",
    u"版本 1.0.3 更新内容：修复了若干问题，优化了加载速度（约 30%）。\n",
    u"歡迎使用啟動器，請輸入帳號與密碼。\n",
    u"score=98765 combo=321 rank=S 评价：完美！\n",
    u"𠮷野家的牛丼很好吃😀 — 来自 user@example.com\n",
    u"The quick brown fox jumps over the lazy dog.\n",
};

std::vector<char> MakeGb18030Buffer() {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("gb18030", &status);
  std::vector<char> out;
  out.reserve(kBufferBytes);
  char line[1024];
  for (std::size_t i = 0; out.size() < kBufferBytes; ++i) {
    const std::u16string text = kLines[i % (sizeof kLines / sizeof kLines[0])];
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv, line, sizeof line, text.data(),
                                      static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) std::abort();
    if (out.size() + static_cast<std::size_t>(n) > kBufferBytes) break;
    out.insert(out.end(), line, line + n);
  }
  out.resize(kBufferBytes, ' ');  // whole characters only, padded with ASCII
  ucnv_close(conv);
  return out;
}

double MiBPerSecond(double seconds) {
  return static_cast<double>(kBufferBytes) / (1024.0 * 1024.0) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::vector<char> raw = MakeGb18030Buffer();
  const launcher::Bytes bytes(raw.begin(), raw.end());

  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("gb18030", &status);
  std::u16string target(kBufferBytes, u' ');
  const int32_t expectedUnits = ucnv_toUChars(conv, target.data(), static_cast<int32_t>(target.size()),
                                              raw.data(), static_cast<int32_t>(raw.size()), &status);
  if (U_FAILURE(status)) return 1;
  // The two must agree before their speed means anything.
  if (launcher::DecodeText(bytes, 54936) != std::u16string_view(target.data(), static_cast<std::size_t>(expectedUnits))) {
    std::fprintf(stderr, "DecodeText and ICU disagree\n");
    return 1;
  }

  const auto icuOnePass = [&] {
    UErrorCode st = U_ZERO_ERROR;
    return static_cast<std::size_t>(ucnv_toUChars(conv, target.data(), static_cast<int32_t>(target.size()),
                                                  raw.data(), static_cast<int32_t>(raw.size()), &st));
  };
  const auto icuTwoPass = [&] {
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, nullptr, 0, raw.data(), static_cast<int32_t>(raw.size()), &st);
    std::u16string out(static_cast<std::size_t>(n), u' ');
    st = U_ZERO_ERROR;
    ucnv_toUChars(conv, out.data(), n, raw.data(), static_cast<int32_t>(raw.size()), &st);
    return out.size();
  };
  const auto decodeText = [&] { return launcher::DecodeText(bytes, 54936).size(); };
  const auto decodeTextBasic = [&] { return launcher::DecodeTextBasic(bytes, 54936).size(); };

  // Interleaved rounds, so that a slow spell of the machine hits every candidate alike.
  double icu = 1e9, icu2 = 1e9, dt = 1e9, dtb = 1e9;
  for (int round = 0; round < 3; ++round) {
    icu = std::min(icu, launcher::bench::BestSeconds(icuOnePass, repeats));
    dt = std::min(dt, launcher::bench::BestSeconds(decodeText, repeats));
    icu2 = std::min(icu2, launcher::bench::BestSeconds(icuTwoPass, repeats));
    dtb = std::min(dtb, launcher::bench::BestSeconds(decodeTextBasic, repeats));
  }
  ucnv_close(conv);

  std::printf("buffer: %zu bytes of GB18030, %d UTF-16 units\n", raw.size(), expectedUnits);
  std::printf("ICU ucnv_toUChars, one pass:  %8.1f MiB/s\n", MiBPerSecond(icu));
  std::printf("ICU two-pass (size, convert): %8.1f MiB/s\n", MiBPerSecond(icu2));
  std::printf("DecodeText(buf, 54936):       %8.1f MiB/s\n", MiBPerSecond(dt));
  std::printf("DecodeTextBasic(buf, 54936):  %8.1f MiB/s\n", MiBPerSecond(dtb));
  std::printf("ratio: %.2f\n", icu / dt);
  std::printf("ratio to the ICU two-pass floor: %.2f\n", icu2 / dt);
  return 0;
}
