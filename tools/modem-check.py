#!/usr/bin/env python3
"""Checks the lab's predictions from a capture against frames measured through real modems.

For each modem and signal-to-noise ratio of a grid it does what an operator does: a capture
of test frames (kisslab gen --modem ... --coded-lengths --sent), the prediction from it for
each module (kisslab simulate MODULE --replay CAPTURE --sent SENT), and the measurement of the
same module through the modem with other noise (kisslab simulate MODULE --modem ...). It prints
predicted / measured +- standard error (z) for every cell, the ratios where 50 % and 90 % of
frames arrive intact, predicted and measured (interpolated on the grid), and PASS or FAIL:
|z| <= 3 in every cell where 5..95 % of uncoded frames arrive intact, crossings within 0.25 dB.

The prediction's standard error holds the capture's own: a coded frame takes the fate of one of
the capture's frames of its length, so the prediction is a share of those frames.

Usage: tools/modem-check.py [--modems minimodem,direwolf] [--snr-minimodem=-2,-1,0,1,2]
       [--snr-direwolf=-3.5,-3,...] [--length 100] [--frames 1000] [--capture-frames 3000]
       [--predict-frames 40000] [--seed 1] [--jobs 4] [--kisslab PATH] [--one-length]
       [--markdown]

Exit codes: 0 every cell and crossing passes; 1 a cell or crossing fails, or no cell is in
range; 2 usage error (a value out of range, an unknown modem); 3 a kisslab run failed or
kisslab is missing; 130 interrupted (nothing is left behind: the temporary directory and the
programs started are removed and ended).
"""

import argparse
import concurrent.futures
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading

EXIT_OK, EXIT_FAIL, EXIT_USAGE, EXIT_RUN, EXIT_INTERRUPTED = 0, 1, 2, 3, 130

MODULES = [
    ("none", "none"),
    ("fecplain", "fecplain"),
    ("fecweave@8", "fecweave d=8"),
    ("fecweave@32", "fecweave d=32"),
    ("fecweave-15-1@16", "fecweave-15-1 d=16"),
]
DEFAULT_SNR = {
    "minimodem": [-2.0, -1.0, 0.0, 1.0, 2.0],
    "direwolf": [-3.5, -3.0, -2.5, -2.0, -1.5, -1.0, -0.5],
}
FRAMING = {"minimodem": "raw", "direwolf": "hdlc"}
NAMES = {"minimodem": "minimodem", "direwolf": "Dire Wolf"}


class RunFailure(Exception):
    pass


class Runner:
    """Runs kisslab from argument vectors, never through a shell; ends them all on request."""

    def __init__(self, kisslab):
        self.kisslab = kisslab
        self.lock = threading.Lock()
        self.children = set()
        self.stopping = False

    def run(self, args):
        with self.lock:
            if self.stopping:
                raise RunFailure("stopped")
            try:
                child = subprocess.Popen([self.kisslab] + args, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True,
                                         start_new_session=True)
            except OSError as e:
                raise RunFailure(f"cannot run {self.kisslab}: {e.strerror}") from e
            self.children.add(child)
        try:
            out, err = child.communicate()
        finally:
            with self.lock:
                self.children.discard(child)
        if child.returncode != 0:
            raise RunFailure(f"kisslab {' '.join(args)}: exit {child.returncode}: "
                             f"{err.strip()[-400:]}")
        return out, err

    def stop(self):
        with self.lock:
            self.stopping = True
            children = list(self.children)
        for child in children:
            try:
                os.killpg(child.pid, signal.SIGINT)
            except OSError:
                pass
        for child in children:
            try:
                child.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()


def number_list(text, what):
    try:
        values = [float(v) for v in text.split(",") if v.strip() != ""]
    except ValueError:
        raise argparse.ArgumentTypeError(f"{what}: numbers separated by commas, not '{text}'")
    if not values or any(not math.isfinite(v) or v < -30 or v > 30 for v in values):
        raise argparse.ArgumentTypeError(f"{what}: ratios from -30 to 30 dB, not '{text}'")
    if sorted(set(values)) != values:
        raise argparse.ArgumentTypeError(f"{what}: ratios rising, each once, not '{text}'")
    return values


