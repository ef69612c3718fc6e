// A small HTTP/1.1 server for the live view: one thread, every socket non-blocking, one request
// per connection (answered with Connection: close). Whatever clients do, it holds a bounded
// amount: at most HttpLimits::connections at once (one more is answered 503 and closed), a
// request head of at most kLargestRequestHead bytes (431 beyond) and a body of at most
// kLargestRequestBody (413 beyond), and a connection that makes no progress either way for
// idleMs is closed. Responses share their body with whoever holds it (a receipt's PNG).
#ifndef ORVEL_TOOLS_HTTP_SERVER_H
#define ORVEL_TOOLS_HTTP_SERVER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

constexpr size_t kLargestRequestHead = 8192;
constexpr size_t kLargestRequestBody = 4096;

struct HttpLimits {
    int connections = 8;
    int idleMs = 10000;
};

struct HttpRequest {
    std::string method; // "GET"
    std::string path;   // "/receipts", without the query
    std::string query;  // "after=3", without the '?'
    std::string body;
    bool viewHeader = false; // sent "X-Orvel-View: 1", which a page elsewhere cannot send
                             // without the server's leave (no CORS answer is ever given)
};

struct HttpResponse {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::shared_ptr<const std::string> body;
};
HttpResponse TextResponse(int status, const std::string& text);

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    HttpServer(Handler handler, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on "[HOST:]PORT" (as ParseListenAddress reads it) and starts serving; false
    // (with the reason) on failure.
    bool Start(const std::string& listenAddress, std::string* error);
    void Stop();
    // "127.0.0.1:40123", "[::1]:8080"
    const std::string& address() const { return address_; }

  private:
    void Serve();

    Handler handler_;
    HttpLimits limits_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string address_;
    std::thread thread_;
};

#endif
