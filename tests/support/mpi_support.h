// SPDX-License-Identifier: GPL-3.0-or-later
// The programs that share points over MPI ranks, as real jobs: the cores a
// node is made of with taskset(1), and the advice such a job's rank 0 gives
// when its ranks are bound to fewer cores than the node has.
#pragma once

#include <sched.h>

#include <string>
#include <vector>

namespace zantroc_test {

// The first `n` cores this process may run on, as taskset's list ("" when it
// may run on fewer).
inline std::string First_cores(int n) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
    std::string list;
    for (int c = 0; c < CPU_SETSIZE && n > 0; ++c)
        if (CPU_ISSET(c, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(c);
            --n;
        }
    return n == 0 ? list : "";
}

// A job of `ranks` ranks started with mpirun's options `mpirun` and the
// program's `jobs`, and what its standard error then holds.
struct Core_advice_case {
    int ranks;
    std::vector<std::string> mpirun;
    const char* jobs;
    std::string err;
};

// The cases on a node of `node` cores (four, or two), each rank bound by
// mpirun to a core, for `program`.
inline std::vector<Core_advice_case> Core_advice_cases(const std::string& program, int node) {
    const std::string note = program + ": rank 0 may run on 1 of its node's " + std::to_string(node) +
                             " cores, and --jobs 0 runs one thread per core it may run on; ";
    const std::string alone = note + "to give it all " + std::to_string(node) +
                              ", start it with mpirun --bind-to none (under Slurm: srun --cpus-per-task=" +
                              std::to_string(node) + ")\n";
    const std::string pe = std::to_string(node / 2);
    const std::string two = note + "to give each of the node's 2 ranks " + pe +
                            " cores, start them with mpirun --map-by slot:PE=" + pe +
                            ", or with mpirun --bind-to none and --jobs " + pe +
                            " (under Slurm: srun --cpus-per-task=" + pe + ")\n";
    return {
        {1, {}, "--jobs=0", alone},
        {1, {"--bind-to", "none"}, "--jobs=0", ""},
        {1, {}, "--jobs=1", ""},  // the threads chosen by hand
        // Two ranks on two cores use them all.
        {2, {}, "--jobs=0", node == 4 ? two : ""},
        {2, {"--map-by", "slot:PE=" + pe}, "--jobs=0", ""},  // the advice taken
    };
}

}  // namespace zantroc_test
