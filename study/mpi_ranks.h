// SPDX-License-Identifier: GPL-3.0-or-later
// A study shared among the processes of an MPI job. Rank 0 holds the stream
// of points and hands every rank, its own threads too, ranges of consecutive
// points as each asks for more (dynamic load balancing: a rank that meets
// slow points simply asks less often; the ranges shrink as the study nears
// its end). A rank solves them on its own threads and sends back, in
// batches, the summary of each segment (study/segments.h): what the rows
// need of it, not every point's outcome. Rank 0 merges them into the rows in
// order. A search's farm of Calculations is lent the same way: the other
// ranks take its queued Calculations as their threads free up and send each
// result back. Threads wait on condition variables; a thread that waits for a
// message sleeps between looks. Started without an MPI launcher the
// program is one rank and MPI is not used. A build without MPI
// (mpi_ranks_alone.cpp) is always one rank, and refuses to be one of several
// processes started as a job.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "study/calculation_farm.h"
#include "study/segments.h"
#include "study/sweep_engine.h"

namespace zantroc {

// Rank 0's farm lent to the other ranks, while this lives.
class Farm_lending {
public:
    virtual ~Farm_lending() = default;
    // The threads of the other ranks, between them.
    virtual unsigned Threads() const = 0;
};

class Mpi_job : public Segment_solvers {
public:
    // Joins the job when the process was started by an MPI launcher (mpirun,
    // srun); otherwise the process is rank 0 of 1. `program` names the
    // program in the messages of the job's failures.
    Mpi_job(int& argc, char**& argv, const char* program);
    ~Mpi_job() override;
    Mpi_job(const Mpi_job&) = delete;
    Mpi_job& operator=(const Mpi_job&) = delete;

    // What --version adds after the version line: how this build shares a
    // study (a line of its own, or nothing).
    static const char* Version_note();

    int Rank() const { return rank_; }
    int Size() const { return size_; }

    // Rank 0 tells the others a number (from which combination the study
    // starts, or that there is nothing to do); the others receive it.
    long long Share(long long value) const;

    // Every rank, once the study is to run: when --jobs is 0 (threads as the
    // rank's cores) and the ranks of a node are bound to fewer cores than it
    // has, rank 0 says once on standard error how to start them with more.
    void Advise_on_cores(unsigned jobs) const;

    // Rank 0, as the study's processes (Sweep_control::processes): gives
    // out the points to every rank, this one's own `jobs` threads among
    // them, and puts the summaries that come back into `inbox`.
    void Run(const Sweep_points& points, unsigned jobs, const Batch_solver& solver,
             Segment_inbox& inbox) const override;

    // The other ranks: solve the points rank 0 gives, with `jobs` threads,
    // until it says there are no more. A study with no point returns at once
    // (rank 0 then starts no exchange).
    void Serve(const Sweep_points& points, unsigned jobs, const Batch_solver& solver) const;

    // Rank 0: the other ranks solve Calculations of `farm` (its queued ones
    // that no thread has started, a round's first) as their threads free
    // up, the results taken as the farm's own, until the object returned is
    // destroyed: then every rank is told there are no more, and it is
    // waited for. Null with one rank.
    std::unique_ptr<Farm_lending> Lend_farm(Calculation_farm& farm) const;
    // The other ranks: solve the Calculations rank 0's farm lends on `jobs`
    // threads, each made from its key by `settings_of` (none: a key this
    // program cannot read, which ends the job), until rank 0 says there
    // are no more.
    void Serve_farm(unsigned jobs, const std::function<std::optional<Run_settings>(const Calculation_key&)>& settings_of,
                    const Batch_solver& solver) const;

    // Ends the whole job at once after a failure on this rank.
    [[noreturn]] void Abort(const std::string& text) const;

private:
    bool joined_ = false;
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace zantroc
