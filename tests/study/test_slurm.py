# SPDX-License-Identifier: GPL-3.0-or-later
"""zantroc-sweep and zantroc-optimize as the tasks of srun on a Slurm cluster of
one node (Debian's slurm-wlm and munge), started here in a temporary folder:
a munge key made for the test, slurm.conf with the node's own CPUs (slurmd -C),
ports that were free, the state and spool folders in the temporary folder.
srun --mpi=pmix with the task plugin that binds cores gives the same bytes as
one process and no advice on cores; srun without an MPI plugin is refused;
tasks Slurm gave 3 cores each but did not bind are told to run 3 threads.
Every daemon, and whatever they left running, is stopped at the end, even on
a failure.

    python3 test_slurm.py ZANTROC_SWEEP ZANTROC_OPTIMIZE HAVE_MPI

Exits 77 (skipped) where a Slurm cluster cannot be started: not as root.
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
# A run that has not ended by then is taken as hung.
DEADLINE = 120


def fail(text):
    print("FAILED: " + text, flush=True)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cluster:
    """munged, slurmctld and slurmd in the foreground as children of this
    process, which also takes in whatever they leave orphaned (slurmstepd) so
    that it can stop that too."""

    def __init__(self, folder):
        self.folder = folder
        self.daemons = []
        # PR_SET_CHILD_SUBREAPER: the step daemons that slurmd starts and
        # leaves become this process's children, not init's.
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def start(self, name, args, env):
        log = open(self.path("log", name + ".out"), "wb")
        self.daemons.append((name, subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, env=env)))

    def logs(self):
        text = ""
        for name in sorted(os.listdir(self.path("log"))):
            with open(self.path("log", name), errors="replace") as f:
                text += "== %s\n%s\n" % (name, "".join(f.readlines()[-30:]))
        return text

    def descendants(self):
        pids, todo = [], [os.getpid()]
        while todo:
            pid = todo.pop()
            try:
                tasks = os.listdir("/proc/%d/task" % pid)
            except OSError:
                continue
            for t in tasks:
                try:
                    with open("/proc/%d/task/%s/children" % (pid, t)) as f:
                        children = [int(c) for c in f.read().split()]
                except OSError:
                    children = []
                pids += children
                todo += children
        return pids

    def stop(self):
        for _, p in reversed(self.daemons):
            if p.poll() is None:
                p.terminate()
        end = time.monotonic() + 15
        for _, p in reversed(self.daemons):
            try:
                p.wait(max(0.1, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        # Step daemons and tasks left by a failure, each by its own id.
        for pid in self.descendants():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    break
            except ChildProcessError:
                break


def configure(cluster, env):
    # munged wants every folder above its socket open to all.
    os.chmod(cluster.folder, 0o755)
    for d in ("munge", "state", "spool", "log"):
        os.mkdir(cluster.path(d))
    os.chmod(cluster.path("munge"), 0o755)
    key = cluster.path("munge", "munge.key")
    subprocess.run(["mungekey", "--create", "--keyfile", key, "--bits", "1024"], check=True)
    os.chmod(key, 0o600)
    node = subprocess.run(["slurmd", "-C"], check=True, capture_output=True, text=True).stdout.splitlines()[0]
    fields = dict(f.split("=", 1) for f in node.split())
    conf = cluster.path("slurm.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "ClusterName=zantroc",
            "SlurmctldHost=%s(127.0.0.1)" % fields["NodeName"],
            "SlurmctldPort=%d" % free_port(),
            "SlurmdPort=%d" % free_port(),
            "SlurmUser=root",
            "SlurmdUser=root",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            "AuthInfo=socket=%s" % cluster.path("munge", "socket"),
            "StateSaveLocation=%s" % cluster.path("state"),
            "SlurmdSpoolDir=%s" % cluster.path("spool"),
            "SlurmctldPidFile=%s" % cluster.path("slurmctld.pid"),
            "SlurmdPidFile=%s" % cluster.path("slurmd.pid"),
            "SlurmctldLogFile=%s" % cluster.path("log", "slurmctld.log"),
            "SlurmdLogFile=%s" % cluster.path("log", "slurmd.log"),
            # No cgroups in a container; the affinity plugin binds each task
            # to the cores it was given.
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/affinity",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_Core",
            "MpiDefault=none",
            "ReturnToService=2",
            "%s NodeAddr=127.0.0.1" % node,
            "PartitionName=zantroc Nodes=ALL Default=YES MaxTime=INFINITE State=UP",
            "",
        ]))
    env["SLURM_CONF"] = conf
    return int(fields["CPUs"])


def start(cluster, env):
    cluster.start("munged", ["munged", "--foreground", "--key-file", cluster.path("munge", "munge.key"),
                             "--socket", cluster.path("munge", "socket"),
                             "--pid-file", cluster.path("munge", "pid"),
                             "--log-file", cluster.path("log", "munged.log"),
                             "--seed-file", cluster.path("munge", "seed")], env)
    end = time.monotonic() + 20
    while not os.path.exists(cluster.path("munge", "socket")):
        if time.monotonic() > end or cluster.daemons[0][1].poll() is not None:
            fail("munged did not start\n" + cluster.logs())
        time.sleep(0.05)
    cluster.start("slurmctld", ["slurmctld", "-D", "-c"], env)
    cluster.start("slurmd", ["slurmd", "-D"], env)
    # The node is up once the controller has heard from slurmd.
    end = time.monotonic() + 60
    while True:
        r = subprocess.run(["sinfo", "--noheader", "--format=%T"], env=env, capture_output=True, text=True)
        if r.returncode == 0 and r.stdout.strip() == "idle":
            return
        for name, p in cluster.daemons:
            if p.poll() is not None:
                fail("%s ended with status %d\n%s" % (name, p.returncode, cluster.logs()))
        if time.monotonic() > end:
            fail("the node did not come up: sinfo says %r %r\n%s" % (r.stdout, r.stderr, cluster.logs()))
        time.sleep(0.2)


def run(args, env, cwd):
    try:
        return subprocess.run(args, env=env, cwd=cwd, capture_output=True, timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        fail("hung: " + " ".join(args))


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, got, expected):
        if got != expected:
            self.failures.append("%s:\n  got      %.400r\n  expected %.400r" % (what, got, expected))

    def ran(self, what, r):
        self.equal(what + ": exit status (standard error %r)" % r.stderr.decode(errors="replace"), r.returncode, 0)


def check(program, name, args, cores, env, folder, checks, have_mpi):
    """`program` with `args` alone on one thread, then as srun's tasks."""
    alone_csv = os.path.join(folder, name + "-alone.csv")
    alone = run([program] + args + ["--jobs", "1", "--csv", alone_csv], env, folder)
    if alone.returncode != 0:
        fail("%s alone: status %d: %s" % (name, alone.returncode, alone.stderr.decode(errors="replace")))
    with open(alone_csv, "rb") as f:
        expected_csv = f.read()
    # --quiet: srun's notes on the job's queueing are not the program's.
    tasks = ["--quiet", "--ntasks-per-node=2", "--cpus-per-task=%d" % cores]
    if not have_mpi:
        # One process only, however srun starts it.
        r = run(["srun", "--mpi=pmix"] + tasks + [program] + args, env, folder)
        checks.equal(name + " without MPI under srun: status", r.returncode, 1)
        checks.equal(name + " without MPI under srun: standard error",
                     r.stderr.decode().splitlines()[0],
                     "%s: this %s was built without MPI and runs as one process, not as 2 ranks of a job"
                     % (name, name))
        return
    # The documented form: the step's tasks joined by PMIx, each bound to
    # its cores, --jobs 0 running a thread on each.
    csv = os.path.join(folder, name + "-srun.csv")
    r = run(["srun", "--mpi=pmix"] + tasks + [program] + args + ["--csv", csv], env, folder)
    checks.ran(name + " under srun --mpi=pmix", r)
    checks.equal(name + " under srun --mpi=pmix: standard output", r.stdout, alone.stdout)
    checks.equal(name + " under srun --mpi=pmix: standard error (no advice)", r.stderr, b"")
    with open(csv, "rb") as f:
        checks.equal(name + " under srun --mpi=pmix: the CSV file", f.read(), expected_csv)
    # Without an MPI plugin nothing joins the tasks: refused, nothing written.
    lone = os.path.join(folder, name + "-lone.csv")
    r = run(["srun"] + tasks + [program] + args + ["--csv", lone], env, folder)
    checks.equal(name + " under srun alone: status", r.returncode, 1)
    checks.equal(name + " under srun alone: its line",
                 [l for l in r.stderr.decode().splitlines() if not l.startswith("srun: ")],
                 ["%s: srun started 2 tasks that MPI does not join, each of which would run the whole study "
                  "alone: start them with srun --mpi=pmix" % name])
    checks.equal(name + " under srun alone: no file", os.path.exists(lone), False)
    # Tasks not bound may run on the whole allocation (2 x cores) though
    # each was given `cores`.
    unbound = os.path.join(folder, name + "-unbound.csv")
    r = run(["srun", "--mpi=pmix", "--cpu-bind=none"] + tasks + [program] + args + ["--csv", unbound], env, folder)
    checks.ran(name + " under srun --cpu-bind=none", r)
    checks.equal(name + " under srun --cpu-bind=none: standard output", r.stdout, alone.stdout)
    with open(unbound, "rb") as f:
        checks.equal(name + " under srun --cpu-bind=none: the CSV file", f.read(), expected_csv)
    checks.equal(name + " under srun --cpu-bind=none: the advice", r.stderr.decode(),
                 "%s: rank 0 may run on %d cores, of which Slurm gave it %d, and --jobs 0 runs one thread per core "
                 "it may run on; to run %d, start it with --jobs %d, or have Slurm bind its tasks to their cores "
                 "(TaskPlugin=task/affinity, srun --cpu-bind=cores)\n" % (name, 2 * cores, cores, cores, cores))


