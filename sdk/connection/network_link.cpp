#include "connection/network_link.h"

#include "connection/link_state.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kLongestHost = 255;
// Closing reads off at most this much unasked input: a printer that never stops sending
// cannot hold the close.
constexpr int kCloseDrainReads = 64;

bool IsHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsAddressChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

// Decimal digits only, 1-65535.
bool ParsePort(const char* text, size_t length, int* port) {
    if (length == 0) return false;
    long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    *port = static_cast<int>(value);
    return true;
}

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// An address written as digits is taken as it is; only a name is looked up, and only for the
// address families this host has configured.
AddressList Resolve(const NetworkTarget& target) {
    addrinfo hints{};
    hints.ai_family = target.bracketed ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string port = std::to_string(target.port);
    addrinfo* found = nullptr;
    if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0) {
        found = nullptr;
        if (target.bracketed) return nullptr;
        // AI_ADDRCONFIG only here: it would hide ::1 written out on a host with loopback only.
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0) return nullptr;
    }
    return AddressList(found);
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Waits for a connect in progress until the deadline: true when it was accepted.
bool FinishConnect(int fd, Clock::time_point deadline) {
    for (;;) {
        const int leftMs = MillisecondsLeft(deadline);
        if (leftMs <= 0) return false;
        pollfd ready{fd, POLLOUT, 0};
        const int count = poll(&ready, 1, leftMs);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) continue; // the deadline check above ends it
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
        return error == 0;
    }
}

// Nagle off: a status request must go out at once, not wait for the last write's
// acknowledgement. Keep-alive and the acknowledgement bound turn a vanished printer into a
// failed write instead of a link that looks open for hours.
void SetLinkOptions(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedTimeoutMs, sizeof(int));
}

// A connected socket (above descriptor 2, non-blocking), or -1.
int ConnectOne(const addrinfo& address, Clock::time_point deadline) {
    const int fd = KeepAboveStandardStreams(
        socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
               address.ai_protocol));
    if (fd < 0) return -1;
    // An interrupted connect goes on in the background like one in progress.
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0 ||
        ((errno == EINPROGRESS || errno == EINTR) && FinishConnect(fd, deadline)))
        return fd;
    close(fd);
    return -1;
}

} // namespace

bool IsNetworkLinkName(const char* name) {
    return name != nullptr && strncmp(name, kNetworkLinkPrefix, sizeof kNetworkLinkPrefix - 1) == 0;
}

bool ParseNetworkLinkName(const char* name, NetworkTarget* target) {
    if (!IsNetworkLinkName(name)) return false;
    const char* at = name + sizeof kNetworkLinkPrefix - 1;
    NetworkTarget parsed;
    const char* host = at;
    if (*at == '[') {
        host = ++at;
        while (*at != '\0' && *at != ']' && IsAddressChar(*at))
            ++at;
        if (*at != ']') return false; // unterminated, or not an address inside
        parsed.host.assign(host, at);
        parsed.bracketed = true;
        ++at;
    } else {
        while (IsHostNameChar(*at))
            ++at;
        parsed.host.assign(host, at);
    }
    if (parsed.host.empty() || parsed.host.size() > kLongestHost) return false;
    if (*at == ':') {
        const char* port = ++at;
        while (*at >= '0' && *at <= '9')
            ++at;
        if (!ParsePort(port, static_cast<size_t>(at - port), &parsed.port)) return false;
    }
    if (*at == '/') ++at; // as CUPS device URIs are sometimes written
    if (*at != '\0') return false;
    *target = parsed;
    return true;
}

int OpenNetworkLink(const char* name) {
    CurrentLink().m_DevPort = -1;
    NetworkTarget target;
    if (!ParseNetworkLinkName(name, &target)) return 1;
    const AddressList addresses = Resolve(target);
    // The bound covers connecting, to every address together; a lookup takes what the
    // system's resolver takes.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(CurrentLink().m_ConnectTimeoutMs > 0
                                                     ? CurrentLink().m_ConnectTimeoutMs
                                                     : 0);
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        if (MillisecondsLeft(deadline) <= 0) break;
        const int fd = ConnectOne(*address, deadline);
        if (fd < 0) continue;
        SetLinkOptions(fd);
        CurrentLink().m_DevPort = fd;
        CurrentLink().m_bNetworkLink = true;
        return 0;
    }
    return 1;
}

bool NetworkPeerHasClosed(int fd) {
    pollfd state{fd, POLLRDHUP, 0};
    if (poll(&state, 1, 0) < 0) return false;
    return (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void CloseNetworkLink(int fd) {
    char scratch[4096];
    for (int pass = 0; pass < kCloseDrainReads; ++pass)
        if (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) <= 0) break;
    close(fd);
}
