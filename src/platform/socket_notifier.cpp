/*
 * Delivers Winsock-style socket notifications (accept, read, write, connect, close) to a
 * SocketWindow as posted Qt events. AsyncSelect makes a socket non-blocking and registers a
 * per-thread Watch with a read and a write QSocketNotifier. The notifier callbacks inspect the
 * socket, post events and advance the watch's phase, and Update enables each notifier only when
 * the phase and the want flags call for it. socket_api re-arms or reshapes a watch through
 * notifier_hooks, so one read or accept event is posted per receive or accept call. Each
 * registration has a generation, checked on delivery to drop events meant for a closed handle.
 */
#include "platform/socket_notifier.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <memory>
#include <unordered_map>

namespace launcher::platform {

namespace {

QEvent::Type NotificationEventType() {
  // The type is registered once, on first use; every notification event carries it.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class NotificationEvent final : public QEvent {
 public:
  NotificationEvent(SocketHandle handle, std::int32_t lParam, std::uint64_t generation)
      : QEvent(NotificationEventType()), handle_(handle), lParam_(lParam), generation_(generation) {}
  SocketHandle handle_;
  std::int32_t lParam_;
  std::uint64_t generation_;  // 0: not tied to one registration
};

}  // namespace

class SocketWindow final : public QObject {
 public:
  explicit SocketWindow(SocketWindowProc procedure) : procedure_(std::move(procedure)) {
    setObjectName(QStringLiteral("SOCKET_WINDOW"));
  }

  bool event(QEvent* e) override;

  void Destroy() {
    // Queued notifications are discarded first, so none reaches an object that is deleted or
    // doomed.
    QCoreApplication::removePostedEvents(this, NotificationEventType());
    if (depth_ > 0) {
      doomed_ = true;  // the procedure on the stack still uses this object
      return;
    }
    delete this;
  }

