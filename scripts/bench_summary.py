#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads Google Benchmark JSON files and prints one line per target:
`name: measured figure (target)`, with MISSED where a target does not hold.
Usage: bench_summary.py FILE.json [FILE.json ...]
CPU time is used throughout (steadier than wall time when the machine is busy), except for
the cold formula runs, which are timed in a fresh child process and report that child's time."""
import json
import statistics
import sys

UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

times = {}  # benchmark name -> list of ms (one per repetition)
labels = {}
realtime = {}  # generator benchmarks: multiple of real time at 384 kHz
counters = {}  # (benchmark name, counter) -> list of values: figures other than time
SOUND_COUNTERS = ("cpu_percent_per_audio_second", "delay_median_ms", "delay_worst_ms", "lock_wait_max_us",
                  "sound_step_max_us", "action_ms", "close_ms")
sound = {}  # sound thread benchmarks: (name prefix, counter) -> list of values
for path in sys.argv[1:]:
    with open(path) as f:
        for run in json.load(f).get("benchmarks", []):
            if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
                continue
            scale = UNIT_TO_MS[run.get("time_unit", "ns")]
            name = run["name"]
            if "child_cpu_ms" in run:
                value = run["child_cpu_ms"]
            else:
                value = run["cpu_time"] * scale
            times.setdefault(name, []).append(value)
            if run.get("label"):
                labels[name] = run["label"]
            for counter in SOUND_COUNTERS:
                if counter in run:
                    sound.setdefault((name.split("/iterations")[0], counter), []).append(run[counter])
            if "x_realtime_384k" in run:
                realtime.setdefault(name, []).append(run["x_realtime_384k"])
            for key in ("rms_over_bound", "error_hz", "x_realtime", "ppm_rms", "ppm_uncertainty", "bytes_per_second", "error_db"):
                if key in run:
                    counters.setdefault((name, key), []).append(run[key])
ms = {name: statistics.median(values) for name, values in times.items()}


def line(name, value, target, unit):
    if target is None:
        print("%s: %s" % (name, fmt(value, unit)))
        return
    print("%s: %s (<= %s)%s" % (name, fmt(value, unit), fmt(target, unit), "" if value <= target else " MISSED"))


def fmt(value, unit):
    if unit == "x":
        return "%.2fx" % value
    if unit == "ms":
        return "%.3g ms" % value
    if unit == "us":
        return "%.3g us" % (value * 1e3)
    return "%.3g %s" % (value, unit)


# Big integers beside GMP.
for op, label, targets in (("Multiply", "multiply", {300: 10, 600: 10, 1100: 10, 2200: 10}),
                           ("DivMod", "divMod", {300: 20, 600: 20, 1100: 20, 2200: 20}),
                           ("Gcd", "gcd", {1100: 60})):
    for size in (300, 600, 1100, 2200):
        ours = ms.get("BM_%s_Veltrano/%d" % (op, size))
        gmp = ms.get("BM_%s_Gmp/%d" % (op, size))
        if ours is not None and gmp:
            line("%s %d digits vs GMP" % (label, size), ours / gmp, targets.get(size), "x")

# Formula engine.
for i in range(5):
    name = "BM_PresetCold/%d/manual_time" % i
    if name in ms:
        line("formula %s cold" % labels.get(name, i), ms[name], 16.0, "ms")
for i in range(5):
    name = "BM_PresetWarm/%d" % i
    if name in ms:
        line("formula %s warm" % labels.get(name, i), ms[name], 5.0, "ms")
for i in range(4):
    name = "BM_FunctionWarm/%d" % i
    if name in ms:
        line("formula %s warm" % labels.get(name, i), ms[name], None, "ms")
if "BM_SevenConstantsCold/manual_time" in ms:
    line("seven computed constants cold", ms["BM_SevenConstantsCold/manual_time"], 10.0, "ms")
if "BM_MpfrConstants1800Bits" in ms:
    line("MPFR constants at 1800 bits", ms["BM_MpfrConstants1800Bits"], None, "ms")
heavy = [(v, labels.get(n, n)) for n, v in ms.items() if n.startswith("BM_HeavyWithinBounds/")]
if heavy:
    value, label = max(heavy)
    line("slowest formula within the bounds (%s)" % label, value, None, "ms")
stopped = [(v, labels.get(n, n)) for n, v in ms.items() if n.startswith("BM_RunawayStops/")]
if stopped:
    value, label = max(stopped)
    line("slowest runaway formula until it is stopped (%s)" % label, value, 1000.0, "ms")

