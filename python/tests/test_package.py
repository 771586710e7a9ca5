# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package ships the Python package: made by cpack from this build,
unpacked with dpkg-deb, its zantroc imports from the folder it has under /usr
and runs; the package depends on Python and NumPy."""
import os
import pathlib
import struct
import subprocess
import sys

import pytest

BUILD = os.environ.get("ZANTROC_BUILD_DIR")
# The folder under /usr: Debian's own for the system's packages.
INSTALL_DIR = os.environ.get("ZANTROC_PYTHON_SYSTEM_INSTALL_DIR")
CPACK = os.environ.get("ZANTROC_CPACK")

pytestmark = pytest.mark.skipif(not (BUILD and INSTALL_DIR and CPACK), reason="run by CTest, which names the build")


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    work = tmp_path_factory.mktemp("deb")
    made = subprocess.run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", str(work)],
                          capture_output=True, text=True, timeout=280, check=False)
    assert made.returncode == 0, made.stdout + made.stderr
    debs = list(work.glob("*.deb"))
    assert len(debs) == 1
    root = work / "root"
    subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(root)], check=True)
    return debs[0], root


def test_the_package_holds_the_module_under_usr(package):
    _, root = package
    folder = root / "usr" / INSTALL_DIR / "zantroc"
    assert (folder / "__init__.py").is_file()
    assert len(list(folder.glob("_zantroc*.so"))) == 1


def test_the_package_depends_on_python_and_numpy(package):
    deb, _ = package
    depends = subprocess.run(["dpkg-deb", "-f", str(deb), "Depends"], capture_output=True, text=True,
                             check=True).stdout
    names = {d.strip().split()[0] for d in depends.replace("|", ",").split(",") if d.strip()}
    assert "python3-numpy" in names
    assert any(n.startswith("python3") and n != "python3-numpy" for n in names)


def test_the_unpacked_module_solves_a_reference_point(package, data_dir):
    _, root = package
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(root / "usr" / INSTALL_DIR)
    out = subprocess.run([sys.executable, "-c", "import zantroc; p = zantroc.operating_point_si(1.5e20, 61000); "
                          "print(zantroc.__file__); print(p.E_equi.hex(), p.evaluations)"],
                         cwd=root, env=env, capture_output=True, text=True, check=True)
    where, point = out.stdout.splitlines()
    assert pathlib.Path(where).is_relative_to(root)
    # The first reference point: WR, nD 1.5e20, E_inj 61000.
    text = (data_dir / "points.txt").read_text()
    block = text.split("call: WR 0 1.5e20 61000 4.5 0\n", 1)[1]
    count = int(block.split("count=", 1)[1].split()[0])
    e_equi = struct.unpack(">d", bytes.fromhex(block.split("E_equi=", 1)[1].split()[0]))[0]
    assert point.split() == [e_equi.hex(), str(count)]
