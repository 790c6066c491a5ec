// Receives SNMP traps on a port of its own and hands each one to its observer invoker.
#pragma once

#include <cstdint>

#include "devplugin/core/MgcThread.h"
#include "devplugin/net/MgcNetworkAddress.h"
#include "devplugin/snmp/MgsPacketChannel.h"

class IMgsObserver;
class ObserverInvoker;

class TrapSession : public CMgcThread {
public:
    TrapSession() = default;
    ~TrapSession() override;

    // A clone of the receiving socket's local address (owned by the caller); -2 for a null out.
    int get_local_address(IMgcNetworkAddress** out);
    int attach(IMgsObserver* observer);
    int detach(IMgsObserver* observer);
    int run() override;

private:
    friend TrapSession* mgs_create_trap_session(IMgcNetworkAddress::EProtocol, uint16_t, int*);

    CMgsPacketChannel m_channel;
    ObserverInvoker* m_invoker = nullptr;
};

// A trap session listening on the port (0: any free port), its receive thread held until start.
TrapSession* mgs_create_trap_session(IMgcNetworkAddress::EProtocol protocol, uint16_t port, int* status);
