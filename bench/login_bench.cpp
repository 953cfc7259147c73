// Login latency: from the press of Start (the handler called directly) to the request that
// starts the client (the shell's Execute), against an account server on loopback that accepts
// at once, minus the floor measured in the same run: a plain blocking TCP connect + the same
// request + the same reply to the same server. The difference is what the launcher adds:
// saving the settings, building the request, the event-driven socket, its waits (which sleep
// until the next event), writing version.ini and building the command line. Aim: 1 ms or less.
//
// Then one login against a silent server (it takes the connection and never answers): the
// window thread's processor time over the whole five-second reply wait, against its wall time.
// A wait that sleeps until the next event costs next to nothing there.
//
// Usage: login_bench [rounds]   (median of `rounds`, default 50)
#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include "account/account_requests.h"
#include "app/app_context.h"
#include "config/settings.h"
#include "platform/socket_api.h"
#include "ui/main_window.h"
#include "ui/text_box.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/dialogs.h"
#include "util/shell.h"

namespace {

using namespace launcher;
namespace pf = launcher::platform;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "login_bench: %s\n", what);
  std::exit(1);
}

pf::SocketAddress Loopback(std::uint16_t port) {
  pf::SocketAddress a;
  a.bytes[0] = pf::kAfInet;
  a.bytes[4] = 127;
  a.bytes[7] = 1;
  a.length = 16;
  a.SetPort(port);
  return a;
}

Bytes Acceptance() {
  const std::string address = "10.0.0.2", text = "abc";
  Bytes body = {0x00, 42, 0, 0, 0, 0xA8, 0x16, static_cast<std::uint8_t>(address.size())};
  body.insert(body.end(), address.begin(), address.end());
  body.push_back(static_cast<std::uint8_t>(text.size()));
  body.insert(body.end(), text.begin(), text.end());
  Bytes frame(4 + body.size());
  frame[0] = 0xFF;
  frame[1] = 0x01;
  frame[2] = static_cast<std::uint8_t>(body.size());
  std::copy(body.begin(), body.end(), frame.begin() + 4);
  return frame;
}

bool ReceiveExactly(pf::SocketHandle h, Bytes& into, std::size_t n) {
  while (into.size() < n) {
    if (pf::WaitSocket(h, false, 2000).value != 1) return false;
    std::uint8_t buffer[512];
    const pf::SocketResult r =
        pf::ReceiveSocket(h, buffer, std::min(sizeof buffer, n - into.size()), false);
    if (r.error == pf::kWsaWouldBlock) continue;
    if (r.error != 0 || r.value == 0) return false;
    into.insert(into.end(), buffer, buffer + r.value);
  }
  return true;
}

void SendAll(pf::SocketHandle h, const Bytes& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const pf::SocketResult r = pf::SendSocket(h, data.data() + sent, data.size() - sent);
    if (r.error == pf::kWsaWouldBlock) {
      pf::WaitSocket(h, true, 100);
      continue;
    }
    if (r.error != 0) return;
    sent += static_cast<std::size_t>(r.value);
  }
}

