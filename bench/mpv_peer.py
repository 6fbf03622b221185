#!/usr/bin/env python3
"""The playback figures of mpv on the same stream, through its JSON IPC, for a side-by-side look.

mpv runs with --vo=null and --ao=null (no window and no sound device on the bench machine), so its
step and jump times are command-to-frame-decoded, without painting: a lower bound for what a person
would see, where Framewright's figures include the paint. Printed as Framewright's bench prints:
  mpv-step p50 <ms> p95 <ms>    frame-step until the frame number moved (polled)
  mpv-jump p50 <ms> p95 <ms>    exact seek to a random frame until playback restarted there
  mpv-play dropped <n> delayed <n> avsync <ms>   after 60 s of playback
Usage: mpv_peer.py VIDEO FRAMES (its audio beside it, same name, .mpa, when there is one)
"""
import json
import os
import random
import socket
import subprocess
import sys
import tempfile
import time

STEPS = int(os.environ.get("MPV_PEER_STEPS", "300"))
JUMPS = int(os.environ.get("MPV_PEER_JUMPS", "200"))
PLAY_SECONDS = float(os.environ.get("MPV_PEER_PLAY", "60"))


class Mpv:
    def __init__(self, video, audio):
        self.dir = tempfile.mkdtemp()
        path = os.path.join(self.dir, "ipc")
        self.proc = subprocess.Popen(
            ["mpv", "--no-config", "--idle=no", "--pause", "--keep-open=always", "--vo=null", "--ao=null",
             "--hr-seek=yes", "--input-ipc-server=" + path] + (["--audio-file=" + audio] if audio else []) + [video],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(1200):
            if os.path.exists(path):
                break
            time.sleep(0.05)
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        # Every answer within a generous bound: a peer that stops answering ends the run with a
        # message instead of holding up the benchmarks.
        self.sock.settimeout(30)
        self.buf = b""
        self.next_id = 1
        # Loaded and showing its first frame. Polled: the first playback-restart event may come
        # before the connection does.
        deadline = time.perf_counter() + 60
        while self.get("playback-time") is None:
            if time.perf_counter() > deadline:
                sys.exit("mpv-peer: mpv did not load the video")
            time.sleep(0.01)

    def send(self, *command):
        rid = self.next_id
        self.next_id += 1
        self.sock.sendall(json.dumps({"command": list(command), "request_id": rid}).encode() + b"\n")
        return rid

    def read(self):
        while b"\n" not in self.buf:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                sys.exit("mpv-peer: no answer from mpv within 30 s")
            if not chunk:
                sys.exit("mpv-peer: mpv closed its connection")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return json.loads(line)

    def get(self, name):
        rid = self.send("get_property", name)
        while True:
            msg = self.read()
            if msg.get("request_id") == rid:
                return msg.get("data")

    def wait_event(self, name):
        while True:
            if self.read().get("event") == name:
                return

    def close(self):
        self.send("quit")
        self.proc.wait(timeout=10)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


def main():
    video, frames = sys.argv[1], int(sys.argv[2])
    audio = os.path.splitext(video)[0] + ".mpa"
    mpv = Mpv(video, audio if os.path.exists(audio) else None)
    steps = []
    for _ in range(STEPS):
        before = mpv.get("estimated-frame-number")
        start = time.perf_counter()
        mpv.send("frame-step")
        # Polled: its change events do not come reliably while paused.
        now = before
        while now == before and time.perf_counter() - start < 5:
            now = mpv.get("estimated-frame-number")
        steps.append((time.perf_counter() - start) * 1000)
    print("mpv-step p50 %.2f ms p95 %.2f ms" % (percentile(steps, 0.5), percentile(steps, 0.95)))
    rng = random.Random(12)
    jumps = []
    for _ in range(JUMPS):
        target = rng.randint(0, frames - 1) / 25.0
        start = time.perf_counter()
        mpv.send("seek", "%.3f" % target, "absolute+exact")
        mpv.wait_event("playback-restart")
        jumps.append((time.perf_counter() - start) * 1000)
    print("mpv-jump p50 %.2f ms p95 %.2f ms" % (percentile(jumps, 0.5), percentile(jumps, 0.95)))
    mpv.send("seek", "0", "absolute+exact")
    mpv.wait_event("playback-restart")
    mpv.send("set_property", "pause", False)
    time.sleep(PLAY_SECONDS)
    dropped = mpv.get("frame-drop-count") or 0
    delayed = mpv.get("vo-delayed-frame-count") or 0
    avsync = mpv.get("avsync") or 0.0
    print("mpv-play dropped %d delayed %d avsync %.1f ms" % (dropped, delayed, avsync * 1000))
    mpv.close()


if __name__ == "__main__":
    main()
