#!/usr/bin/env python3
"""Every figure the README, the operator guide and the lab's pages quote, from seeded lab runs.

    tools/figures.py [--kisslab PATH] [--jobs N] [--out FILE]
    tools/figures.py --update-docs      the quotes in the docs from docs/figures.txt, no lab run

Runs the lab (fixed seeds, enough frames that the quoted digits hold) and writes FILE
(docs/figures.txt): one line per figure, `key<TAB>value<TAB>where it comes from`, and one
`block` entry per quoted transcript. The docs quote a figure as `<!--#key-->value`;
tests/docs/check-figures compares every such quote with FILE.

A measured share is written with the most decimals (at most 2, in percent) at which its 95 %
interval is no wider than one unit of the last digit: another seed or a longer run differs from
it by one unit at most. Where the lab or the channel model has the exact value (no coding and triprep on a
binary symmetric channel, no coding on the burst channel), that is written instead.

Exit codes: 0 written, 1 a lab run failed or FILE could not be written, 2 usage error.
"""
import argparse
import csv
import math
import os
import re
import signal
import subprocess
import sys
import tempfile

BURST = "pg=1e-5,pb=0.5,burst=16,gap=2000"
SEED = 1


class LabError(Exception):
    pass


def run(kisslab, args, cwd=None):
    proc = subprocess.run([kisslab] + args, cwd=cwd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise LabError("kisslab %s: exit %d\n%s" % (" ".join(args), proc.returncode, proc.stderr))
    return proc.stdout


def sweep(kisslab, scratch, name, args, jobs):
    run(kisslab, ["sweep"] + args + ["--seed", str(SEED), "--jobs", str(jobs), "--out", scratch,
                                     "--name", name, "--no-plot"])
    with open(os.path.join(scratch, name + ".csv"), newline="") as f:
        return list(csv.DictReader(f))


def entry(row):
    """The row's module as --modules names it (fecweave@8)."""
    return row["module"] + ("@" + row["depth"] if row["depth"] else "")


def held_decimals(low, high, most=2):
    """Decimals (in percent) at which the interval is no wider than one unit of the last digit."""
    for d in range(most, 0, -1):
        if 100 * (high - low) <= 10 ** -d:
            return d
    return 0


def measured_percent(row):
    rate, low, high = float(row["intact_rate"]), float(row["intact_low"]), float(row["intact_high"])
    d = held_decimals(low, high)
    text = "%.*f" % (d, 100 * rate)
    # A share that rounds to 100 or 0 without being it is quoted as the bound its interval holds.
    if float(text) == 100 and rate < 1:
        return "> %.2f %%" % (math.floor(100 * low * 100) / 100)
    if float(text) == 0 and rate > 0:
        return "< %.2f %%" % (math.ceil(100 * high * 100) / 100)
    return text + " %"


def exact_percent(value):
    text = "%.3f" % (100 * value)
    if float(text) == 100 and value < 1:
        return "> 99.999 %"
    if float(text) == 0 and value > 0:
        return "< 0.001 %"
    return text + " %"


def ge_uncoded_exact(length, pg=1e-5, pb=0.5, burst=16.0, gap=2000.0):
    """Probability that 8 * length bits of the stationary Gilbert-Elliott chain have no error."""
    g, b = 1 / burst, 1 / gap
    pi = [g / (b + g), b / (b + g)]
    trans = [[1 - b, b], [g, 1 - g]]
    ok = [1 - pg, 1 - pb]
    v = [pi[0] * ok[0], pi[1] * ok[1]]
    for _ in range(8 * length - 1):
        v = [(v[0] * trans[0][0] + v[1] * trans[1][0]) * ok[0],
             (v[0] * trans[0][1] + v[1] * trans[1][1]) * ok[1]]
    return v[0] + v[1]


def sci(value, digits=2):
    """1.04·10⁻⁵ as the docs write it."""
    if value == 0:
        return "0"
    exp = math.floor(math.log10(abs(value)))
    mant = value / 10 ** exp
    if round(mant, digits - 1) >= 10:
        mant, exp = mant / 10, exp + 1
    sup = str(exp).translate(str.maketrans("-0123456789", "⁻⁰¹²³⁴⁵⁶⁷⁸⁹"))
    return "%.*f·10%s" % (digits - 1, mant, sup)


class Figures:
    def __init__(self):
        self.lines = []

    def add(self, key, value, source):
        # "@" would make a Markdown reader take the tag for an e-mail address.
        self.lines.append((key.replace("@", "_d"), value, source))

    def block(self, key, text, source):
        self.add(key, text.rstrip("\n").replace("\\", "\\\\").replace("\n", "\\n"), source)


def share_figures(fig, rows, prefix, exact_modules):
    for r in rows:
        key = "%s.%s.%s" % (prefix, entry(r), r["ber"]) if r["channel"] == "bsc" else \
            "%s.%s.%s" % (prefix, r["length"], entry(r))
        if r["module"] in exact_modules and r["channel"] == "bsc":
            fig.add(key, exact_percent(float(r["theory_intact"])), "exact, " + r["command"])
        else:
            fig.add(key, measured_percent(r), "%s of %s frames, %s" %
                    (r["intact"], r["frames"], r["command"]))


def random_errors(fig, kisslab, scratch, jobs):
    rows = sweep(kisslab, scratch, "bsc100",
                 ["--modules", "none,triprep,fecplain,fecweave-15-1@0,fecweave@8",
                  "--bsc", "1e-5,1e-4,3e-4,1e-3,3e-3,1e-2", "--length", "100",
                  "--frames", "4000000"], jobs)
    share_figures(fig, rows, "bsc100", ("none", "triprep"))
    rows = sweep(kisslab, scratch, "bsc1000",
                 ["--modules", "none,triprep,fecplain,fecweave-15-1@0",
                  "--bsc", "1e-5,1e-4,3e-4,1e-3,3e-3", "--length", "1000",
                  "--frames", "4000000"], jobs)
    share_figures(fig, rows, "bsc1000", ("none", "triprep"))


DEPTHS = (0, 2, 4, 8, 16, 32, 64)


def bursts(fig, kisslab, scratch, jobs):
    modules = ["none", "triprep", "fecplain"] + ["fecweave@%d" % d for d in DEPTHS] + \
        ["fecweave-15-1@%d" % d for d in DEPTHS]
    rows = sweep(kisslab, scratch, "ge-short",
                 ["--modules", ",".join(modules), "--ge", BURST, "--length", "32,100,256",
                  "--frames", "4000000"], jobs)
    rows += sweep(kisslab, scratch, "ge-long",
                  ["--modules", ",".join(modules), "--ge", BURST, "--length", "1000",
                   "--frames", "4000000"], jobs)
    share_figures(fig, [r for r in rows if r["module"] != "none"], "ge", ())
    gaps = []
    for length in ("32", "100", "256", "1000"):
        fig.add("ge.%s.none" % length, exact_percent(ge_uncoded_exact(int(length))),
                "exact, stationary Gilbert-Elliott chain " + BURST)
        at = {entry(r): r for r in rows if r["length"] == length}
        weave = [at["fecweave@%d" % d] for d in DEPTHS]
        best = max(weave, key=lambda r: float(r["intact_rate"]))
        fig.add("ge.%s.best" % length, best["depth"], "fecweave 15/2, highest share")
        ties = [r["depth"] for r in weave
                if r is not best and float(r["intact_high"]) >= float(best["intact_low"])]
        fig.add("ge.%s.ties" % length, ",".join(ties) or "-",
                "fecweave 15/2 depths whose interval reaches the best one's")
        one = max((at["fecweave-15-1@%d" % d] for d in DEPTHS),
                  key=lambda r: float(r["intact_rate"]))
        fig.add("ge.%s.best15-1" % length, one["depth"], "fecweave 15/1, highest share")
        gap16 = 100 * (float(best["intact_rate"]) - float(at["fecweave@16"]["intact_rate"]))
        gaps.append(gap16)
        fig.add("ge.%s.gap16" % length, "%.1f" % gap16,
                "points by which depth 16 trails the best depth")
    fig.add("ge.gap16.max", "%.1f" % max(gaps), "largest shortfall of depth 16")


def framing(fig, kisslab, scratch, jobs):
    for kind in ("raw", "hdlc"):
        rows = sweep(kisslab, scratch, "framing-" + kind,
                     ["--modules", "fecplain", "--bsc", "1e-3", "--length", "100",
                      "--frames", "4000000", "--framing", kind], jobs)
        r = rows[0]
        fig.add("hdlc.%s.intact" % kind, measured_percent(r), r["command"])
        fig.add("hdlc.%s.lost" % kind, r["framing_lost"], r["command"])


METER_GOOD = ("1e-4", "1e-3", "3e-3", "7e-3")
METER_BAD = ("0.015", "0.02", "0.03", "0.05")
METER_SEEDS = range(1, 10)


def meter(fig, kisslab, scratch, jobs):
    rows = sweep(kisslab, scratch, "meter-good",
                 ["--modules", "flipcount", "--bsc", ",".join(METER_GOOD), "--length", "100",
                  "--frames", "200000"], jobs)
    for r in rows:
        fig.add("meter.%s" % r["ber"], sci(float(r["meter_ber"])), r["command"])
    false_refs, readings, no_ref_total = 0, [], 0
    for p in METER_BAD:
        no_ref = 0
        for seed in METER_SEEDS:
            out = run(kisslab, ["sweep", "--modules", "flipcount", "--bsc", p, "--length", "100",
                                "--frames", "20000", "--seed", str(seed), "--jobs", "1",
                                "--out", scratch, "--name", "meter-bad", "--no-plot"])
            del out
            with open(os.path.join(scratch, "meter-bad.csv"), newline="") as f:
                r = next(csv.DictReader(f))
            # As the lab's table has it: misled when over 1 % of the frames it counted met a false
            # reference.
            if int(r["meter_false_reference_frames"]) * 800 * 100 > int(r["meter_total_bits"] or 0):
                false_refs += 1
                readings.append(float(r["meter_ber"]) / float(r["ber"]))
                fig.add("meter.false.%s.seed%d" % (p, seed), "%.3f" % float(r["meter_ber"]),
                        r["command"])
            elif not r["meter_ber"] or int(r["meter_error_bits"] or 0) == 0:
                no_ref += 1
        no_ref_total += no_ref
        fig.add("meter.noref.%s" % p, str(no_ref), "runs of %d without any error counted" %
                len(METER_SEEDS))
    fig.add("meter.noref", str(no_ref_total), "runs in which the meter counted no error")
    fig.add("meter.runs", str(len(METER_BAD) * len(METER_SEEDS)),
            "runs at p = %s, seeds 1 to %d, 20000 frames each" % (", ".join(METER_BAD),
                                                                  len(METER_SEEDS)))
    fig.add("meter.false", str(false_refs), "of those, runs with a false reference")
    if readings:
        fig.add("meter.false.ratio.min", "%.1f" % min(readings), "meter reading over p")
        fig.add("meter.false.ratio.max", "%.1f" % max(readings), "meter reading over p")


def depths(fig, kisslab, scratch, jobs):
    mods = ",".join("fecweave@%d" % d for d in (1, 2, 4, 8, 16, 32, 64))
    rows = sweep(kisslab, scratch, "depths",
                 ["--modules", mods, "--ge", BURST, "--length", "50,100,200",
                  "--frames", "4000000"], jobs)
    for r in rows:
        fig.add("depths.%s.%s" % (r["length"], r["depth"]), measured_percent(r), r["command"])


def demo(fig, kisslab, scratch, jobs):
    """The first sweep of make run (tools/demo.sh), whose table docs/link-lab.md shows."""
    args = ["sweep", "--modules", "all", "--depth", "8", "--bsc", "1e-4..3e-2:9", "--ge", BURST,
            "--length", "100", "--frames", "1000000", "--max-damaged", "20000",
            "--time-budget", "60", "--seed", "1", "--jobs", str(jobs), "--out", scratch,
            "--name", "sweep", "--no-plot"]
    out = run(kisslab, args)
    with open(os.path.join(scratch, "sweep.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        if int(r["frames"]) < 1000000 and int(r["damaged"]) + int(r["lost"]) < 20000:
            raise LabError("the default sweep ran out of its time budget at %s; its counts "
                           "would depend on this machine" % r["command"])
        fig.add("demo.%s.%s" % (entry(r), r["ber"] if r["channel"] == "bsc" else "ge"),
                measured_percent(r), r["command"])
    table = [line for line in out.splitlines() if not line.startswith(("CSV:", "meta:"))]
    fig.block("block.demo-sweep", "\n".join(table), "tools/demo.sh, its first sweep")


def crossing(rows, column, target):
    """The Eb/N0 at which a series' column first reaches target, interpolated linearly."""
    pts = sorted((float(r["ebn0_db"]), float(r[column])) for r in rows)
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        if y0 < target <= y1:
            return x0 + (target - y0) * (x1 - x0) / (y1 - y0)
    raise LabError("no crossing of %g in %s" % (target, column))


def coding_gain(fig, kisslab, scratch, jobs):
    """Eb/N0 for 90 % and 99 % of the frames intact, over raw and HDLC framing."""
    modules = ("none", "fecplain", "fecweave@8")
    at = {}
    for kind in ("raw", "hdlc"):
        rows = sweep(kisslab, scratch, "ebn0-" + kind,
                     ["--modules", ",".join(modules), "--ebn0", "3..12:37", "--length", "100",
                      "--frames", "400000", "--framing", kind], jobs)
        for m in modules:
            series = [r for r in rows if entry(r) == m]
            for target in (0.9, 0.99):
                db = crossing(series, "intact_rate", target)
                # The interval's ends cross earlier and later: the digits that range holds.
                spread = crossing(series, "intact_low", target) - \
                    crossing(series, "intact_high", target)
                d = 2 if spread <= 0.01 else 1 if spread <= 0.1 else 0
                at[kind, m, target] = db
                fig.add("ebn0.%s.%s.%d" % (kind, m, round(100 * target)), "%.*f dB" % (d, db),
                        "interpolated, 37 points from 3 to 12 dB, 400000 frames each, %s "
                        "framing" % kind)
    for target in (0.9, 0.99):
        fig.add("ebn0.gain.%d" % round(100 * target),
                "%.1f" % (at["raw", "none", target] - at["raw", "fecplain", target]),
                "dB gained by the 15/2 code over raw framing")
    losses = [at["hdlc", m, t] - at["hdlc", "none", t] for m in modules[1:] for t in (0.9, 0.99)]
    fig.add("ebn0.hdlc.loss.min", "%.1f" % min(losses), "dB the coded link needs more over HDLC")
    fig.add("ebn0.hdlc.loss.max", "%.1f" % max(losses), "dB the coded link needs more over HDLC")


def advise(fig, kisslab, scratch):
    out = run(kisslab, ["advise", "--ge", BURST, "--length", "100"])
    lines = out.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("advice:"))
    fig.block("block.advise", "\n".join(lines[start:]),
              "kisslab advise --ge %s --length 100" % BURST)


def fit(fig, kisslab, scratch):
    gen = ["gen", "cap.kiss", "--repeat", "--count", "20000", "--length", "100", "--ge", BURST]
    run(kisslab, gen, cwd=scratch)
    out = run(kisslab, ["fit", "cap.kiss"], cwd=scratch)
    source = "kisslab %s; kisslab fit cap.kiss" % " ".join(gen)
    found = {
        "fit.errors": r"bit errors +(\d+) of",
        "fit.bits": r"bit errors +\d+ of (\d+) (?:data )?bits",
        "fit.iterations": r"Baum-Welch, (\d+) iterations",
        "fit.pg": r"good state: error probability (\S+)",
        "fit.pb": r"bad state: +error probability (\S+)",
        "fit.burst": r"mean burst (\S+) bits",
        "fit.gap": r"mean gap (\S+) bits",
    }
    for key, pattern in found.items():
        m = re.search(pattern, out)
        if not m:
            raise LabError("kisslab fit: no %s in its report:\n%s" % (key, out))
        value = m.group(1)
        if key == "fit.pg":
            value = sci(float(value), 3)
        fig.add(key, value, source)


PAGES = ["README.md"] + ["docs/" + p for p in ("guide.en.md", "guide.ru.md", "link-lab.md",
                                               "kisslab.md", "kisslab-advice.md", "theory.md")]
TAG = re.compile(r"<!--#([\w.,-]+)-->")
QUOTED = re.compile(r"(?:[<>] )?\d(?:[\d.,]*\d)?(?:·10[⁻⁰¹²³⁴⁵⁶⁷⁸⁹]+)?(?: %| dB)?")


def group(key):
    """The figures one part writes together: block.name, or the key's first component."""
    return key if key.startswith("block.") else key.split(".")[0]


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [tuple(line.rstrip("\n").split("\t")) for line in f
                if line.strip() and not line.startswith("#")]


def merged(old, new):
    """old with the groups that new has replaced by new's figures, where the first of them stood."""
    groups = {group(key) for key, _, _ in new}
    out, placed = [], False
    for line in old:
        if group(line[0]) in groups:
            if not placed:
                out += new
                placed = True
        else:
            out.append(line)
    return out if placed else out + new


def read_figures(path):
    figures = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            key, value, _ = line.rstrip("\n").split("\t")
            if key.startswith("block."):
                value = re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1),
                               value)
            figures[key] = value
    return figures


