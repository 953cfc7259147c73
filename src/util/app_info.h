// Where the launcher runs and what it is (modules mAPI and mFSO): the application information
// filled once at start, the application title, and the process environment.
#pragma once

#include "base/types.h"
#include "util/version_info.h"

namespace launcher {

struct AppInfo {
  Text ExePath;  // the running executable, as the system reports it
  Text ExeDir;   // ExePath up to and including its last separator ("/" on Linux)
  VersionRecord OwnVersion;
};

// Fills the application information; called once at the very start.
void InitAppInfo();
// The information as filled (empty before InitAppInfo).
const AppInfo& GetAppInfo();

Text GetAppDir();           // ExeDir
Text GetOwnVersionText();   // "1.4.0.83"
Text GetOwnRevisionText();  // the fourth part of the own file version, in decimal
Text GetAppTitle();         // "Launcher", the default caption of every message box

// The process environment: a missing variable reads as empty text; setting one affects this
// process and the children it starts afterwards; "%NAME%" references expand by the Windows rules
// (a reference to a missing variable stays as written).
Text GetEnv(TextView name);
void SetEnv(TextView name, TextView value);
Text ExpandEnv(TextView text);

}  // namespace launcher
