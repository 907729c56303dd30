#!/usr/bin/env python3
"""Whole-process times of two launches, each beside its reference in the same run.

  tavi --version                     against a C program that only prints a line (budget 2.5 x)
  a second launch handing a link     to a running client's single-instance service, until it
                                     exits 0 (budget: under 20 ms median on loopback)

usage: launch_times.py <tavi> <single_instance_harness> [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import cpus_line  # noqa: E402


def wall_ms(argv, env=None):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=True)
    return (time.perf_counter() - start) * 1000.0


def print_line_program(folder):
    source = os.path.join(folder, "print_line.c")
    with open(source, "w") as f:
        f.write('#include <stdio.h>\nint main(void) { puts("tavi 0.5.0"); return 0; }\n')
    program = os.path.join(folder, "print_line")
    compiler = shutil.which("cc") or shutil.which("gcc")
    subprocess.run([compiler, "-O2", "-o", program, source], check=True)
    return program


def version_figures(tavi, runs, folder):
    reference = print_line_program(folder)
    ours, theirs = [], []
    for _ in range(runs):  # alternating, so both see the same machine state
        ours.append(wall_ms([tavi, "--version"]))
        theirs.append(wall_ms([reference]))
    ours_median, theirs_median = statistics.median(ours), statistics.median(theirs)
    print(f"tavi --version, {runs} runs: median {ours_median:.2f} ms; "
          f"C program printing a line: median {theirs_median:.2f} ms; "
          f"ratio {ours_median / theirs_median:.2f} x (budget: at most 2.50 x)")


def hand_over_figures(tavi, harness, runs, folder):
    env = dict(os.environ, XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder, HOME=folder)
    service = subprocess.Popen([harness], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    try:
        if service.stdout.readline().strip() != "ready":
            raise SystemExit("the single-instance service did not start")
        times = [wall_ms([tavi, "tavi://invite/bench"], env=env) for _ in range(runs)]
        received = 0
        deadline = time.monotonic() + 10
        while received < runs and time.monotonic() < deadline:
            if service.stdout.readline().startswith("ShowWindow tavi://invite/bench"):
                received += 1
        print(f"second launch handing a link over, {runs} runs: median {statistics.median(times):.2f} ms, "
              f"max {max(times):.2f} ms; {received} of {runs} links received (budget: under 20 ms median)")
    finally:
        service.kill()
        service.wait()


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    print(cpus_line("bench/launch_times.py"))
    tavi, harness = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    with tempfile.TemporaryDirectory() as folder:
        version_figures(tavi, runs, folder)
        hand_over_figures(tavi, harness, runs, folder)


if __name__ == "__main__":
    main()
