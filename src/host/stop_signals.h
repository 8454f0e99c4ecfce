// SIGINT, SIGTERM and SIGHUP ask the program to end as after a confirmed quit. The
// handler only sets a flag, which the hosts report through shutdownRequested(); the
// program then unwinds normally, so that every destructor runs and the settings are
// written back.
// A second signal, should the program not be listening, ends the process at once.
#pragma once

namespace host {

void installStopSignals();
bool stopSignalled();

}  // namespace host
