// The owning lists of PDUs (one answer per table row of a walk) and of packets (one answer per agent of
// a broadcast).
#pragma once

#include "devplugin/core/MgcObjectList.h"
#include "devplugin/snmp/MgsPdu.h"
#include "devplugin/snmp/MgsSnmpPacket.h"

using IMgsPduList = IMgcObjectList<IMgsPdu>;
using IMgsSnmpPacketList = IMgcObjectList<IMgsSnmpPacket>;

inline IMgsPduList* mgs_create_pdu_list(int* err) { return mgc_create_object_list<IMgsPdu>(err); }
inline IMgsSnmpPacketList* mgs_create_packet_list(int* err) { return mgc_create_object_list<IMgsSnmpPacket>(err); }
