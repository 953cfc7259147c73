/*
 * Process-wide bookkeeping behind every socket object, kept in one never-freed Service.
 * InitiateProcesses and FinalizeProcesses count the objects, so the socket library starts on the
 * first call and stops when the count drops back to zero. Registration records a handle both in
 * parallel handle/object tables, whose freed slots are reused, and in a handle-keyed map. The
 * hidden notification window is made when that map is created and destroyed when it empties.
 * Dispatch routes each notification by scanning the tables. Accepted connections wait in a second
 * map of owned holders until someone takes them.
 */
#include "net/winsock_service.h"

#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "net/csocket2.h"
#include "platform/code_page.h"
#include "platform/socket_notifier.h"

namespace launcher {

namespace {

// The handle and object tables are parallel: slot i of objects belongs to slot i of handles, and
// every change below writes both at the same index.
struct Service {
  // Raised by every InitiateProcesses and lowered by every FinalizeProcesses; started alone says
  // whether the library is running.
  std::int32_t referenceCount = 0;
  bool started = false;
  platform::SocketWindow* window = nullptr;
  // Slots of the handle and object tables; a free slot holds -1 and null.
  std::vector<std::int32_t> handles;
  std::vector<CSocket2*> objects;
  // The socket collection exists only while a socket is registered.
  std::unique_ptr<std::unordered_map<std::int32_t, CSocket2*>> sockets;
  // The accept collection exists only while it holds a connection; it owns its holders.
  std::unique_ptr<std::map<std::int32_t, std::unique_ptr<CSocket2>>> accepts;
  // Only ever incremented, so it counts starts across stop/restart cycles. Two objects created,
  // both destroyed, then one more created gives 2.
  std::int32_t libraryStarts = 0;
};

// Process-wide: the socket library is started once per process and its one hidden window
// serves every socket. Never destroyed: socket objects that live in other static objects may
// still unregister during the program's exit.
Service& S() {
  static auto* service = new Service;
  return *service;
}

// Any message other than the socket notification is answered with 0. For a notification, wParam
// carries the socket handle.
std::intptr_t Dispatch(platform::SocketWindow* window, std::uint32_t message, std::intptr_t wParam,
                       std::intptr_t lParam) {
  if (message != platform::kSocketNotifyMessage) return 0;
  Service& s = S();
  CSocket2* target = nullptr;
  // The object may register and unregister sockets while it runs, so nothing of the tables is
  // held across the call.
  for (std::size_t i = 0; i < s.handles.size(); ++i) {
    if (s.handles[i] == wParam) {
      target = s.objects[i];
      break;
    }
  }
  if (target == nullptr) return 0;  // a late notification for a socket already gone
  try {
    // Only LauncherError is caught here; any other exception leaves Dispatch.
    return target->WndProc(window, message, wParam, lParam);
  } catch (const LauncherError&) {
    return 0;  // a failure inside a notification reaches nobody; State tells the story
  }
}

// Drops the slots themselves, not just their contents, so tableSlots reads 0 afterwards.
void ClearTables(Service& s) {
  s.handles.clear();
  s.objects.clear();
}

}  // namespace

// Every call counts, but only the first starts the library. Three constructors give a count of 3
// and one library start.
std::int32_t InitiateProcesses() {
  Service& s = S();
  ++s.referenceCount;
  if (s.started) return 0;
  s.started = true;
  ++s.libraryStarts;
  const std::int32_t code = platform::StartSocketLibrary();
  if (code != 0) throw LauncherError(code, WinsockErrorText(code), u"mWinsock2.InitiateProcesses");
  return 0;
}

std::int32_t FinalizeProcesses() {
  Service& s = S();
  // before is the count prior to the decrement, so the library stops only on the 1 to 0 step. From
  // 2, the first call just leaves 1 and the second stops the library.
  const std::int32_t before = s.referenceCount--;
  if (!s.started || before != 1) return 0;
  const std::int32_t code = platform::StopSocketLibrary();
  if (code != 0) throw LauncherError(code, WinsockErrorText(code), u"mWinsock2.FinalizeProcesses");
  // The slots are cleared only after the library stopped successfully.
  ClearTables(s);
  s.started = false;
  return 0;
}

bool RegisterSocket(std::int32_t handle, CSocket2* object, bool selectNotifications) {
  Service& s = S();
  // The map's absence marks "no socket registered", so the window and the map are created together
  // here.
  if (!s.sockets) {
    s.window = platform::CreateSocketWindow(&Dispatch);
    if (s.window == nullptr) throw LauncherError(7, u"Out of memory", u"mWinsock2.RegisterSocket");
    s.sockets = std::make_unique<std::unordered_map<std::int32_t, CSocket2*>>();
  }
  bool placed = false;
  // A handle already present in the table takes no second slot; the map insertion below then
  // rejects it.
  for (std::int32_t h : s.handles) placed = placed || h == handle;
  // The first free slot is reused before the tables grow, so tableSlots stays at the peak number
  // of sockets registered at once.
  for (std::size_t i = 0; !placed && i < s.handles.size(); ++i) {
    if (s.handles[i] == platform::kInvalidSocket) {
      s.handles[i] = handle;
      s.objects[i] = object;
      placed = true;
    }
  }
  if (!placed) {
    s.handles.push_back(handle);
    s.objects.push_back(object);
  }
  // AsyncSelect runs before the map entry is made, so a selection failure leaves the table slot
  // filled but the map untouched.
  if (selectNotifications) {
    const std::int32_t code = platform::AsyncSelect(handle, s.window, platform::kFdAll);
    if (code != 0) throw LauncherError(code, WinsockErrorText(code), u"mWinsock2.RegisterSocket");
  }
  // emplace refuses an existing key, which becomes error 457.
  if (!s.sockets->emplace(handle, object).second)
    throw LauncherError(457, u"This key is already associated with an element of this collection",
                        u"mWinsock2.RegisterSocket");
  return true;
}

void UnregisterSocket(std::int32_t handle) {
  Service& s = S();
  for (std::size_t i = 0; i < s.handles.size(); ++i) {
    if (s.handles[i] == handle) {
      // The slot is freed even when the map is absent, so Dispatch stops routing to this object at
      // once.
      s.handles[i] = platform::kInvalidSocket;
      s.objects[i] = nullptr;
      break;
    }
  }
  if (!s.sockets) return;
  s.sockets->erase(handle);
  // With the last socket gone, the tables are emptied and the window destroyed. A later
  // registration starts over with a new window.
  if (!s.sockets->empty()) return;
  s.sockets.reset();
  ClearTables(s);
  platform::DestroySocketWindow(s.window);
  s.window = nullptr;
}

// Changes the object in the table slot and in the map entry together. An unknown handle changes
// neither.
void RepointSocket(std::int32_t handle, CSocket2* object) {
  Service& s = S();
  for (std::size_t i = 0; i < s.handles.size(); ++i) {
    if (s.handles[i] == handle) {
      s.objects[i] = object;
      break;
    }
  }
  if (s.sockets) {
    const auto it = s.sockets->find(handle);
    if (it != s.sockets->end()) it->second = object;
  }
}

bool IsSocketRegistered(std::int32_t handle) {
  const Service& s = S();
  return s.sockets && s.sockets->count(handle) != 0;
}

void AddAcceptHolder(std::int32_t handle) {
  Service& s = S();
  // The holder is an ordinary CSocket2, so its construction counts in InitiateProcesses like any
  // other.
  auto holder = std::make_unique<CSocket2>();
  try {
    holder->Accept2(handle);
  } catch (...) {
    // The holder did not take the connection, so nobody would ever close it.
    platform::CloseSocket(handle);
    // Unregistering here drops the closed handle from the tables and the map.
    UnregisterSocket(handle);
    throw;
  }
  // The map is created lazily. Assigning through operator[] replaces, and so destroys, any holder
  // already stored under the same handle.
  if (!s.accepts) s.accepts = std::make_unique<std::map<std::int32_t, std::unique_ptr<CSocket2>>>();
  (*s.accepts)[handle] = std::move(holder);
}

bool AcceptCollectionContains(std::int32_t handle) {
  const Service& s = S();
  return s.accepts && s.accepts->count(handle) != 0;
}

CSocket2* GetAcceptHolder(std::int32_t handle) {
  const Service& s = S();
  if (!s.accepts) return nullptr;
  const auto it = s.accepts->find(handle);
  return it == s.accepts->end() ? nullptr : it->second.get();
}

std::unique_ptr<CSocket2> TakeAcceptHolder(std::int32_t handle) {
  Service& s = S();
  if (!s.accepts) return nullptr;
  const auto it = s.accepts->find(handle);
  if (it == s.accepts->end()) return nullptr;
  std::unique_ptr<CSocket2> holder = std::move(it->second);
  s.accepts->erase(it);
  // Resetting the emptied map keeps "no map" the only form of an empty accept collection.
  if (s.accepts->empty()) s.accepts.reset();
  return holder;
}

// The taken holder is destroyed at the end of this statement; a missing handle yields null and
// does nothing.
void RemoveAcceptHolder(std::int32_t handle) { TakeAcceptHolder(handle).reset(); }

// Numbers outside this table, including 0, give the default text.
Text WinsockErrorText(std::int32_t number) {
  switch (number) {
    case 10004: return u"Interrupted function call.";
    case 10013: return u"Permission denied.";
    case 10014: return u"Bad address.";
    case 10022: return u"Invalid argument.";
    case 10024: return u"Too many open files.";
    case 10035: return u"Resource temporarily unavailable.";
    case 10036: return u"Operation now in progress.";
    case 10037: return u"Operation already in progress.";
    case 10038: return u"Socket operation on nonsocket.";
    case 10039: return u"Destination address required.";
    case 10040: return u"Message too long.";
    case 10041: return u"Protocol wrong type for socket.";
    case 10042: return u"Bad protocol option.";
    case 10043: return u"Protocol not supported.";
    case 10044: return u"Socket type not supported.";
    case 10045: return u"Operation not supported.";
    case 10046: return u"Protocol family not supported.";
    case 10047: return u"Address family not supported by protocol family.";
    case 10048: return u"Address already in use.";
    case 10049: return u"Cannot assign requested address.";
    case 10050: return u"Network is down.";
    case 10051: return u"Network is unreachable.";
    case 10052: return u"Network dropped connection on reset.";
    case 10053: return u"Software caused connection abort.";
    case 10054: return u"Connection reset by peer.";
    case 10055: return u"No buffer space available.";
    case 10056: return u"Socket is already connected.";
    case 10057: return u"Socket is not connected.";
    case 10058: return u"Cannot send after socket shutdown.";
    case 10060: return u"Connection timed out.";
    case 10061: return u"Connection refused.";
    case 10065: return u"No route to host.";
    case 10067: return u"Too many processes.";
    case 10091: return u"Network subsystem is unavailable.";
    case 10092: return u"Winsock.dll version out of range.";
    case 10093: return u"Successful WSAStartup not yet performed.";
    case 11001: return u"Host not found.";
    case 11002: return u"Nonauthoritative host not found.";
    case 11003: return u"This is a nonrecoverable error.";
    case 11004: return u"Valid name, no data record of requested type.";
    default: return u"Unknown error.";
  }
}

// Two passes: the first call, with a null destination, only counts the UTF-16 units; the second
// fills a buffer of that size. A failed count returns 0, which leaves the text empty.
Text TextFromAnsiString(const char* bytes) {
  if (bytes == nullptr) return Text();
  const std::size_t length = std::strlen(bytes);
  if (length == 0) return Text();
  const auto* src = reinterpret_cast<const std::uint8_t*>(bytes);
  const auto n = static_cast<std::int32_t>(length);
  const std::int32_t units = platform::MultiByteToWideChar(platform::kCpAcp, 0, src, n, nullptr, 0);
  Text out(static_cast<std::size_t>(units), u'\0');
  if (units > 0) platform::MultiByteToWideChar(platform::kCpAcp, 0, src, n, out.data(), units);
  return out;
}

// The window exists only while some socket is registered, so with none registered nothing is
// posted.
bool PostSocketMessage(std::int32_t wParam, std::int32_t lParam) {
  Service& s = S();
  if (s.window == nullptr) return false;
  platform::PostSocketNotification(s.window, wParam, lParam);
  return true;
}

// The counts are read from the tables as they stand; an absent map reads as 0.
WinsockServiceState GetWinsockServiceState() {
  const Service& s = S();
  WinsockServiceState state;
  state.referenceCount = s.referenceCount;
  state.started = s.started;
  state.messageWindow = s.window != nullptr;
  state.tableSlots = static_cast<std::int32_t>(s.handles.size());
  state.registeredSockets = s.sockets ? static_cast<std::int32_t>(s.sockets->size()) : 0;
  state.pendingAccepts = s.accepts ? static_cast<std::int32_t>(s.accepts->size()) : 0;
  state.libraryStarts = s.libraryStarts;
  return state;
}

}  // namespace launcher
