/*
 * Builds the PAPPL system from the command's options, with defaults taken from the environment and
 * the user id. Helpers turn option texts and folders into values; CreateOrvelSystem passes them to
 * PAPPL, opens the listeners, registers drivers and filters, and only then loads the saved state.
 * Failing to create the system or to listen returns null, while failing to load the state only
 * sets a default DNS-SD name.
 */
#include "system_setup.h"

#include "drivers.h"
#include "picture_output.h"
#include "raster_document.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kName = "orvel-printer-app";
constexpr int kDefaultPort = 8000;

struct NamedOption {
    const char* name;
    pappl_soptions_t flag;
};
const NamedOption kServerOptions[] = {
    {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST}, {"no-multi-queue", PAPPL_SOPTIONS_MULTI_QUEUE},
    {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET}, {"no-web-interface", PAPPL_SOPTIONS_WEB_INTERFACE},
    {"web-log", PAPPL_SOPTIONS_WEB_LOG},       {"web-network", PAPPL_SOPTIONS_WEB_NETWORK},
    {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE}, {"web-security", PAPPL_SOPTIONS_WEB_SECURITY},
    {"web-tls", PAPPL_SOPTIONS_WEB_TLS},       {"no-tls", PAPPL_SOPTIONS_NO_TLS}};

// Several printers and the web interface unless a no- word turns them off.
pappl_soptions_t ServerOptionsOf(const char* list) {
    pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    std::string words = list != nullptr ? list : "";
    size_t start = 0;
    // The test allows start to equal the size, so an empty list or a trailing comma yields one
    // empty word, which matches no option. Unknown words are passed over in the same way.
    while (start <= words.size()) {
        const size_t comma = words.find(',', start);
        // With no comma left, comma is npos and the count exceeds what remains; substr then stops
        // at the end of the text.
        const std::string word = words.substr(start, comma - start);
        for (const NamedOption& option : kServerOptions) {
            if (word != option.name) continue;
            // A no- word clears the flag in its table row, so "no-multi-queue,web-log" removes one
            // default and adds the web log. The exception is no-tls, whose PAPPL flag is itself
            // negative and has to be set.
            if (strncmp(option.name, "no-", 3) == 0 && option.flag != PAPPL_SOPTIONS_NO_TLS)
                options &= ~option.flag;
            else
                options |= option.flag;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return options;
}

pappl_loglevel_t LogLevelOf(const char* text) {
    if (text == nullptr) return PAPPL_LOGLEVEL_WARN;
    // The order must follow pappl_loglevel_t, because the index is cast to it: "warn" is found at
    // 2. A missing or unknown text gives the warning level.
    const char* names[] = {"debug", "info", "warn", "error", "fatal"};
    for (int level = 0; level < 5; ++level)
        if (strcmp(text, names[level]) == 0) return static_cast<pappl_loglevel_t>(level);
    return PAPPL_LOGLEVEL_WARN;
}

// A kept file's folder: $SNAP_COMMON, or the system's for root, or rootless.
std::string KeptPath(const char* rootFolder, const char* userFolder, const char* fileName) {
    if (const char* common = getenv("SNAP_COMMON")) return std::string(common) + "/" + fileName;
    if (getuid() == 0) return std::string(rootFolder) + "/" + fileName;
    return std::string(userFolder) + "/" + fileName;
}

std::string UserConfigFolder() {
    if (const char* xdg = getenv("XDG_CONFIG_HOME")) return xdg;
    const char* home = getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.config";
}

std::string UserSpoolFolder() {
    const char* tmp = getenv("TMPDIR");
    // The user id keeps users who share a temporary folder apart: id 1000 gets
    // "/tmp/orvel-printer-app-1000" when TMPDIR is unset.
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + kName + "-" +
           std::to_string(getuid());
}

std::string Option(const char* name, int count, cups_option_t* options, std::string fallback) {
    const char* value = cupsGetOption(name, count, options);
    return value != nullptr ? std::string(value) : fallback;
}

void AddDocumentFilters(pappl_system_t* system) {
    papplSystemAddMIMEFilter(system, "image/pwg-raster", kRawFormat, PrintRasterDocument, nullptr);
    papplSystemAddMIMEFilter(system, "image/png", kRawFormat, PrintPictureDocument, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", kRawFormat, PrintPictureDocument, nullptr);
}

} // namespace

pappl_system_t* CreateOrvelSystem(int count, cups_option_t* options, void*) {
    // Static because the save callback registered below is given a pointer into this string, which
    // must outlive the call and stay unchanged while the system uses it.
    static std::string stateFile;
    stateFile = Option("state-file", count, options,
                       KeptPath("/var/lib", UserConfigFolder().c_str(), "orvel-printer-app.state"));
    // KeptPath can be given an empty user folder here: it is called only with SNAP_COMMON set or
    // for root, and in both cases it returns before using that argument.
    const std::string spool =
        Option("spool-directory", count, options,
               getenv("SNAP_COMMON") != nullptr || getuid() == 0 ? KeptPath("/var/spool", "", kName)
                                                                 : UserSpoolFolder());
    const std::string logFile = Option("log-file", count, options, "-");
    const char* portText = cupsGetOption("server-port", count, options);
    const int port = portText != nullptr ? atoi(portText) : kDefaultPort;
    pappl_system_t* system =
        papplSystemCreate(ServerOptionsOf(cupsGetOption("server-options", count, options)),
                          "Orvel Printer App", port, "_print,_universal", spool.c_str(),
                          logFile.c_str(), LogLevelOf(cupsGetOption("log-level", count, options)),
                          cupsGetOption("auth-service", count, options), false);
    if (system == nullptr) return nullptr;
    // A port someone else has ends the server at once, rather than serving no one.
    if (!papplSystemAddListeners(system, cupsGetOption("listen-hostname", count, options))) {
        // The caller receives only null and could not free the system itself.
        papplSystemDelete(system);
        return nullptr;
    }
    if (const char* host = cupsGetOption("server-hostname", count, options))
        papplSystemSetHostName(system, host);
    // The drivers have to be known before the state is loaded, since loading recreates the saved
    // printers from their driver names.
    papplSystemSetPrinterDrivers(system, kOrvelDriverCount, kOrvelDrivers, OrvelAutoAdd,
                                 OrvelPrinterCreated, OrvelDriverCallback, nullptr);
    AddDocumentFilters(system);
    papplSystemSetFooterHTML(system, "Orvel Printer App " ORVEL_VERSION);
    if (!papplSystemLoadState(system, stateFile.c_str())) {
        papplSystemSetDNSSDName(system, "Orvel Printer App");
    }
    // The cast is needed because papplSystemSaveState takes the file name as const char* where the
    // callback type has void*.
    papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState),
                               const_cast<char*>(stateFile.c_str()));
    return system;
}
