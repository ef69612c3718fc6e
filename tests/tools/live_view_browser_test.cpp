// The virtual printer's live view in a real browser (Debian's Chromium, headless): two receipts
// printed while the page is open appear newest first, each picture dot for dot the PNG written
// for it; a click on a state button changes what GetStatus reports, as do the requests the
// buttons send; and hostile requests get their refusals while the printer goes on serving.
#include "connection/link_state.h"
#include "escpos_bytes.h"
#include "headless_browser.h"
#include "orvelprintsdk.h"
#include "program_output.h"
#include "test_files.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr int kWaitMs = 30000;
// Long enough for the server to turn 500 connections away on a busy machine and to close the
// ones it holds once they have been idle for its 10 s.
constexpr int kFloodWaitMs = 90000;

// A loopback TCP connection to port, or -1.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += size_t(sent);
    }
    return true;
}

// Everything the peer sends until it closes, waiting at most timeoutMs for each piece.
std::string ReceiveAll(int fd, int timeoutMs) {
    std::string got;
    char piece[16384];
    for (;;) {
        pollfd readable = {fd, POLLIN, 0};
        if (poll(&readable, 1, timeoutMs) != 1) return got;
        const ssize_t count = recv(fd, piece, sizeof piece, 0);
        if (count <= 0) return got;
        got.append(piece, size_t(count));
    }
}

// One request on a connection of its own; the whole answer.
std::string Exchange(int port, const std::string& request) {
    const int fd = Connect(port);
    if (fd < 0) return "";
    std::string answer = SendAll(fd, request) ? ReceiveAll(fd, kWaitMs) : "";
    close(fd);
    return answer;
}

int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string Post(const std::string& path, const std::string& body, bool viewHeader) {
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" +
           (viewHeader ? "X-Orvel-View: 1\r\n" : "") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

using Answers = std::vector<std::string>;

// What each connection gets until the server closes it, all waited for at once and within one
// deadline; a connection still open then keeps what it had.
Answers AnswersOf(const std::vector<int>& fds, int timeoutMs) {
    Answers answers(fds.size());
    std::vector<pollfd> open;
    for (int fd : fds)
        open.push_back({fd, POLLIN, 0});
    std::vector<bool> ended(fds.size(), false);
    size_t left = fds.size();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char piece[4096];
    while (left > 0) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (wait <= 0 || poll(open.data(), open.size(), int(wait)) <= 0) break;
        for (size_t i = 0; i < open.size(); ++i) {
            if (ended[i] || !open[i].revents) continue;
            const ssize_t count = recv(open[i].fd, piece, sizeof piece, MSG_DONTWAIT);
            if (count > 0) {
                answers[i].append(piece, size_t(count));
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            ended[i] = true;
            open[i].fd = -1; // poll skips it from now on
            --left;
        }
    }
    return answers;
}

struct Gray {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

bool DecodePng(const std::string& bytes, Gray* gray) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_GRAY;
    gray->width = int(image.width);
    gray->height = int(image.height);
    gray->pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, gray->pixels.data(), 0, nullptr) != 0;
}

std::string Base64Decoded(const std::string& text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const size_t digit = digits.find(c);
        if (digit == std::string::npos) continue; // '=' and line breaks
        value = (value << 6) | unsigned(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(char((value >> bits) & 0xFF));
        }
    }
    return bytes;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program started with the printer on TCP and the live view, and both ports; stopped
// whatever way the test ends.
struct Started {
    ProgramOutput program;
    int printerPort = 0, viewPort = 0;
    ~Started() {
        if (program.child <= 0) return;
        kill(program.child, SIGKILL);
        waitpid(program.child, nullptr, 0);
        if (program.output) fclose(program.output);
    }
};

void StartWithLiveView(const TempDir& dir, const std::string& conditions, Started* started) {
    started->program =
        StartVirtualPrinter({"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "--out",
                             dir.file("r.png"), "--status-file", conditions});
    // The two lines read straight from the pipe: stdio could take both at once, and the poll
    // for the second would then wait for nothing.
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (started->program.child >= 0 && std::count(shown.begin(), shown.end(), '\n') < 2) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd ready = {started->program.fd, POLLIN, 0};
        char byte;
        if (left <= 0 || poll(&ready, 1, int(left)) != 1 ||
            read(started->program.fd, &byte, 1) != 1)
            break;
        shown += byte;
    }
    std::istringstream lines(shown);
    std::string line;
    while (std::getline(lines, line)) {
        const int port = std::atoi(line.c_str() + line.rfind(':') + 1);
        if (line.rfind("listening on ", 0) == 0) started->printerPort = port;
        if (line.rfind("live view on http://", 0) == 0) started->viewPort = port;
    }
}

