// SPDX-License-Identifier: GPL-3.0-or-later
// The ranks of a build without MPI: always rank 0 of 1. Started by a launcher
// as one of several processes, each would run the whole study and write the
// same files, so the job is refused instead.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "study/mpi_ranks.h"
#include "study/mpi_ranks_launcher.h"

namespace zantroc {

namespace {
const char* Program_of_this_process = "";
}

Mpi_job::Mpi_job(int&, char**&, const char* program) {
    Program_of_this_process = program;
    const Launched_as l = Launched_as_of_this_process();
    // srun's tasks, joined by an MPI plugin or not, are several processes too.
    const int size = l.size > 1 ? l.size : l.srun_tasks;
    if (size <= 1) return;
    if ((l.by_launcher ? l.rank : l.srun_task) == 0)
        std::fprintf(stderr,
                     "%s: this %s was built without MPI and runs as one process, not as %d ranks of a job\n",
                     program, program, size);
    std::exit(1);
}

Mpi_job::~Mpi_job() = default;

const char* Mpi_job::Version_note() { return "\nbuilt without MPI: one process, never the ranks of an MPI job"; }

long long Mpi_job::Share(long long value) const { return value; }

void Mpi_job::Abort(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", Program_of_this_process, text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// With one rank the study runs on this process's pool: nothing asks for
// this.
void Mpi_job::Run(const Sweep_points&, unsigned, const Batch_solver&, Segment_inbox&) const {
    throw std::logic_error("a study shared among the ranks of a build without MPI");
}

// One process uses the cores it was given; there are no ranks to bind.
void Mpi_job::Advise_on_cores(unsigned) const {}

void Mpi_job::Serve(const Sweep_points&, unsigned, const Batch_solver&) const {}

std::unique_ptr<Farm_lending> Mpi_job::Lend_farm(Calculation_farm&) const { return nullptr; }

void Mpi_job::Serve_farm(unsigned, const std::function<std::optional<Run_settings>(const Calculation_key&)>&,
                         const Batch_solver&) const {}

}  // namespace zantroc
