// Network printers: a kind-2 device name "socket://HOST[:PORT]" is a raw TCP connection, the
// AppSocket ("JetDirect") convention of Ethernet and Wi-Fi receipt printers.
#ifndef ORVEL_SDK_NETWORK_LINK_H
#define ORVEL_SDK_NETWORK_LINK_H

#include <string>

constexpr char kNetworkLinkPrefix[] = "socket://";
constexpr int kNetworkLinkDefaultPort = 9100;

// A printer that vanished without a word is noticed within about 30 s: an idle link sends a
// probe after 10 s of silence and every 5 s after; the acknowledgement bound (30 s without an
// answer to data or probes) ends it, which on Linux takes the place of the probe count.
constexpr int kKeepAliveIdleSeconds = 10;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;
constexpr int kUnacknowledgedTimeoutMs = 30000;

struct NetworkTarget {
    std::string host;       // a name, an IPv4 address, or an IPv6 address without its brackets
    bool bracketed = false; // written in brackets: must be an IPv6 address
    int port = kNetworkLinkDefaultPort;
};

// True for a device name that names a network printer, well formed or not.
bool IsNetworkLinkName(const char* name);

// "socket://" HOST [":" PORT] ["/"]: HOST a name or an IPv4 address (letters, digits, '-', '.',
// '_') or "[" IPv6 "]"; PORT 1-65535 in decimal, 9100 when left out. False for anything else.
bool ParseNetworkLinkName(const char* name, NetworkTarget* target);

// Resolves the printer's name and tries each address in turn until one accepts, all within
// m_ConnectTimeoutMs. 0: connected, the socket in m_DevPort. 1: a malformed name, a name that
// does not resolve or no address that answered in time; m_DevPort -1 and nothing left open.
int OpenNetworkLink(const char* name);

// True when the printer has closed or reset the connection: what is sent now would be lost
// (the first send after a close still succeeds locally).
bool NetworkPeerHasClosed(int fd);

// Closes the connection so that what is still queued for the printer reaches it: input the
// printer sent unasked is read off first, since closing with unread input resets the
// connection and drops the queued output.
void CloseNetworkLink(int fd);

#endif
