#!/usr/bin/env python3
"""The cost of the uniformity analysis on the sweep's uniformity shapes, build against build.

Each shape of bench/kest_scaling_sweep.cc that the analysis walks is written at three sizes (n, 2n
and 4n) by the sweep's --write mode, and each size is compiled by the `stage_repeater` of every
build given:

  stage_repeater --format none --loop ir-gen --loop-count 1 FILE

which parses and resolves the file once and, when it is valid, builds its IR once. For each build
and file it measures:
  - the compile: the instructions of the parse and resolve (callgrind, counting only inside
    kest::wgsl::reader::Parse, which resolves and analyses too);
  - the analysis: the compile minus that of the same text with
    `enable brisalin_disable_uniformity_analysis;` in front, which turns the analysis off;
  - the peak memory of the whole process (the maximum resident set of a run without valgrind), and
    that less the peak of the same build on an empty module ("above base");
  - the CPU and wall time of that run (reported, not bounded: the machine may be loaded);
  - the verdict: "valid", or the number of errors that the compile printed.

It prints, and writes with --out, markdown tables: every row and build; then for the new build
against the references, on valid rows, the analysis's instructions and the peak memory over those
of the build before the exact rewrite (bound 1.2x), and on rows with a violation, the compile's
instructions and peak memory over those of the build of the full graph (bound 1.2x, or 3 s of CPU
and 512 MB above base per MB of source where the full graph's build costs more than that); and the
growth of the new build's analysis and memory above base over each doubling (bound 2.3x).

Usage:
  bench/uniformity_cost.py --sweep BUILD/bench/kest_scaling_sweep \\
      --new [LABEL=]BUILD/tools/stage_repeater \\
      --before [LABEL=]REF1/build/tools/stage_repeater \\
      --graph [LABEL=]REF2/build/tools/stage_repeater \\
      [--rows REGEX] [--quick] [--jobs 6] [--work DIR] [--out TABLE.md] [--timeout SECONDS]
      [--cache FILE.json] [--all-builds]
--before is the build before the exact rewrite (25a46a0d), --graph the build of the full graph
(4c179c09); labels default to "new", "25a46a0d" and "4c179c09". --rows keeps the rows whose shape
name matches REGEX. --quick runs every row at a quarter of its sizes (for trying the tool). Runs go
--jobs at a time (6 by default), the longest first; a run past --timeout seconds (3600 by default
under callgrind, a tenth of that without) is killed and reported. The modules and callgrind outputs
go to --work (a temporary folder by default, removed at the end). The sweep binary only writes the
modules: any build's sweep that has the rows will do, and the same texts go to every build.
Each row runs on the new build and on the reference that bounds it (25a46a0d for a valid row,
4c179c09 for one with a violation); --all-builds runs every row on all three, for the whole
picture, at about twice the time and with runs of the full graph that take gigabytes.
--cache keeps every completed result in FILE.json, by the digests of the binary and of the
module, and takes those it holds instead of running them again: with the same references, a
second table runs only the new build. Their times are then those of the earlier run.

The rows and their sizes are in ROWS below. At the default sizes, with main's build of 0b06acf0
as the new one (its analysis is the slow one), a table with --all-builds took 8 minutes at 6 jobs
on a lightly loaded machine and 20 on a heavily loaded one; with the references in the cache, a
new build's table takes a few minutes. The new rows run up to about 1 MB (the one of 300
variables at 250 KB, 500 KB and 1 MB), except the switch of loops, whose cost on that build grows
faster than the square of its size, up to 256 KB. The peak memory and times come from GNU time
(/usr/bin/time), which must be installed, as valgrind must.

For example, with the references built in /work/scratch:
  bench/uniformity_cost.py --sweep build/bench/kest_scaling_sweep \\
      --new mine=build/tools/stage_repeater \\
      --before /work/scratch/ref-25a46a0d/build/tools/stage_repeater \\
      --graph /work/scratch/ref-4c179c09/build/tools/stage_repeater \\
      --cache /work/scratch/unifcost/cache.json --out table.md
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The uniformity rows: the sweep's shape name, and its sizes, as the bytes of the largest module
# (n, 2n, 4n chosen by the sweep) or as explicit scales.
ROWS = [
    # The rows that were in the sweep before the variables grew with the text.
    ("variables x loops", {"bytes": 256_000}),
    ("variables x for loops", {"bytes": 256_000}),
    ("variables x while loops", {"bytes": 256_000}),
    ("cases x variables", {"bytes": 256_000}),
    ("nested loops x variables", {"bytes": 256_000}),
    ("variables x loops read after", {"bytes": 256_000}),
    ("variables x for loops read after", {"bytes": 256_000}),
    ("variables x while loops read after", {"bytes": 256_000}),
    ("variables x break-if loops read after", {"bytes": 256_000}),
    ("nested loops x variables read inside", {"bytes": 256_000}),
    ("nested for loops x variables read inside", {"bytes": 256_000}),
    ("nested while loops x variables read inside", {"bytes": 256_000}),
    ("nested break-if loops x variables read inside", {"bytes": 256_000}),
    ("variables x breaks", {"bytes": 256_000}),
    ("variables x ifs", {"bytes": 256_000}),
    ("call doubling", {"bytes": 256_000}),
    # The variables in scope doubling with the text, each without and with a violation.
    ("300 variables x loop blocks", {"scales": [170, 340, 680]}),
    ("300 variables x loop blocks, violated", {"scales": [170, 340, 680]}),
    ("variables x loop blocks", {"scales": [300, 600, 1200]}),
    ("variables x loop blocks, violated", {"scales": [300, 600, 1200]}),
    ("variables x cases of loops", {"bytes": 256_000}),
    ("variables x cases of loops, violated", {"bytes": 256_000}),
    ("helper variables x nested loops", {"bytes": 1_000_000}),
    ("helper variables x nested loops, violated", {"bytes": 1_000_000}),
    ("variables x continuing writes", {"bytes": 1_000_000}),
    ("variables x continuing writes, violated", {"bytes": 1_000_000}),
]

TIME = "/usr/bin/time"
DISABLE = "enable brisalin_disable_uniformity_analysis;\n"
REPEATER_ARGUMENTS = ["--format", "none", "--loop", "ir-gen", "--loop-count", "1"]
COMPILE_FUNCTION = "kest::wgsl::reader::Parse(*"
# The growth of memory is told only from a size that holds this much above base.
MEMORY_FLOOR_MB = 8
ERROR_LINE = re.compile(r"^(?:\S*:\d+:\d+ )?error: (.*)$", re.MULTILINE)


def build_argument(value, default_label):
    label, _, path = value.rpartition("=")
    path = os.path.abspath(path)
    if not os.access(path, os.X_OK):
        raise argparse.ArgumentTypeError(f"{path} is not an executable")
    return (label or default_label, path)


class Result:
    """What one run said and cost."""

    def __init__(self):
        self.instructions = None
        self.peak_mb = None
        self.cpu_s = None
        self.wall_s = None
        self.verdict = "not run"
        self.first_error = ""


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()[:32]


def run(command, timeout_s, stderr_path):
    """Runs `command` in a process group of its own; returns (its return code, negative for a
    signal, wall seconds, timed out)."""
    start = time.monotonic()
    with open(stderr_path, "wb") as stderr:
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=stderr,
                                   start_new_session=True)
        timed_out = False
        try:
            process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            timed_out = True
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    return process.returncode, time.monotonic() - start, timed_out


def verdict_of(code, timed_out, stderr_path):
    with open(stderr_path, "r", errors="replace") as stderr:
        text = stderr.read()
    errors = ERROR_LINE.findall(text)
    if timed_out:
        return "timed out", ""
    if code < 0:
        return f"killed by signal {-code}", ""
    if "internal compiler error" in text.lower():
        return "internal compiler error", text.splitlines()[0] if text else ""
    if not errors:
        return "valid", ""
    return (f"{len(errors)} error" + ("s" if len(errors) > 1 else "")), errors[0]


def measure_callgrind(binary, path, work, timeout_s):
    result = Result()
    out = os.path.join(work, os.path.basename(path) + f".{abs(hash(binary))}.callgrind")
    stderr_path = out + ".stderr"
    command = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
               f"--toggle-collect={COMPILE_FUNCTION}", f"--callgrind-out-file={out}",
               "--log-file=/dev/null", binary, *REPEATER_ARGUMENTS, path]
    code, result.wall_s, timed_out = run(command, timeout_s, stderr_path)
    result.verdict, result.first_error = verdict_of(code, timed_out, stderr_path)
    if os.path.exists(out):
        with open(out) as lines:
            for line in lines:
                if line.startswith("totals:") or line.startswith("summary:"):
                    result.instructions = int(line.split(":")[1].split()[0])
        os.remove(out)
    os.remove(stderr_path)
    return result


def measure_plain(binary, path, work, timeout_s):
    # GNU time runs the compile, so that the peak is the compile's own: a child forked from this
    # script would count the script's pages that it held until its exec.
    result = Result()
    stderr_path = os.path.join(work, os.path.basename(path) + f".{abs(hash(binary))}.stderr")
    usage_path = stderr_path[:-len(".stderr")] + ".usage"
    command = [TIME, "-f", "%M %U %S", "-o", usage_path, binary, *REPEATER_ARGUMENTS, path]
    code, result.wall_s, timed_out = run(command, timeout_s, stderr_path)
    result.verdict, result.first_error = verdict_of(code, timed_out, stderr_path)
    os.remove(stderr_path)
    usage = ""
    if os.path.exists(usage_path):
        with open(usage_path) as lines:
            usage = lines.read()
        os.remove(usage_path)
    signalled = re.search(r"terminated by signal (\d+)", usage)
    if signalled and not timed_out:
        result.verdict = f"killed by signal {signalled.group(1)}"
    numbers = usage.strip().splitlines()[-1].split() if usage.strip() else []
    if not timed_out and len(numbers) == 3:
        result.peak_mb = int(numbers[0]) / 1024.0
        result.cpu_s = float(numbers[1]) + float(numbers[2])
    return result


def write_modules(sweep, work, rows, quick):
    """The modules of every row, written by the sweep: {row: [(n, bytes, path, disabled path)]}."""
    modules = {}
    for name, sizes in rows:
        command = [sweep, "--write", f"--dir={work}", f"--shapes=^{re.escape(name)}$"]
        if "scales" in sizes:
            scales = sizes["scales"]
            if quick:
                scales = [max(1, n // 4) for n in scales]
            command.append("--scales=" + ",".join(str(n) for n in scales))
        else:
            command.append(f"--bytes={sizes['bytes'] // 4 if quick else sizes['bytes']}")
        output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        modules[name] = []
        for line in output.splitlines():
            shape, n, size, path = line.split("\t")
            assert shape == name, (shape, name)
            disabled = path[:-len(".wgsl")] + "-disabled.wgsl"
            with open(path) as text, open(disabled, "w") as out:
                out.write(DISABLE + text.read())
            modules[name].append((int(n), int(size), path, disabled))
        if len(modules[name]) != 3:
            sys.exit(f"the sweep wrote {len(modules[name])} modules of {name!r}")
    return modules


def fixed(value, decimals=1):
    return "-" if value is None else f"{value:,.{decimals}f}"


def ratio(after, before):
    if after is None or before is None or before <= 0:
        return None
    return after / before


def times(value, bound=None):
    if isinstance(value, list):
        return ", ".join(times(one, bound) for one in value) if value else "-"
    if value is None:
        return "-"
    mark = " ✗" if bound is not None and value > bound else ""
    return f"{value:.2f}x{mark}"


def largest(values):
    """The largest of the growths that could be told, or None."""
    told = [value for value in values if value is not None]
    return max(told) if told else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sweep", required=True)
    parser.add_argument("--new", required=True, type=lambda v: build_argument(v, "new"))
    parser.add_argument("--before", required=True,
                        type=lambda v: build_argument(v, "25a46a0d"))
    parser.add_argument("--graph", required=True, type=lambda v: build_argument(v, "4c179c09"))
    parser.add_argument("--rows", default="")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--work")
    parser.add_argument("--out")
    parser.add_argument("--timeout", type=float, default=3600)
    parser.add_argument("--cache")
    parser.add_argument("--all-builds", action="store_true")
    options = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is not installed")
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} (GNU time) is not installed")

    rows = [(name, sizes) for name, sizes in ROWS if re.search(options.rows, name)]
    builds = [options.new, options.before, options.graph]
    work = options.work or tempfile.mkdtemp(prefix="uniformity_cost_")
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    modules = write_modules(os.path.abspath(options.sweep), work, rows, options.quick)

    # Every run, the largest modules first so that the longest runs do not come last.
    empty = os.path.join(work, "empty.wgsl")
    with open(empty, "w") as out:
        out.write("@compute @workgroup_size(1) fn main() {}\n")
    jobs = []
    def measured(name, label):
        # Without --all-builds, a row runs on the new build and on the reference it is bounded by.
        return options.all_builds or label == builds[0][0] or \
            label == (builds[2][0] if name.endswith(", violated") else builds[1][0])

    for label, binary in builds:
        jobs.append((0, ("base", label), measure_plain, binary, empty, options.timeout / 10))
        for name, _ in rows:
            if not measured(name, label):
                continue
            for n, size, path, disabled in modules[name]:
                for kind, file in (("text", path), ("disabled", disabled)):
                    jobs.append((size, (name, n, label, "callgrind", kind), measure_callgrind,
                                 binary, file, options.timeout))
                    jobs.append((size / 50, (name, n, label, "plain", kind), measure_plain,
                                 binary, file, options.timeout / 10))
    jobs.sort(key=lambda job: -job[0])
    results = {}
    done = [0]
    lock = threading.Lock()

    # Results kept from earlier runs, by the digests of the binary and of the module: the
    # references' cost does not change from one table to the next.
    cache = {}
    if options.cache and os.path.exists(options.cache):
        with open(options.cache) as saved:
            cache = json.load(saved)
    digests = {binary: digest(binary) for _, binary in builds}
    reused = [0]

    def one(job):
        _, key, measure, binary, file, timeout_s = job
        cache_key = f"{digests[binary]} {digest(file)} {measure.__name__}"
        result = Result()
        if cache_key in cache:
            result.__dict__.update(cache[cache_key])
            reused[0] += 1
        else:
            result = measure(binary, file, work, timeout_s)
        with lock:
            results[key] = result
            # A run killed from outside (out of memory on a shared machine) may pass next time.
            if result.verdict == "valid" or result.verdict.endswith(("error", "errors")):
                cache[cache_key] = result.__dict__
            done[0] += 1
            print(f"[{done[0]}/{len(jobs)}] {' '.join(str(part) for part in key)}: "
                  f"{result.verdict}", file=sys.stderr, flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        list(pool.map(one, jobs))
    if options.cache:
        with open(options.cache, "w") as saved:
            json.dump(cache, saved, indent=0, sort_keys=True)
    elapsed_min = (time.monotonic() - started) / 60

    # --- The tables ---
    lines = []
    lines.append("Builds: " + ", ".join(f"{label} = `{binary}`" for label, binary in builds))
    lines.append("")
    lines.append(f"Each run: `stage_repeater {' '.join(REPEATER_ARGUMENTS)} FILE`; instructions "
                 f"under callgrind inside `{COMPILE_FUNCTION}`; analysis = compile - compile of "
                 f"the text with `{DISABLE.strip()}` in front. Peak = max RSS of the whole process "
                 "without valgrind; above base = less that of an empty module "
                 "(" + ", ".join(f"{label} {fixed(results[('base', label)].peak_mb, 0)} MB"
                                 for label, _ in builds) + "). "
                 f"Times are CPU (user + sys) under {options.jobs} parallel jobs. "
                 f"Table made in {elapsed_min:.1f} min"
                 + (f", {reused[0]} of its {len(jobs)} runs taken from {options.cache}"
                    if reused[0] else "") + ".")
    lines.append("")

    def cost(name, n, label):
        text = results[(name, n, label, "callgrind", "text")]
        disabled = results[(name, n, label, "callgrind", "disabled")]
        plain = results[(name, n, label, "plain", "text")]
        base = results[("base", label)].peak_mb
        analysis = None
        if text.instructions is not None and disabled.instructions is not None and \
                text.verdict == plain.verdict:
            analysis = text.instructions - disabled.instructions
        above = None if plain.peak_mb is None or base is None else plain.peak_mb - base
        return {"compile": text.instructions if text.verdict == plain.verdict else None,
                "analysis": analysis, "peak": plain.peak_mb, "above": above, "cpu": plain.cpu_s,
                "wall": plain.wall_s, "verdict": plain.verdict if plain.verdict == text.verdict
                else f"{plain.verdict} / under callgrind {text.verdict}",
                "error": plain.first_error or text.first_error}

    def growth(values):
        # The growth over each doubling: n to 2n, and 2n to 4n.
        return [ratio(after, before) for before, after in zip(values, values[1:])]

    def memory_growth(values):
        # Below a few megabytes above base, the resident set's pages and the allocator's arenas
        # say more than the analysis.
        return [None if before is None or before < MEMORY_FLOOR_MB else ratio(after, before)
                for before, after in zip(values, values[1:])]

    lines.append("| row | build | n | source KB | verdict | analysis M instr at n, 2n, 4n | "
                 "growth per doubling | compile M instr at 4n | peak MB at n, 2n, 4n | "
                 "growth above base | "
                 "CPU s at 4n |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|---|")
    summary = []
    errors = {}
    for name, _ in rows:
        sizes = modules[name]
        per_build = {}
        for label, _ in builds:
            if not measured(name, label):
                continue
            costs = [cost(name, n, label) for n, _, _, _ in sizes]
            per_build[label] = costs
            last = costs[-1]
            if last["error"]:
                errors.setdefault(name, last["error"])
            analysis = [c["analysis"] for c in costs]
            lines.append(
                f"| {name} | {label} | {sizes[-1][0]} | {sizes[-1][1] / 1000:.0f} | "
                f"{last['verdict']} | "
                f"{', '.join(fixed(None if a is None else a / 1e6) for a in analysis)} | "
                f"{times(growth(analysis), 2.3)} | "
                f"{fixed(None if last['compile'] is None else last['compile'] / 1e6)} | "
                f"{', '.join(fixed(c['peak'], 0) for c in costs)} | "
                f"{times(memory_growth([c['above'] for c in costs]), 2.3)} | "
                f"{fixed(last['cpu'], 2)} |")
        summary.append((name, sizes, per_build))

    (new_label, _), (before_label, _), (graph_label, _) = builds
    lines.append("")
    lines.append(f"Bounds of {new_label} at 4n. Valid rows: analysis instructions and peak over "
                 f"{before_label}'s, at most 1.2x. Rows with a violation: compile instructions "
                 f"and peak over {graph_label}'s, at most 1.2x, or where {graph_label} costs more "
                 "than 3 s of CPU or 512 MB above base per MB of source, within that. Every row: "
                 f"{new_label}'s growth over each doubling, at most 2.3x.")
    lines.append("")
    lines.append("| row | verdict | instructions ratio | peak ratio | CPU s per MB | "
                 "MB above base per MB | growth of analysis per doubling | growth above base | "
                 "within |")
    lines.append("|---|---|---|---|---|---|---|---|---|")
    for name, sizes, per_build in summary:
        violated = name.endswith(", violated")
        new = per_build[new_label]
        reference = per_build[graph_label if violated else before_label]
        megabytes = sizes[-1][1] / 1e6
        key = "compile" if violated else "analysis"
        instructions = ratio(new[-1][key], reference[-1][key])
        peak = ratio(new[-1]["peak"], reference[-1]["peak"])
        cpu_per_mb = None if new[-1]["cpu"] is None else new[-1]["cpu"] / megabytes
        mb_per_mb = None if new[-1]["above"] is None else new[-1]["above"] / megabytes
        analysis_growth = growth([c["analysis"] for c in new])
        memory = memory_growth([c["above"] for c in new])
        expected = "1 error" if violated else "valid"
        failures = []
        if new[-1]["verdict"] != expected or reference[-1]["verdict"] != expected:
            failures.append("verdict")
        within_ratio = instructions is not None and peak is not None and instructions <= 1.2 \
            and peak <= 1.2
        if violated and not within_ratio:
            graph_cpu = reference[-1]["cpu"]
            graph_above = reference[-1]["above"]
            graph_costs_more = (graph_cpu is not None and graph_cpu / megabytes > 3) or \
                (graph_above is not None and graph_above / megabytes > 512)
            within_ratio = graph_costs_more and cpu_per_mb is not None and cpu_per_mb <= 3 and \
                mb_per_mb is not None and mb_per_mb <= 512
        if not within_ratio:
            failures.append("ratio")
        if largest(analysis_growth) is None or largest(analysis_growth) > 2.3:
            failures.append("growth")
        if largest(memory) is not None and largest(memory) > 2.3:
            failures.append("memory growth")
        lines.append(
            f"| {name} | {new[-1]['verdict']} | {times(instructions, 1.2)} "
            f"({key} vs {graph_label if violated else before_label}) | {times(peak, 1.2)} | "
            f"{fixed(cpu_per_mb, 2)} | {fixed(mb_per_mb, 0)} | {times(analysis_growth, 2.3)} | "
            f"{times(memory, 2.3)} | {'yes' if not failures else 'no: ' + ', '.join(failures)} |")
    if errors:
        lines.append("")
        lines.append("First error of each row with one, at 4n:")
        lines.append("")
        for name, error in errors.items():
            lines.append(f"- {name}: {error}")
    table = "\n".join(lines) + "\n"
    print(table)
    if options.out:
        with open(options.out, "w") as out:
            out.write(table)
    if not options.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
