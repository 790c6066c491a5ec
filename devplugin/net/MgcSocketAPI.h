// The socket and IP-helper functions, reached through process-wide tables filled by name from the system
// libraries at run time: the plug-in links neither library, so a system without one of them still loads
// it and answers "cannot load" only where a network call is made.
#pragma once

#include "win/module.h"
#include "win/winsock.h"

namespace NMgcSocketAPI {

// One pointer per function, in the order they are resolved. The first 29 are required; the last three
// (the address-information functions) may be missing, which selects the older network service.
struct Functions {
    int(WSAAPI* WSAStartup)(WORD, LPWSADATA);
    int(WSAAPI* WSACleanup)();
    int(WSAAPI* WSAGetLastError)();
    SOCKET(WSAAPI* socket)(int, int, int);
    int(WSAAPI* bind)(SOCKET, const sockaddr*, int);
    USHORT(WSAAPI* htons)(USHORT);
    USHORT(WSAAPI* ntohs)(USHORT);
    int(WSAAPI* getsockname)(SOCKET, sockaddr*, int*);
    int(WSAAPI* gethostname)(char*, int);
    hostent*(WSAAPI* gethostbyname)(const char*);
    int(WSAAPI* getsockopt)(SOCKET, int, int, char*, int*);
    int(WSAAPI* setsockopt)(SOCKET, int, int, const char*, int);
    ULONG(WSAAPI* inet_addr)(const char*);
    char*(WSAAPI* inet_ntoa)(in_addr);
    int(WSAAPI* sendto)(SOCKET, const char*, int, int, const sockaddr*, int);
    int(WSAAPI* recvfrom)(SOCKET, char*, int, int, sockaddr*, int*);
    int(WSAAPI* select)(int, FD_SET*, FD_SET*, FD_SET*, const TIMEVAL*);
    int(WSAAPI* closesocket)(SOCKET);
    hostent*(WSAAPI* gethostbyaddr)(const char*, int, int);
    servent*(WSAAPI* getservbyname)(const char*, const char*);
    ULONG(WSAAPI* htonl)(ULONG);
    ULONG(WSAAPI* ntohl)(ULONG);
    int(WSAAPI* connect)(SOCKET, const sockaddr*, int);
    int(WSAAPI* listen)(SOCKET, int);
    int(WSAAPI* ioctlsocket)(SOCKET, LONG, ULONG*);
    int(WSAAPI* recv)(SOCKET, char*, int, int);
    int(WSAAPI* send)(SOCKET, const char*, int, int);
    SOCKET(WSAAPI* accept)(SOCKET, sockaddr*, int*);
    int(WSAAPI* WSAFDIsSet)(SOCKET, FD_SET*);
    int(WSAAPI* getaddrinfo)(const char*, const char*, const addrinfo*, addrinfo**);
    int(WSAAPI* getnameinfo)(const sockaddr*, int, char*, DWORD, char*, DWORD, int);
    void(WSAAPI* freeaddrinfo)(addrinfo*);
};

// The table; valid only after load() (or a start-up) answered 0.
const Functions& api();

// Fills the table from a loaded library: 0, or -1 when a required function (or an optional one for a
// reason other than its absence) cannot be resolved.
int set_api(HMODULE library);
// 0 when the table is ready; -10 when neither socket library loads; the code of set_api.
int load();
bool is_ws2_available();
// Loads the table if needed, then starts Windows Sockets 1.1 / 2.2: 0, the loading code, or -1.
int startup_v1();
int startup_v2();
void cleanup();
bool is_loaded();
// Frees the kept library and empties the table (the next use loads it again). Registered by a start-up
// step of the library, so it runs when the plug-in is unloaded.
void release();

}  // namespace NMgcSocketAPI

namespace NMgcIpHelpAPI {

// The adapter functions are kept untyped: only the adapter Parts call them, with their own signatures.
struct Functions {
    FARPROC GetBestInterfaceEx;
    FARPROC GetAdaptersInfo;
    FARPROC GetAdaptersAddresses;
};

const Functions& api();
int set_api(HMODULE library);  // always 0; a missing function leaves its entry null
int load();                    // 0, or -10 when "iphlpapi.dll" does not load
bool is_loaded();
// Frees the kept library and empties the table; registered by a start-up step like the socket one.
void release();

}  // namespace NMgcIpHelpAPI

// Scoped Windows Sockets start-up: the constructor starts (status 0 or the failure), the destructor
// cleans up only when that start-up succeeded, so start-ups and clean-ups always pair.
class CMgcWinsock1Startup {
public:
    explicit CMgcWinsock1Startup(int* status);
    ~CMgcWinsock1Startup();
    CMgcWinsock1Startup(const CMgcWinsock1Startup&) = delete;
    CMgcWinsock1Startup& operator=(const CMgcWinsock1Startup&) = delete;

private:
    bool m_started;
};

class CMgcWinsock2Startup {
public:
    explicit CMgcWinsock2Startup(int* status);
    ~CMgcWinsock2Startup();
    CMgcWinsock2Startup(const CMgcWinsock2Startup&) = delete;
    CMgcWinsock2Startup& operator=(const CMgcWinsock2Startup&) = delete;

private:
    bool m_started;
};

// Library loading. Mode 1: LoadLibraryA; mode 2: LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH;
// any other mode: the first, then the second. A null name gives null.
HMODULE mgc_load_library(const char* fileName, int mode);
// Mode 0: FreeLibrary and its result; other modes free nothing and answer 0.
int mgc_free_library(HMODULE module, int mode);

// The module functions the loaders use. Tests put in their own to make a library or function missing
// or to stand in for a transport this system lacks; null restores the platform's functions. Setting it
// forgets the loaded tables (without freeing them), so that the next call loads again.
struct MgcModuleFunctions {
    HMODULE (*load_library)(LPCSTR name);
    HMODULE (*load_library_ex)(LPCSTR name, HANDLE file, DWORD flags);
    FARPROC (*get_proc_address)(HMODULE module, LPCSTR name);
    BOOL (*free_library)(HMODULE module);
};
void mgc_set_module_functions(const MgcModuleFunctions* functions);
