// What the login and the registration need from the window they run in: the fields the player
// typed, the game version, the settings save, message boxes and the busy pointer. The window
// implements it over its controls; tests implement it with plain values.
#pragma once

#include <cstdint>

#include "account/registration_flow.h"
#include "base/types.h"

namespace launcher {

// The server choice: the server boxes and the network option.
struct ServerFields {
  Text serverIP;      // txServerIP
  Text serverPort;    // txServerPort
  bool ipv6 = false;  // opIPv6 selected
};

// The login boxes.
struct AccountFields {
  Text id;        // txID
  Text password;  // txPwd
};

class AccountView {
 public:
  virtual ~AccountView() = default;

  virtual ServerFields ServerFieldsNow() const = 0;
  virtual AccountFields AccountFieldsNow() const = 0;
  // The registration panel's fields with the server boxes.
  virtual RegistrationInput RegistrationFieldsNow() const = 0;
  // True when the first gender option (male) is selected.
  virtual bool MaleSelected() const = 0;

  // Reads version.txt again (the window shows what it read) and returns the version.
  virtual Text RereadGameVersion() = 0;
  // The version read last; replies are decoded against it.
  virtual Text GameVersion() const = 0;
  // Saves the settings from the fields; raises what the save raises.
  virtual void SaveAccountSettings() = 0;

  // A message box owned by the window; returns the button pressed.
  virtual std::int32_t Tell(TextView text, std::int32_t style) = 0;
  // The busy pointer over the whole application, on while the server is waited on.
  virtual void SetBusyPointer(bool busy) = 0;
  // After a registration: the new ID goes into the login ID box, the password box is emptied.
  virtual void PutNewAccount(TextView id) = 0;
  // The password box takes the cursor.
  virtual void FocusPassword() = 0;
};

}  // namespace launcher
