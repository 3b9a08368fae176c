#pragma once

#include <string>

namespace tavo {

// "tavosetup /status": what is installed, as one JSON object for scripts and configuration
// tools. Read from the machine registry and the files alone: no window, no display, no lock
// of a running setup and no rights beyond reading are needed, and no secret is in it.
//
//   format            1; fields are only ever added
//   setup             {version, file}: this setup file and the version it carries
//   product, sibling  {installed, version, folder, installationRunning, updateRunning}
//   server            the same, and {port, service: {name, registered, state, account,
//                     accountCreatedBySetup}}
//   data              {folder, exists, holdsDatabases, owner, kept}
//
// Unknown values are null (a data folder that only the service account may read says null
// for holdsDatabases). docs/unattended.md describes every field.
std::string SetupStatusJson();

}  // namespace tavo