 private:
  SocketWindowProc procedure_;
  // depth_ counts procedure calls in progress inside event(). doomed_ marks a Destroy that came
  // during one, so deletion waits until the outermost call returns.
  int depth_ = 0;
  bool doomed_ = false;
};

namespace {

// What the socket is doing, as far as notifications are concerned.
enum class Phase { Idle, Connecting, Connected, Listening, Datagram, Failed, Ended };

struct Watch {
  QPointer<SocketWindow> window;
  // mask selects which kFd events Post sends; generation ties posted events to this registration.
  std::int32_t mask = 0;
  std::uint64_t generation = 0;
  Phase phase = Phase::Idle;
  bool readWanted = true;    // re-enabled by a receive or accept call
  bool writeWanted = false;  // set when a send would block
  std::unique_ptr<QSocketNotifier> reader;
  std::unique_ptr<QSocketNotifier> writer;
};

// Notifiers belong to their thread, so each thread watches its own sockets; a socket used on
// another thread (a test's peer, a benchmark's floor) is simply not in this table.
thread_local std::unordered_map<SocketHandle, std::unique_ptr<Watch>> t_watches;
// Shared and atomic, so generations are unique across threads and never 0, which is kept for
// untied events.
std::atomic<std::uint64_t> g_generation{0};

Watch* Find(SocketHandle handle) {
  const auto it = t_watches.find(handle);
  return it == t_watches.end() ? nullptr : it->second.get();
}

void Post(SocketHandle handle, const Watch& w, std::int32_t event, std::int32_t error) {
  // Nothing is posted once the window is gone (the QPointer is null) or when the event is outside
  // the mask.
  if (w.window.isNull() || (w.mask & event) == 0) return;
  // The event goes in the low 16 bits and the error in the high 16, where WSAGETSELECTERROR reads
  // it; for example, error 10061 becomes 10061 << 16 | event.
  const std::int32_t lParam = event | static_cast<std::int32_t>(static_cast<std::uint32_t>(error) << 16);
  QCoreApplication::postEvent(w.window.data(), new NotificationEvent(handle, lParam, w.generation));
}

void Update(Watch& w) {
  const bool readable = w.readWanted && (w.phase == Phase::Connected ||
                                         w.phase == Phase::Listening || w.phase == Phase::Datagram);
  // Writing is watched throughout connecting, since the first writable moment ends the connect;
  // after that, only after a blocked send.
  const bool writable = w.phase == Phase::Connecting ||
                        (w.writeWanted && (w.phase == Phase::Connected || w.phase == Phase::Datagram));
  if (w.reader->isEnabled() != readable) w.reader->setEnabled(readable);
  if (w.writer->isEnabled() != writable) w.writer->setEnabled(writable);
}

int PendingBytes(SocketHandle handle) {
  int n = 0;
  return ::ioctl(handle, FIONREAD, &n) == 0 ? n : 0;
}

void OnReadable(SocketHandle handle) {
  Watch* w = Find(handle);
  if (w == nullptr) return;
  switch (w->phase) {
    case Phase::Listening:
      Post(handle, *w, kFdAccept, 0);
      // Read interest stays off until an accept call re-arms it, so each accept call gets at most
      // one accept event.
      w->readWanted = false;
      break;
    case Phase::Datagram:
      Post(handle, *w, kFdRead, 0);
      w->readWanted = false;
      break;
    case Phase::Connected: {
      if (PendingBytes(handle) > 0) {
        Post(handle, *w, kFdRead, 0);
        w->readWanted = false;
        break;
      }
      // Nothing to read: either the peer has ended the connection, or the wake-up was spurious.
      std::uint8_t probe = 0;
      // The non-blocking one-byte peek tells end of stream (0) from data (>0) without consuming
      // anything.
      const ssize_t r = ::recv(handle, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r > 0) {
        Post(handle, *w, kFdRead, 0);
        w->readWanted = false;
      } else if (r == 0) {
        Post(handle, *w, kFdClose, 0);
        w->phase = Phase::Ended;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Post(handle, *w, kFdClose, WinsockErrorFromErrno(errno));
        w->phase = Phase::Ended;
      }
      break;
    }
    default:
      break;
  }
  Update(*w);
}

void OnWritable(SocketHandle handle) {
  Watch* w = Find(handle);
  if (w == nullptr) return;
  if (w->phase == Phase::Connecting) {
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the non-blocking connect; if getsockopt itself fails, its
    // errno is used as the outcome.
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error == 0) {
      w->phase = Phase::Connected;
      w->readWanted = true;
      w->writeWanted = false;
      Post(handle, *w, kFdConnect, 0);
      // A successful connect is reported as both connect and write, and read interest starts.
      Post(handle, *w, kFdWrite, 0);
    } else {
      w->phase = Phase::Failed;
      Post(handle, *w, kFdConnect, WinsockErrorFromErrno(error));
    }
  } else if (w->writeWanted) {
    w->writeWanted = false;
    Post(handle, *w, kFdWrite, 0);
  }
  Update(*w);
}

// Infers the phase of a socket registered after the fact: datagram, then listening, then
// connected. Anything else, including a connect still under way, is Idle.
Phase PhaseOf(SocketHandle handle) {
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM)
    return Phase::Datagram;
  int listening = 0;
  size = sizeof listening;
  if (::getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0)
    return Phase::Listening;
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0)
    return Phase::Connected;
  return Phase::Idle;
}

Watch& AddWatch(SocketHandle handle, SocketWindow* window, std::int32_t mask, Phase phase) {
  auto w = std::make_unique<Watch>();
  w->window = window;
  w->mask = mask;
  w->generation = ++g_generation;
  w->phase = phase;
  // The notifiers start disabled, and the callbacks capture the handle, not the watch. Each
  // callback looks the watch up through Find and does nothing once the watch is erased.
  w->reader = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
  w->writer = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Write);
  w->reader->setEnabled(false);
  w->writer->setEnabled(false);
  QObject::connect(w->reader.get(), &QSocketNotifier::activated, [handle] { OnReadable(handle); });
  QObject::connect(w->writer.get(), &QSocketNotifier::activated, [handle] { OnWritable(handle); });
  Watch& ref = *w;
  // Assigning over an existing entry destroys the old watch and its notifiers.
  t_watches[handle] = std::move(w);
  Update(ref);
  return ref;
}

}  // namespace

