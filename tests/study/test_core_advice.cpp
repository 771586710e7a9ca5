// SPDX-License-Identifier: GPL-3.0-or-later
// What rank 0 says about its ranks' cores under --jobs 0: under mpirun, the
// node's cores are those of the process that started the ranks; under srun,
// those Slurm gave the job and each task, whatever the step daemon may use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "study/core_advice.h"

namespace {

using zantroc::Core_advice;
using zantroc::Core_counts;

Core_counts Counts(int jobs, int mine, int together, int node, int local_ranks, int slurm_node = 0,
                   int slurm_task = 0, int rank = 0) {
    Core_counts c;
    c.jobs = jobs;
    c.mine = mine;
    c.together = together;
    c.node = node;
    c.local_ranks = local_ranks;
    c.slurm_node = slurm_node;
    c.slurm_task = slurm_task;
    c.rank = rank;
    return c;
}

const std::string Note = "p: rank 0 may run on 1 of its node's 16 cores, and --jobs 0 runs one thread per core it "
                         "may run on; ";

TEST(CoreAdvice, SaysWhatARankCouldUseAndHowToGiveIt) {
    struct Case {
        const char* what;
        Core_counts counts;
        std::string line;
    };
    const std::vector<Case> cases{
        {"--jobs given: nothing follows the cores", Counts(4, 1, 2, 16, 2), ""},
        {"mpirun, one rank bound to a core of 16",
         Counts(0, 1, 1, 16, 1),
         Note + "to give it all 16, start it with mpirun --bind-to none (under Slurm: srun --cpus-per-task=16)\n"},
        {"mpirun, two ranks bound to a core each of 16",
         Counts(0, 1, 2, 16, 2),
         Note + "to give each of the node's 2 ranks 8 cores, start them with mpirun --map-by slot:PE=8, or with "
                "mpirun --bind-to none and --jobs 8 (under Slurm: srun --cpus-per-task=8)\n"},
        {"mpirun, the ranks use the whole node between them", Counts(0, 8, 16, 16, 2), ""},
        {"mpirun, 16 ranks of a core each: no more per rank", Counts(0, 1, 15, 16, 16), ""},
        // The step daemon may run on all 15 cores; Slurm gave each of two
        // tasks 3, and the task plugin bound each to its 3.
        {"srun --cpus-per-task=3, bound", Counts(0, 3, 6, 15, 2, 6, 3), ""},
        {"srun, one core a task (no --cpus-per-task), bound", Counts(0, 1, 2, 15, 2, 2, 0), ""},
        {"srun --cpus-per-task=3, not bound",
         Counts(0, 15, 15, 15, 2, 6, 3, 1),
         "p: rank 1 may run on 15 cores, of which Slurm gave it 3, and --jobs 0 runs one thread per core it may run "
         "on; to run 3, start it with --jobs 3, or have Slurm bind its tasks to their cores "
         "(TaskPlugin=task/affinity, srun --cpu-bind=cores)\n"},
        {"srun --cpus-per-task=4, bound to one",
         Counts(0, 1, 2, 15, 2, 8, 4),
         "p: rank 0 may run on 1 of the 4 cores Slurm gave it, and --jobs 0 runs one thread per core it may run on; "
         "to use all 4, start it with srun --cpu-bind=cores --cpus-per-task=4, or with --jobs 4\n"},
        {"srun, the node's 6 shared by two tasks, bound to one each",
         Counts(0, 1, 2, 15, 2, 6, 0),
         "p: rank 0 may run on 1 of the 3 cores Slurm gave it, and --jobs 0 runs one thread per core it may run on; "
         "to use all 3, start it with srun --cpu-bind=cores --cpus-per-task=3, or with --jobs 3\n"},
        {"srun, not bound, but --jobs given", Counts(3, 15, 15, 15, 2, 6, 3), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Core_advice("p", c.counts), c.line) << c.what;
}

TEST(CoreAdvice, TheCountsCrossTheWireAsTheyAre) {
    const Core_counts c = Counts(1, 2, 3, 4, 5, 6, 7, 8);
    int ints[zantroc::Core_counts_ints];
    zantroc::Core_counts_to_ints(c, ints);
    const Core_counts back = zantroc::Core_counts_from_ints(ints);
    EXPECT_EQ(Core_advice("p", back), Core_advice("p", c));
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < zantroc::Core_counts_ints; ++i) EXPECT_EQ(ints[i], expected[i]) << i;
}

// Slurm's allocation is read only in a task of a job step: a batch script
// (which has SLURM_CPUS_PER_TASK too) is no task of srun.
TEST(CoreAdvice, SlurmsAllocationIsThatOfTheStepsTask) {
    for (const char* v : {"SLURM_STEP_ID", "SLURM_CPUS_ON_NODE", "SLURM_CPUS_PER_TASK"}) unsetenv(v);
    setenv("SLURM_CPUS_ON_NODE", "6", 1);
    setenv("SLURM_CPUS_PER_TASK", "3", 1);
    Core_counts batch;
    zantroc::Read_slurm_allocation(batch);
    EXPECT_EQ(batch.slurm_node, 0);
    EXPECT_EQ(batch.slurm_task, 0);
    setenv("SLURM_STEP_ID", "0", 1);
    Core_counts task;
    zantroc::Read_slurm_allocation(task);
    EXPECT_EQ(task.slurm_node, 6);
    EXPECT_EQ(task.slurm_task, 3);
    setenv("SLURM_CPUS_PER_TASK", "three", 1);
    Core_counts unreadable;
    zantroc::Read_slurm_allocation(unreadable);
    EXPECT_EQ(unreadable.slurm_task, 0);
    for (const char* v : {"SLURM_STEP_ID", "SLURM_CPUS_ON_NODE", "SLURM_CPUS_PER_TASK"}) unsetenv(v);
}

}  // namespace
