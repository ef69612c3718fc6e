// peak_rss OUT PROGRAM ARGS...: runs PROGRAM and writes its peak resident size (KiB) to OUT.
// Started fresh by exec, this process is small, so the figure is the program's own and not
// the test's (a process's peak survives exec).
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 125;
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) return 125;
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) return 125;
    fprintf(out, "%ld\n", usage.ru_maxrss);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
