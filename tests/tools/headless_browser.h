// Debian's Chromium, headless, driven through the DevTools protocol on a pipe
// (--remote-debugging-pipe: it reads commands on descriptor 3 and writes replies on 4, each a
// JSON text ended by a NUL byte), so a test can load a page, evaluate script in it, click and
// take screenshots with no WebSocket and nothing from the network.
#ifndef ORVEL_TESTS_TOOLS_HEADLESS_BROWSER_H
#define ORVEL_TESTS_TOOLS_HEADLESS_BROWSER_H

#include "json_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

constexpr const char* kChromium = "/usr/bin/chromium";

class HeadlessBrowser {
  public:
    // Starts the browser on url with a window of width x height pixels at one pixel a CSS
    // pixel, its profile in profileDir (new and empty).
    HeadlessBrowser(const std::string& url, int width, int height, const std::string& profileDir) {
        int commands[2], replies[2];
        if (pipe2(commands, O_CLOEXEC) != 0) return;
        if (pipe2(replies, O_CLOEXEC) != 0) {
            close(commands[0]);
            close(commands[1]);
            return;
        }
        std::vector<std::string> arguments = {kChromium,
                                              "--headless",
                                              "--disable-gpu",
                                              "--disable-quic",
                                              "--no-first-run",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--disable-dev-shm-usage",
                                              "--force-device-scale-factor=1",
                                              "--hide-scrollbars",
                                              "--remote-debugging-pipe",
                                              "--user-data-dir=" + profileDir,
                                              "--window-size=" + std::to_string(width) + "," +
                                                  std::to_string(height),
                                              url};
        // The sandbox needs an unprivileged user; only root runs without it.
        if (geteuid() == 0) arguments.insert(arguments.begin() + 1, "--no-sandbox");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Descriptors 3 and 4 are the protocol's; the browser's own talk goes nowhere.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(commands[0], 3);
            dup2(replies[1], 4);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execv(kChromium, argv.data());
            _exit(127);
        }
        close(commands[0]);
        close(replies[1]);
        child_ = child;
        toBrowser_ = commands[1];
        fromBrowser_ = replies[0];
        if (child < 0) Close();
    }

    ~HeadlessBrowser() {
        if (child_ > 0) {
            Call("Browser.close", "{}", "", 10000);
            Close();
            // Reaped within a bound: a browser that does not quit is stopped.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (waitpid(child_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > end) {
                    kill(child_, SIGKILL);
                    waitpid(child_, nullptr, 0);
                    break;
                }
                poll(nullptr, 0, 20);
            }
        }
        Close();
    }
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    bool started() const { return child_ > 0; }

    // Sends method with params (a JSON object) to the browser, or to the page of session, and
    // waits up to timeoutMs for its reply; the reply's "result" (null on error or timeout, with
    // the reply's text in lastReply()).
    JsonValue Call(const std::string& method, const std::string& params, const std::string& session,
                   int timeoutMs) {
        const int id = ++lastId_;
        std::string message =
            "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
        if (!session.empty()) message += ",\"sessionId\":\"" + session + "\"";
        message += "}";
        message.push_back('\0');
        if (!WriteAll(message)) return JsonValue();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string reply;
        while (ReadMessage(&reply, end)) {
            JsonValue parsed;
            if (!JsonReader(reply).Parse(&parsed) || parsed["id"].asInt() != id) continue;
            lastReply_ = reply;
            return parsed["result"];
        }
        return JsonValue();
    }

    // The page's session: attached to the first page target.
    std::string AttachToPage(int timeoutMs) {
        const JsonValue targets = Call("Target.getTargets", "{}", "", timeoutMs);
        for (const JsonValue& target : targets["targetInfos"].items)
            if (target["type"].text == "page") {
                const JsonValue attached =
                    Call("Target.attachToTarget",
                         "{\"targetId\":\"" + target["targetId"].text + "\",\"flatten\":true}", "",
                         timeoutMs);
                return attached["sessionId"].text;
            }
        return "";
    }

    // The value of a script expression in the page (returned by value).
    JsonValue Evaluate(const std::string& session, const std::string& expression, int timeoutMs) {
        std::string quoted;
        for (char c : expression) {
            if (c == '"' || c == '\\') quoted += '\\';
            if (c == '\n') {
                quoted += "\\n";
                continue;
            }
            quoted += c;
        }
        return Call("Runtime.evaluate",
                    "{\"expression\":\"" + quoted + "\",\"returnByValue\":true}", session,
                    timeoutMs)["result"]["value"];
    }

    const std::string& lastReply() const { return lastReply_; }

  private:
    bool WriteAll(const std::string& bytes) {
        size_t done = 0;
        while (toBrowser_ >= 0 && done < bytes.size()) {
            const ssize_t wrote = write(toBrowser_, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += size_t(wrote);
        }
        return toBrowser_ >= 0;
    }

    // The next NUL-ended message, waiting until end; false when none came.
    bool ReadMessage(std::string* message, std::chrono::steady_clock::time_point end) {
        for (;;) {
            const size_t nul = buffer_.find('\0');
            if (nul != std::string::npos) {
                *message = buffer_.substr(0, nul);
                buffer_.erase(0, nul + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            pollfd readable = {fromBrowser_, POLLIN, 0};
            if (fromBrowser_ < 0 || left <= 0 || poll(&readable, 1, int(left)) != 1) return false;
            char piece[65536];
            const ssize_t got = read(fromBrowser_, piece, sizeof piece);
            if (got <= 0) return false;
            buffer_.append(piece, size_t(got));
        }
    }

    void Close() {
        for (int* fd : {&toBrowser_, &fromBrowser_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

    pid_t child_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int lastId_ = 0;
    std::string buffer_;
    std::string lastReply_;
};

#endif
