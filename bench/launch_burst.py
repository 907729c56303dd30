#!/usr/bin/env python3
"""A burst of second launches against a running client, beside a C floor in the same run.

N launches (1, 32, 128, 512) are released at the same moment by a small C launcher that forks
them all, holds them on a pipe and then lets them go; each launch's time runs from that moment
to its exit. The running client is the single-instance harness (the client's own service).

  ours   the real client with a tavi:// link: it hands the link over and exits
  floor  a C program doing the same exchange: reads instance.txt, connects to the port, writes
         the request line, reads the reply (a plain blocking connect, no time-out, no retry)

Lost: launches whose link never reached the running client (for ours, each such launch went on
as a client of its own). Goal: none lost at 512, and ours' p50 at most 1.5 x the floor's.

usage: launch_burst.py <tavi> <single_instance_harness> [rounds]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import cpus_line  # noqa: E402

BURSTS = [1, 32, 128, 512]

LAUNCHER = r"""
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    int n = atoi(argv[1]);
    int gate[2];
    if (pipe(gate) != 0) return 2;
    pid_t* pids = calloc(n, sizeof *pids);
    for (int i = 0; i < n; ++i) {
        pids[i] = fork();
        if (pids[i] < 0) return 3;
        if (pids[i] == 0) {
            char c;
            close(gate[1]);
            (void)read(gate[0], &c, 1); /* returns at the gate's close */
            close(gate[0]);
            execv(argv[2], argv + 2);
            _exit(127);
        }
    }
    close(gate[0]);
    usleep(200000); /* every child waits at the gate */
    double released = now_ms();
    close(gate[1]);
    for (int done = 0; done < n; ++done) {
        int status = 0;
        pid_t pid = wait(&status);
        if (pid < 0) return 4;
        printf("%.3f %d\n", now_ms() - released, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    }
    return 0;
}
"""

FLOOR = r"""
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    FILE* f = fopen(argv[1], "r");
    unsigned port = 0;
    char token[128] = {0};
    if (f == NULL || fscanf(f, "%u %127s", &port, token) != 2) return 1;
    fclose(f);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, (struct sockaddr*)&a, sizeof a) != 0) return 1;
    char line[512];
    int length = snprintf(line, sizeof line, "AUTH %s %s\n", token, argv[2]);
    if (write(s, line, (size_t)length) != length) return 1;
    char reply[16];
    ssize_t got = read(s, reply, sizeof reply);
    close(s);
    return got >= 2 && memcmp(reply, "OK", 2) == 0 ? 0 : 1;
}
"""


def compile_c(folder, name, source):
    path = os.path.join(folder, name)
    with open(path + ".c", "w") as f:
        f.write(source)
    compiler = shutil.which("cc") or shutil.which("gcc")
    subprocess.run([compiler, "-O2", "-o", path, path + ".c"], check=True)
    return path


class Service:
    """The running client: counts the links each burst delivered."""

    def __init__(self, harness, env):
        self.process = subprocess.Popen([harness], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                        text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise SystemExit("the single-instance service did not start")
        self.counts = {}
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            link = line.strip().split(" ", 1)[-1]
            with self.lock:
                self.counts[link] = self.counts.get(link, 0) + 1

    def received(self, link):
        with self.lock:
            return self.counts.get(link, 0)

    def stop(self):
        self.process.kill()
        self.process.wait()


def burst(launcher, n, command, env):
    out = subprocess.run([launcher, str(n), *command], env=env, capture_output=True, text=True, check=True).stdout
    rows = [line.split() for line in out.splitlines()]
    return [float(ms) for ms, _ in rows], [int(status) for _, status in rows]


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    print(cpus_line("bench/launch_burst.py"))
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    tavi, harness = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with tempfile.TemporaryDirectory() as folder:
        launcher = compile_c(folder, "launcher", LAUNCHER)
        floor = compile_c(folder, "floor", FLOOR)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=folder, XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder)
        data = os.path.join(folder, "Tavi")
        service = Service(harness, env)
        instance_file = os.path.join(data, "instance.txt")
        rendezvous = open(instance_file).read()
        try:
            for n in BURSTS:
                figures = {"ours": ([], 0), "floor": ([], 0)}
                for r in range(rounds):
                    for name in ("ours", "floor"):  # alternating, so both see the same machine state
                        # A lost launch of ours went on as a client and rewrote or removed the file.
                        with open(instance_file, "w") as f:
                            f.write(rendezvous)
                        link = "tavi://invite/%s-%d-%d" % (name, n, r)
                        command = [tavi, link] if name == "ours" else [floor, instance_file, link]
                        times, _ = burst(launcher, n, command, env)
                        # The service prints each link as it posts it; give the last ones a moment.
                        for _ in range(200):
                            if service.received(link) >= n:
                                break
                            threading.Event().wait(0.01)
                        samples, lost = figures[name]
                        figures[name] = (samples + times, lost + n - service.received(link))
                ours, floor_figures = figures["ours"], figures["floor"]
                p50_ours, p50_floor = statistics.median(ours[0]), statistics.median(floor_figures[0])
                print(f"{n:4d} at once, {rounds} rounds: "
                      f"ours p50 {p50_ours:.2f} ms p90 {percentile(ours[0], 0.9):.2f} ms, "
                      f"lost {ours[1]} of {n * rounds}; floor p50 {p50_floor:.2f} ms "
                      f"p90 {percentile(floor_figures[0], 0.9):.2f} ms, lost {floor_figures[1]}; "
                      f"p50 ratio {p50_ours / p50_floor:.2f} x (goal: 0 lost at 512, at most 1.50 x)", flush=True)
        finally:
            service.stop()


if __name__ == "__main__":
    main()
