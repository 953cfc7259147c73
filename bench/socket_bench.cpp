// CSocket2 throughput on one loopback connection against a plain non-blocking recv/send loop
// over the same connection, in the same run: 64 MiB received through DataArrival -> GetData,
// and 64 MiB sent through SendData, each as a ratio to the floor (higher is better, 1 = as fast
// as the plain loop). The plain loops use the object's own block sizes (its socket's buffer
// sizes), so the ratio is the cost of the object: notifications through the event queue, the
// receive buffer and the typed copies.
//
// Usage: socket_bench [repeats]   (best of `repeats`, default 5)
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "net/csocket2.h"
#include "platform/socket_api.h"

namespace {

using namespace launcher;
namespace pf = launcher::platform;

constexpr std::size_t kTotal = 64u << 20;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "socket_bench: %s\n", what);
  std::exit(1);
}

// The far end runs on its own thread with blocking calls.
void PeerSend(pf::SocketHandle h, std::size_t total) {
  Bytes block(1u << 20, 0x5A);
  std::size_t done = 0;
  while (done < total) {
    const std::size_t n = std::min(block.size(), total - done);
    const pf::SocketResult r = pf::SendSocket(h, block.data(), n);
    if (r.error != 0) Die("peer send failed");
    done += static_cast<std::size_t>(r.value);
  }
}

void PeerReceive(pf::SocketHandle h, std::size_t total) {
  Bytes block(1u << 20);
  std::size_t done = 0;
  while (done < total) {
    const pf::SocketResult r = pf::ReceiveSocket(h, block.data(), block.size(), false);
    if (r.error != 0 || r.value == 0) Die("peer receive failed");
    done += static_cast<std::size_t>(r.value);
  }
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Counter final : public SocketEvents {
 public:
  CSocket2* socket = nullptr;
  std::size_t received = 0;
  bool sent = false;
  void OnDataArrival(std::int32_t) override {
    Variant data;
    received += static_cast<std::size_t>(socket->GetData(data));
  }
  void OnSendComplete() override { sent = true; }
};

void RunUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // One connection: a raw listener accepts the object's connect.
  const pf::SocketResult ls = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
  if (ls.error != 0) Die("no listener");
  const auto listener = static_cast<pf::SocketHandle>(ls.value);
  pf::SocketAddress any;
  any.bytes[0] = pf::kAfInet;
  any.bytes[4] = 127;
  any.bytes[7] = 1;
  any.length = 16;
  if (pf::BindSocket(listener, any) != 0 || pf::ListenSocket(listener, 1) != 0) Die("no listen");
  pf::SocketAddress own;
  pf::GetLocalAddress(listener, own);

  CSocket2 socket;
  Counter counter;
  counter.socket = &socket;
  socket.SetEventSink(&counter);
  socket.Connect2(Variant(u"127.0.0.1"), Variant::Long(own.Port()));
  const pf::SocketResult accepted = pf::AcceptSocket(listener);
  if (accepted.error != 0) Die("no accept");
  const auto peer = static_cast<pf::SocketHandle>(accepted.value);
  RunUntil([&] { return socket.State() == sckConnected; });
  const pf::SocketHandle h = socket.SocketHandle();
  const auto receiveChunk = static_cast<std::size_t>(socket.ReceiveChunkSize());
  const auto sendChunk = static_cast<std::size_t>(socket.SendChunkSize());

  double floorReceive = 1e9, objectReceive = 1e9, floorSend = 1e9, objectSend = 1e9;
  Bytes scratch(std::max(receiveChunk, sendChunk));
  const Variant payload = Variant::ByteArray(Bytes(kTotal, 0xA5));

  for (int i = 0; i < repeats; ++i) {
    // Receiving: the plain loop.
    floorReceive = std::min(floorReceive, Seconds([&] {
      std::thread sender(PeerSend, peer, kTotal);
      std::size_t got = 0;
      while (got < kTotal) {
        const pf::SocketResult r = pf::ReceiveSocket(h, scratch.data(), receiveChunk, false);
        if (r.error == pf::kWsaWouldBlock) {
          pf::WaitSocket(h, false, 1000);
          continue;
        }
        if (r.error != 0 || r.value == 0) Die("floor receive failed");
        got += static_cast<std::size_t>(r.value);
      }
      sender.join();
    }));
    // Receiving: DataArrival -> GetData.
    objectReceive = std::min(objectReceive, Seconds([&] {
      counter.received = 0;
      std::thread sender(PeerSend, peer, kTotal);
      RunUntil([&] { return counter.received >= kTotal; });
      sender.join();
    }));
    // Sending: the plain loop.
    floorSend = std::min(floorSend, Seconds([&] {
      std::thread receiver(PeerReceive, peer, kTotal);
      const std::uint8_t* data = payload.As<Bytes>().data();
      std::size_t put = 0;
      while (put < kTotal) {
        const pf::SocketResult r = pf::SendSocket(h, data + put, std::min(sendChunk, kTotal - put));
        if (r.error == pf::kWsaWouldBlock) {
          pf::WaitSocket(h, true, 1000);
          continue;
        }
        if (r.error != 0) Die("floor send failed");
        put += static_cast<std::size_t>(r.value);
      }
      receiver.join();
    }));
    // Sending: SendData, finished at SendComplete.
    objectSend = std::min(objectSend, Seconds([&] {
      counter.sent = false;
      std::thread receiver(PeerReceive, peer, kTotal);
      socket.SendData(payload);
      RunUntil([&] { return counter.sent; });
      receiver.join();
    }));
  }

  const auto mib = [](double s) { return static_cast<double>(kTotal) / (1024.0 * 1024.0) / s; };
  std::printf("blocks: receive %zu bytes, send %zu bytes (the socket's buffer sizes)\n",
              receiveChunk, sendChunk);
  std::printf("receive 64 MiB: plain loop %.0f MiB/s, CSocket2 %.0f MiB/s, ratio: %.2f\n",
              mib(floorReceive), mib(objectReceive), floorReceive / objectReceive);
  std::printf("send 64 MiB:    plain loop %.0f MiB/s, CSocket2 %.0f MiB/s, ratio: %.2f\n",
              mib(floorSend), mib(objectSend), floorSend / objectSend);
  socket.CloseSck();
  pf::CloseSocket(peer);
  pf::CloseSocket(listener);
  return 0;
}
