#!/usr/bin/env python3
"""Runs every benchmark, ours beside the floor, and prints one table.

Ours and the floor run alternately, round after round, so that both see the
same machine; a ratio is taken for each pair and the median of the ratios is
reported. Writes results.csv, the per-picture records of the 1080p playback
(av_1080p.csv on SDL's dummy driver, av_1080p_pulse.csv through a PulseAudio
null sink) and their plots (av_1080p.svg, av_1080p_pulse.svg) into the
output folder.

    run_bench.py --bin BUILD/bench --corpus DIR --out DIR [--rounds N] [--quick]
                 [--only SECTIONS] [--mgthumb MGTHUMB] [--wine-host EXE]

--quick gives the thumbnail, playback, real-time and folder figures from
one round each. --mgthumb names the mgthumb run over a folder of small
videos with 1, 2, 4 and 8 workers. --wine-host names the Windows build's lipsync_wine_host.exe: the lip sync
is then measured for the DLL under Wine too (DirectSound through winepulse
into the same null sink).
"""
import argparse
import contextlib
import csv
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

CLIP_1080 = "h264_aac_1920x1080_30fps_20s.mp4"
CLIP_4K = "h264_aac_3840x2160_30fps_4s.mp4"
CLIP_LONG_GOP = "h264_aac_1920x1080_30fps_20s_gop10s.mp4"
# mpv as the reference player for memory: no picture or sound output, the
# pictures scaled to 1280 x 720.
MPV = ["mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null", "--vf=scale=1280:720"]
CLIP_4K60 = "h264_aac_3840x2160_60fps_4s.mp4"
# An engine at rest and playing a film rate, beside mpv on the same file.
CLIP_REST = "h264_aac_854x480_24fps_30s.mp4"
MPV_PLAIN = ["mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null"]
REST_SETTLE_S = 1.0
REST_WINDOW_S = 4.0
THUMB_FILES = [
    CLIP_1080,
    "h264_aac_1280x720_25fps_90s.mp4",
    "vp9_opus_854x480_25fps_20s.webm",
    "mpeg2_mp2_720x576_25fps_20s.ts",
    "h264_aac_854x480_25fps_20s_rotate90.mp4",
    CLIP_4K,
    "mp3_44100_stereo_30s.mp3",
]
THUMB_REPEATS = 9
# The usual desktop thumbnailer, measured when it is installed.
THUMBNAILER = shutil.which("ffmpegthumbnailer")
LATENCY_TRIES = 20
# Files played to their end in real time at 1280 x 720, ours beside the
# floor for CPU and beside mpv for memory.
PLAYBACK_FILES = [CLIP_1080, CLIP_4K, CLIP_4K60, "vp9_opus_854x480_25fps_20s.webm"]
# The clock the engine reports is the sound heard: a picture is handed over
# when its own sound is heard.
AV_TARGET_MS = 0.0
# A folder of small videos for mgthumb -j, and the worker counts it is run with.
FOLDER = "folder_1000"
FOLDER_JOBS = [1, 2, 4, 8]
# Steady playback, for the agreement figures: the second half of the clip,
# short of its last half second. The first half holds the start-up, which
# on a sound output that starts late (PulseAudio) lasts seconds.
STEADY_TAIL_S = 0.5
# Lip sync: a white picture and a beep at every whole second of each clip.
LIPSYNC_CLIPS = [
    "lipsync_aac_stereo_44100_20s.mp4",
    "lipsync_aac_mono_44100_20s.mp4",
    "lipsync_opus_48000_20s.mkv",
    "lipsync_pcm_44100_20s.mov",
    "lipsync_aac_stereo_44100_60s.mp4",
]
# The sound outputs measured through the sink, by their MG_SOUND names.
LIPSYNC_OUTPUTS = ["pulse", "sdl"]


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


