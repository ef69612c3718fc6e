// Listening sockets for the printer's TCP port and the live view: the address as the options
// give it, bound and listening, non-blocking.
#ifndef ORVEL_TOOLS_LISTEN_SOCKET_H
#define ORVEL_TOOLS_LISTEN_SOCKET_H

#include <string>

// Splits a listen address "[HOST:]PORT" into host and port: HOST is a name or an IPv4 address,
// or an IPv6 address in brackets ("[::1]:9100"); without it the loopback address 127.0.0.1.
// PORT is decimal, 0 to 65535 (0 picks a free port). False with the reason otherwise.
bool ParseListenAddress(const std::string& text, std::string* host, int* port, std::string* error);

// A non-blocking socket listening on "[HOST:]PORT" with room for backlog waiting clients, and
// the address it is bound to ("127.0.0.1:40123", "[::1]:9100") with its port; false (with the
// reason, *listener -1) on failure.
bool OpenListener(const std::string& listenAddress, int backlog, int* listener,
                  std::string* boundAddress, int* boundPort, std::string* error);

#endif