bool SocketWindow::event(QEvent* e) {
  if (e->type() != NotificationEventType()) return QObject::event(e);
  const auto* n = static_cast<const NotificationEvent*>(e);
  // Events still queued for a doomed window are swallowed.
  if (doomed_) return true;
  if (n->generation_ != 0) {
    // A notification from before the socket was closed must not reach a newer socket that got
    // the same handle number.
    const Watch* w = Find(n->handle_);
    if (w == nullptr || w->generation != n->generation_) return true;
  }
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  };
  {
    Depth guard(depth_);
    procedure_(this, kSocketNotifyMessage, n->handle_, n->lParam_);
  }
  // deleteLater, not delete, because this frame is still inside the object's own event().
  if (doomed_ && depth_ == 0) deleteLater();
  return true;
}

SocketWindow* CreateSocketWindow(SocketWindowProc procedure) {
  if (QCoreApplication::instance() == nullptr) return nullptr;
  return new SocketWindow(std::move(procedure));
}

void DestroySocketWindow(SocketWindow* window) {
  if (window != nullptr) window->Destroy();
}

std::int32_t AsyncSelect(SocketHandle handle, SocketWindow* window, std::int32_t mask) {
  // The socket becomes non-blocking even when mask is 0 or window is null, which only removes the
  // watch.
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
    return WinsockErrorFromErrno(errno);
  if (mask == 0 || window == nullptr) {
    t_watches.erase(handle);
    return 0;
  }
  // A repeat call changes only the target and mask, keeping phase, flags and generation, so queued
  // events stay deliverable.
  if (Watch* w = Find(handle)) {
    w->window = window;
    w->mask = mask;
    Update(*w);
    return 0;
  }
  AddWatch(handle, window, mask, PhaseOf(handle));
  return 0;
}

void PostSocketNotification(SocketWindow* window, SocketHandle handle, std::int32_t lParam) {
  // Generation 0 skips the stale-handle check in event(), so the procedure gets this even if the
  // socket has since closed.
  if (window != nullptr)
    QCoreApplication::postEvent(window, new NotificationEvent(handle, lParam, 0));
}

namespace notifier_hooks {

void Received(SocketHandle handle) {
  if (Watch* w = Find(handle); w != nullptr && !w->readWanted) {
    w->readWanted = true;
    Update(*w);
  }
}

void Accepted(SocketHandle listener, SocketHandle accepted) {
  Watch* l = Find(listener);
  if (l == nullptr) return;
  // Re-armed on every accept call, whether or not it succeeded.
  l->readWanted = true;
  Update(*l);
  if (accepted == kInvalidSocket) return;
  // The new connection inherits the listener's selection and, as on Windows, learns at once
  // that it can send.
  Watch& w = AddWatch(accepted, l->window.data(), l->mask, Phase::Connected);
  Post(accepted, w, kFdWrite, 0);
}

void Listening(SocketHandle handle) {
  if (Watch* w = Find(handle)) {
    w->phase = Phase::Listening;
    w->readWanted = true;
    Update(*w);
  }
}

void SendBlocked(SocketHandle handle) {
  if (Watch* w = Find(handle)) {
    w->writeWanted = true;
    Update(*w);
  }
}

bool ConnectStarted(SocketHandle handle, std::int32_t immediateError) {
  Watch* w = Find(handle);
  if (w == nullptr) return false;
  if (immediateError == 0) {
    w->phase = Phase::Connecting;  // the first writable moment tells the outcome
  } else {
    // An immediate failure is still posted as a connect event, so it arrives like a deferred one.
    w->phase = Phase::Failed;
    Post(handle, *w, kFdConnect, immediateError);
  }
  Update(*w);
  return true;
}

// Erasing destroys the notifiers before the descriptor is closed.
void Closing(SocketHandle handle) { t_watches.erase(handle); }

}  // namespace notifier_hooks

}  // namespace launcher::platform
