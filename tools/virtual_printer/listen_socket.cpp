/*
 * Turns an address option into a listening TCP socket in two stages. ParseListenAddress splits the
 * text without touching the network, so an option can be checked early. OpenListener parses it
 * again, resolves the host, and keeps the first resolved address that can be bound and listened
 * on. The address it reports is read back from the socket, so port 0 comes out as the port the
 * system chose. Nothing is shared between calls, and on success the caller owns the descriptor.
 */
#include "listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool ParsePort(const std::string& text, int* port) {
    // Five digits reach at most 99999, so value cannot overflow before the range check below;
    // "00080" passes as 80, while signs and spaces are refused.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    *port = value;
    return true;
}

// "127.0.0.1:40123" or "[::1]:40123" for the socket's own address.
std::string LocalAddress(int socket, int* port) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
    // Asking the socket gives the real port when 0 was requested, and the numeric flags avoid a
    // name lookup.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&local), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "";
    *port = std::atoi(service);
    const bool v6 = local.ss_family == AF_INET6;
    return (v6 ? "[" : "") + std::string(host) + (v6 ? "]:" : ":") + service;
}

} // namespace

bool ParseListenAddress(const std::string& text, std::string* host, int* port, std::string* error) {
    std::string hostText = "127.0.0.1", portText = text;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // The bound is tested before text[close + 1] is read. For "[::1]:9100" close is 4, so the
        // host is the 3 characters from 1 and the port starts at 6.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            *error = "an IPv6 address is written [ADDRESS]:PORT: " + text;
            return false;
        }
        hostText = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
        // A second colon means a bare IPv6 address, where the port's start would be ambiguous:
        // "::1:9100" is itself a valid address.
        if (text.find(':', colon + 1) != std::string::npos) {
            *error = "an IPv6 address goes in brackets, [ADDRESS]:PORT: " + text;
            return false;
        }
        hostText = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    // ":9100" and "[]:9100" end here; the loopback default applies only when there is no colon at
    // all, as in "9100".
    if (hostText.empty()) {
        *error = "no host before the port: " + text;
        return false;
    }
    if (!ParsePort(portText, port)) {
        *error = "not a port (0 to 65535): " + text;
        return false;
    }
    *host = hostText;
    return true;
}

bool OpenListener(const std::string& listenAddress, int backlog, int* listener,
                  std::string* boundAddress, int* boundPort, std::string* error) {
    std::string host;
    int port = 0;
    if (!ParseListenAddress(listenAddress, &host, &port, error)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    // Brackets promise a literal address, so a name inside them fails instead of being looked up.
    // The text has a first character, since parsing refuses an empty one.
    if (listenAddress[0] == '[') hints.ai_family = AF_INET6, hints.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        *error = "cannot resolve " + host + ": " + gai_strerror(resolved);
        return false;
    }
    *listener = -1;
    int lastError = 0;
    // A name may resolve to several addresses; a failed one only leaves its errno behind, and the
    // next is tried.
    for (addrinfo* candidate = found; candidate && *listener < 0; candidate = candidate->ai_next) {
        const int fd =
            socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // A restarted printer takes its port back at once, without waiting out TIME_WAIT.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, candidate->ai_addr, candidate->ai_addrlen) != 0 || listen(fd, backlog) != 0) {
            // Saved before close, which may itself change errno.
            lastError = errno;
            close(fd);
            continue;
        }
        *listener = fd;
    }
    freeaddrinfo(found);
    if (*listener < 0) {
        *error = "cannot listen on " + listenAddress + ": " + std::strerror(lastError);
        return false;
    }
    *boundAddress = LocalAddress(*listener, boundPort);
    if (boundAddress->empty()) {
        *error = std::string("cannot set up the listener: ") + std::strerror(errno);
        close(*listener);
        *listener = -1;
        return false;
    }
    return true;
}