# Generator beside a double-precision oscillator.
osc = ms.get("BM_DoubleOscillator")
if osc:
    for arg, what, target in (("0", "432/1", 1.2), ("30", "4-limb modulus", 1.2),
                              ("200", "23-limb modulus", None), ("302", "35-limb modulus", 1.6)):
        name = "BM_NextSample/" + arg
        if name in ms:
            line("nextSample %s vs double oscillator" % what, ms[name] / osc, target, "x")
            if name in realtime:
                print("  (%.0fx real time at 384 kHz)" % statistics.median(realtime[name]))
for arg in ("0", "200", "302"):
    name = "BM_SeekTwoSeconds/" + arg
    if name in ms:
        line("seekSamples two seconds (scale %s)" % arg, ms[name], None, "us")

# Sound and the frequency estimate.
for name, what in (("BM_RefillBufferDirectLock", "refill one 1024-frame buffer, 432/1"),
                   ("BM_RefillBufferRadarFraction", "refill one 1024-frame buffer, radar-size fraction")):
    if name in ms:
        line(what, ms[name], None, "us")
# The sound thread in real time (bench_sound_thread): worst repetition counts.
for key, what, target, unit in (
        (("BM_SoundThreadCpu/0", "cpu_percent_per_audio_second"), "sound thread CPU per second of sound, 432/1", 1.0,
         "%"),
        (("BM_SoundThreadCpu/1", "cpu_percent_per_audio_second"),
         "sound thread CPU per second of sound, radar-size fraction", 1.0, "%"),
        (("BM_ActionToSoundDelay", "delay_median_ms"), "panel action to first sample played, typical", None, "ms"),
        (("BM_ActionToSoundDelay", "delay_worst_ms"), "panel action to first sample played, worst", None, "ms")):
    if key in sound:
        line(what, max(sound[key]), target, unit)
# The sound lock while long work runs (bench_sound_lock): worst repetition counts. The same
# target holds for both lengths: no locked step may grow with the trace.
for seconds, length in (("600s", "ten-minute"), ("3600s", "one-hour")):
    for action, what, target in (("idle", "nothing else running", None), ("save", "saving it as .onto", 1.0),
                                 ("export", "exporting 10 s of it", 1.0), ("load", "loading it from .onto", 1.0)):
        name = "BM_SoundLockWait/%s/%s" % (action, seconds)
        if (name, "lock_wait_max_us") in sound:
            line("longest sound lock wait, %s trace, %s" % (length, what),
                 max(sound[(name, "lock_wait_max_us")]) / 1e3, target, "ms")
            line("  longest sound thread step meanwhile", max(sound[(name, "sound_step_max_us")]) / 1e3, None, "ms")
        if action != "idle" and (name, "action_ms") in sound:
            line("  the action itself", max(sound[(name, "action_ms")]), None, "ms")
for kind in ("direct", "radar"):
    key = ("BM_CloseDuringLock/" + kind, "close_ms")
    if key in sound:
        line("close while a heavy %s lock is evaluated" % kind, max(sound[key]), 100.0, "ms")
for rate, target in (("48000", 16.0), ("8000", None)):
    name = "BM_EstimateFrequency/" + rate
    if name in ms:
        line("estimateFrequency at %s Hz" % rate, ms[name], target, "ms")

# Fine frequency measurement.
def counter(name, key):
    values = counters.get((name, key))
    return statistics.median(values) if values else None


ratio = counter("BM_FineErrorOverBound/iterations:1", "rms_over_bound")
if ratio is not None:
    line("fine measurement RMS error / Cramer-Rao bound, 200 tones at 20 dB", ratio, 2.0, "x")
error = counter("BM_FineCleanFiveSeconds/iterations:3", "error_hz")
if error is not None:
    line("fine measurement error on a clean 5 s tone", error, 0.0001, "Hz")
for seconds, target in (("1", None), ("60", 50.0)):
    name = "BM_FineMeasure/" + seconds
    if name in ms:
        line("fine measurement of %s s at 48000 Hz" % seconds, ms[name], target, "ms")

# The measurement bench: analyze, a live update, a response, the lowest THD read.
for name, what, target in (("BM_AnalyzeTenSeconds", "analyze of 10 s at 48000 Hz", 50.0),
                           ("BM_AnalyzeLiveUpdate", "bench live update, 1 s at 48000 Hz", 10.0),
                           ("BM_ResponseThirtySteps", "response of a 30-step recording", 200.0)):
    if name in ms:
        line(what, ms[name], target, "ms")
for dbc in ("120", "140", "150", "160"):
    error = counter("BM_AnalyzeLowestThd/%s/iterations:1" % dbc, "error_db")
    if error is not None:
        line("THD of -%s dB read on a float file, error" % dbc, error, 1.0 if dbc == "140" else None, "dB")

