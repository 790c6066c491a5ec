// Windows Sockets types and constants (64-bit Windows layouts and values). The functions themselves
// are exports of the built-in module "Ws2_32", reached with LoadLibrary and GetProcAddress, as the
// system's code loads them; they are not declared here so that they never meet the C library's
// functions of the same names.
//
// Exports of "Ws2_32" and their Windows signatures:
//   int WSAStartup(WORD, LPWSADATA); int WSACleanup(); int WSAGetLastError();
//   int gethostname(char*, int); HOSTENT* gethostbyname(const char*);
//   INT getaddrinfo(PCSTR, PCSTR, const ADDRINFOA*, PADDRINFOA*); void freeaddrinfo(PADDRINFOA);
//   INT getnameinfo(const SOCKADDR*, int, PCHAR, DWORD, PCHAR, DWORD, INT);
//   char* inet_ntoa(IN_ADDR); ULONG inet_addr(const char*)
//   SOCKET socket(int, int, int); int bind(SOCKET, const SOCKADDR*, int); int closesocket(SOCKET);
//   int getsockname(SOCKET, SOCKADDR*, int*); int connect(SOCKET, const SOCKADDR*, int);
//   int listen(SOCKET, int); SOCKET accept(SOCKET, SOCKADDR*, int*);
//   int sendto(SOCKET, const char*, int, int, const SOCKADDR*, int); int send(SOCKET, const char*, int, int);
//   int recvfrom(SOCKET, char*, int, int, SOCKADDR*, int*); int recv(SOCKET, char*, int, int);
//   int select(int, FD_SET*, FD_SET*, FD_SET*, const TIMEVAL*); int __WSAFDIsSet(SOCKET, FD_SET*);
//   int setsockopt(SOCKET, int, int, const char*, int); int getsockopt(SOCKET, int, int, char*, int*);
//   int ioctlsocket(SOCKET, LONG, ULONG*); USHORT htons(USHORT); USHORT ntohs(USHORT);
//   ULONG htonl(ULONG); ULONG ntohl(ULONG); HOSTENT* gethostbyaddr(const char*, int, int);
//   SERVENT* getservbyname(const char*, const char*)
#pragma once

#include "win/types.h"
#include "win/error.h"

typedef UINT_PTR SOCKET;
typedef USHORT ADDRESS_FAMILY;
// u_long and socklen_t are left out: the C library's headers, which every C++ program meets, give
// those names other types (Windows' u_long is 32 bits, its socklen_t an int).

#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define AF_IPX 6
#define AF_INET6 23
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_INET6 AF_INET6

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3

#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define IPPROTO_IPV6 41

#define NSPROTO_IPX 1000

#define WSAAPI

// Socket options and socket controls.
#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_BROADCAST 0x0020
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define IP_ADD_MEMBERSHIP 12
#define IPV6_ADD_MEMBERSHIP 12
#define FIONREAD 0x4004667FL
#define FIONBIO ((LONG)0x8004667EL)

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE 0xffffffff

#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004
#define AI_NUMERICSERV 0x00000008
#define AI_ALL 0x00000100
#define AI_ADDRCONFIG 0x00000400
#define AI_V4MAPPED 0x00000800

#define NI_NOFQDN 0x01
#define NI_NUMERICHOST 0x02
#define NI_NAMEREQD 0x04
#define NI_NUMERICSERV 0x08
#define NI_DGRAM 0x10
#define NI_MAXHOST 1025
#define NI_MAXSERV 32

// Winsock error codes (WSAGetLastError, and the results of getaddrinfo/getnameinfo).
#define WSA_NOT_ENOUGH_MEMORY 8L
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSATYPE_NOT_FOUND 10109L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L

#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_SERVICE WSATYPE_NOT_FOUND
#define EAI_SOCKTYPE WSAESOCKTNOSUPPORT
#define EAI_NODATA EAI_NONAME

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;
static_assert(sizeof(WSADATA) == 408);

typedef struct in_addr {
    union {
        struct {
            UCHAR s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            USHORT s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
} IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
static_assert(sizeof(IN_ADDR) == 4);

typedef struct in6_addr {
    union {
        UCHAR Byte[16];
        USHORT Word[8];
    } u;
} IN6_ADDR, *PIN6_ADDR, *LPIN6_ADDR;

typedef struct sockaddr {
    ADDRESS_FAMILY sa_family;
    CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
    ADDRESS_FAMILY sin_family;
    USHORT sin_port;
    IN_ADDR sin_addr;
    CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN;
static_assert(sizeof(SOCKADDR_IN) == 16);

typedef struct sockaddr_in6 {
    ADDRESS_FAMILY sin6_family;
    USHORT sin6_port;
    ULONG sin6_flowinfo;
    IN6_ADDR sin6_addr;
    ULONG sin6_scope_id;
} SOCKADDR_IN6, *PSOCKADDR_IN6;
static_assert(sizeof(SOCKADDR_IN6) == 28);

typedef struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    char* ai_canonname;
    struct sockaddr* ai_addr;
    struct addrinfo* ai_next;
} ADDRINFOA, *PADDRINFOA;
static_assert(sizeof(ADDRINFOA) == 48);

typedef struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
static_assert(sizeof(HOSTENT) == 32);

typedef struct servent {
    char* s_name;
    char** s_aliases;
    char* s_proto;
    short s_port;
} SERVENT, *PSERVENT, *LPSERVENT;
static_assert(sizeof(SERVENT) == 32);

// An IPX socket address: network number, node number and socket number, in network byte order.
typedef struct sockaddr_ipx {
    SHORT sa_family;
    CHAR sa_netnum[4];
    CHAR sa_nodenum[6];
    USHORT sa_socket;
} SOCKADDR_IPX, *PSOCKADDR_IPX;
static_assert(sizeof(SOCKADDR_IPX) == 14);

typedef struct sockaddr_storage {
    ADDRESS_FAMILY ss_family;
    CHAR ss_pad1[6];
    LONGLONG ss_align;
    CHAR ss_pad2[112];
} SOCKADDR_STORAGE;
static_assert(sizeof(SOCKADDR_STORAGE) == 128);

typedef struct ip_mreq {
    IN_ADDR imr_multiaddr;
    IN_ADDR imr_interface;
} IP_MREQ;
static_assert(sizeof(IP_MREQ) == 8);

typedef struct ipv6_mreq {
    IN6_ADDR ipv6mr_multiaddr;
    ULONG ipv6mr_interface;
} IPV6_MREQ;
static_assert(sizeof(IPV6_MREQ) == 20);

// The C library already owns the names timeval and fd_set (and the FD_ macros) in every program here,
// so these two go by their Windows type names TIMEVAL and FD_SET only; a set is filled through its two
// fields. Windows' time value has 32-bit fields; its socket set holds up to 64 sockets.
typedef struct qv_win_timeval {
    LONG tv_sec;
    LONG tv_usec;
} TIMEVAL;
static_assert(sizeof(TIMEVAL) == 8);

#define WIN_FD_SETSIZE 64
typedef struct qv_win_fd_set {
    UINT fd_count;
    SOCKET fd_array[WIN_FD_SETSIZE];
} FD_SET;
