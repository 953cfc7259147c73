// Name resolution of CSocket2: GetIPFromHost, GetLocalHostName and AddressToText.
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "net/csocket2.h"
#include "net/winsock_service.h"
#include "platform/code_page.h"
#include "support/kvlapi.h"
#include "util/dialogs.h"

namespace launcher {

namespace {

// The resolver takes ANSI text, as the Windows resolver's narrow entry point does.
std::string AnsiFromText(const Text& text) {
  if (text.empty()) return std::string();
  const auto n = static_cast<std::int32_t>(text.size());
  const std::int32_t size =
      platform::WideCharToMultiByte(platform::kCpAcp, 0, text.data(), n, nullptr, 0);
  std::string out(static_cast<std::size_t>(size), '\0');
  if (size > 0)
    platform::WideCharToMultiByte(platform::kCpAcp, 0, text.data(), n,
                                  reinterpret_cast<std::uint8_t*>(out.data()), size);
  // The resolver reads up to the first zero, as it would from the Windows text.
  return out.substr(0, out.find('\0'));
}

// The numeric form of the address in the slot through the support library, which counts
// families the Windows way (2 and 23); empty when the conversion fails.
Text NumericText(const platform::SocketAddress& address) {
  const bool v6 = address.Family() == platform::kAfInet6;
  char buffer[46] = {};
  const char* text = Kvl().inet_ntop(v6 ? platform::kAfInet6 : platform::kAfInet,
                                     address.AddressBytes(), buffer, v6 ? 46 : 16);
  return text == nullptr ? Text() : TextFromAnsiString(text);
}

constexpr std::size_t kAddressSlots = 11;

}  // namespace

Text CSocket2::GetIPFromHost(const Text& sHost, const Text& sPort, std::int32_t options) {
  addressList_.assign(kAddressSlots, platform::SocketAddress{});
  const std::int32_t family =
      options == 4 ? platform::kAfInet : options == 6 ? platform::kAfInet6 : platform::kAfUnspec;
  const std::string host = AnsiFromText(sHost);
  const platform::ResolveResult found =
      platform::ResolveAddresses(sHost.empty() ? nullptr : &host, AnsiFromText(sPort), family);
  if (found.error != 0) {
    // Reported through the event only; the state stays as it is.
    RaiseError(found.error, u"CSocket2.GetIPFromHost");
    return Text();
  }
  std::size_t n = 0;
  Text result;
  for (const platform::SocketAddress& address : found.addresses) {
    // The list has room for 11; callers use only the first, so the rest are left out.
    if (n == kAddressSlots) break;
    Text text = NumericText(address);
    if (text.empty()) continue;
    if (address.Family() == platform::kAfInet6 && address.ScopeId() >= 1) {
      text += u'%';
      text += DecimalText(address.ScopeId());
    }
    addressList_[n++] = address;
    result += text;
    result += u'\0';
  }
  addressList_.resize(n);
  return result;
}

Text CSocket2::GetLocalHostName() {
  std::string name;
  const std::int32_t code = platform::GetHostName(name);
  if (code != 0) throw LauncherError(code, WinsockErrorText(code), u"CSocket2.GetLocalHostName");
  return TextFromAnsiString(name.c_str());
}

void CSocket2::AddressToText(const platform::SocketAddress& address, std::int32_t& port,
                             Text& text) {
  port = address.Port();
  const Text converted = NumericText(address);
  if (!converted.empty()) text = converted;
  remoteHost_.clear();
}

}  // namespace launcher
