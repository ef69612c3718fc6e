#include "http_server.h"

#include "listen_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Clients connecting at once wait in the kernel's queue to be served or turned away, rather than
// be left half-connected while the server is busy.
constexpr int kHttpBacklog = 512;
constexpr size_t kReadPiece = 4096;
// After a failed accept (out of descriptors, say) the server pauses instead of spinning.
constexpr int kAcceptRetryMs = 100;

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Internal Server Error";
    }
}

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The value of header name (lower case) in head, and whether it is there.
bool HeaderValue(const std::string& head, const std::string& name, std::string* value) {
    size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        const size_t start = line + 2;
        const size_t end = head.find("\r\n", start);
        const std::string text = head.substr(start, end - start);
        const size_t colon = text.find(':');
        if (colon != std::string::npos && Lowered(text.substr(0, colon)) == name) {
            size_t from = colon + 1;
            while (from < text.size() && (text[from] == ' ' || text[from] == '\t'))
                ++from;
            *value = text.substr(from);
            while (!value->empty() && (value->back() == ' ' || value->back() == '\t'))
                value->pop_back();
            return true;
        }
        line = end;
    }
    return false;
}

// A Content-Length of decimal digits only; false when it is anything else.
bool ParseLength(const std::string& text, size_t* length) {
    if (text.empty() || text.size() > 9) return false;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + size_t(c - '0');
    }
    *length = value;
    return true;
}

// "GET /path?query HTTP/1.1": false when the line is not of that form.
bool ParseRequestLine(const std::string& head, HttpRequest* request) {
    const std::string line = head.substr(0, head.find("\r\n"));
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos ||
        line.compare(second + 1, 7, "HTTP/1.") != 0)
        return false;
    request->method = line.substr(0, first);
    const std::string target = line.substr(first + 1, second - first - 1);
    if (target.empty() || target[0] != '/') return false;
    const size_t question = target.find('?');
    request->path = target.substr(0, question);
    if (question != std::string::npos) request->query = target.substr(question + 1);
    return true;
}

} // namespace

HttpResponse TextResponse(int status, const std::string& text) {
    HttpResponse response;
    response.status = status;
    response.body = std::make_shared<const std::string>(text + "\n");
    return response;
}