def whole(lo, hi):
    def parse(text):
        try:
            v = int(text, 10)
        except ValueError:
            raise argparse.ArgumentTypeError(f"a whole number, not '{text}'")
        if v < lo or v > hi:
            raise argparse.ArgumentTypeError(f"{lo} to {hi}, not {v}")
        return v
    return parse


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                epilog="Exit codes:" + __doc__.split("Exit codes:")[1],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--modems", default="minimodem,direwolf",
                   help="modems to check, comma separated: minimodem, direwolf")
    p.add_argument("--snr-minimodem", type=lambda t: number_list(t, "--snr-minimodem"),
                   default=DEFAULT_SNR["minimodem"], help="ratios in dB, rising")
    p.add_argument("--snr-direwolf", type=lambda t: number_list(t, "--snr-direwolf"),
                   default=DEFAULT_SNR["direwolf"], help="ratios in dB, rising")
    p.add_argument("--length", type=whole(18, 2000), default=100,
                   help="frame bytes, FCS included (18 to 2000)")
    p.add_argument("--frames", type=whole(100, 1000000), default=1000,
                   help="frames measured through the modem per module and ratio")
    p.add_argument("--capture-frames", type=whole(300, 1000000), default=3000,
                   help="frames of the capture per ratio, all lengths together")
    p.add_argument("--predict-frames", type=whole(1000, 10000000), default=40000,
                   help="frames of each prediction")
    p.add_argument("--seed", type=whole(1, 2**62), default=1,
                   help="seed of the captures; the measurements use other noise (seed + 1000)")
    p.add_argument("--jobs", type=whole(1, 64), default=4, help="kisslab runs at once")
    p.add_argument("--kisslab", default=None, help="kisslab program (default: the build tree's)")
    p.add_argument("--one-length", action="store_true",
                   help="captures of --length frames alone (no --coded-lengths): coded frames "
                        "are then predicted from a loss per byte, marked ~")
    p.add_argument("--markdown", action="store_true", help="tables as Markdown")
    a = p.parse_args(argv)
    modems = [m.strip() for m in a.modems.split(",") if m.strip()]
    if not modems or any(m not in FRAMING for m in modems) or len(set(modems)) != len(modems):
        p.error(f"--modems: minimodem and/or direwolf, each once, not '{a.modems}'")
    a.modems = modems
    if a.kisslab is None:
        here = os.path.dirname(os.path.abspath(__file__))
        a.kisslab = os.path.join(here, "..", "build", "native", "lab", "kisslab")
    if not (os.path.isfile(a.kisslab) and os.access(a.kisslab, os.X_OK)):
        print(f"modem-check: {a.kisslab}: no kisslab program there (build it, or --kisslab)",
              file=sys.stderr)
        sys.exit(EXIT_RUN)
    return a


def share(out):
    point = json.loads(out)["point"]
    if point["frames"] <= 0:
        raise RunFailure("a run with no frames")
    return point["intact"] / point["frames"], point["frames"], point["coded_length"]


def crossing(snrs, shares, level):
    """The ratio where the share first rises through `level`, linear between grid points."""
    for (s0, p0), (s1, p1) in zip(zip(snrs, shares), zip(snrs[1:], shares[1:])):
        if p0 < level <= p1:
            return s0 + (level - p0) / (p1 - p0) * (s1 - s0)
    return None


def check_modem(runner, pool, modem, snrs, a, work):
    framing = FRAMING[modem]
    capture_lengths = {}

    def capture(snr):
        cap = os.path.join(work, f"{modem}_{snr:+.2f}.kiss")
        sent = os.path.join(work, f"{modem}_{snr:+.2f}.sent.kiss")
        _, err = runner.run(["gen", cap, "--sent", sent] +
                            ([] if a.one_length else ["--coded-lengths"]) +
                            ["--length", str(a.length), "--count", str(a.capture_frames),
                             "--modem", modem, "--snr", str(snr), "--seed", str(a.seed)])
        # "gen: N frames written, sent as 100, 116, 138-byte frames in turn ..."
        held = err.split("sent as ", 1)[1].split("-byte", 1)[0]
        capture_lengths[snr] = [int(v) for v in held.split(", ")]
        return cap, sent

    def measure(snr, module):
        out, _ = runner.run(["simulate", module, "--modem", modem, "--snr", str(snr), "--length",
                             str(a.length), "--frames", str(a.frames), "--seed",
                             str(a.seed + 1000), "--json"])
        return share(out)

    def predict(snr, module, cap, sent):
        out, _ = runner.run(["simulate", module, "--replay", cap, "--sent", sent, "--framing",
                             framing, "--length", str(a.length), "--frames",
                             str(a.predict_frames), "--seed", str(a.seed), "--json"])
        return share(out)

    captures = {snr: pool.submit(capture, snr) for snr in snrs}
    measured = {(snr, m): pool.submit(measure, snr, m) for snr in snrs for m, _ in MODULES}
    predicted = {}
    for snr in snrs:
        cap, sent = captures[snr].result()
        for m, _ in MODULES:
            predicted[(snr, m)] = pool.submit(predict, snr, m, cap, sent)
    cells = {}
    for snr in snrs:
        per_length = a.capture_frames / len(capture_lengths[snr])
        for m, _ in MODULES:
            pm, nm, _ = measured[(snr, m)].result()
            pp, npred, coded = predicted[(snr, m)].result()
            held = coded in capture_lengths[snr]
            var_p = pp * (1 - pp) / npred + (pp * (1 - pp) / per_length if held else 0)
            se_p, se_m = math.sqrt(var_p), math.sqrt(pm * (1 - pm) / nm)
            both = math.hypot(se_p, se_m)
            z = (pp - pm) / both if both > 0 else 0.0
            cells[(snr, m)] = (pp, se_p, pm, se_m, z, held)
    return cells


