#include "update/http_client.h"

#include <string>

#include "base/number_text.h"
#include "base/utf.h"
#include "lang/text_decoding.h"
#include "platform/http_transport.h"
#include "update/url_parts.h"
#include "util/app_info.h"
#include "util/activity_log.h"
#include "util/builders.h"

namespace launcher {

namespace {

// The reads the body is collected from, as the Windows client hands them out.
constexpr std::size_t kReadSize = 2048;

std::string AnsiBytes(TextView text) {
  const Bytes bytes = EncodeText(text, 0);
  return std::string(bytes.begin(), bytes.end());
}

// A request line cannot carry blanks, control characters or bytes above 0x7F: those are sent
// percent-encoded, which a server decodes back to the same bytes.
std::string RequestTarget(const std::string& path) {
  std::string out;
  for (const char ch : path) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte >= 0x7F) {
      out.push_back('%');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// Cuts what arrives into reads of exactly kReadSize bytes (the last one shorter) and appends each
// to the builder.
class BlockCollector {
 public:
  explicit BlockCollector(CArrayBuilder& builder, std::vector<std::int32_t>& sizes)
      : builder_(builder), sizes_(sizes) {
    block_.reserve(kReadSize);
  }
  void Take(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, kReadSize - block_.size());
      block_.insert(block_.end(), data, data + n);
      data += n;
      size -= n;
      if (block_.size() == kReadSize) Flush();
    }
  }
  void Flush() {
    if (block_.empty()) return;
    builder_.Append(block_);
    sizes_.push_back(static_cast<std::int32_t>(block_.size()));
    block_.clear();
  }

 private:
  CArrayBuilder& builder_;
  std::vector<std::int32_t>& sizes_;
  Bytes block_;
};

}  // namespace

Text HttpUserAgent() {
  return u"ZE/1.12 (WinINet; Windows; zh-CN) " + GetAppTitle() + u"/" + GetOwnRevisionText();
}

HttpResponse HttpFetch(TextView address, TextView proxy, const std::function<void()>& idle,
                       const HttpLimits& limits) {
  const UrlParts parts = SplitUrl(address);
  HttpResponse response;
  if (parts.Scheme != u"http" && parts.Scheme != u"https") return response;

  platform::HttpTransferRequest request;
  request.scheme = AnsiBytes(parts.Scheme);
  request.host = AnsiBytes(parts.Host);
  request.port = parts.Port;
  request.target = RequestTarget(AnsiBytes(parts.Path));
  request.userAgent = AnsiBytes(HttpUserAgent());
  request.proxy = AnsiBytes(proxy);
  request.connectTimeoutMs = limits.connectTimeoutMs;
  request.totalTimeoutMs = limits.totalTimeoutMs;
  request.maxBodyBytes = limits.maxBodyBytes;

  CArrayBuilder builder;
  BlockCollector collector(builder, response.readSizes);
  const platform::HttpTransferResult result = platform::HttpTransfer(
      request,
      [&collector](const std::uint8_t* data, std::size_t size) {
        collector.Take(data, size);
        return true;
      },
      idle);
  if (!result.completed) {
    // Why there is no answer (a refused redirect, a certificate, a time limit) is for the log.
    WriteLog(u"HttpGet: no answer from " + Text(address) + u": " + FromUtf8(result.error));
    // A cut-off answer is no answer: nothing of it is used.
    response.readSizes.clear();
    return response;
  }
  collector.Flush();
  response.status = result.status;
  response.body = builder.ToArray();
  return response;
}

std::int32_t HttpGet(TextView address, Bytes& body, TextView proxy, const HttpLimits& limits) {
  HttpResponse response = HttpFetch(address, proxy, {}, limits);
  body = std::move(response.body);
  return response.status;
}

}  // namespace launcher
