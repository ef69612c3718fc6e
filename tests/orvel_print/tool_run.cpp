/*
 * Starts a program as a child, feeds its output through pipes into strings and reaps it, all
 * against one deadline. The same program can be aimed at a virtual printer process, whose first
 * output line supplies the printer name that clients connect to. Stopping that printer first sends
 * it a status request and waits for the reply, so earlier data is interpreted before it ends. The
 * receipts it leaves in its folder are then read as grey pictures or text, and a picture can be
 * decoded as a barcode.
 */
#include "tool_run.h"

#include <ZXing/ReadBarcode.h>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int MillisecondsLeft(Clock::time_point end) {
    return int(std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

} // namespace

// When a pipe, the input file or the fork fails, the result keeps its defaults, so finished is
// false just as after a timeout.
ToolRun RunTool(const std::vector<std::string>& arguments, const ToolOptions& options) {
    const std::string program = options.program.empty()
                                    ? std::string(ORVEL_TEST_BIN_DIR) + "/orvel-print"
                                    : options.program;
    // Everything the child needs is built before the fork: it only redirects and execs.
    std::vector<std::string> environment;
    // The 14 characters compared include the '=', so a variable whose name merely begins with
    // ORVEL_PRINTER is kept.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "ORVEL_PRINTER=", 14) != 0) environment.push_back(*entry);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    const std::string first = options.argv0.empty() ? program : options.argv0;
    // argv and envp only point into first, arguments and environment, so none of those may change
    // or go away before the exec.
    std::vector<char*> argv{const_cast<char*>(first.c_str())}, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    ToolRun run;
    // The -1 pair marks "no error pipe" for the later closes and for the poll list when errorFd is
    // used.
    int out[2], err[2] = {-1, -1};
    // Close-on-exec drops the child's original pipe ends at execve, while the copies dup2 makes on
    // 0, 1 and 2 lack the flag and survive.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (options.errorFd < 0 && pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    const int input = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t child = input < 0 ? -1 : fork();
    if (child == 0) {
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(options.errorFd >= 0 ? options.errorFd : err[1], 2);
        // The folder changes before execve, so a relative program path resolves inside it; the
        // input file was already opened from the parent's folder. Status 126 means chdir failed,
        // 127 that execve did.
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (input >= 0) close(input);
    // The parent must drop its write ends, or its reads would never see end of file after the
    // child exits.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(options.limitMs);
    std::vector<pollfd> watched = {{out[0], POLLIN, 0}};
    if (err[0] >= 0) watched.push_back({err[0], POLLIN, 0});
    // Index i here matches index i in watched: output first, then the error pipe if there is one.
    std::string* collected[] = {&run.out, &run.err};
    size_t open = watched.size();
    constexpr int kWatchMs = 5;
    while (child > 0 && open > 0 && MillisecondsLeft(end) > 0) {
        if (options.watch) options.watch(child, run);
        // With a watch callback each wait is cut to 5 ms, so the callback runs even while the
        // child is silent.
        const int wait =
            options.watch ? std::min(MillisecondsLeft(end), kWatchMs) : MillisecondsLeft(end);
        if (poll(watched.data(), watched.size(), wait) < 0) break;
        for (size_t i = 0; i < watched.size(); ++i) {
            // A closed stream keeps its slot with fd -1, which poll ignores, so the indexes stay
            // aligned with collected. A hang-up also sets revents, and the read below then returns
            // 0.
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                collected[i]->append(buffer, size_t(got));
            } else {
                close(watched[i].fd);
                watched[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& entry : watched)
        if (entry.fd >= 0) close(entry.fd);
    if (child <= 0) return run;
    // The outputs are closed: the program has ended or is about to, unless the time ran out.
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(child, &status, WNOHANG)) == 0 && MillisecondsLeft(end) > 0)
        usleep(2000);
    // Still running at the deadline: the kill is followed by a blocking wait so no zombie remains,
    // and finished stays false.
    if (reaped == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    // Exit code 3 gives status 3 and signal 0; death by SIGTERM gives status -1 and signal 15.
    run.finished = WIFEXITED(status) || WIFSIGNALED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

VirtualPrinterRun::VirtualPrinterRun(const std::string& folder, bool tcp,
                                     const std::vector<std::string>& extra)
    : folder_(folder) {
    std::vector<std::string> arguments = {"--out", folder + "/receipt.png", "--text"};
    if (tcp) {
        // Port 0 lets the system pick a free port, which is why the name must be read from the
        // printer's first line.
        arguments.insert(arguments.end(), {"--listen", "127.0.0.1:0"});
    } else {
        arguments.push_back("--pty");
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    program_ = StartVirtualPrinter(arguments);
    if (program_.child < 0 || program_.output == nullptr) return;
    pollfd ready = {program_.fd, POLLIN, 0};
    char line[256] = {};
    if (poll(&ready, 1, 5000) != 1 || std::fgets(line, sizeof line, program_.output) == nullptr)
        return;
    std::string shown(line);
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    const std::string listening = "listening on ";
    if (tcp && shown.rfind(listening, 0) == 0)
        printerName_ = "socket://" + shown.substr(listening.size());
    else if (!tcp && shown.rfind("/dev/", 0) == 0)
        printerName_ = shown;
}

VirtualPrinterRun::~VirtualPrinterRun() {
    Stop();
}

// Asks DLE EOT 1 on a link of its own and waits for the answer: the printer reads one stream,
// so once it answers, everything sent before has been interpreted.
bool VirtualPrinterRun::Sync() const {
    int fd = -1;
    if (printerName_.rfind("socket://", 0) == 0) {
        const std::string address = printerName_.substr(9);
        const size_t colon = address.rfind(':');
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(uint16_t(std::atoi(address.c_str() + colon + 1)));
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            close(fd);
            fd = -1;
        }
    } else {
        // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal. An
        // empty name makes open fail, so Sync returns false.
        fd = open(printerName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (fd >= 0 && tcgetattr(fd, &settings) == 0) {
            // In raw mode the one-byte reply is delivered at once; in line mode it would be held
            // back until a newline.
            cfmakeraw(&settings);
            tcsetattr(fd, TCSANOW, &settings);
        }
    }
    if (fd < 0) return false;
    const unsigned char request[] = {0x10, 0x04, 0x01};
    unsigned char reply = 0;
    pollfd ready = {fd, POLLIN, 0};
    const bool answered = write(fd, request, sizeof request) == ssize_t(sizeof request) &&
                          poll(&ready, 1, 5000) == 1 && read(fd, &reply, 1) == 1;
    close(fd);
    return answered;
}

std::string VirtualPrinterRun::Stop() {
    if (stopped_ || program_.child < 0) return {};
    // Set before the work, so the destructor's call after an explicit Stop does nothing and
    // returns an empty listing.
    stopped_ = true;
    Sync();
    return StopVirtualPrinter(program_, 1000, 5000).listing;
}

std::string VirtualPrinterRun::ReceiptPath(int number, const char* extension) const {
    // Number 1 has no suffix: "receipt.png", then "receipt-2.png". The extension brings its own
    // dot.
    return folder_ + "/receipt" + (number == 1 ? "" : "-" + std::to_string(number)) + extension;
}

LumImage VirtualPrinterRun::Receipt(int number) const {
    LumImage picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, ReceiptPath(number, ".png").c_str()))
        return picture;
    // Must be set before PNG_IMAGE_SIZE, which depends on it; libpng converts to one grey byte per
    // pixel. Width and height are filled only after a successful read, so a failure leaves width
    // 0.
    image.format = PNG_FORMAT_GRAY;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        picture.pixels.clear();
        return picture;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    return picture;
}

std::string VirtualPrinterRun::Text(int number) const {
    FILE* file = std::fopen(ReceiptPath(number, ".txt").c_str(), "rb");
    if (file == nullptr) return "(no text view)";
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

std::string DecodeFormat(const LumImage& picture, ZXing::BarcodeFormat format) {
    // A quiet zone all round: the receipt's symbols start at its left edge.
    constexpr int kQuiet = 40;
    LumImage framed;
    // A 100 x 50 picture becomes 180 x 130 filled with white (255), and its first pixel lands at
    // 40 * 180 + 40 = 7240.
    framed.width = picture.width + 2 * kQuiet;
    framed.height = picture.height + 2 * kQuiet;
    framed.pixels.assign(size_t(framed.width) * size_t(framed.height), 255);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(&framed.pixels[size_t(y + kQuiet) * size_t(framed.width) + kQuiet],
                    &picture.pixels[size_t(y) * size_t(picture.width)], size_t(picture.width));
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(framed.pixels.data(), framed.width, framed.height,
                                            ZXing::ImageFormat::Lum),
                           hints);
    if (!result.isValid()) return "(no symbol)";
    // Returns the symbol's raw bytes, not text converted to another character set, so they can be
    // compared byte for byte.
    return std::string(result.bytes().begin(), result.bytes().end());
}
