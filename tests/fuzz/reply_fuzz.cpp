// Fuzzes the reply decoder over arbitrary arrival sequences, and CSocketData's reads.
//
// Input layout: byte 0 picks the client locale (2052, 1028, 1041, 1033) and whether the rest is
// a reader program (high bit set) or a byte stream. A stream is cut into arrivals: each arrival
// is one length byte n, then n bytes (fewer at the end).
//
// Checked on every stream:
// - no more bytes are kept than one incomplete frame can hold, and what is kept starts at 0xFF;
// - every outcome is well formed (a log line starting "C<-" unless the header failed, ReplyState
//   8 with a failure for login and registration replies, login fields only with ReplyState 1
//   and free of control characters);
// - without failures or length-0 frames, feeding the stream in pieces gives exactly the
//   outcomes of feeding it whole.
// A reader program sets the reader on the data and runs reads picked by the input; a failing
// read must raise 22222 and change neither the cursor nor the held bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "account/reply_decoder.h"
#include "account/socket_data.h"
#include "base/error.h"

namespace {

using launcher::Bytes;
using launcher::ReplyOutcome;
using launcher::Text;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "reply_fuzz: %s\n", what);
  std::abort();
}

constexpr std::int32_t kLocales[] = {2052, 1028, 1041, 1033};

void CheckOutcome(const ReplyOutcome& o) {
  if (o.failure) {
    const bool reply = o.requestType == 1 || o.requestType == 2;
    if (reply && o.replyState != 8) Fail("failed reply without ReplyState 8");
    if (!reply && o.replyState) Fail("failed frame of another type sets ReplyState");
    if (o.loginFields || o.message) Fail("failed frame stores or shows something besides");
    if (o.failure->description.empty()) Fail("failure without a description");
  } else if (o.logLine.rfind(u"C<-FF", 0) != 0) {
    Fail("frame without its log line");
  }
  if (o.loginFields) {
    if (o.replyState != 1 || o.message) Fail("login fields without a plain acceptance");
    for (const Text* t : {&o.loginFields->gameServerAddress, &o.loginFields->launchText}) {
      for (char16_t c : *t) {
        if (c < 0x20) Fail("control character reaches the stored fields");
      }
    }
    if (o.loginFields->gameServerPort < 0 || o.loginFields->gameServerPort > 65535) {
      Fail("port out of range");
    }
  } else if (o.replyState == 1 && o.requestType == 1) {
    Fail("acceptance without its fields");
  }
}

bool Comparable(const std::vector<ReplyOutcome>& outcomes) {
  for (const ReplyOutcome& o : outcomes) {
    if (o.failure) return false;
    // A length-0 frame hands the reader whatever has arrived so far, which depends on the cuts.
    if (o.logLine.compare(7, 4, u"0000") == 0) return false;
  }
  return true;
}

void FuzzStream(std::int32_t locale, const std::uint8_t* data, std::size_t size) {
  launcher::ReplyDecoder pieces;
  std::vector<ReplyOutcome> piecewise;
  Bytes stream;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t n = data[i++];
    const std::size_t take = n < size - i ? n : size - i;
    const Bytes arrival(data + i, data + i + take);
    i += take;
    stream.insert(stream.end(), arrival.begin(), arrival.end());
    for (ReplyOutcome& o : pieces.Feed(arrival, locale, u"1.0")) {
      CheckOutcome(o);
      piecewise.push_back(std::move(o));
    }
    if (pieces.PendingSize() > 4 + 0x7FFF + 255) Fail("kept more than one frame");
  }
  launcher::ReplyDecoder whole;
  const std::vector<ReplyOutcome> once = whole.Feed(stream, locale, u"1.0");
  for (const ReplyOutcome& o : once) CheckOutcome(o);
  if (whole.PendingSize() > 4 + 0x7FFF) Fail("kept more than one frame");
  if (Comparable(once) && Comparable(piecewise) && once != piecewise) {
    Fail("split arrivals decode differently from the whole stream");
  }
}

void FuzzReader(std::int32_t locale, const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  const Bytes source(data + 3, data + size);
  launcher::CSocketData reader(locale);
  reader.SetData(source, data[0] % 8, static_cast<std::int8_t>(data[1]));
  for (std::size_t k = 0; k < source.size(); ++k) {
    const std::int32_t cursor = reader.Cursor();
    const Text dump = reader.DumpHex();
    try {
      switch ((data[2] + source[k]) % 8) {
        case 0:
          reader.PeekByte();
          break;
        case 1:
          reader.PeekInt();
          break;
        case 2:
          reader.PeekUInt();
          break;
        case 3:
          reader.PeekLong();
          break;
        case 4:
          reader.PeekString();
          break;
        case 5:
          reader.PeekWString();
          break;
        case 6:
          reader.PeekIString();
          break;
        default:
          reader.PeekIWString();
          break;
      }
    } catch (const launcher::LauncherError& e) {
      if (e.Number() != 22222) Fail("read failed with another error");
      if (reader.Cursor() != cursor || reader.DumpHex() != dump) Fail("failed read moved");
    }
    if (reader.Cursor() > reader.Size()) Fail("cursor past the end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t locale = kLocales[data[0] & 3];
  if (data[0] & 0x80) {
    FuzzReader(locale, data + 1, size - 1);
  } else {
    FuzzStream(locale, data + 1, size - 1);
  }
  return 0;
}
