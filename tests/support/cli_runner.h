// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program (the built zantroc-cli, or another) with arguments and
// collects its standard output, standard error and how it ended.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "file_support.h"

namespace zantroc_test {

struct Cli_result {
    int status = -1;  // exit status; -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
};

// How the child's descriptors are set up before it runs the program.
struct Run_setup {
    bool close_stdout = false;
    const char* stdout_path = nullptr;  // opened write-only as standard output
    std::function<void()> in_child = nullptr;  // runs in the child just before exec
};

inline std::string Read_all(std::FILE* f) {
    std::string s;
    std::fflush(f);
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
}

// Runs the program all[0] (a path) with the arguments that follow it;
// standard output and error are captured in temporary files unless `setup`
// says otherwise.
inline Cli_result Run_program(std::vector<std::string> all, const Run_setup& setup = {}) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(err), 2);
        if (setup.close_stdout) {
            close(1);
        } else if (setup.stdout_path) {
            const int fd = open(setup.stdout_path, O_WRONLY);
            if (fd < 0) _exit(126);
            dup2(fd, 1);
            close(fd);
        } else {
            dup2(fileno(out), 1);
        }
        if (setup.in_child) setup.in_child();
        execv(argv[0], argv.data());
        _exit(127);
    }
    Cli_result r;
    if (pid > 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
        if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    }
    r.out = Read_all(out);
    r.err = Read_all(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

inline Cli_result Run_program(std::vector<std::string> all, const char* stdout_path) {
    Run_setup setup;
    setup.stdout_path = stdout_path;
    return Run_program(std::move(all), setup);
}

// Runs the program at `program` (a path) with `args`.
inline Cli_result Run_with(const std::string& program, const std::vector<std::string>& args, const Run_setup& setup = {}) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    return Run_program(std::move(all), setup);
}

// What zantroc-cli writes on standard error after a run whose best point lies
// on the edges named (as "nd-min, einj-max").
inline std::string Cli_edge_note(const std::string& edges) {
    return "zantroc-cli: note: the best point lies on the edge of the window (" + edges +
           "); a wider window may hold a higher Q (widen it, or let zantroc-optimize search)\n";
}

// A copy of `program` in `folder`, mode 0755, for a test that runs it as an
// unprivileged user: the build folder may lie where that user cannot enter
// (a checkout under a 0700 folder). "" when it cannot be made.
inline std::string Copy_program(const std::string& program, const std::string& folder) {
    const std::string copy = folder + "/" + program.substr(program.rfind('/') + 1);
    const std::string bytes = Read_file(program);
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (bytes.empty() || fd < 0) return "";
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    ::chmod(copy.c_str(), 0755);
    return written ? copy : "";
}

#ifdef ZANTROC_CLI
// Runs the built zantroc-cli.
inline Cli_result Run_cli(const std::vector<std::string>& args, const Run_setup& setup = {}) {
    std::vector<std::string> all{ZANTROC_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return Run_program(std::move(all), setup);
}

inline Cli_result Run_cli(const std::vector<std::string>& args, const char* stdout_path) {
    Run_setup setup;
    setup.stdout_path = stdout_path;
    return Run_cli(args, setup);
}
#endif

}  // namespace zantroc_test
