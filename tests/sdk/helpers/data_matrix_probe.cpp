// Prints a DataMatrix symbol through whichever SDK file the loader picked for this program, then
// reports that file, the result and whether the API mutex is free, and sends a marker text.
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&PrintDataMatrix), &info) == 0) return 2;
    SetDevname(2, argv[1], 0);
    if (SetInit() != 0) return 2;
    const int result = PrintDataMatrix("ABC", 2);
    const bool mutexFree = pthread_mutex_trylock(&mutex_lock) == 0;
    if (mutexFree) pthread_mutex_unlock(&mutex_lock);
    std::printf("sdk=%s result=%d mutex=%s\n", info.dli_fname, result, mutexFree ? "free" : "held");
    PrintString("done", 1);
    SetClose();
    return 0;
}