// Waits until the expression is true in the page.
bool PageHolds(HeadlessBrowser& browser, const std::string& session, const std::string& test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        const JsonValue value = browser.Evaluate(session, test, kWaitMs);
        if (value.kind == JsonValue::Kind::kBool && value.boolean) return true;
        poll(nullptr, 0, 50); // the page asks for new receipts twice a second
    }
    return false;
}

// GetStatus through the SDK on the printer's port: 0 ready, 3 cover open, 7 paper end.
int PrinterStatus(int port) {
    const std::string name = "socket://127.0.0.1:" + std::to_string(port);
    if (SetDevname(2, name.c_str(), 0) != 0 || SetInit() != 0) return -100;
    m_Timeout = 2000;
    const int status = GetStatus();
    SetClose();
    return status;
}

void ExpectPictureShown(const Gray& screen, const JsonValue& box, const std::string& pngPath,
                        const std::string& what) {
    Gray png;
    ASSERT_TRUE(DecodePng(FileText(pngPath), &png)) << pngPath;
    const int left = box["x"].asInt(), top = box["y"].asInt();
    ASSERT_EQ(box["w"].asInt(), png.width) << what << ": one pixel a dot";
    ASSERT_EQ(box["h"].asInt(), png.height) << what;
    ASSERT_LE(left + png.width, screen.width) << what;
    ASSERT_LE(top + png.height, screen.height) << what;
    int differing = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            differing += (screen.at(left + x, top + y) < 128) != (png.at(x, y) < 128);
    EXPECT_EQ(differing, 0) << what << " at " << left << "," << top;
}

