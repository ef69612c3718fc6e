/* Prints a receipt on one printer and a kitchen ticket on another, at the same time, each from
 * a thread of its own. The two arguments are printer names as orvel-print --printer takes them:
 *   receipt_and_kitchen /dev/usb/lp0 socket://192.168.1.50
 *   receipt_and_kitchen serial:/dev/ttyUSB0?baud=9600 socket://127.0.0.1:9101 */
#include "orvelprintsdk.h"

#include <pthread.h>
#include <stdio.h>

struct job {
    const char* printer; /* its name */
    const char* const* lines;
    int failed;
};

static const char* const receipt[] = {"ORVEL BISTRO",
                                      "Table 4",
                                      "2 x Soup          9.80",
                                      "1 x Bread         2.50",
                                      "TOTAL            12.30",
                                      "Thank you!",
                                      NULL};
static const char* const kitchen[] = {"KITCHEN - Table 4", "2 x Soup", "1 x Bread", NULL};

/* Opens the job's printer, makes it this thread's current printer, prints and cuts. */
static void* print_job(void* argument) {
    struct job* job = argument;
    OrvelPrinter* printer = OpenPrinterHandle(job->printer);
    if (printer == NULL) {
        fprintf(stderr, "cannot open the printer %s\n", job->printer);
        job->failed = 1;
        return NULL;
    }
    SetCurrentPrinter(printer);
    for (const char* const* line = job->lines; *line != NULL; ++line)
        job->failed |= PrintStringUtf8(*line, 0);
    job->failed |= PrintFeedline(3);
    job->failed |= PrintCutpaper(0);
    SetCurrentPrinter(NULL);
    ClosePrinterHandle(printer);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s RECEIPT-PRINTER KITCHEN-PRINTER\n", argv[0]);
        return 2;
    }
    struct job jobs[2] = {{argv[1], receipt, 0}, {argv[2], kitchen, 0}};
    pthread_t threads[2];
    int started[2];
    for (int i = 0; i < 2; ++i) {
        started[i] = pthread_create(&threads[i], NULL, print_job, &jobs[i]) == 0;
        if (!started[i]) jobs[i].failed = 1;
    }
    for (int i = 0; i < 2; ++i)
        if (started[i]) pthread_join(threads[i], NULL);
    printf("receipt: %s, kitchen ticket: %s\n", jobs[0].failed ? "failed" : "printed",
           jobs[1].failed ? "failed" : "printed");
    return jobs[0].failed || jobs[1].failed ? 1 : 0;
}