def report(modem, snrs, cells, a):
    name = NAMES[modem]
    lines, fails, checked = [], 0, 0
    in_range = [s for s in snrs if 0.05 <= cells[(s, "none")][2] <= 0.95]
    if a.markdown:
        lines.append(f"| {name} | " + " | ".join(label for _, label in MODULES) + " |")
        lines.append("|---" * (len(MODULES) + 1) + "|")
    else:
        lines.append(f"{name}, {a.length}-byte frames: predicted % / measured % +- SE (z)"
                     f"{'':4}[* outside 5..95 % uncoded: not judged]")
        lines.append(f"{'SNR dB':>7} " + " ".join(f"{label:>26}" for _, label in MODULES))
    for s in snrs:
        row = []
        for m, _ in MODULES:
            pp, se_p, pm, se_m, z, held = cells[(s, m)]
            judged = s in in_range
            verdict = ""
            if judged:
                checked += 1
                if abs(z) > 3:
                    fails += 1
                    verdict = " FAIL"
            mark = "" if held else "~"
            row.append(f"{100 * pp:.1f}{mark} / {100 * pm:.1f} ± {100 * math.hypot(se_p, se_m):.1f}"
                       f" ({z:+.1f}){verdict}")
        star = "" if s in in_range else "*"
        if a.markdown:
            lines.append(f"| {s:+.1f} dB{star} | " + " | ".join(row) + " |")
        else:
            lines.append(f"{s:>+6.1f}{star:1} " + " ".join(f"{c:>26}" for c in row))
    lines.append(f"cells judged: {checked}, within 3 SE: {checked - fails}, FAIL: {fails}"
                 "   (~: coded length not in the capture; ± is both errors together)")
    lines.append("")
    lines.append(f"{name}: ratio for 50 % and 90 % intact, predicted / measured (difference)")
    cross_fails = cross_checked = 0
    for m, label in MODULES:
        parts = []
        for level in (0.5, 0.9):
            pr = crossing(snrs, [cells[(s, m)][0] for s in snrs], level)
            me = crossing(snrs, [cells[(s, m)][2] for s in snrs], level)
            if pr is None or me is None:
                parts.append(f"{int(level * 100)} %: not on the grid")
                continue
            cross_checked += 1
            ok = abs(pr - me) <= 0.25
            cross_fails += 0 if ok else 1
            parts.append(f"{int(level * 100)} %: {pr:+.2f} / {me:+.2f} dB ({pr - me:+.2f}) "
                         f"{'PASS' if ok else 'FAIL'}")
        lines.append(f"  {label:<20} " + "   ".join(parts))
    lines.append(f"crossings judged: {cross_checked}, FAIL: {cross_fails}")
    return "\n".join(lines), fails + cross_fails, checked


def main(argv):
    a = parse_args(argv)
    runner = Runner(a.kisslab)
    failures = judged = 0
    try:
        with tempfile.TemporaryDirectory(prefix="modem-check-") as work, \
                concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            try:
                for modem in a.modems:
                    snrs = a.snr_minimodem if modem == "minimodem" else a.snr_direwolf
                    cells = check_modem(runner, pool, modem, snrs, a, work)
                    text, fails, checked = report(modem, snrs, cells, a)
                    print(text + "\n", flush=True)
                    failures += fails
                    judged += checked
            except BaseException:
                runner.stop()
                pool.shutdown(wait=True, cancel_futures=True)
                raise
    except KeyboardInterrupt:
        print("modem-check: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except RunFailure as e:
        print(f"modem-check: {e}", file=sys.stderr)
        return EXIT_RUN
    except OSError as e:
        print(f"modem-check: {e}", file=sys.stderr)
        return EXIT_RUN
    if judged == 0:
        print("modem-check: no ratio of the grid has 5..95 % of uncoded frames intact",
              file=sys.stderr)
        return EXIT_FAIL
    print("PASS" if failures == 0 else f"FAIL ({failures})")
    return EXIT_OK if failures == 0 else EXIT_FAIL


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    sys.exit(main(sys.argv[1:]))
