// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/mpi_ranks_launcher.h"

#include <cstdlib>
#include <initializer_list>

namespace zantroc {

namespace {

// The first of `names` that is set to a whole number, or `otherwise`.
int First_number(std::initializer_list<const char*> names, int otherwise) {
    for (const char* name : names)
        if (const char* v = std::getenv(name)) {
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            if (end != v && *end == '\0' && n >= 0 && n < (1L << 30)) return static_cast<int>(n);
        }
    return otherwise;
}

}  // namespace

Launched_as Launched_as_of_this_process() {
    // Open MPI's mpirun; PMIx and PMI (srun, MPICH's launchers).
    Launched_as l;
    if (std::getenv("SLURM_STEP_ID")) {
        l.srun_tasks = First_number({"SLURM_STEP_NUM_TASKS"}, 1);
        l.srun_task = First_number({"SLURM_PROCID"}, 0);
    }
    for (const char* v : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(v)) l.by_launcher = true;
    if (!l.by_launcher) return l;
    l.rank = First_number({"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK", "SLURM_PROCID"}, 0);
    l.size = First_number({"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "SLURM_STEP_NUM_TASKS", "SLURM_NTASKS"}, 1);
    return l;
}

}  // namespace zantroc