# The live reading while recording: the window's copy, its measurement and its line.
for seconds, target in (("1", 5.0), ("10", 20.0)):
    name = "BM_ListenUpdate/" + seconds
    if name in ms:
        line("live reading, %s s window at 48000 Hz" % seconds, ms[name], target, "ms")
# The card's calibration: RMS error of the ppm figure over 20 runs at 20 dB, beside the
# uncertainty it reports.
for seconds in ("1", "10", "60"):
    name = "BM_CalibrationError/%s/iterations:1" % seconds
    rms = counter(name, "ppm_rms")
    if rms is not None:
        line("card calibration RMS error, 20 runs of %s s at 20 dB" % seconds, rms, None, "ppm")
        reported = counter(name, "ppm_uncertainty")
        if reported is not None:
            line("card calibration reported uncertainty, %s s (median)" % seconds, reported, None, "ppm")

for name, what in (("BM_RenderDirectLock/iterations:3/manual_time", "432/1"),
                   ("BM_RenderRadarFraction/iterations:3/manual_time", "radar-size fraction")):
    speed = counter(name, "x_realtime")
    if speed is not None:
        print("render to 16-bit WAV at 48000 Hz stereo, %s: %.0fx real time (>= 300x)%s"
              % (what, speed, "" if speed >= 300 else " MISSED"))

# Sequences: the exact glide against a plain double-precision chirp, an hour with partials,
# a binaural glide and pink noise on two threads, and checking the longest file.
if "BM_GlideExact" in ms and "BM_GlideDoubleChirp" in ms:
    line("sequence: exact glide per sample / double chirp", ms["BM_GlideExact"] / ms["BM_GlideDoubleChirp"], 2.0, "x")
speed = counter("BM_OneHourTwoThreads/real_time", "x_realtime")
if speed is not None:
    print("sequence: one hour with partials, binaural glide and pink noise, two threads: %.0fx real time (>= 300x)%s"
          % (speed, "" if speed >= 300 else " MISSED"))
if "BM_CheckLongestSequence" in ms:
    line("sequence: check 10 000 lines", ms["BM_CheckLongestSequence"], 100.0, "ms")

# Radar lock (evaluate, 220 decimals, 80 cycles).
presets = ["432", "Pi*100", "432*Phi/rad2", "e*160", "zeta(3)*360"]
for p in presets:
    name = "RadarLock/" + p
    if name in ms:
        line("radar lock %s" % p, ms[name], 100.0, "ms")
others = [(v, n) for n, v in ms.items() if n.startswith("RadarLock/") and n[len("RadarLock/"):] not in presets]
if others:
    value, name = max(others)
    line("radar lock, worst case found (%s)" % name[len("RadarLock/"):], value, None, "ms")

# One frame of panel and oscilloscope without a window.
for arg in ("3000", "1200"):
    name = "BM_Frame/" + arg
    if name in ms:
        line("frame: panel + scope, ring %s" % arg, ms[name], None, "us")

# What the strobe and the spectrum add to that frame while recording, and the spectrum
# job's own work beside the frames.
scope_frame = ms.get("BM_ViewFrame/0")
for arg, what in (("1", "strobe"), ("2", "spectrum")):
    name = "BM_ViewFrame/" + arg
    if name in ms and scope_frame is not None:
        line("frame: %s view adds, recording" % what, max(0.0, ms[name] - scope_frame), 2.0, "ms")
if "BM_LiveSpectrumJob" in ms:
    line("live spectrum job (transform + fine peak, 32768 samples)", ms["BM_LiveSpectrumJob"], None, "ms")

# .onto files.
for name, what in (("BM_ParseRadarFraction", "read a radar-size .onto fraction"),
                   ("BM_ParseTrace/2880000", "read a one-minute .onto trace"),
                   ("BM_LoadFractionAtTheBound/10000", "load a fraction at the digit bound"),
                   ("BM_FrameAfterLoadAtTheBound/10000", "one frame after loading it")):
    if name in ms:
        line(what, ms[name], None, "ms")
# A one-hour trace through a file, in MB/s of the file: at least the target (a floor, not a
# ceiling, so the check is the other way round).
for name, what in (("BM_SaveTraceFile/3600/real_time", "save a one-hour .onto trace"),
                   ("BM_LoadTraceFile/3600/real_time", "load a one-hour .onto trace")):
    if (name, "bytes_per_second") in counters:
        rate = statistics.median(counters[(name, "bytes_per_second")]) / 1e6
        print("%s: %.0f MB/s (>= 500 MB/s)%s" % (what, rate, "" if rate >= 500 else " MISSED"))
