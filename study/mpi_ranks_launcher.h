// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this process was started by an MPI launcher (mpirun, srun) as one
// of several, read from the environment that the launchers set; both builds
// of the ranks, with MPI and without, ask it.
#pragma once

namespace zantroc {

struct Launched_as {
    bool by_launcher = false;
    int rank = 0;  // as the launcher numbers it; 0 when it does not say
    int size = 1;  // processes started together; 1 when the launcher does not say
    // The tasks of the srun step this process is one of (0: not a task of
    // srun). srun without an MPI plugin (--mpi=pmix) starts its tasks with
    // nothing that joins them: by_launcher is then false.
    int srun_tasks = 0;
    int srun_task = 0;
};

Launched_as Launched_as_of_this_process();

}  // namespace zantroc
