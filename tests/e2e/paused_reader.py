#!/usr/bin/env python3
"""Runs one e2e script (as run.sh does) with flyhost's output going to a
socket pair, as ctest's own is, that nobody reads for the first seconds: a
reader of the console that falls behind must not hold the plug-in's calls.
usage: paused_reader.py SECONDS RUN_SH FLYHOST PLUGIN ROOT SCRIPT"""
import socket
import subprocess
import sys
import time

pause, command = float(sys.argv[1]), ["bash"] + sys.argv[2:]
ours, theirs = socket.socketpair()
child = subprocess.Popen(command, stdout=theirs, stderr=theirs)
theirs.close()
time.sleep(pause)
output = b""
while chunk := ours.recv(65536):
    output += chunk
code = child.wait()
sys.stdout.write(output.decode(errors="replace"))
sys.exit(code)