def main():
    sweep, optimize = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    have_mpi = sys.argv[3] in ("1", "ON", "TRUE")
    if os.geteuid() != 0:
        print("skipped: slurmd and munged are started as root, and this is not root")
        return SKIPPED
    missing = [p for p in ("munged", "mungekey", "slurmctld", "slurmd", "srun", "sinfo") if not shutil.which(p)]
    if missing:
        fail("not installed: %s (sh scripts/setup.sh installs them)" % " ".join(missing))
    folder = tempfile.mkdtemp(prefix="zantroc-slurm-")
    cluster = Cluster(folder)
    env = dict(os.environ)
    # Nothing of a Slurm job this test may itself run in.
    for k in list(env):
        if k.startswith(("SLURM_", "PMIX_", "PMI_", "OMPI_")):
            del env[k]
    checks = Checks()
    try:
        cpus = configure(cluster, env)
        if cpus < 2:
            print("skipped: the node has one CPU, and the test runs two tasks")
            return SKIPPED
        start(cluster, env)
        cores = min(3, cpus // 2)
        check(sweep, "zantroc-sweep",
              ["--sweep", "rp-dm=40:44", "--nd-min", "12", "--nd-max", "16", "--einj-min", "50", "--einj-max", "60"],
              cores, env, folder, checks, have_mpi)
        check(optimize, "zantroc-optimize",
              ["--vary", "rp-dm=40:44", "--vary", "nd=12:18", "--vary", "einj=44:58", "--vary",
               "scaling=Kovrizhnikh,Bohm"],
              cores, env, folder, checks, have_mpi)
        if checks.failures:
            fail("\n".join(checks.failures) + "\n" + cluster.logs())
    finally:
        cluster.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
