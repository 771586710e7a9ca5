// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/core_advice.h"

#include <cstdlib>

namespace zantroc {

namespace {

int Whole_number(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end != v && *end == '\0' && n > 0 && n < (1L << 20) ? static_cast<int>(n) : 0;
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

void Core_counts_to_ints(const Core_counts& c, int* out) {
    const int all[Core_counts_ints] = {c.jobs,        c.mine,       c.together,   c.node,
                                       c.local_ranks, c.slurm_node, c.slurm_task, c.rank};
    for (int i = 0; i < Core_counts_ints; ++i) out[i] = all[i];
}

Core_counts Core_counts_from_ints(const int* in) {
    Core_counts c;
    c.jobs = in[0];
    c.mine = in[1];
    c.together = in[2];
    c.node = in[3];
    c.local_ranks = in[4];
    c.slurm_node = in[5];
    c.slurm_task = in[6];
    c.rank = in[7];
    return c;
}

void Read_slurm_allocation(Core_counts& c) {
    // A task of a job step; a batch script (no step of its own) is not one.
    if (!std::getenv("SLURM_STEP_ID")) return;
    c.slurm_node = Whole_number("SLURM_CPUS_ON_NODE");
    c.slurm_task = Whole_number("SLURM_CPUS_PER_TASK");
}

std::string Core_advice(const std::string& program, const Core_counts& c) {
    // Only --jobs 0 follows what a rank may use.
    if (c.jobs != 0) return "";
    const std::string head = program + ": rank " + Number(c.rank) + " may run on " + Number(c.mine);
    if (c.slurm_node > 0) {
        // Slurm gave each task its cores (--cpus-per-task, or its share of
        // the node's allocation): a task plugin that binds gives it exactly
        // those; one that does not leaves it the whole node's.
        const int given = c.slurm_task > 0 ? c.slurm_task : c.slurm_node / (c.local_ranks > 0 ? c.local_ranks : 1);
        if (given <= 0 || c.mine == given) return "";
        if (c.mine > given)
            return head + " cores, of which Slurm gave it " + Number(given) +
                   ", and --jobs 0 runs one thread per core it may run on; to run " + Number(given) +
                   ", start it with --jobs " + Number(given) +
                   ", or have Slurm bind its tasks to their cores (TaskPlugin=task/affinity, srun --cpu-bind=cores)\n";
        return head + " of the " + Number(given) +
               " cores Slurm gave it, and --jobs 0 runs one thread per core it may run on; to use all " +
               Number(given) + ", start it with srun --cpu-bind=cores --cpus-per-task=" + Number(given) +
               ", or with --jobs " + Number(given) + "\n";
    }
    // Under mpirun: only more cores per rank than it has now are worth the
    // advice.
    const int give = c.node / (c.local_ranks > 0 ? c.local_ranks : 1);
    if (c.together >= c.node || give <= c.mine) return "";
    const std::string note = head + " of its node's " + Number(c.node) +
                             " cores, and --jobs 0 runs one thread per core it may run on; ";
    if (c.local_ranks == 1)
        return note + "to give it all " + Number(give) + ", start it with mpirun --bind-to none (under Slurm: srun " +
               "--cpus-per-task=" + Number(give) + ")\n";
    return note + "to give each of the node's " + Number(c.local_ranks) + " ranks " + Number(give) +
           " cores, start them with mpirun --map-by slot:PE=" + Number(give) + ", or with mpirun --bind-to none and " +
           "--jobs " + Number(give) + " (under Slurm: srun --cpus-per-task=" + Number(give) + ")\n";
}

}  // namespace zantroc
