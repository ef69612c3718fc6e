/*
 * Counts this process's threads from their /proc entries, or gives -1 if the directory cannot be
 * opened.
 */
#include "soak_counts.h"

#include <dirent.h>

int CountThreads() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}