// Accepts each connection, reads one request frame and answers with the acceptance.
class Server {
 public:
  Server() {
    const pf::SocketResult s = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
    if (s.error != 0) Die("no listener");
    listener_ = static_cast<pf::SocketHandle>(s.value);
    if (pf::BindSocket(listener_, Loopback(0)) != 0 || pf::ListenSocket(listener_, 16) != 0)
      Die("no listen");
    pf::SocketAddress own;
    pf::GetLocalAddress(listener_, own);
    port_ = own.Port();
    thread_ = std::thread([this] { Run(); });
  }
  ~Server() {
    stop_ = true;
    thread_.join();
    pf::CloseSocket(listener_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  void Run() {
    const Bytes reply = Acceptance();
    while (!stop_) {
      if (pf::WaitSocket(listener_, false, 10).value != 1) continue;
      const pf::SocketResult a = pf::AcceptSocket(listener_);
      if (a.error != 0) continue;
      const auto h = static_cast<pf::SocketHandle>(a.value);
      Bytes frame;
      if (ReceiveExactly(h, frame, 4) && ReceiveExactly(h, frame, 4 + frame[2] + 256u * frame[3]))
        SendAll(h, reply);
      // The launcher closes first; wait for its end so that no reset races the reply.
      Bytes rest;
      ReceiveExactly(h, rest, 1);
      pf::CloseSocket(h);
    }
  }
  pf::SocketHandle listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// The floor: a plain client with blocking waits.
double PlainExchangeMs(std::uint16_t port, const Bytes& request, std::size_t replySize) {
  const auto start = Clock::now();
  const pf::SocketResult s = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
  if (s.error != 0) Die("no client socket");
  const auto h = static_cast<pf::SocketHandle>(s.value);
  const std::int32_t c = pf::ConnectSocket(h, Loopback(port));
  if (c != 0 && c != pf::kWsaWouldBlock) Die("plain connect failed");
  if (c != 0 && pf::WaitSocket(h, true, 2000).value != 1) Die("plain connect timed out");
  SendAll(h, request);
  Bytes reply;
  if (!ReceiveExactly(h, reply, replySize)) Die("plain reply missing");
  pf::CloseSocket(h);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class SilentBoxes final : public MessageBoxService {
 public:
  std::int32_t Show(const MessageRequest& r) override {
    ++shown;
    std::fprintf(stderr, "login_bench: message box: %s\n",
                 std::string(r.text.begin(), r.text.end()).c_str());
    return IDOK;
  }
  WindowHandle ActiveWindow() override { return nullptr; }
  int shown = 0;
};

class TimedShell final : public ShellService {
 public:
  std::int32_t Open(TextView, std::int32_t) override { return kShellSuccess; }
  std::int32_t Execute(WindowHandle, TextView, TextView, TextView, TextView, std::int32_t,
                       ShellNotes&) override {
    at = Clock::now();
    ++calls;
    return kShellSuccess;
  }
  platform::StartCheck CheckProgram(TextView, TextView) override { return {}; }
  Clock::time_point at;
  int calls = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

  // A throw-away game folder as the current directory and the context's app path.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("login_bench_" + std::to_string(Clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir / "Launcher");
  std::filesystem::create_directories(dir / "appdata/KVL");
  std::filesystem::current_path(dir);
  std::ofstream(dir / "Launcher/launcher-lang.ini", std::ios::binary)
      << "\xEF\xBB\xBF[Default]\r\nlang=0409\r\n[0409]\r\n00000000=English\r\n";
  std::ofstream(dir / "version.txt", std::ios::binary) << "1.2.3\r\n";
  ::setenv("APPDATA", (dir / "appdata").c_str(), 1);

  QApplication app(argc, argv);
  AppContext context;
  context.programEnd = [] {};  // closing the window must not end the run before the clean-up
  InitAppInfo();
  context.appPath = Text(u"") + [&] {
    const std::string p = dir.string() + "/";
    return Text(p.begin(), p.end());
  }();
  OpenLog();
  SilentBoxes boxes;
  TimedShell shell;
  context.boxes = &boxes;
  context.shell = &shell;

  Server server;
  {
    auto* window = new fMain(context);
    window->Form_Load();
    const std::string port = std::to_string(server.Port());
    SetBoxText(window->findChild<QLineEdit*>("txServerIP"), u"127.0.0.1");
    SetBoxText(window->findChild<QLineEdit*>("txServerPort"), Text(port.begin(), port.end()));
    SetBoxText(window->findChild<QLineEdit*>("txID"), u"player");
    SetBoxText(window->findChild<QLineEdit*>("txPwd"), u"secret");
    const Bytes request = BuildLoginRequest(u"1.2.3\r\n", u"player", u"secret");
    const std::size_t replySize = Acceptance().size();

    std::vector<double> launcherMs, floorMs;
    for (int i = 0; i < rounds + 3; ++i) {  // the first rounds warm up and are not counted
      const int before = shell.calls;
      const auto start = Clock::now();
      window->cmStartClient_Click();
      if (shell.calls != before + 1 || boxes.shown != 0) Die("the client was not started");
      const double launcher = std::chrono::duration<double, std::milli>(shell.at - start).count();
      const double plain = PlainExchangeMs(server.Port(), request, replySize);
      if (i >= 3) {
        launcherMs.push_back(launcher);
        floorMs.push_back(plain);
      }
    }
    const double l = Median(launcherMs), f = Median(floorMs);
    std::printf("login_bench: %d rounds, medians: press to client start %.3f ms, plain TCP "
                "connect + request + reply %.3f ms\n",
                rounds, l, f);
    std::printf("login_bench: overhead %.3f ms (aim <= 1 ms), ratio %.1f\n", l - f, l / f);

    // A listener that never accepts: the connection completes in its backlog, the request is
    // taken in, and no reply ever comes.
    const pf::SocketResult silent = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
    if (silent.error != 0) Die("no silent listener");
    const auto silentHandle = static_cast<pf::SocketHandle>(silent.value);
    if (pf::BindSocket(silentHandle, Loopback(0)) != 0 || pf::ListenSocket(silentHandle, 4) != 0)
      Die("no silent listen");
    pf::SocketAddress silentAddress;
    pf::GetLocalAddress(silentHandle, silentAddress);
    const std::string silentPort = std::to_string(silentAddress.Port());
    SetBoxText(window->findChild<QLineEdit*>("txServerPort"),
               Text(silentPort.begin(), silentPort.end()));
    const int boxesBefore = boxes.shown;
    timespec cpuStart{}, cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const auto wallStart = Clock::now();
    window->cmStartClient_Click();
    const double wallMs =
        std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    pf::CloseSocket(silentHandle);
    if (boxes.shown != boxesBefore + 1 || wallMs < 5000) Die("the silent server was not waited on");
    const double cpuMs =
        (cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6;
    std::printf("login_bench: silent server: waited %.0f ms, processor time %.2f ms, ratio %.4f\n",
                wallMs, cpuMs, cpuMs / wallMs);
    window->close();
  }
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
