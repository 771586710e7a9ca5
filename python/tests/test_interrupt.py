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
