# SPDX-License-Identifier: GPL-3.0-or-later
"""A run stops on KeyboardInterrupt (SIGINT, as Ctrl-C sends it) and when its
progress callback raises, with no thread of it left running."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

import zantroc

# A run of 51 densities: long enough (tens of seconds on two threads) that an
# interrupt after the first density finds it working.
LONG = {"nd": (10, 60), "einj": (15, 70), "jobs": 2}


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


def test_sigint_from_another_thread_stops_the_run(interrupted_at_first_progress):
    calls = interrupted_at_first_progress(lambda progress: zantroc.calculation(progress=progress, **LONG))
    assert calls and calls[-1][0] < calls[-1][1] == 51
    # The module is fit for the next run.
    assert zantroc.calculation(nd=(12, 12), einj=(30, 31)).grid["Q"].shape == (1, 2)


def test_an_error_in_progress_stops_the_run():
    before = threads_of_this_process()
    calls = []

    def progress(done, total):
        calls.append(done)
        raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        zantroc.calculation(progress=progress, **LONG)
    assert calls == [1]
    assert threads_of_this_process() == before


def test_ctrl_c_in_a_child_process():
    # The child says when its run has started; the parent then sends SIGINT,
    # as a terminal does on Ctrl-C.
    script = textwrap.dedent(f"""
        import os, sys, zantroc
        def progress(done, total):
            if done == 1:
                print("started", flush=True)
        try:
            zantroc.calculation(progress=progress, **{LONG!r})
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", len(os.listdir("/proc/self/task")))
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"
        child.send_signal(signal.SIGINT)
        rest = child.stdout.read()
        assert child.wait(timeout=120) == 0
    finally:
        child.kill()
        child.wait()
    assert rest == "interrupted 1\n"


# Runs on daemon threads while the interpreter ends: (what each of three
# daemon threads does, calling started() once it is under way).
DAEMON_RUNS = {
    "calculation": "zantroc.calculation(nd=(10, 60), jobs=2, progress=lambda d, t: started())",
    "calculation before its first density": "started(); zantroc.calculation(nd=(10, 60), jobs=2)",
    "sweep": "zantroc.sweep({'rp_dm': range(10, 101, 5)}, jobs=2, progress=lambda d, t: started())",
    "points one after another": "while True:\n        zantroc.operating_point_si(1.5e20, 61000); started()",
    "runs one after another": "while True:\n        zantroc.calculation(nd=(12, 12), einj=(30, 40), jobs=1); started()",
}


@pytest.mark.parametrize("what", DAEMON_RUNS)
def test_the_interpreter_ends_while_runs_go_on_in_daemon_threads(what):
    # The main thread leaves with status 3 once the runs are under way; the
    # process must end with that status, not be aborted.
    script = textwrap.dedent("""
        import sys, threading, zantroc
        event = threading.Event()
        started = event.set
        def run():
            {}
        for k in range(3):
            threading.Thread(target=run, daemon=True).start()
        event.wait()
        sys.exit(3)
    """).format(DAEMON_RUNS[what])
    for attempt in range(3):
        child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                               check=False)
        assert (child.returncode, child.stderr) == (3, ""), (what, attempt)
