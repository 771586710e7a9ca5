# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the tests find the reference data and the command-line programs:
ZANTROC_TEST_DATA, ZANTROC_CLI, ZANTROC_SWEEP and ZANTROC_OPTIMIZE (set by
CTest), else the source tree and the build folder."""
import os
import pathlib
import signal
import subprocess
import threading

import pytest

_SOURCE = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def data_dir():
    return pathlib.Path(os.environ.get("ZANTROC_TEST_DATA", _SOURCE / "tests" / "data"))


@pytest.fixture(scope="session")
def run_cli():
    """Runs zantroc-cli with the arguments; returns the CompletedProcess (bytes)."""
    cli = os.environ.get("ZANTROC_CLI", str(_SOURCE / "build" / "cli" / "zantroc-cli"))

    def run(*args, **kwargs):
        options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **kwargs}
        return subprocess.run([cli, *args], check=False, timeout=240, **options)

    return run


@pytest.fixture(scope="session")
def run_sweep():
    """Runs zantroc-sweep with the arguments; returns the CompletedProcess (bytes)."""
    program = os.environ.get("ZANTROC_SWEEP", str(_SOURCE / "build" / "sweep" / "zantroc-sweep"))

    def run(*args):
        return subprocess.run([program, *args], capture_output=True, check=False, timeout=240)

    return run


@pytest.fixture(scope="session")
def run_optimize():
    """Runs zantroc-optimize with the arguments; returns the CompletedProcess (bytes)."""
    program = os.environ.get("ZANTROC_OPTIMIZE", str(_SOURCE / "build" / "optimize" / "zantroc-optimize"))

    def run(*args):
        return subprocess.run([program, *args], capture_output=True, check=False, timeout=240)

    return run


@pytest.fixture
def interrupted_at_first_progress():
    """Runs run(progress) while another thread sends this process SIGINT as
    soon as the first progress call has come; the run must end with
    KeyboardInterrupt. Returns the progress calls, and checks that the run
    left no thread of its own behind."""

    def run_interrupted(run):
        before = len(os.listdir("/proc/self/task"))
        started = threading.Event()
        calls = []

        def progress(done, total):
            calls.append((done, total))
            started.set()

        def interrupter():
            started.wait()
            os.kill(os.getpid(), signal.SIGINT)

        killer = threading.Thread(target=interrupter)
        killer.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                run(progress)
        finally:
            started.set()
            killer.join()
        assert len(os.listdir("/proc/self/task")) == before
        return calls

    return run_interrupted
