# SPDX-License-Identifier: GPL-3.0-or-later
"""cmake --install puts the package where the interpreter looks: an install
into a temporary prefix imports and runs from there, and the folder it uses
is on the interpreter's own path for the prefixes /usr/local (cmake --install)
and /usr (the Debian package)."""
import os
import pathlib
import subprocess
import sys

import pytest

BUILD = os.environ.get("ZANTROC_BUILD_DIR")
INSTALL_DIR = os.environ.get("ZANTROC_PYTHON_INSTALL_DIR")

pytestmark = pytest.mark.skipif(not BUILD or not INSTALL_DIR, reason="run by CTest, which names the build")


def test_installed_package_runs_the_default_calculation(tmp_path, data_dir):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)], check=True, capture_output=True)
    package = prefix / INSTALL_DIR / "zantroc"
    assert (package / "__init__.py").is_file()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(prefix / INSTALL_DIR)
    out = subprocess.run([sys.executable, "-c", "import zantroc; print(zantroc.__file__); "
                          "print(zantroc.calculation().best['Q'])"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, check=True)
    where, q = out.stdout.splitlines()
    # Its metadata beside it: the programs' version and the licence.
    out = subprocess.run([sys.executable, "-c", "import importlib.metadata as m, zantroc; d = m.distribution('zantroc'); "
                          "print(d.version == zantroc.__version__, d.metadata['License-Expression'], d.locate_file('zantroc'))"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, check=True)
    assert out.stdout.split() == ["True", "GPL-3.0-or-later", str(package)]
    assert pathlib.Path(where).parent == package
    # The report prints Q with two decimals.
    report = (data_dir / "default.out").read_text().split("Final best solution")[1]
    report_q = report.split(" Q=")[1].split()[0]
    assert f"{float(q):.2f}" == report_q


# Under /usr (the Debian package) the folder is the system's own.
SYSTEM_INSTALL_DIR = os.environ.get("ZANTROC_PYTHON_SYSTEM_INSTALL_DIR", INSTALL_DIR)


@pytest.mark.parametrize("prefix,folder", [("/usr/local", INSTALL_DIR), ("/usr", SYSTEM_INSTALL_DIR)])
def test_install_folder_is_on_the_interpreter_path(prefix, folder):
    if os.path.isabs(folder):
        pytest.skip("an absolute install folder does not depend on the prefix")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    out = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"], env=env,
                         capture_output=True, text=True, check=True)
    if "/usr/lib/python3/dist-packages" not in out.stdout.splitlines():
        pytest.skip("not Debian's interpreter")
    assert os.path.join(prefix, folder) in out.stdout.splitlines()
