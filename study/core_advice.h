// SPDX-License-Identifier: GPL-3.0-or-later
// What rank 0 says about the cores of a job's ranks when --jobs 0 runs one
// thread per core a rank may run on: the counts each rank gathers about
// itself and its node, and the line they call for (none when the ranks can
// use what they were given). Under mpirun a node's cores are those of the
// process that started the ranks; under srun, those Slurm gave the job on
// that node (SLURM_CPUS_ON_NODE) and each task (SLURM_CPUS_PER_TASK).
#pragma once

#include <string>

namespace zantroc {

struct Core_counts {
    int jobs = 0;          // the rank's --jobs (0: one thread per core it may run on)
    int mine = 1;          // cores the rank may run on (its affinity)
    int together = 1;      // cores the ranks of its node may run on between them
    int node = 1;          // cores of the process that started the ranks
    int local_ranks = 1;   // ranks on its node
    int slurm_node = 0;    // under srun: the cores Slurm gave the job on the node; 0 otherwise
    int slurm_task = 0;    // under srun: the cores Slurm gave each task (--cpus-per-task); 0 if not said
    int rank = 0;
};

// The counts' number of ints, to gather them over MPI as ints.
constexpr int Core_counts_ints = 8;
void Core_counts_to_ints(const Core_counts& c, int* out);
Core_counts Core_counts_from_ints(const int* in);

// The counts of Slurm's allocation from the environment of an srun task
// (SLURM_STEP_ID set): `slurm_node` and `slurm_task`; left 0 otherwise.
void Read_slurm_allocation(Core_counts& c);

// The line (ending in a newline) rank 0 writes on standard error for a rank
// with these counts, or "" when there is nothing to say.
std::string Core_advice(const std::string& program, const Core_counts& c);

}  // namespace zantroc
