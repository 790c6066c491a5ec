// DeviceCapabilitiesW and its capability indices: what an application asks a printer driver about the papers,
// bins, resolutions and abilities of a printer, and the success code by which a user-interface plug-in's answer
// replaces the core's.
#pragma once

#include "win/types.h"

#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_COLLATE 22
#define DC_STAPLE 30
#define DC_COLORDEVICE 32
#define DC_NUP 33

// DC_TRUETYPE bits.
#define DCTT_BITMAP 0x00000001
#define DCTT_DOWNLOAD 0x00000002
#define DCTT_SUBDEV 0x00000004

// Element sizes of the list answers: a paper name is 64 characters, a bin name 24, both with the terminator.
#define CCHPAPERNAME 64
#define CCHBINNAME 24

#ifndef S_DEVCAP_OUTPUT_FULL_REPLACEMENT
#define S_DEVCAP_OUTPUT_FULL_REPLACEMENT ((HRESULT)0x0004DC01L)
#endif

// The winspool contract: the printer named pDevice (pPort is not used), the index fwCapability, the output
// array pOutput (null asks for the count only) and an optional DEVMODE whose settings the answer follows.
// Answers the count or the value, or -1 on an unknown printer or index (GetLastError tells which). As on
// Windows, the caller's buffer size is not passed: a caller sizes pOutput from a count question first.
QVPLATFORM_API int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                       const DEVMODEW* pDevMode);