class Bench:
    def __init__(self, args):
        self.bin = args.bin
        self.corpus = args.corpus
        self.out = args.out
        self.rounds = args.rounds
        self.rows = []
        self.env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        self.wine_host = args.wine_host
        self.quick = args.quick
        self.mgthumb = args.mgthumb
        # The 4K clips play on two cores: the first two this run may use.
        self.two_cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])

    # -- running ---------------------------------------------------------

    def run(self, program, *args, cpus=None, env=None):
        cmd = [os.path.join(self.bin, program), *map(str, args)]
        if cpus:
            cmd = ["taskset", "-c", cpus, *cmd]
        done = subprocess.run(cmd, capture_output=True, text=True, env=env or self.env)
        if done.returncode != 0:
            sys.exit(f"{' '.join(cmd)} failed ({done.returncode}):\n{done.stderr}")
        return done.stdout

    @staticmethod
    def keys(text):
        out = {}
        for line in text.splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                out[key] = value
        return out

    def media(self, name):
        return os.path.join(self.corpus, name)

    def probe(self, name):
        """Frame rate of the video and bytes per second of 16-bit PCM."""
        text = subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,r_frame_rate,sample_rate,channels",
             "-of", "json", self.media(name)], capture_output=True, text=True, check=True).stdout
        fps, pcm = 0.0, 0
        for s in json.loads(text)["streams"]:
            if s["codec_type"] == "video" and not fps:
                num, den = s["r_frame_rate"].split("/")
                fps = int(num) / int(den)
            elif s["codec_type"] == "audio":
                pcm = int(s["sample_rate"]) * min(int(s["channels"]), 2) * 2
        return fps, pcm

    def row(self, figure, ours, floor, target, limit=None, ratio=None, unit="", passed=None):
        """limit: the ratio (or, without a floor, the value) must not exceed it."""
        if ratio is None and floor not in (None, 0) and ours is not None:
            ratio = ours / floor
        if passed is None and limit is not None:
            passed = (ratio if floor is not None else ours) <= limit
        self.rows.append({
            "figure": figure, "unit": unit,
            "ours": ours, "floor": floor, "ratio": ratio, "target": target,
            "result": "info" if passed is None else ("pass" if passed else "FAIL"),
        })

    # -- thumbnails ------------------------------------------------------

    def thumbnails(self):
        """Ours and both floors alternate call by call inside one process
        (thumb_pair), so a ratio never spans two processes."""
        files = [self.media(f) for f in THUMB_FILES]
        keys = ("ours", "floor", "steps", "ratio", "steps_ratio")
        per = {f: {k: [] for k in keys} for f in THUMB_FILES}
        results = {}
        for _ in range(self.rounds):
            for line in self.run("thumb_pair", THUMB_REPEATS, *files).splitlines():
                path, result, *values = line.split("\t")
                name = os.path.basename(path)
                results[name] = int(result)
                for k, v in zip(keys, values):
                    per[name][k].append(float(v))
        for name in THUMB_FILES:
            p = per[name]
            note = "" if results[name] == 0 else f" (result {results[name]})"
            self.row(f"thumbnail {name}{note}", median(p["ours"]) * 1e3, median(p["floor"]) * 1e3,
                     "<= 1.15 x floor", 1.15, ratio=median(p["ratio"]), unit="ms")
            self.row("  floor + 64 KiB probe, 1 MiB input, source-size picture", median(p["ours"]) * 1e3,
                     median(p["steps"]) * 1e3, "", ratio=median(p["steps_ratio"]), unit="ms")
            if THUMBNAILER and results[name] == 0:
                theirs = self.thumbnailer_seconds(self.media(name))
                self.row("  ffmpegthumbnailer, a process per thumbnail", median(p["ours"]) * 1e3, theirs * 1e3,
                         "<= 0.5 x ffmpegthumbnailer", 0.5, unit="ms")

    def thumbnailer_seconds(self, path):
        """The median wall time of ffmpegthumbnailer's 160-pixel PNG of the
        first picture, the process start included: its command is how it is
        used."""
        out = os.path.join(self.out, "thumbnailer_scratch.png")
        times = []
        for _ in range(self.rounds * THUMB_REPEATS):
            start = time.perf_counter()
            subprocess.run([THUMBNAILER, "-i", path, "-o", out, "-s", "160", "-t", "0"], capture_output=True,
                           check=True)
            times.append(time.perf_counter() - start)
        return median(times)

    # -- playback --------------------------------------------------------

    def play_ours(self, name, width, height, csv_path, cpus=None):
        return self.keys(self.run("play_ours", "play", self.media(name), width, height, csv_path, cpus=cpus))

    def play_floor(self, name, width, height, queue=0, paced=False):
        args = (["--queue", queue] if queue else []) + (["--paced"] if paced else []) + [self.media(name)]
        if width:
            args += [width, height]
        return self.keys(self.run("play_floor", *args))

    def playback(self):
        """Each file played to its end in real time at 1280 x 720, ours, the
        floor and mpv one after the other in each round."""
        self.av_csv = os.path.join(self.out, "av_1080p.csv")
        for clip in PLAYBACK_FILES:
            fps, _ = self.probe(clip)
            label = self.label(clip)
            cpu, ratios, peaks, mpv = {"ours": [], "floor": []}, [], {"ours": [], "floor": []}, []
            for r in range(self.rounds):
                csv_path = self.av_csv if (clip == CLIP_1080 and r == 0) else os.path.join(self.out, "play_scratch.csv")
                runs = {"ours": lambda: self.play_ours(clip, 1280, 720, csv_path),
                        "floor": lambda: self.play_floor(clip, 1280, 720)}
                order = list(runs) if r % 2 == 0 else list(reversed(runs))
                got = {side: runs[side]() for side in order}
                for side in runs:
                    cpu[side].append(float(got[side]["cpu_s"]))
                    peaks[side].append(int(got[side]["peak_rss_kib"]))
                ratios.append(cpu["ours"][-1] / cpu["floor"][-1])
                mpv.append(self.mpv_peak_kib(clip))
            self.row(f"CPU playing {label} to the end at 1280x720", median(cpu["ours"]), median(cpu["floor"]),
                     "<= 1.10 x floor", 1.10, ratio=median(ratios), unit="s")
            self.memory_rows(label, peaks, [p for p in mpv if p is not None])
            if clip == CLIP_1080 and not self.quick:
                self.player_floor(fps)

    def player_floor(self, fps):
        """The floor's work in a player's circumstances, and at the source
        size: what each costs the same decoding."""
        queue = int(4 * fps)
        for label, (w, h) in (("1280x720", (1280, 720)), ("source size", (0, 0))):
            ours, floor, player, ratios, queued = [], [], [], {"floor": [], "player": []}, []
            for r in range(self.rounds):
                path = os.path.join(self.out, "play_scratch.csv")
                runs = {"ours": lambda: self.play_ours(CLIP_1080, w, h, path),
                        "floor": lambda: self.play_floor(CLIP_1080, w, h),
                        "player": lambda: self.play_floor(CLIP_1080, w, h, queue, paced=True)}
                order = list(runs) if r % 2 == 0 else list(reversed(runs))
                got = {side: runs[side]() for side in order}
                ours.append(float(got["ours"]["cpu_s"]))
                floor.append(float(got["floor"]["cpu_s"]))
                player.append(float(got["player"]["cpu_s"]))
                ratios["floor"].append(ours[-1] / floor[-1])
                ratios["player"].append(ours[-1] / player[-1])
                queued.append(int(got["player"]["peak_rss_kib"]) - int(got["floor"]["peak_rss_kib"]))
            if w == 0:
                self.row("  CPU playing 1080p to the end at source size", median(ours), median(floor), "",
                         ratio=median(ratios["floor"]), unit="s")
            self.row(f"  floor in real time, {queue} pictures (4 s) queued, {label}", median(ours), median(player),
                     "", ratio=median(ratios["player"]), unit="s")
            if w:
                self.row(f"  a full frame queue, {queue} pictures (floor with it - without)", median(queued) / 1024.0,
                         None, "", unit="MiB")

    @staticmethod
    def label(clip):
        fps, size = clip.split("_")[3], clip.split("_")[2]
        codec = clip.split("_")[0]
        height = size.split("x")[1]
        return f"{codec} {height}p{fps.replace('fps', '')}"

    def mpv_peak_kib(self, name):
        """mpv's peak RSS playing name, or None when mpv is not there."""
        try:
            proc = subprocess.Popen(MPV + [self.media(name)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            return None
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status
        return usage.ru_maxrss if status == 0 else None

    def memory_rows(self, label, peaks, mpv):
        mib = 1024.0
        ours, floor = (median(peaks[k]) / mib for k in ("ours", "floor"))
        if mpv:
            reference = median(mpv) / mib
            self.row(f"peak RSS playing {label}, against mpv {' '.join(MPV[3:])}", ours, reference, "ours <= mpv",
                     ratio=ours / reference, unit="MiB", passed=ours <= reference)
        else:
            self.row(f"peak RSS playing {label} (mpv not there)", ours, None, "", unit="MiB")
        self.row("  the floor's peak RSS, and ours above it", ours - floor, floor, "", ratio=None, unit="MiB")

    def real_time_4k(self):
        for clip in (CLIP_4K, CLIP_4K60):
            self.real_time(clip)

    def real_time(self, clip):
        fps, _ = self.probe(clip)
        label = f"4K{round(fps)}"
        shares, missing, walls = [], [], []
        for r in range(self.rounds):
            path = os.path.join(self.out, f"av_{label}_{r}.csv")
            self.play_ours(clip, 0, 0, path, cpus=self.two_cores)
            pics = self.playing(self.pictures(path))
            offsets = [p["position"] - p["index"] / fps for p in pics if p["position"] != 0.0]
            late = sum(1 for d in offsets if d > 0.1)
            shares.append(100.0 * late / max(1, len(offsets)))
            # Pictures never handed over, up to the last one shown.
            shown = {p["index"] for p in pics}
            missing.append(100.0 * (max(shown) + 1 - len(shown)) / (max(shown) + 1) if shown else 100.0)
            walls.append(float(self.play_floor(clip, 0, 0)["wall_s"]))
        cores = f"cores {self.two_cores}"
        self.row(f"{label} at source size, pictures with video > 0.1 s behind audio ({cores})", median(shares), None,
                 "< 1 %", unit="%", passed=median(shares) < 1.0)
        self.row(f"  {label} pictures never shown ({cores})", median(missing), None, "< 1 %", unit="%",
                 passed=median(missing) < 1.0)
        self.row(f"  floor: decoding and converting the 4 s {label} clip, one thread", median(walls), None, "",
                 unit="s")

    # -- mgthumb on a folder ----------------------------------------------

    def folder(self):
        """mgthumb -j N over a folder of 1,000 small videos, against N times
        faster than one worker."""
        if not self.mgthumb:
            print("no mgthumb given; its folder figures are left out", file=sys.stderr)
            return
        folder = self.media(FOLDER)
        out = os.path.join(self.out, "folder_thumbs")
        cores = len(os.sched_getaffinity(0))
        times = {}
        for jobs in [j for j in FOLDER_JOBS if j <= cores]:
            walls = []
            for _ in range(self.rounds):
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                start = time.perf_counter()
                done = subprocess.run([self.mgthumb, "-j", str(jobs), "-o", out, folder], capture_output=True,
                                      env=self.env)
                walls.append(time.perf_counter() - start)
                if done.returncode != 0:
                    sys.exit(f"mgthumb -j {jobs} failed ({done.returncode}):\n{done.stderr.decode()}")
            times[jobs] = median(walls)
        files = len(os.listdir(folder))
        for jobs, wall in times.items():
            if jobs == 1:
                self.row(f"mgthumb, {files} small videos in a folder, one worker", wall * 1e3, None, "", unit="ms")
                continue
            speedup = times[1] / wall
            self.row(f"  mgthumb -j {jobs}: speed-up over one worker (floor column: N)", speedup, jobs,
                     f">= {0.8 * jobs:.1f} (0.8 x N)", ratio=speedup / jobs, passed=speedup >= 0.8 * jobs, unit="x")

    # -- at rest -----------------------------------------------------------

    @staticmethod
    def process_load(pid, only=""):
        """Context switches (voluntary or not) and CPU seconds of every
        thread of pid so far, or of those whose name starts with only; a
        thread that ended meanwhile is not counted."""
        switches, cpu = 0, 0.0
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/comm") as f:
                    if not f.read().startswith(only):
                        continue
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    switches += sum(int(line.split(":")[1]) for line in f if "ctxt_switches" in line)
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    cpu += int(f.read().split()[0]) / 1e9
            except (FileNotFoundError, ProcessLookupError):
                pass
        return switches, cpu

    def load_over(self, pid, seconds, only=("",)):
        """For each prefix in only: context switches and CPU milliseconds a
        second over the next seconds, of the threads so named."""
        before = [self.process_load(pid, o) for o in only]
        time.sleep(seconds)
        after = [self.process_load(pid, o) for o in only]
        return [((a[0] - b[0]) / seconds, (a[1] - b[1]) * 1e3 / seconds) for a, b in zip(after, before)]

    def mpv_load(self, path, paused):
        try:
            proc = subprocess.Popen(MPV_PLAIN + ["--loop-file=inf"] + (["--pause"] if paused else []) + [path],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            return None
        try:
            time.sleep(2 * REST_SETTLE_S)
            return self.load_over(proc.pid, REST_WINDOW_S)[0]
        finally:
            proc.terminate()
            proc.wait()

    def rest_load(self, path, env):
        """Ours playing and paused: the whole process's load, and that of
        SDL's own audio thread alone."""
        cmd = [os.path.join(self.bin, "play_ours"), "rest", path, str(REST_SETTLE_S + REST_WINDOW_S + 0.5)]
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, env=env)
        load = {}
        for state in ("playing", "paused"):
            if proc.stdout.readline().strip() != state:
                proc.kill()
                sys.exit(f"{' '.join(cmd)} did not report {state}")
            time.sleep(REST_SETTLE_S)
            load[state] = self.load_over(proc.pid, REST_WINDOW_S, ("", "SDLAudio"))
        if proc.wait() != 0:
            sys.exit(f"{' '.join(cmd)} failed ({proc.returncode})")
        return load

    def rest(self):
        path = self.media(CLIP_REST)
        ours = {"silent": self.rest_load(path, dict(self.env, MG_SOUND="silent"))}
        with self.private_pulse() as env:
            if env is None:
                print("PulseAudio did not start; the resting figures on it are left out", file=sys.stderr)
            else:
                ours["pulse"] = self.rest_load(path, dict(env, MG_SOUND="pulse"))
                ours["sdl"] = self.rest_load(path, dict(env, MG_SOUND="sdl"))
        mpv = {state: self.mpv_load(path, state == "paused") for state in ("playing", "paused")}

        def pick(state, i):
            return mpv[state][i] if mpv[state] else None

        # The floor is mpv --vo=null --ao=null on the same 480p24 file.
        names = {"silent": "480p24, silent output", "pulse": "480p24, PulseAudio output",
                 "sdl": "480p24, SDL's output (PulseAudio driver)"}
        for output, load in ours.items():
            whole, sdl_thread = load["paused"]
            if output == "sdl":
                # SDL's audio thread runs while the device is paused; ours is the rest.
                switches, cpu = whole[0] - sdl_thread[0], whole[1] - sdl_thread[1]
                self.row(f"Paused, {names[output]}: SDL's audio thread alone, context switches a second",
                         sdl_thread[0], None, "", unit="/s")
                self.row(f"Paused, {names[output]}: SDL's audio thread alone, CPU a second", sdl_thread[1], None,
                         "", unit="ms")
                label = f"{names[output]}, besides SDL's audio thread"
            else:
                switches, cpu = whole
                label = names[output]
            self.row(f"Paused, {label}: context switches a second", switches, pick("paused", 0), "<= 15",
                     passed=switches <= 15, unit="/s")
            self.row(f"Paused, {label}: CPU a second", cpu, pick("paused", 1), "<= 1", passed=cpu <= 1, unit="ms")
        playing = pick("playing", 0)
        switches, cpu = ours["silent"]["playing"][0]
        self.row("Playing, 480p24, silent output: context switches a second", switches, playing, "<= mpv",
                 passed=switches <= playing if playing else None, unit="/s")
        self.row("Playing, 480p24, silent output: CPU a second", cpu, pick("playing", 1), "", unit="ms")

    # -- latency ---------------------------------------------------------

    @staticmethod
    def ms(keys, key):
        """The seconds a tool printed under key, as milliseconds."""
        return [float(v) * 1e3 for v in keys[key].split()]

    def latency(self):
        """The engine's own latency on the silent output, whose sound is
        heard the moment it is taken; on a device the first picture waits
        for its sound, which SDL's driver plays two periods on."""
        fps, _ = self.probe(CLIP_1080)
        silent = dict(self.env, MG_SOUND="silent")
        ours = self.keys(self.run("play_ours", "latency", self.media(CLIP_1080), round(fps), LATENCY_TRIES,
                                  env=silent))
        floor = self.keys(self.run("first_picture_floor", self.media(CLIP_1080), LATENCY_TRIES))
        self.latency_rows(ours, floor)
        sdl = self.keys(self.run("play_ours", "latency", self.media(CLIP_1080), round(fps), LATENCY_TRIES,
                                 env=dict(self.env, MG_SOUND="sdl")))
        o = self.ms(sdl, "open_s")
        f = self.ms(floor, "open_s")
        self.row("  OpenFile to first picture on SDL's dummy driver, median", median(o), median(f), "", unit="ms")
        # Key pictures 10 s apart: the target's own picture, against a floor
        # that decodes the same pictures from the key picture to it.
        fps, _ = self.probe(CLIP_LONG_GOP)
        ours = self.keys(self.run("play_ours", "latency", self.media(CLIP_LONG_GOP), round(fps), LATENCY_TRIES,
                                  "exact", env=silent))
        floor = self.keys(self.run("first_picture_floor", self.media(CLIP_LONG_GOP), LATENCY_TRIES, "exact"))
        o = self.ms(ours, "seek_s")
        f = self.ms(floor, "seek_s")
        for label, pick in (("median", median), ("p95", lambda v: percentile(v, 95))):
            self.row(f"Seek to the target's own picture, key pictures 10 s apart, {label}", pick(o), pick(f),
                     "", unit="ms")

    def latency_rows(self, ours, floor):
        for key, label, floor_key in (("open_s", "OpenFile to first picture", "open_s"),
                                      ("seek_s", "Seek to first picture", "seek_s"),
                                      ("paused_seek_s", "Seek while paused to first picture", "seek_s")):
            o = self.ms(ours, key)
            f = self.ms(floor, floor_key)
            self.row(f"{label}, median", median(o), median(f), "<= 2 x floor", 2.0, unit="ms")
            self.row(f"{label}, p95", percentile(o, 95), percentile(f, 95), "", unit="ms")
            if key == "open_s":
                o = self.ms(ours, "opened_s")
                self.row("  of it OpenFile to OnOpened, median", median(o), None, "", unit="ms")

    # -- picture and sound agreement -------------------------------------

    @staticmethod
    def pictures(path):
        with open(path) as f:
            return [{"time": float(r["time_s"]), "position": float(r["position_s"]), "index": int(r["index"])}
                    for r in csv.DictReader(f) if int(r["index"]) >= 0]

    @staticmethod
    def playing(pics):
        """The pictures before the end: once the engine stops at the end it
        sets the audio clock to the end time, which every later picture
        carries."""
        end = pics[-1]["position"] if pics else 0.0
        return [p for p in pics if p["position"] < end]

    def agreement(self, csv_path, driver, name):
        fps, _ = self.probe(CLIP_1080)
        pics = self.playing(self.pictures(csv_path))
        start, end = (pics[0]["time"] + pics[-1]["time"]) / 2, pics[-1]["time"] - STEADY_TAIL_S
        steady = [p for p in pics if start <= p["time"] <= end and p["position"] != 0.0]
        offsets = [(p["position"] - p["index"] / fps) * 1e3 for p in steady]
        times = [p["time"] for p in steady]
        frame_ms = 1e3 / fps
        intervals, plot = [], []
        for prev, cur in zip(pics, pics[1:]):
            if cur["index"] == prev["index"]:
                continue
            interval = (cur["time"] - prev["time"]) * 1e3 / (cur["index"] - prev["index"])
            if start <= cur["time"] <= end:
                intervals.append(abs(interval - frame_ms))
            plot.append((cur["time"], (cur["position"] - cur["index"] / fps) * 1e3, interval))
        implied = AV_TARGET_MS
        med = median(offsets)
        self.row(f"A/V offset (audio - video clock), median, {driver}", med, None,
                 f"{implied:.0f} +/- 20 ms", unit="ms", passed=abs(med - implied) <= 20.0)
        self.row("  A/V offset, p95", percentile(offsets, 95), None, "", unit="ms")
        self.row("  A/V offset, max", max(offsets), None, "", unit="ms")
        self.row("  A/V offset drift (no correction inside -200..+100 ms)", self.slope(times, offsets), None, "",
                 unit="ms/s")
        clock_rate = self.slope(times, [p["position"] for p in steady])
        self.row("  audio clock against the wall clock", (clock_rate - 1) * 100, None, "", unit="%")
        self.row(f"  picture interval deviation from {frame_ms:.1f} ms, p95", percentile(intervals, 95), None, "",
                 unit="ms")
        self.plot(plot, implied, frame_ms, name, f"1080p playback at 1280x720, {driver}")

    @staticmethod
    def slope(xs, ys):
        return statistics.linear_regression(xs, ys).slope if len(xs) > 1 else float("nan")

    @contextlib.contextmanager
    def private_pulse(self):
        """The environment of a private PulseAudio server with a null sink,
        which consumes the sound at the wall clock's rate; None when
        PulseAudio is missing or did not start."""
        base = os.path.join(self.out, "pulse")
        os.makedirs(base, exist_ok=True)
        socket = os.path.join(base, "native")
        env = dict(self.env, SDL_AUDIODRIVER="pulseaudio", XDG_RUNTIME_DIR=base,
                   PULSE_RUNTIME_PATH=os.path.join(base, "run"), PULSE_STATE_PATH=os.path.join(base, "state"),
                   PULSE_SERVER="unix:" + socket)
        try:
            server = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--disallow-exit",
                 "--use-pid-file=no", "--disable-shm=yes", "-L", "module-null-sink sink_name=mgbench rate=48000 channels=2",
                 "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket}"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError:
            yield None
            return
        try:
            for _ in range(50):
                if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
                    yield env
                    return
                time.sleep(0.1)
            yield None
        finally:
            server.terminate()
            server.wait()

    def agreement_on_pulse(self):
        """The same playback through a PulseAudio null sink (SDL's dummy
        driver runs fast)."""
        with self.private_pulse() as env:
            if env is None:
                print("PulseAudio did not start; its agreement figures are left out", file=sys.stderr)
                return
            saved, self.env = self.env, env
            path = os.path.join(self.out, "av_1080p_pulse.csv")
            try:
                self.play_ours(CLIP_1080, 1280, 720, path)
            finally:
                self.env = saved
            self.agreement(path, "PulseAudio null sink", "av_1080p_pulse")

    def plot(self, points, implied, frame_ms, name, title):
        data = os.path.join(self.out, name + "_plot.dat")
        with open(data, "w") as f:
            for t, offset, interval in points:
                f.write(f"{t:.4f} {offset:.3f} {interval:.3f}\n")
        svg = os.path.join(self.out, name + ".svg")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "av_plot.gp")
        subprocess.run(["gnuplot", "-e", f"data='{data}'; out='{svg}'; implied={implied}; frame={frame_ms}; "
                        f"heading='{title}'", script], check=True)

    # -- lip sync --------------------------------------------------------

    def lipsync(self):
        """(beep heard) - (white picture handed over), through a private
        PulseAudio server's null sink, for each clip and sound output, and
        ffplay on the same server as the reference."""
        host = os.path.join(self.bin, "lipsync", "lipsync_host")
        hook = os.path.join(self.bin, "lipsync", "lipsync_present_hook.so")
        check = subprocess.run([host, "validate"], capture_output=True, text=True)
        if check.returncode == 77:
            print("PulseAudio is not installed; the lip-sync figures are left out", file=sys.stderr)
            return
        v = self.keys(check.stdout)
        self.row("lip sync: recorder error against beeps libpulse timed, median", float(v["recorder_error_median_ms"]),
                 None, "", unit="ms")
        self.row("  recorder error, max - min over 10 beeps", float(v["recorder_error_max_ms"]) -
                 float(v["recorder_error_min_ms"]), None, "", unit="ms")
        # SDL's PulseAudio driver behind the SDL backend, to the same sink.
        env = dict(self.env, SDL_AUDIODRIVER="pulseaudio")
        runs = [(out, [host, "play"], dict(env, MG_SOUND=out), []) for out in LIPSYNC_OUTPUTS]
        if self.wine_host:
            runs.append(("DirectSound under Wine", [host, "wine"], env, [self.wine_host]))
        runs.append(("ffplay", [host, "ffplay"], env, [hook]))
        for clip in LIPSYNC_CLIPS:
            sound_s = self.sound_length(clip)
            for label, cmd, env, extra in runs:
                args = cmd + [self.media(clip)] + extra
                done = subprocess.run(args, capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL)
                k = self.keys(done.stdout)
                if done.returncode != 0 or int(k.get("pairs", "0")) == 0:
                    self.row(f"lip sync {clip}, {label}: no offsets measured", None, None, "", passed=False)
                    continue
                name = f"lip sync {clip}, {label}"
                ours = label != "ffplay"
                med, lo, hi = float(k["median_ms"]), float(k["min_ms"]), float(k["max_ms"])
                drift, first = float(k["drift_ms_per_min"]), float(k["first_sound_ms"])
                self.row(f"{name}: median", med, None, "within +-15", passed=abs(med) <= 15 if ours else None,
                         unit="ms")
                self.row("  min", lo, None, "min, max within +-40",
                         passed=max(abs(lo), abs(hi)) <= 40 if ours else None, unit="ms")
                self.row("  max", hi, None, "", unit="ms")
                self.row("  drift per minute", drift, None, "under 10", passed=abs(drift) < 10 if ours else None,
                         unit="ms")
                opened = float(k.get("first_picture_after_open_ms", "nan"))
                if opened == opened:  # ffplay has no OpenFile
                    self.row("  first picture after OpenFile", opened, None, "", unit="ms")
                self.row("  first sound after first picture", first, None, "within 50",
                         passed=abs(first) <= 50 if ours else None, unit="ms")
                self.continuity_rows(k, ours, sound_s)
                if k.get("ended") != "1":
                    self.row("  played to its end", None, None, "yes", passed=False)
            # Without a device: nothing reaches the sink, so only that the
            # silent output keeps real time to the end.
            done = subprocess.run([host, "play", self.media(clip)], capture_output=True, text=True,
                                  env=dict(env, MG_SOUND="silent"), stdin=subprocess.DEVNULL)
            k = self.keys(done.stdout)
            self.row(f"lip sync {clip}, silent output: open to end", float(k.get("wall_s", "nan")), None,
                     "the clip's length", passed=k.get("ended") == "1", unit="s")

    def sound_length(self, name):
        """Seconds of sound the clip decodes to (a container's length may
        run past it)."""
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", self.media(name), "-map", "0:a:0", "-ac", "1", "-ar",
                              "48000", "-f", "s16le", "-"], capture_output=True, check=True).stdout
        return len(pcm) / 2 / 48000

    def continuity_rows(self, k, ours, sound_s):
        """A gap in the sound moves the beeps after it off their whole
        seconds (or loses one); Stopped must come once the last sound has
        been heard, as long after the last beep as the sound runs on."""
        spacing = float(k["beep_interval_error_max_ms"])
        # A beep at the very end, with less of it than an onset needs, is not heard as one.
        missing = math.ceil(sound_s - 0.05) - int(k["beeps"])
        self.row("  beep spacing, worst distance from 1 s", spacing, None, "under 20 (no gap)",
                 passed=spacing < 20 if ours else None, unit="ms")
        self.row("  beeps not heard", missing, None, "0", passed=missing == 0 if ours else None)
        after = float(k["stopped_after_last_beep_ms"]) - (sound_s - float(k["last_beep_at_s"])) * 1e3
        if after == after:  # ffplay has no Stopped
            self.row("  Stopped after the last sound heard", after, None, ">= 0",
                     passed=after >= 0 if ours else None, unit="ms")

    # -- micro-benchmarks ------------------------------------------------

    def micro(self):
        text = self.run("micro_bench", f"--clip={self.media(CLIP_1080)}", "--benchmark_format=json",
                        f"--benchmark_repetitions={max(3, self.rounds)}",
                        "--benchmark_report_aggregates_only=true")
        runs = {}
        for b in json.loads(text)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                runs[b["run_name"].split("/")[0]] = b["real_time"]
        for name, label, limit in (("convert_1080p_to_720p", "picture conversion 1080p -> 720p", 1.15),
                                   ("convert_1080p_source", "picture conversion 1080p at source size", 1.15),
                                   ("read_pcm_8192", "ReadPcm pull of 8192 bytes (floor: memcpy)", None),
                                   ("thumbnail_draw", "thumbnail drawing step", None)):
            floor = runs.get("floor_" + name)
            self.row(f"micro: {label}", runs[name], floor, "<= 1.15 x floor" if limit else "", limit, unit="us")
        # What turning a phone video upright costs: the floor scales without turning.
        self.row("micro: picture conversion 1080p -> 720 x 1280 turned (floor: unturned)",
                 runs["convert_1080p_turned_to_720x1280"], runs.get("floor_convert_1080p_to_720p"), "", None, unit="us")

    # -- output ----------------------------------------------------------

    def report(self):
        def fmt(v):
            if v is None:
                return "-"
            return f"{v:.3f}" if abs(v) < 10 else f"{v:.1f}"

        head = ("figure", "unit", "ours", "floor", "ratio", "target", "result")
        lines = [(r["figure"], r["unit"], fmt(r["ours"]), fmt(r["floor"]), fmt(r["ratio"]), r["target"], r["result"])
                 for r in self.rows]
        widths = [max(len(str(x[i])) for x in [head] + lines) for i in range(len(head))]
        for i, line in enumerate([head] + lines):
            print("  ".join(str(c).ljust(w) if k in (0, 1, 5) else str(c).rjust(w)
                            for k, (c, w) in enumerate(zip(line, widths))).rstrip())
            if i == 0:
                print("  ".join("-" * w for w in widths))
        with open(os.path.join(self.out, "results.csv"), "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(head)
            for r in self.rows:
                w.writerow([r["figure"], r["unit"], r["ours"], r["floor"], r["ratio"], r["target"], r["result"]])
        print(f"\nCSV: {os.path.join(self.out, 'results.csv')}  plots: {os.path.join(self.out, 'av_1080p*.svg')}")
        return 0 if all(r["result"] != "FAIL" for r in self.rows) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--wine-host", default="", help="the Windows build's lipsync_wine_host.exe")
    parser.add_argument("--only", default="",
                        help="comma-separated: thumbnails,playback,realtime,folder,latency,rest,lipsync,micro")
    parser.add_argument("--mgthumb", default="", help="the mgthumb to run over a folder")
    parser.add_argument("--quick", action="store_true",
                        help="thumbnails, playback, real time and the folder, one round each")
    args = parser.parse_args()
    if args.quick:
        args.rounds = 1
    os.makedirs(args.out, exist_ok=True)
    b = Bench(args)
    steps = {"thumbnails": b.thumbnails, "playback": b.playback, "realtime": b.real_time_4k, "folder": b.folder,
             "latency": b.latency, "rest": b.rest, "lipsync": b.lipsync, "micro": b.micro}
    quick = ["thumbnails", "playback", "realtime", "folder"]
    chosen = args.only.split(",") if args.only else quick if args.quick else list(steps)
    for name in chosen:
        print(f"== {name}", file=sys.stderr, flush=True)
        steps[name]()
        if name == "playback":
            b.agreement(b.av_csv, "SDL dummy driver", "av_1080p")
            if not args.quick:
                b.agreement_on_pulse()
    return b.report()


if __name__ == "__main__":
    sys.exit(main())
