#!/usr/bin/env python3
"""Hostile clients on the live map of a real flyhost, and what they cost it.

usage: bench/map_probe.py [--build DIR] [--port N] MODE
  exit    16 connections drip a header line every 3 s (never the blank line)
          while flyhost's script exits the main window and checks
          'expect frames below BOUND' (--bound, default 1000)
  quit    the same drip, then quit: how long until flyhost has ended
          (flyhost itself warns when unloading took 100 ms or more)
  flood   header flood: connections with the token's request line and endless
          "X-n: y" lines, reopened when ended, until --mb MB are sent
          (default 300) by --workers threads (default 1); flyhost's VmRSS
  idle    1000 idle connections: flyhost's descriptors and the page's answer
  churn   16 threads reopen idle connections as fast as they can while the
          page asks for its state 50 times
Fixed ports on 127.0.0.1: run it in a network namespace of its own, e.g.
  unshare -n bash -c 'ip link set lo up && bench/map_probe.py quit'
flyhost is ended by its PID when a mode is done. Not run by ctest.
"""
import argparse
import os
import re
import socket
import subprocess
import threading
import time

args = argparse.ArgumentParser(usage=__doc__)
args.add_argument("mode", choices=["exit", "quit", "flood", "idle", "churn"])
args.add_argument("--build", default="build")
args.add_argument("--port", type=int, default=28777)
args.add_argument("--bound", default="1000")
args.add_argument("--mb", type=int, default=300)
args.add_argument("--workers", type=int, default=1)
opt = args.parse_args()
port = opt.port
work = "/tmp/map_probe.%d" % os.getpid()
os.makedirs(work, exist_ok=True)
t0 = time.time()


def start(script):
    open(work + "/flyhost.ini", "w").write("[Corvalink]\nMapPort=%d\n" % port)
    open(work + "/probe.fly", "w").write(script)
    return subprocess.Popen([opt.build + "/flyhost", "--plugin", opt.build + "/CorvaLink.so",
                             "--root", opt.build + "/root", "--settings", work + "/flyhost.ini",
                             "--script", work + "/probe.fly"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def path_of(line):
    m = re.match(r"map: http://127\.0\.0\.1:\d+(/[0-9a-f]{64}/)", line)
    return m.group(1) if m else None


def first_path(fh):
    for line in fh.stdout:
        if path_of(line):
            return path_of(line)
    raise SystemExit("flyhost gave no map address")


def drip(path, stop, count=16):
    socks = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (path, port)).encode())
        socks.append(s)

    def run():
        end = time.time() + 30  # a server that never cuts them still ends the probe
        k = 0
        while not stop.wait(3 if k else 0.05) and time.time() < end:
            for s in socks:
                try:
                    s.sendall(b"X-%d: y\r\n" % k)
                except OSError:
                    pass
            k += 1
    threading.Thread(target=run, daemon=True).start()


def ask_state(path):
    t = time.time()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(("GET %sstate HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                   % (path, port)).encode())
        answer = s.recv(12).decode(errors="replace")
        s.close()
    except OSError as e:
        answer = type(e).__name__
    return answer, (time.time() - t) * 1000


def vm(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1


def report_end(fh):
    fh.wait()
    print("%6.2f flyhost ended, code %d; stderr: %s" % (time.time() - t0, fh.returncode,
                                                        fh.stderr.read().strip() or "(none)"))


if opt.mode in ("exit", "quit"):
    script = "menu Plugins CorvaLink\nmap\nwait 4\n"
    if opt.mode == "exit":
        script += "choose cvMN cnmn exit\nexpect frames below %s\nmenu Plugins CorvaLink\nmap\nwait 4\n" % opt.bound
    fh = start(script + "quit\n")
    stops = []
    for line in fh.stdout:
        line = line.rstrip("\n")
        print("%6.2f %s" % (time.time() - t0, line))
        if path_of(line):
            for s in stops:
                s.set()
            stops.append(threading.Event())
            drip(path_of(line), stops[-1])
    report_end(fh)
elif opt.mode == "flood":
    fh = start("menu Plugins CorvaLink\nmap\nwait 600\n")
    path = first_path(fh)
    time.sleep(1)
    before = vm(fh.pid, "VmRSS")
    lines = b"".join(b"X-%d: y\r\n" % i for i in range(4000))
    limit = opt.mb * 2**20
    state = {"sent": 0, "conns": 0}
    answers = {}
    lock = threading.Lock()

    def flood():
        while state["sent"] < limit:
            s = None
            try:
                s = socket.create_connection(("127.0.0.1", port))
                s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % (path, port)).encode())
                with lock:
                    state["conns"] += 1
                while state["sent"] < limit:
                    s.sendall(lines)
                    with lock:
                        state["sent"] += len(lines)
            except OSError:
                pass
            if s:
                try:
                    s.settimeout(0.2)
                    a = s.recv(12).decode(errors="replace")
                    with lock:
                        answers[a] = answers.get(a, 0) + 1
                except OSError:
                    pass
                s.close()
    workers = [threading.Thread(target=flood, daemon=True) for _ in range(opt.workers)]
    start_flood = time.time()
    for w in workers:
        w.start()
    peak = before
    while any(w.is_alive() for w in workers) and time.time() - start_flood < 120:
        peak = max(peak, vm(fh.pid, "VmRSS"))
        time.sleep(0.1)
    took = time.time() - start_flood
    time.sleep(1)
    print("sent %d MB in %.1f s over %d connections; flyhost VmRSS %d MB before, %d MB at "
          "peak, %d MB after; answers %s" % (state["sent"] // 2**20, took, state["conns"], before,
                                            peak, vm(fh.pid, "VmRSS"), answers))
    fh.kill()
    fh.wait()
elif opt.mode == "idle":
    fh = start("menu Plugins CorvaLink\nmap\nwait 600\n")
    path = first_path(fh)
    time.sleep(0.5)

    def fds():
        return len(os.listdir("/proc/%d/fd" % fh.pid))
    before = fds()
    socks = []
    for _ in range(1000):
        try:
            socks.append(socket.create_connection(("127.0.0.1", port), timeout=2))
        except OSError:
            pass
    time.sleep(1)
    print("flyhost descriptors: %d before, %d with 1000 idle connections; the page: %s in "
          "%.0f ms" % ((before, fds()) + ask_state(path)))
    for s in socks:
        s.close()
    fh.kill()
    fh.wait()
else:  # churn
    fh = start("menu Plugins CorvaLink\nmap\nwait 600\n")
    path = first_path(fh)
    stop = threading.Event()
    opened = [0]

    def churn():
        held = []
        while not stop.is_set():
            try:
                held.append(socket.create_connection(("127.0.0.1", port), timeout=1))
                opened[0] += 1
            except OSError:
                pass
            if len(held) > 60:
                for s in held[:30]:
                    s.close()
                del held[:30]
        for s in held:
            s.close()
    threads = [threading.Thread(target=churn) for _ in range(16)]
    for t in threads:
        t.start()
    time.sleep(0.5)
    answers, slowest = {}, 0
    for _ in range(50):
        a, ms = ask_state(path)
        answers[a] = answers.get(a, 0) + 1
        slowest = max(slowest, ms)
        time.sleep(0.05)
    stop.set()
    for t in threads:
        t.join()
    print("the flood opened %d idle connections; the page's 50 asks: %s, the slowest %.0f ms"
          % (opened[0], answers, slowest))
    fh.kill()
    fh.wait()
