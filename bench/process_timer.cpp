// process_timer: runs a command once and prints its wall time and peak
// resident memory on one line, for bench/run.sh:
//
//   process_timer [--stdout FILE] [--stderr FILE] -- COMMAND [ARGS...]
//   -> wall_s=0.123456 cpu_s=0.120000 max_rss_kb=20480 status=0
//
// The command's standard output and error go to /dev/null unless given.
// Wall time is taken around fork and wait with the monotonic clock; CPU time
// (user + system) and the memory figure (ru_maxrss) come from wait4.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: process_timer [--stdout FILE] [--stderr FILE] -- COMMAND [ARGS...]\n");
    return 2;
}

// Points descriptor `target` at `path` (created or truncated), in the child.
void redirect(int target, const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, target);
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const char* out_path = "/dev/null";
    const char* err_path = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (i + 1 >= argc) return usage();
        if (arg == "--stdout")
            out_path = argv[++i];
        else if (arg == "--stderr")
            err_path = argv[++i];
        else
            return usage();
    }
    if (i + 1 >= argc) return usage();
    char** command = argv + i + 1;

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("process_timer: fork");
        return 1;
    }
    if (child == 0) {
        redirect(STDOUT_FILENO, out_path);
        redirect(STDERR_FILENO, err_path);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("process_timer: wait4");
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    std::printf("wall_s=%.6f cpu_s=%.6f max_rss_kb=%ld status=%d\n", wall, cpu, usage.ru_maxrss, code);
    return 0;
}