namespace {

std::string ResponseHead(const HttpResponse& response) {
    const size_t length = response.body ? response.body->size() : 0;
    return "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) +
           "\r\nContent-Type: " + response.type + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
           "Content-Security-Policy: default-src 'self'; script-src 'unsafe-inline'; "
           "style-src 'unsafe-inline'\r\nConnection: close\r\n\r\n";
}

// How long a client may go on sending after its answer, read and dropped so that closing the
// socket does not reset the answer away.
constexpr int kDrainAfterAnswerMs = 1000;

struct Connection {
    enum class Stage { kReading, kAnswering, kDraining };
    int fd = -1;
    Stage stage = Stage::kReading;
    std::string input;
    size_t headEnd = std::string::npos; // where the body starts, once the head is whole
    size_t bodyLength = 0;
    std::string head; // the response's status line and headers
    std::shared_ptr<const std::string> body;
    size_t sent = 0;
    Clock::time_point deadline;
};

void Respond(Connection& c, const HttpResponse& response) {
    c.head = ResponseHead(response);
    c.body = response.body;
    c.stage = Connection::Stage::kAnswering;
    c.input.clear();
    c.input.shrink_to_fit();
}

// 0 while the request is still coming, the refusal's status when it breaks a bound or the
// protocol, and -1 once it is whole (in request).
int ParseInput(Connection& c, HttpRequest* request) {
    if (c.headEnd == std::string::npos) {
        const size_t end = c.input.find("\r\n\r\n");
        if (end == std::string::npos) return c.input.size() > kLargestRequestHead ? 431 : 0;
        if (end + 4 > kLargestRequestHead) return 431;
        c.headEnd = end + 4;
        std::string length;
        if (HeaderValue(c.input.substr(0, end), "content-length", &length) &&
            !ParseLength(length, &c.bodyLength))
            return 400;
        if (c.bodyLength > kLargestRequestBody) return 413;
    }
    if (c.input.size() < c.headEnd + c.bodyLength) return 0;
    if (c.input.size() > c.headEnd + c.bodyLength) return 400; // one request a connection
    const std::string head = c.input.substr(0, c.headEnd - 4);
    if (!ParseRequestLine(head, request)) return 400;
    request->body = c.input.substr(c.headEnd, c.bodyLength);
    std::string view;
    request->viewHeader = HeaderValue(head, "x-orvel-view", &view) && view == "1";
    return -1;
}

// Reads what has come; false when the connection is over.
bool ReadSome(Connection& c, std::vector<char>& piece, const HttpServer::Handler& handler) {
    const ssize_t count = recv(c.fd, piece.data(), piece.size(), MSG_DONTWAIT);
    if (count < 0) return errno == EAGAIN || errno == EINTR;
    if (count == 0) return false;
    if (c.stage == Connection::Stage::kDraining) return true;
    c.input.append(piece.data(), size_t(count));
    HttpRequest request;
    const int parsed = ParseInput(c, &request);
    if (parsed < 0)
        Respond(c, handler(request));
    else if (parsed > 0)
        Respond(c, TextResponse(parsed, Reason(parsed)));
    return true;
}

// Sends what the socket takes of the answer; false when the connection is over.
bool SendSome(Connection& c) {
    const size_t headSize = c.head.size();
    const size_t total = headSize + (c.body ? c.body->size() : 0);
    const char* from =
        c.sent < headSize ? c.head.data() + c.sent : c.body->data() + (c.sent - headSize);
    const size_t length = c.sent < headSize ? headSize - c.sent : total - c.sent;
    const ssize_t sent = send(c.fd, from, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) return errno == EAGAIN || errno == EINTR;
    c.sent += size_t(sent);
    if (c.sent == total) {
        shutdown(c.fd, SHUT_WR);
        c.stage = Connection::Stage::kDraining;
        c.body.reset();
        c.deadline =
            std::min(c.deadline, Clock::now() + std::chrono::milliseconds(kDrainAfterAnswerMs));
    }
    return true;
}

// Full: told so at once, never waited on.
void TurnAway(int fd) {
    const std::string busy = ResponseHead(TextResponse(503, "busy")) + "busy\n";
    send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

// Takes the next waiting client, or turns it away when limit clients are being served. False when
// the stop request came while pausing after a failed accept.
bool AcceptOne(int listener, int wake, int limit, int idleMs, std::list<Connection>* connections) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return true;
        pollfd stop = {wake, POLLIN, 0};
        return poll(&stop, 1, kAcceptRetryMs) <= 0; // out of descriptors, say: no spinning
    }
    if (int(connections->size()) >= limit) {
        TurnAway(fd);
        return true;
    }
    Connection connection;
    connection.fd = fd;
    connection.deadline = Clock::now() + std::chrono::milliseconds(idleMs);
    connections->push_back(std::move(connection));
    return true;
}

} // namespace

HttpServer::HttpServer(Handler handler, HttpLimits limits)
    : handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::Start(const std::string& listenAddress, std::string* error) {
    int port = 0;
    if (!OpenListener(listenAddress, kHttpBacklog, &listener_, &address_, &port, error))
        return false;
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        *error = std::string("cannot set up the listener: ") + std::strerror(errno);
        Stop();
        return false;
    }
    thread_ = std::thread(&HttpServer::Serve, this);
    return true;
}

void HttpServer::Stop() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void HttpServer::Serve() {
    std::list<Connection> connections;
    std::vector<char> piece(kReadPiece);
    const auto idle = std::chrono::milliseconds(limits_.idleMs);
    for (;;) {
        std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        Clock::time_point next = Clock::now() + idle;
        for (const Connection& c : connections) {
            const bool answering = c.stage == Connection::Stage::kAnswering;
            watched.push_back({c.fd, short(answering ? POLLOUT : POLLIN), 0});
            next = std::min(next, c.deadline);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        const int ready =
            poll(watched.data(), watched.size(), int(std::max<long>(wait.count(), 0)));
        if ((ready < 0 && errno != EINTR) || watched[0].revents) break;
        size_t index = 2;
        for (auto c = connections.begin(); c != connections.end(); ++index) {
            const short got = watched[index].revents;
            const Clock::time_point before = Clock::now();
            bool open = true;
            if (got & (POLLIN | POLLOUT | POLLERR | POLLHUP)) {
                const bool reading = c->stage != Connection::Stage::kAnswering;
                open = reading ? ReadSome(*c, piece, handler_) : SendSome(*c);
                // Progress keeps a connection open, except while its leftovers are dropped.
                if (c->stage != Connection::Stage::kDraining) c->deadline = before + idle;
            }
            if (!open || before >= c->deadline) {
                close(c->fd);
                c = connections.erase(c);
            } else {
                ++c;
            }
        }
        if ((watched[1].revents & POLLIN) &&
            !AcceptOne(listener_, wake_[0], limits_.connections, limits_.idleMs, &connections))
            break;
    }
    for (Connection& c : connections)
        close(c.fd);
}
