"""Where the tests find the reference data and the command-line program:
ZANTROC_TEST_DATA and ZANTROC_CLI (set by CTest), else the source tree and
build/cli."""
import os
import pathlib
import subprocess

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
