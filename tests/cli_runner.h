// Runs the built zantroc-cli with arguments and collects its standard output,
// standard error and exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "file_support.h"

namespace zantroc_test {

struct Cli_result {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

inline std::string Read_all(std::FILE* f) {
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
}

// Runs the program all[0] (a path) with the arguments that follow it.
// stdout_path: where standard output goes; empty for a captured temporary file.
inline Cli_result Run_program(std::vector<std::string> all, const char* stdout_path = nullptr) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_path)
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    pid_t pid;
    Cli_result r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = Read_all(out);
    r.err = Read_all(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

#ifdef ZANTROC_CLI
// Runs the built zantroc-cli.
inline Cli_result Run_cli(const std::vector<std::string>& args, const char* stdout_path = nullptr) {
    std::vector<std::string> all{ZANTROC_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return Run_program(std::move(all), stdout_path);
}
#endif

}  // namespace zantroc_test
