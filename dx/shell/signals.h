// SIGINT and SIGTERM: a request to end, as a closed window is. When the program has not ended
// two seconds later (a frozen X server, a blocked open), the process ends itself.
#pragma once

namespace dx {

// Installs the handlers, once per process (the shell turns SDL's own off).
void dxcatchquitsignals();
// True once SIGINT or SIGTERM has arrived: the pump then ends the program as a close does.
bool dxquitsignalled();
// Whether the message pump can react. While it cannot (before video is up, after the
// tear-down), a quit signal ends the process at once.
void dxsetpumpalive(bool alive);

}  // namespace dx