TEST(VirtualPrinterLiveView, ABrowserShowsReceiptsAsTheyArePrintedAndChangesTheState) {
    ASSERT_EQ(access(kChromium, X_OK), 0) << "Debian's chromium is needed (scripts/setup.sh)";
    TempDir dir;
    const std::string conditions = dir.file("conditions");
    WriteFileText(conditions, "");
    Started started;
    StartWithLiveView(dir, conditions, &started);
    ASSERT_GT(started.printerPort, 0);
    ASSERT_GT(started.viewPort, 0);
    const std::string page = "http://127.0.0.1:" + std::to_string(started.viewPort) + "/";
    {
        HeadlessBrowser browser(page, 1280, 1000, dir.file("profile"));
        ASSERT_TRUE(browser.started());
        const std::string session = browser.AttachToPage(kWaitMs);
        ASSERT_FALSE(session.empty()) << browser.lastReply();
        ASSERT_TRUE(PageHolds(browser, session,
                              "document.readyState === 'complete' && "
                              "document.getElementById('receipts') !== null"));

        // Printed while the page is open: a picture and text, then text and a drawer pulse.
        Bytes stripes;
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 10; ++column)
                stripes.push_back(uint8_t(row % 8 < 4 ? 0xF0 : 0x0F));
        const Bytes first = Concat({TextBytes("FIRST RECEIPT\n"),
                                    GsV0(10, 40, stripes),
                                    {GS, 'V', 0},
                                    TextBytes("SECOND\n"),
                                    {ESC, 'p', 0, 50, 50},
                                    {GS, 'V', 0}});
        const int printer = Connect(started.printerPort);
        ASSERT_GE(printer, 0);
        ASSERT_TRUE(SendAll(printer, std::string(first.begin(), first.end())));
        close(printer);
        ASSERT_TRUE(PageHolds(browser, session,
                              "(() => { const i = [...document.querySelectorAll('article img')];"
                              " return i.length === 2 && i.every(p => p.complete && "
                              "p.naturalWidth > 0); })()"));

        // Newest first, with its text and events beside it.
        const JsonValue boxes = browser.Evaluate(
            session,
            "[...document.querySelectorAll('article')].map(a => { const r = "
            "a.querySelector('img').getBoundingClientRect(); return {id: a.id, x: r.x, y: r.y, "
            "w: r.width, h: r.height, text: a.innerText}; })",
            kWaitMs);
        ASSERT_EQ(boxes.items.size(), 2u) << browser.lastReply();
        EXPECT_EQ(boxes.items[0]["id"].text, "receipt-2");
        EXPECT_EQ(boxes.items[1]["id"].text, "receipt-1");
        EXPECT_LT(boxes.items[0]["y"].number, boxes.items[1]["y"].number);
        EXPECT_NE(boxes.items[1]["text"].text.find("FIRST RECEIPT"), std::string::npos);
        EXPECT_NE(boxes.items[0]["text"].text.find("drawer 1 pulse 100 ms"), std::string::npos);

        const JsonValue shot =
            browser.Call("Page.captureScreenshot", "{\"format\":\"png\"}", session, kWaitMs);
        Gray screen;
        ASSERT_TRUE(DecodePng(Base64Decoded(shot["data"].text), &screen)) << "no screenshot";
        ExpectPictureShown(screen, boxes.items[0], dir.file("r-2.png"), "receipt 2");
        ExpectPictureShown(screen, boxes.items[1], dir.file("r.png"), "receipt 1");

        // A real click on "Paper out": the page writes the state, GetStatus reports it.
        const JsonValue button = browser.Evaluate(
            session,
            "(() => { const r = document.getElementById('condition-paper-end')"
            ".getBoundingClientRect(); return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()",
            kWaitMs);
        for (const char* type : {"mousePressed", "mouseReleased"})
            browser.Call("Input.dispatchMouseEvent",
                         std::string("{\"type\":\"") + type +
                             "\",\"x\":" + std::to_string(button["x"].number) +
                             ",\"y\":" + std::to_string(button["y"].number) +
                             ",\"button\":\"left\",\"clickCount\":1}",
                         session, kWaitMs);
        EXPECT_TRUE(PageHolds(browser, session,
                              "document.getElementById('state').textContent === 'paper-end'"));
        EXPECT_EQ(FileText(conditions), "paper-end\n");
        EXPECT_EQ(PrinterStatus(started.printerPort), 7);
    }

    // The requests the other buttons send, and one from a page elsewhere (no header).
    const int view = started.viewPort;
    EXPECT_EQ(StatusOf(Exchange(view, Post("/status", "cover-open", true))), 200);
    EXPECT_EQ(PrinterStatus(started.printerPort), 3);
    EXPECT_EQ(StatusOf(Exchange(view, Post("/status", "ready", false))), 403);
    EXPECT_EQ(StatusOf(Exchange(view, Post("/status", "bogus", true))), 400);
    EXPECT_EQ(PrinterStatus(started.printerPort), 3);
    EXPECT_NE(Exchange(view, Get("/status")).find("{\"conditions\":\"cover-open\"}"),
              std::string::npos);
    EXPECT_EQ(StatusOf(Exchange(view, Post("/status", "", true))), 200);
    EXPECT_EQ(PrinterStatus(started.printerPort), 0);

    // Hostile requests: each refused, and the page and the printer still served after them.
    struct Refusal {
        const char* what;
        std::string request;
        int status;
    } refusals[] = {
        {"huge header",
         "GET / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n",
         431},
        {"huge body", Post("/status", std::string(5000, 'a'), true), 413},
        {"path traversal", Get("/../../etc/passwd"), 404},
        {"traversal under a kept path", Get("/receipts/../../etc/passwd"), 404},
        {"escaped traversal", Get("/receipts/%2e%2e/%2e%2e/etc/passwd"), 404},
        {"a receipt's picture with more after it", Get("/receipts/1.png/x"), 404},
        {"a receipt never printed", Get("/receipts/9.png"), 404},
        {"another method", "DELETE /receipts HTTP/1.1\r\n\r\n", 405},
        {"not HTTP", "hello\r\n\r\n", 400},
        {"two requests on one connection", Get("/") + Get("/"), 400},
    };
    for (const Refusal& refusal : refusals)
        EXPECT_EQ(StatusOf(Exchange(view, refusal.request)), refusal.status) << refusal.what;

    // 500 connections that send nothing: the server holds a few until they have been idle
    // long enough and answers the rest at once that it is busy.
    std::vector<int> idle;
    for (int i = 0; i < 500; ++i) {
        const int fd = Connect(view);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    const Answers answers = AnswersOf(idle, kFloodWaitMs);
    const int busy = int(std::count_if(answers.begin(), answers.end(),
                                       [](const std::string& a) { return StatusOf(a) == 503; }));
    const int closedIdle = int(std::count(answers.begin(), answers.end(), std::string()));
    for (int fd : idle)
        close(fd);
    EXPECT_EQ(busy + closedIdle, 500);
    EXPECT_GE(busy, 500 - 8);
    const std::string served = Exchange(view, Get("/"));
    EXPECT_EQ(StatusOf(served), 200);
    EXPECT_NE(served.find("<title>Virtual printer</title>"), std::string::npos);
    const std::string picture = Exchange(view, Get("/receipts/1.png"));
    EXPECT_EQ(picture.substr(picture.find("\r\n\r\n") + 4), FileText(dir.file("r.png")));
    EXPECT_EQ(PrinterStatus(started.printerPort), 0);

    const ProgramStopped stopped = StopVirtualPrinter(started.program, 20, kWaitMs);
    started.program.child = -1;
    started.program.output = nullptr;
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << stopped.listing;
}

} // namespace
