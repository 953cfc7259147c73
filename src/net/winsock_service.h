// mWinsock2: the process-wide service beneath every CSocket2. It counts the socket objects
// (starting the socket library with the first and stopping it with the last), maps socket
// handles to the objects that own them, owns the hidden window that receives every socket
// notification and hands each to the owning object, keeps the accepted connections that no
// object has taken yet, and supplies the texts of the Winsock error numbers.
//
// Everything runs on the user-interface thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>

#include "base/types.h"

namespace launcher {

class CSocket2;

// Reference counting by CSocket2's constructor and destructor: 0, or a failure code (raised).
std::int32_t InitiateProcesses();
std::int32_t FinalizeProcesses();

// Registers a socket with its object; with selectNotifications its read, write, accept,
// connect and close notifications (mask 59) go to the hidden window, which is made with the
// first registration. Raises 7 when the window cannot be made, the Winsock error when the
// selection fails and 457 when the handle is registered already. Returns true.
bool RegisterSocket(std::int32_t handle, CSocket2* object, bool selectNotifications);
// Forgets a closed socket; the hidden window goes with the last registration.
void UnregisterSocket(std::int32_t handle);
// Makes the registration of handle refer to another object.
void RepointSocket(std::int32_t handle, CSocket2* object);
bool IsSocketRegistered(std::int32_t handle);

// The accept collection: connections accepted by a listening socket, each held by a hidden
// CSocket2 until an object takes it with Accept2.
void AddAcceptHolder(std::int32_t handle);
bool AcceptCollectionContains(std::int32_t handle);
CSocket2* GetAcceptHolder(std::int32_t handle);
// Removes the entry and hands its holder to the caller.
std::unique_ptr<CSocket2> TakeAcceptHolder(std::int32_t handle);
// Removes the entry and releases its holder.
void RemoveAcceptHolder(std::int32_t handle);

// "Connection refused." for 10061; "Unknown error." for a number outside the table.
Text WinsockErrorText(std::int32_t number);
// Text from a zero-terminated byte string in the system's ANSI code page.
Text TextFromAnsiString(const char* bytes);

// Posts a notification to the hidden window as the watchers do; false when there is none.
bool PostSocketMessage(std::int32_t wParam, std::int32_t lParam);

// What the service holds now, for diagnostics and tests.
struct WinsockServiceState {
  std::int32_t referenceCount = 0;
  bool started = false;
  bool messageWindow = false;
  std::int32_t tableSlots = 0;       // slots in the handle table (free ones included)
  std::int32_t registeredSockets = 0;
  std::int32_t pendingAccepts = 0;
  std::int32_t libraryStarts = 0;    // how often the socket library was started
};
WinsockServiceState GetWinsockServiceState();

}  // namespace launcher
