// Whether this process was started by an MPI launcher (mpirun, srun) as one
// of several, read from the environment that the launchers set; both builds
// of the ranks, with MPI and without, ask it.
#pragma once

namespace zantroc {

struct Launched_as {
    bool by_launcher = false;
    int rank = 0;  // as the launcher numbers it; 0 when it does not say
    int size = 1;  // processes started together; 1 when the launcher does not say
};

Launched_as Launched_as_of_this_process();

}  // namespace zantroc
