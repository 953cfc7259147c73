// Socket notifications as window messages, the way WSAAsyncSelect delivers them.
//
// A SocketWindow is the hidden notification target: a QObject living on the thread that made
// it. AsyncSelect makes a socket non-blocking and watches it with QSocketNotifier; what the
// watchers see is posted to the window through the Qt event queue as message 0x8001 with
// wParam = socket handle and lParam = event | error << 16, and the window hands each message to
// its procedure. The Windows re-enabling rules hold:
// - read: posted while data is waiting, then not again until the next receive call; a receive
//   that leaves data behind therefore brings another read;
// - write: once after a connect succeeds (and for an accepted connection), later only after a
//   send reported 10035 and the socket can take data again;
// - connect: once, with the connect's error (10061 for a refused connection);
// - accept: for each pending connection, re-enabled by each accept call;
// - close: once, when the peer has ended the connection and everything it sent has been read
//   (error 10054 when it reset the connection).
// Notifications posted before a socket was closed never reach a later socket that happens to
// get the same handle number. A QCoreApplication must exist on the thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/socket_api.h"

namespace launcher::platform {

inline constexpr std::uint32_t kSocketNotifyMessage = 0x8001;

inline constexpr std::int32_t kFdRead = 1;
inline constexpr std::int32_t kFdWrite = 2;
inline constexpr std::int32_t kFdAccept = 8;
inline constexpr std::int32_t kFdConnect = 16;
inline constexpr std::int32_t kFdClose = 32;
inline constexpr std::int32_t kFdAll = kFdRead | kFdWrite | kFdAccept | kFdConnect | kFdClose;

class SocketWindow;
using SocketWindowProc = std::function<std::intptr_t(SocketWindow* window, std::uint32_t message,
                                                     std::intptr_t wParam, std::intptr_t lParam)>;

// Creates the hidden window with its procedure; null when it cannot be made (no application
// object on this thread).
SocketWindow* CreateSocketWindow(SocketWindowProc procedure);
// Destroys the window and drops the messages still queued for it. Safe from inside the window's
// own procedure: the object then goes once that call has returned.
void DestroySocketWindow(SocketWindow* window);

// WSAAsyncSelect: notifications of `mask` for the socket go to the window; mask 0 stops them.
// The socket becomes non-blocking either way. Returns 0 or a Winsock error.
std::int32_t AsyncSelect(SocketHandle handle, SocketWindow* window, std::int32_t mask);

// Posts one notification as the watchers do (for tests of the dispatch path).
void PostSocketNotification(SocketWindow* window, SocketHandle handle, std::int32_t lParam);

// Hooks for the socket calls in socket_api.cpp: they tell the watchers what the program did.
namespace notifier_hooks {
void Received(SocketHandle handle);
void Accepted(SocketHandle listener, SocketHandle accepted);
void Listening(SocketHandle handle);
void SendBlocked(SocketHandle handle);
// Returns true when the socket is watched (the refusal is then posted as a notification).
bool ConnectStarted(SocketHandle handle, std::int32_t immediateError);
void Closing(SocketHandle handle);
}  // namespace notifier_hooks

}  // namespace launcher::platform
