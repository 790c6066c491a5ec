// What the two halves of the built-in module "Ws2_32" share: Winsock.cpp holds start-up and the name
// and address services, WinsockSockets.cpp the socket functions.
#pragma once

#include <vector>

#include "qvplatform/Modules.h"

namespace qvp::ws2 {

// True after a WSAStartup that was not cleaned up; else sets WSANOTINITIALISED.
bool Started();
// The socket functions' exports, joined to the module's table at registration.
std::vector<BuiltinExport> SocketExports();

}  // namespace qvp::ws2
