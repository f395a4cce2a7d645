#!/usr/bin/env python3
"""terminal.py PLAYER CASE CLIP10 CLIP3: the player without a window on a
terminal of its own (a pseudo-terminal whose foreground it is), keys typed
into it. Whatever the way out, the player exits with the expected code, the
terminal's settings are the ones it found, and no typed key was echoed.

Cases:
  keys    space pauses, the right arrow seeks and it stays paused, 9 and 0
          lower and raise the volume, m mutes, q quits: exit 0
  ctrl_c  Ctrl-C while playing: exit 130
  next    > skips CLIP10 for CLIP3, < goes back to CLIP10, Enter skips to
          CLIP3 and from it to the end; each file is named as it starts:
          exit 0
"""
import fcntl
import os
import re
import select
import subprocess
import sys
import termios
import time

player, case, clip10, clip3 = sys.argv[1:5]
master, slave = os.openpty()
before = termios.tcgetattr(slave)


def take_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


files = [clip10, clip3] if case == "next" else [clip10]
child = subprocess.Popen([player, "--headless", *files], stdin=slave, stdout=slave, stderr=slave,
                         preexec_fn=take_terminal, close_fds=True)
seen = b""


def fail(why):
    child.kill()
    sys.exit(f"{why}\n--- the terminal showed:\n{seen!r}")


def read_for(seconds):
    global seen
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                seen += os.read(master, 4096)
            except OSError:  # the player closed its end
                return


def until(what, pattern, after=0):
    """Reads until pattern shows in what the terminal got from offset after."""
    end = time.monotonic() + 20
    while time.monotonic() < end:
        if re.search(pattern, seen[after:]):
            return len(seen)
        if child.poll() is not None:
            read_for(0.2)
            if re.search(pattern, seen[after:]):
                return len(seen)
            fail(f"the player ended before {what}")
        read_for(0.1)
    fail(f"never: {what}")


def type_keys(keys):
    os.write(master, keys)


mark = until("it played", rb"/ 00:10  playing")
if case == "keys":
    type_keys(b" ")
    mark = until("space paused", rb"paused", mark)
    type_keys(b"\x1b[C")  # the right arrow
    mark = until("the right arrow seeked while paused", rb"00:0[5-9] / 00:10  paused", mark)
    read_for(1.5)
    if b"playing" in seen[mark:]:
        fail("a seek while paused played on")
    type_keys(b"99")
    mark = until("9 lowered the volume", rb"paused  volume 80", mark)
    type_keys(b"0")
    mark = until("0 raised the volume", rb"paused  volume 90", mark)
    type_keys(b"m")
    mark = until("m muted", rb"paused  muted", mark)
    type_keys(b"\x1b[A")  # the up arrow: the volume, still muted
    type_keys(b"q")
    expected = 0
elif case == "ctrl_c":
    type_keys(b"\x1b[C")  # the right arrow, then Ctrl-C
    until("the right arrow seeked", rb"00:0[5-9] / 00:10", mark)
    type_keys(b"\x03")
    expected = 130
else:
    type_keys(b">")
    mark = until("> skipped to the next file", rb"/ 00:03  playing", mark)
    type_keys(b"<")
    mark = until("< went back a file", rb"/ 00:10  playing", mark)
    type_keys(b"\r")
    mark = until("Enter skipped to the next file", rb"/ 00:03  playing", mark)
    type_keys(b"\r")
    expected = 0

try:
    code = child.wait(timeout=20)
except subprocess.TimeoutExpired:
    fail("the player did not end")
read_for(0.2)
if code != expected:
    fail(f"exit {code}, expected {expected}")
if termios.tcgetattr(slave) != before:
    fail("the terminal's settings were left changed")
# An echoing terminal shows an escape as ^[ and Ctrl-C as ^C.
for echo in (b"^[", b"^C", b"\x1b[A", b"\x1b[C"):
    if echo in seen:
        fail(f"a typed key was echoed: {echo!r}")
if case == "next":
    if not re.search(rb"/ 00:03 +(playing|stopped)[^/]*$", seen):
        fail("the second file was not the last one shown")
    named = re.findall(rb"Playing: ([^\r\n]*)", seen)
    if named != [f.encode() for f in (clip10, clip3, clip10, clip3)]:
        fail(f"the files were not named as each started: {named!r}")
