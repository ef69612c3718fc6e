/*
 * Decides whether the devices subcommand has to bypass PAPPL's own listing by probing Avahi's
 * socket, and lists the devices through two print callbacks if so. The check must run before
 * papplMainloop, because the listing here replaces that call.
 */
#include "device_listing.h"

#include <pappl/pappl.h>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool AvahiAnswers() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "/run/avahi-daemon/socket");
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

bool Verbose(int argc, char* argv[]) {
    // Starts at 2: argv[0] is the program and argv[1] the subcommand itself.
    for (int i = 2; i < argc; ++i)
        if (strcmp(argv[i], "-v") == 0) return true;
    return false;
}

bool ShowDevice(const char* info, const char* uri, const char* id, void* data) {
    if (*static_cast<bool*>(data))
        printf("%s\n    %s\n    %s\n", uri, info != nullptr ? info : "", id != nullptr ? id : "");
    else
        puts(uri);
    // False lets papplDeviceList go on to the next device; true would end the listing here.
    return false;
}

void ShowError(const char* message, void*) {
    fprintf(stderr, "%s\n", message);
}

} // namespace

bool DevicesWithoutAvahi(int argc, char* argv[]) {
    // The socket is probed last, so other subcommands never open a connection to Avahi.
    return argc >= 2 && strcmp(argv[1], "devices") == 0 && !AvahiAnswers();
}

int ListDevicesWithoutDnsSd(int argc, char* argv[]) {
    bool verbose = Verbose(argc, argv);
    papplDeviceList(PAPPL_DEVTYPE_ALL & ~PAPPL_DEVTYPE_DNS_SD, ShowDevice, &verbose, ShowError,
                    nullptr);
    return 0;
}
