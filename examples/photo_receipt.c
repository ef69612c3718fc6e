/* Prints a photo receipt: a heading, the photo through PrintDiskimgfile, a caption and a cut.
 *   photo_receipt [--dither threshold|floyd-steinberg|floyd-steinberg-rows|atkinson] [--fit DOTS]
 *                 PHOTO [PRINTER...]
 * --dither picks how the photo's grays become dots (default floyd-steinberg; threshold is the
 * library's default), --fit the paper width in dots that a wider photo is scaled down to
 * (default 576, 80 mm paper; 384 for 58 mm; 0 prints it at its own size). PRINTER as in
 * printer_choice.h. The settings are libmonobmp's: the program loads the libmonobmp.so that
 * lies beside the SDK, the one PrintDiskimgfile opens, and keeps it loaded while it prints, so
 * the SDK's conversion sees them. */
#define _GNU_SOURCE
#include "orvelprintsdk.h"
#include "printer_choice.h"

#include <dlfcn.h>

static int usage(const char* program) {
    fprintf(stderr,
            "usage: %s [--dither threshold|floyd-steinberg|floyd-steinberg-rows|atkinson] "
            "[--fit DOTS] PHOTO "
            "[PRINTER...]\n",
            program);
    return 2;
}

/* libmonobmp.so from the SDK's own folder; null when it cannot be loaded. */
static void* load_converter(void) {
    Dl_info info;
    if (dladdr((void*)PrintDiskimgfile, &info) == 0 || info.dli_fname == NULL) return NULL;
    const char* slash = strrchr(info.dli_fname, '/');
    if (slash == NULL) return NULL;
    char path[4096];
    snprintf(path, sizeof path, "%.*s/libmonobmp.so", (int)(slash - info.dli_fname),
             info.dli_fname);
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int main(int argc, char** argv) {
    int method = 1; /* Floyd-Steinberg */
    unsigned long fit = 576;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--dither") == 0) {
            if (strcmp(value, "threshold") == 0)
                method = 0;
            else if (strcmp(value, "floyd-steinberg") == 0)
                method = 1;
            else if (strcmp(value, "atkinson") == 0)
                method = 2;
            else if (strcmp(value, "floyd-steinberg-rows") == 0)
                method = 3;
            else
                return usage(argv[0]);
        } else if (strcmp(argv[i], "--fit") == 0) {
            char* end = NULL;
            fit = strtoul(value, &end, 10);
            if (*value == '\0' || *end != '\0' || fit > 65535) return usage(argv[0]);
        } else {
            return usage(argv[0]);
        }
    }
    if (i >= argc) return usage(argv[0]);
    const char* photo = argv[i];

    void* converter = load_converter();
    void (*set_dither)(int) =
        converter ? (void (*)(int))dlsym(converter, "OneBitDllsetDitherMethod") : NULL;
    void (*set_fit)(unsigned int) =
        converter ? (void (*)(unsigned int))dlsym(converter, "OneBitDllsetFitWidth") : NULL;
    if (set_dither == NULL || set_fit == NULL) {
        fprintf(stderr, "cannot load libmonobmp.so beside the SDK\n");
        if (converter) dlclose(converter);
        return 1;
    }
    set_dither(method);
    set_fit((unsigned int)fit);

    /* The printer arguments follow the photo: hand them over as if they came first. */
    argv[i] = argv[0];
    if (open_printer_from_arguments(argc - i, argv + i) != 0) {
        dlclose(converter);
        return 1;
    }
    SetClean();
    SetAlignment(1);
    int failed = SetBold(1) | PrintString("ORVEL PHOTO", 0) | SetBold(0);
    if (PrintDiskimgfile(photo) != 0) {
        fprintf(stderr, "cannot print the photo %s\n", photo);
        failed = 1;
    }
    static const char* const names[] = {"threshold", "Floyd-Steinberg", "Atkinson",
                                        "Floyd-Steinberg, rows left to right"};
    char caption[96];
    if (fit != 0)
        snprintf(caption, sizeof caption, "%s, fitted to %lu dots", names[method], fit);
    else
        snprintf(caption, sizeof caption, "%s, at its own size", names[method]);
    failed |= PrintString(caption, 0) | PrintFeedline(3) | PrintCutpaper(0);
    SetClose();
    dlclose(converter);
    printf(failed ? "The photo receipt was not printed completely.\n" : "Photo receipt printed.\n");
    return failed;
}
