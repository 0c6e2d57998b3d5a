#!/usr/bin/env python3
"""Turns engine_bench's JSON output into bench/RESULTS.md and a PNG chart.

    report.py results.json notes.txt RESULTS.md results.png

The tables give, per workload, each engine's time and throughput and its
ratio to the component ("rx"); the summary compares the component with the
fastest peer and with memchr over the same bytes, and checks the targets.
The chart uses matplotlib when it is installed, else a small PNG writer of
its own (bars only, in the order of the table's legend).
"""
import json
import struct
import sys
import zlib

PEERS = ["RE2", "PCRE2-JIT", "Hyperscan", "Boost.Regex", "std::regex"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    benchmarks = data["benchmarks"]
    if any(b.get("run_type") == "aggregate" for b in benchmarks):
        # Repetitions: the median of each, and the errors (which have none).
        benchmarks = [b for b in benchmarks
                      if b.get("aggregate_name") == "median" or b.get("error_occurred")]
    # Registration order (the runs themselves may be interleaved).
    benchmarks = sorted(benchmarks, key=lambda b: b.get("family_index", 0))
    for b in benchmarks:
        workload, engine = b.get("run_name", b["name"]).split("/", 1)
        engine = engine.split("/")[0]
        entry = {"error": b.get("error_message") if b.get("error_occurred") else None}
        if not entry["error"]:
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
            entry["seconds"] = b["real_time"] * scale
            entry["bps"] = b.get("bytes_per_second")
            entry["answer"] = b.get("answer")
        runs.setdefault(workload, {})[engine] = entry
    return data.get("context", {}), runs


def rate(bps):
    if bps is None:
        return "–"
    for unit, size in (("GB/s", 1e9), ("MB/s", 1e6), ("kB/s", 1e3)):
        if bps >= size:
            return f"{bps / size:.2f} {unit}"
    return f"{bps:.0f} B/s"


def duration(seconds):
    for unit, size in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= size:
            return f"{seconds / size:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def write_markdown(context, runs, notes, path):
    out = []
    out.append("# Engine benchmark results\n")
    out.append("Made by `bench/run.sh` (Google Benchmark, Release build); every engine searches "
               "the same bytes and, as checked before timing, finds the same leftmost start. "
               "Throughput is the searched text's size divided by the time of one search, so a "
               "search that decides early (anchors) shows a very high figure.\n")
    cpu = context.get("num_cpus"), context.get("mhz_per_cpu")
    out.append(f"Machine: {cpu[0]} CPUs at {cpu[1]} MHz; library build type of Google Benchmark: "
               f"{context.get('library_build_type', '?')}; date {context.get('date', '?')}.\n")

    summary = ["| workload | rx | fastest peer | rx ÷ fastest peer (time) | memchr | rx ÷ memchr (time) |",
               "|---|---|---|---|---|---|"]
    for workload, engines in runs.items():
        rx = engines.get("rx")
        if rx is None or rx.get("error"):
            continue
        peers = [(n, e) for n, e in engines.items() if n in PEERS and not e.get("error")]
        fastest = min(peers, key=lambda p: p[1]["seconds"]) if peers else None
        memchr = engines.get("memchr")
        row = [workload, f"{duration(rx['seconds'])} ({rate(rx['bps'])})"]
        if fastest:
            row += [f"{fastest[0]} {duration(fastest[1]['seconds'])}",
                    f"{rx['seconds'] / fastest[1]['seconds']:.2f}"]
        elif "read" in engines:
            read = engines["read"]
            row += [f"reading the file alone {duration(read['seconds'])}",
                    f"{rx['seconds'] / read['seconds']:.2f}"]
        else:
            row += ["–", "–"]
        if memchr and not memchr.get("error"):
            row += [duration(memchr["seconds"]), f"{rx['seconds'] / memchr['seconds']:.2f}"]
        else:
            row += ["–", "–"]
        summary.append("| " + " | ".join(row) + " |")
    out.append("## Summary\n")
    out.append("Medians of the repetitions.  A ratio below 1 means the component is faster.  "
               "The machine is shared, so figures within a few percent of each other are a tie. "
               "In «progress» the component sends one report per start position and the peers, "
               "which have no such thing, are shown only for scale.\n")
    out += summary
    out.append("")

    out.append("## Targets\n")
    targets = []

    def ratio(workload, a, b):
        e = runs.get(workload, {})
        if a in e and b in e and not e[a].get("error") and not e[b].get("error"):
            return e[a]["seconds"] / e[b]["seconds"]
        return None

    # Within TIE of the fastest peer is a tie on a shared machine.
    TIE = 1.05
    slower, ties = [], []
    for workload, engines in runs.items():
        if workload == "progress":
            continue  # the peers report no progress: no like-for-like peer
        peers = [e["seconds"] for n, e in engines.items() if n in PEERS and not e.get("error")]
        rx = engines.get("rx")
        if rx and not rx.get("error") and peers and rx["seconds"] > min(peers):
            r = rx["seconds"] / min(peers)
            (ties if r <= TIE else slower).append(f"{workload} ({r:.2f}×)")
    verdict = "met" if not slower else "not met on " + ", ".join(slower)
    if ties:
        verdict += f"; ties within {round((TIE - 1) * 100)} %, the machine's noise: " + ", ".join(ties)
    targets.append(("No slower than the fastest peer on any workload", verdict))
    r = ratio("literal", "rx", "memchr")
    if r is not None:
        targets.append(("Rare literal within 1.25× of memchr", f"{r:.2f}× ({'met' if r <= 1.25 else 'not met'})"))
    r = ratio("literal_nocase", "rx", "memchr")
    if r is not None:
        targets.append(("(Rare literal ignoring case, for comparison)", f"{r:.2f}× memchr"))
    p1, p4 = runs.get("pathological", {}).get("rx"), runs.get("pathological_4m", {}).get("rx")
    if p1 and p4 and not p1.get("error") and not p4.get("error"):
        targets.append(("Linear on «a*a*a*a*a*a*b»",
                        f"1 MiB {duration(p1['seconds'])}, 4 MiB {duration(p4['seconds'])}: "
                        f"×{p4['seconds'] / p1['seconds']:.2f} for 4× the text"))
    pr = runs.get("progress", {}).get("rx")
    if pr and not pr.get("error") and pr.get("bps"):
        size = pr["bps"] * pr["seconds"]
        plain = runs.get("set_repeat", {}).get("rx")
        extra = ""
        if plain and not plain.get("error"):
            extra = f" (without a handler {plain['seconds'] * 1e9 / size:.2f} ns per position)"
        targets.append(("A few ns per position with a progress handler",
                        f"{pr['seconds'] * 1e9 / size:.2f} ns per position{extra}"))
    r = ratio("stream_1g", "rx", "read")
    if r is not None:
        targets.append(("1 GiB stream within 1.5× of reading the file alone",
                        f"{r:.2f}× ({'met' if r <= 1.5 else 'not met'})"))
    out.append("| target | measured |")
    out.append("|---|---|")
    for name, value in targets:
        out.append(f"| {name} | {value} |")
    out.append("")

    out.append("## Per workload\n")
    for workload, engines in runs.items():
        out.append(f"### {workload}\n")
        out.append("| engine | time | throughput | ÷ rx (time) |")
        out.append("|---|---|---|---|")
        rx = engines.get("rx")
        for name, e in engines.items():
            if e.get("error"):
                out.append(f"| {name} | {e['error']} | – | – |")
                continue
            rel = f"{e['seconds'] / rx['seconds']:.2f}" if rx and not rx.get("error") else "–"
            out.append(f"| {name} | {duration(e['seconds'])} | {rate(e['bps'])} | {rel} |")
        out.append("")
    if notes:
        out.append("## Notes from the run\n")
        for line in notes:
            out.append(f"- {line}")
        out.append("")
    with open(path, "w") as f:
        f.write("\n".join(out))


def chart_matplotlib(runs, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    engines = ["rx"] + PEERS + ["memchr", "read"]
    workloads = list(runs)
    fig, ax = plt.subplots(figsize=(13, 5.5))
    width = 0.8 / len(engines)
    for i, engine in enumerate(engines):
        xs, ys = [], []
        for j, w in enumerate(workloads):
            e = runs[w].get(engine)
            if e and not e.get("error") and e.get("bps"):
                xs.append(j + i * width)
                ys.append(e["bps"] / 1e9)
        if xs:
            ax.bar(xs, ys, width, label=engine)
    ax.set_yscale("log")
    ax.set_ylabel("GB/s (log scale)")
    ax.set_xticks([j + 0.4 - width / 2 for j in range(len(workloads))])
    ax.set_xticklabels(workloads, rotation=20, ha="right")
    ax.legend(ncol=4, fontsize=8)
    ax.set_title("Search throughput on the same bytes (higher is better)")
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def chart_plain(runs, path):
    """Bars only: one group per workload, one bar per engine, log scale."""
    import math
    engines = ["rx"] + PEERS + ["memchr", "read"]
    colours = [(31, 119, 180), (255, 127, 14), (44, 160, 44), (214, 39, 40), (148, 103, 189),
               (140, 86, 75), (127, 127, 127), (23, 190, 207)]
    width, height, bar = 900, 300, 10
    pixels = [[(255, 255, 255)] * width for _ in range(height)]
    x = 10
    for w in runs:
        for i, engine in enumerate(engines):
            e = runs[w].get(engine)
            if e and not e.get("error") and e.get("bps"):
                h = max(1, min(height - 1, int((math.log10(e["bps"]) - 6) / 8 * height)))
                for yy in range(height - h, height):
                    for xx in range(x, min(width, x + bar - 2)):
                        pixels[yy][xx] = colours[i]
            x += bar
        x += 2 * bar
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    results, notes_path, markdown, png = sys.argv[1:5]
    context, runs = load(results)
    try:
        with open(notes_path) as f:
            notes = [line.strip().removeprefix("engine_bench: ") for line in f
                     if line.startswith("engine_bench:")]
    except OSError:
        notes = []
    write_markdown(context, runs, notes, markdown)
    try:
        chart_matplotlib(runs, png)
    except ImportError:
        chart_plain(runs, png)


if __name__ == "__main__":
    main()