def update_docs(figures_path):
    """Rewrites every quote in the docs with the value in FILE; 1 when a key is unknown."""
    figures = read_figures(figures_path)
    unknown = 0
    for page in PAGES:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        out, at = [], 0
        for m in TAG.finditer(text):
            key = m.group(1)
            if key not in figures:
                print("figures: %s: unknown figure %s" % (page, key), file=sys.stderr)
                unknown += 1
                continue
            out.append(text[at:m.end()])
            at = m.end()
            if key.startswith("block."):
                block = re.match(r"(\s*```[^\n]*\n)(.*?)(\n```)", text[at:], re.S)
                if block:
                    out.append(block.group(1) + figures[key] + block.group(3))
                    at += block.end()
                continue
            value = figures[key]
            if page.endswith(".ru.md") and QUOTED.fullmatch(value):
                value = value.replace(".", ",")
            old = QUOTED.match(text, at)
            out.append(value)
            if old:
                at = old.end()
        out.append(text[at:])
        new = "".join(out)
        if new != text:
            with open(page + ".tmp", "w", encoding="utf-8") as f:
                f.write(new)
            os.replace(page + ".tmp", page)
            print("figures: %s updated" % page, file=sys.stderr)
    return 1 if unknown else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kisslab", default="build/native/lab/kisslab")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--out", default="docs/figures.txt")
    parser.add_argument("--only", help="comma-separated parts to run again; their figures replace "
                        "those of the same groups in --out")
    parser.add_argument("--update-docs", action="store_true",
                        help="rewrite the docs' quotes from --out, without running the lab")
    args = parser.parse_args()
    if args.update_docs:
        return update_docs(args.out)
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    if not os.access(args.kisslab, os.X_OK):
        print("figures: %s is not built; run make native first" % args.kisslab, file=sys.stderr)
        return 1
    parts = {"random": lambda: random_errors(fig, args.kisslab, scratch, args.jobs),
             "bursts": lambda: bursts(fig, args.kisslab, scratch, args.jobs),
             "framing": lambda: framing(fig, args.kisslab, scratch, args.jobs),
             "meter": lambda: meter(fig, args.kisslab, scratch, args.jobs),
             "depths": lambda: depths(fig, args.kisslab, scratch, args.jobs),
             "demo": lambda: demo(fig, args.kisslab, scratch, args.jobs),
             "gain": lambda: coding_gain(fig, args.kisslab, scratch, args.jobs),
             "advise": lambda: advise(fig, args.kisslab, scratch),
             "fit": lambda: fit(fig, args.kisslab, scratch)}
    chosen = args.only.split(",") if args.only else list(parts)
    for name in chosen:
        if name not in parts:
            parser.error("unknown part %r (one of %s)" % (name, ", ".join(parts)))
    args.kisslab = os.path.abspath(args.kisslab)

    def interrupted(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    fig = Figures()
    version = ""
    try:
        with tempfile.TemporaryDirectory(prefix="kissfec-figures-") as scratch:
            version = run(args.kisslab, ["--version"]).strip()
            for name in chosen:
                print("figures: %s" % name, file=sys.stderr)
                parts[name]()
    except LabError as e:
        print("figures: %s" % e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("figures: interrupted, nothing written", file=sys.stderr)
        return 130
    lines = fig.lines
    if args.only:
        lines = merged(read_lines(args.out), lines)
    text = "# Written by tools/figures.py (%s, seed %d); the docs quote these as <!--#key-->value.\n" \
        % (version, SEED)
    text += "".join("%s\t%s\t%s\n" % line for line in lines)
    tmp = args.out + ".tmp"
    try:
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(tmp, args.out)
    except OSError as e:
        print("figures: cannot write %s: %s" % (args.out, e.strerror), file=sys.stderr)
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return 1
    print("figures: %d figures written to %s" % (len(fig.lines), args.out), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
