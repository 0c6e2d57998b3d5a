#!/usr/bin/env python3
"""Turns engine_bench's JSON and cli.sh's table into bench/RESULTS.md and a
chart of ratios.

    report.py results.json cli.tsv RESULTS.md results.png
    report.py --unseen-table results.json   (the unseen workloads' table, as in
                                             UNSEEN_FIRST_RUN.md, on standard output)
    report.py --fresh-table results.json    (the same for the fresh workloads, as in
                                             FRESH_FIRST_RUN.md)
    report.py --blind-table results.json    (the same for the blind workloads, as in
                                             BLIND_FIRST_RUN.md)

cli.tsv may be missing (the process section is then left out).  Figures are
medians of the interleaved repetitions, with the smallest and largest
sample as the spread.  «Cold» is a fresh compile plus the first search after
it; «warm» is the steady search of one compiled object.  A ratio is the
component's time divided by the fastest peer library's (RE2, PCRE2-JIT,
Hyperscan, Boost.Regex, std::regex; memmem and memchr are shown apart):
below 1 the component is faster, within 5 % it is a tie.  The chart needs
matplotlib (bench/run.sh installs it).
"""
import csv
import json
import os
import statistics
import sys

TIE = 1.05
HELD = "held out"  # the class of workloads never used to tune the engine
UNSEEN = "unseen"  # written without reading the engine; first figures in UNSEEN_FIRST_RUN.md
FRESH = "fresh"  # a second such set, on other kinds of text; first figures in FRESH_FIRST_RUN.md
BLIND = "blind"  # a third such set, on a mail archive, a journal and docs; see BLIND_FIRST_RUN.md
# The classes counted apart from the rest, with their labels in the targets,
# in the summary and on the chart.
APART = {HELD: ("held out", "held out: written after the tuning, never tuned to"),
         UNSEEN: ("unseen", "unseen: written without reading the engine, first run in "
                  "UNSEEN_FIRST_RUN.md"),
         FRESH: ("fresh", "fresh: written without reading the engine, on a novel, an access "
                 "log, a JSON-lines log and C source, first run in FRESH_FIRST_RUN.md"),
         BLIND: ("blind", "blind: written without reading the engine, on a mail archive, a "
                 "system journal and Markdown documentation, first run in BLIND_FIRST_RUN.md")}
CLIP, CLIP_LOW = 1000.0, 0.001  # the chart's range of ratios


def med(v):
    return statistics.median(v) if v else None


def dur(s):
    if s is None:
        return "–"
    for unit, size in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= size:
            return f"{s / size:.3g} {unit}"
    return f"{s / 1e-9:.3g} ns"


def spread(v):
    """The median with the range of the samples, as «1.2 ms (1.1–1.4)»."""
    if not v:
        return "–"
    m = med(v)
    if len(v) == 1:
        return dur(m)
    return f"{dur(m)} (±{100 * (max(v) - min(v)) / 2 / m:.0f} %)" if m else dur(m)


def ratio(a, b):
    if a is None or b is None or b <= 0:
        return None
    return a / b


def fmt_ratio(r, tie=True):
    if r is None:
        return "–"
    text = f"{r:.2g}×" if r < 0.1 else f"{r:.2f}×" if r < 100 else f"{r:.0f}×"
    if tie and r > TIE:
        return f"**{text}**"
    return text


class Engine:
    def __init__(self, e):
        self.name = e["name"]
        self.kind = e["kind"]
        self.error = e["error"]
        self.compile = e["compile"]
        self.first = e["first"]
        self.cold_samples = [c + f for c, f in zip(e["compile"], e["first"])]
        self.warm_samples = e["warm"]
        self.cold = med(self.cold_samples)
        self.warm = med(self.warm_samples)


class Workload:
    def __init__(self, w):
        self.__dict__.update({k: v for k, v in w.items() if k != "engines"})
        self.engines = [Engine(e) for e in w["engines"]]
        self.by_name = {e.name: e for e in self.engines}
        self.rx = self.by_name.get("rx")
        self.stream = self.by_name.get("rx stream")
        self.peers = [e for e in self.engines if e.kind == "peer"]

    def fastest(self, which):
        timed = [e for e in self.peers if getattr(e, which) is not None]
        return min(timed, key=lambda e: getattr(e, which)) if timed else None

    def rx_ratio(self, which, engine=None):
        engine = engine or self.rx
        best = self.fastest(which)
        if engine is None or best is None:
            return None
        return ratio(getattr(engine, which), getattr(best, which))


# What a reader needs to know to read some rows right.
EXPLAIN = {
    "log_error_dotstar": "the leftmost start is the first ERROR (681), and a match exists when "
    "«timeout» occurs anywhere after it. PCRE2-JIT and Boost.Regex backtrack: «.*» runs to the "
    "end of the text at once and «timeout» is found a few bytes back from there. The component "
    "does the same in memory (the last «timeout» backwards from the end, then the first ERROR "
    "before it); a memory stream is searched in place the same way, and a stream read in blocks "
    "is read backwards from its end. RE2 and Hyperscan read the text forwards to the end.",
    "the": "a match at byte 123: the time is the cost of one call (the component's object, "
    "its progress and cache set-up) and of finding «the», not a scan.",
    "people": "a match at byte 2071: as for «the», the cost of a call and of the search "
    "up to the match.",
    "blocks_abc": "no «b» or «c» at all: the string and the stream are searched at the speed "
    "of the pair search.",
    "held_outside_alphabet": "the set «[~…]» matches every byte that ordinary prose lacks "
    "(none occurs): a scan of the whole text for a rare class of bytes.",
    "unseen_lighthouse_keeper_i": "the phrase is planted once, as «Lighthouse Keeper», in the "
    "middle of the prose.",
    "unseen_csv_total_end": "«$» is the end of the whole text: the only match is the total on "
    "the last line, which has no line break after it.",
    "unseen_csv_start_digits": "«^» is the start of the whole text, where the CSV header "
    "begins with a letter: the answer is known after one byte.",
    "pathological": "cold includes building the automaton's states on the first search; "
    "PCRE2-JIT and Boost.Regex hit their backtracking limits and give no answer.",
}


def groups(workloads):
    """The workloads counted together, then each class counted apart, as
    (short label, long label, workloads); empty groups are left out."""
    out = [("", "", [w for w in workloads if getattr(w, "class") not in APART])]
    for klass, (short, long) in APART.items():
        out.append((short, long, [w for w in workloads if getattr(w, "class") == klass]))
    return [g for g in out if g[2]]


def text_size(n):
    if n >= 1 << 20:
        return f"{n / (1 << 20):.0f} MiB"
    if n >= 1 << 10:
        return f"{n / (1 << 10):.0f} KiB"
    return f"{n} B"


def engine_section(workloads, notes, context):
    out = []
    add = out.append
    add("## The engine, in memory and on a stream\n")
    add(f"`engine_bench`, Release build, {context.get('reps')} interleaved repetitions per engine "
        f"and workload, {context.get('cpus')} CPUs (shared with other work), "
        f"{context.get('date')}. Peers built in: {', '.join(context.get('peers', []))}. "
        "Every engine searches the same bytes and, checked before any sample is kept, answers "
        "the same leftmost start (shown). Texts are generated from fixed seeds (no downloads): "
        "prose from a vocabulary of about 300 common English words with Zipf weights, sentences "
        "with capitals, punctuation and some numbers; a log of timestamped records with levels, "
        "key=value fields, versions and durations, whose last line is the one rare error "
        "(status=503, the only four-part address, «Connection reset», «timeout»). "
        "The unseen workloads also search a table of orders as CSV (order number, date, "
        "customer, e-mail address, city, quantity, amount, status), whose last line is the "
        "total with no line break after it. "
        "The fresh workloads search four texts of their own: a novel, one paragraph a line, "
        "with dialogue in quotes, numbers written out and some Latin-1 bytes; a web server's "
        "access log in the combined format; an application log as JSON lines; and C source. "
        "The blind workloads search three more: a mailing-list archive in the mbox format, a "
        "system journal of syslog lines and Markdown documentation. "
        "Each holds its rare lines at fixed fractions of its size (see bench/texts.h). "
        "«rx stream» searches the same bytes held in a TMemoryStream through SearchStream.\n")
    add("**Cold** = a fresh compile and the first search after it (compile and first search "
        "are also given apart below). **Warm** = the steady search of one compiled object "
        "after 64 searches of warm-up. Times are medians; ± is half the range of the samples. "
        "Ratios are the component's time ÷ the fastest peer library's: below 1.00× it is "
        "faster; **bold** marks a loss beyond 5 %.\n")

    plain = [w for w in workloads if not w.series]
    add("### Summary\n")
    add("| workload | pattern | text | answer | rx warm | fastest peer, warm | ratio warm | "
        "rx cold | fastest peer, cold | ratio cold | stream ÷ string (warm) | rx ÷ memchr |")
    add("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for w in plain:
        fw, fc = w.fastest("warm"), w.fastest("cold")
        memchr = w.by_name.get("memchr")
        cs = "" if w.case_sensitive else " (ignoring case)"
        add(f"| {w.name} | «{w.pattern}»{cs} | {w.text} | {w.answer} | "
            f"{spread(w.rx.warm_samples) if w.rx else '–'} | "
            f"{fw.name + ' ' + dur(fw.warm) if fw else '–'} | {fmt_ratio(w.rx_ratio('warm'))} | "
            f"{spread(w.rx.cold_samples) if w.rx else '–'} | "
            f"{fc.name + ' ' + dur(fc.cold) if fc else '–'} | {fmt_ratio(w.rx_ratio('cold'))} | "
            f"{fmt_ratio(ratio(w.stream.warm, w.rx.warm), tie=False) if w.stream and w.rx else '–'} | "
            f"{fmt_ratio(ratio(w.rx.warm, memchr.warm), tie=False) if memchr and w.rx else '–'} |")
    add("")

    for name, why in EXPLAIN.items():
        if any(w.name == name for w in plain):
            add(f"- **{name}**: {why}")
    add("")

    # Targets.
    lose_warm = [(w.name, w.rx_ratio("warm")) for w in plain
                 if (w.rx_ratio("warm") or 0) > TIE]
    lose_cold = [(w.name, w.rx_ratio("cold")) for w in plain
                 if (w.rx_ratio("cold") or 0) > TIE]
    series = [w for w in workloads if w.series]
    lose_series = [(w.name, w.rx_ratio("cold")) for w in series if (w.rx_ratio("cold") or 0) > TIE]
    skipped = [w.name for w in series if w.rx and w.rx.cold is None]
    stream_slow = [(w.name, ratio(w.stream.warm, w.rx.warm)) for w in plain
                   if w.stream and w.rx and (ratio(w.stream.warm, w.rx.warm) or 0) > 1.1]
    add("### Targets\n")
    add("| target | measured |")
    add("|---|---|")

    def listing(items):
        return ", ".join(f"{n} ({r:.2f}×)" for n, r in sorted(items, key=lambda x: -x[1]))

    for short, _, group in groups(plain):
        label = f" – {short}" if short else ""
        names = {w.name for w in group}
        lw = [x for x in lose_warm if x[0] in names]
        lc = [x for x in lose_cold if x[0] in names]
        add(f"| warm: at most 1.0× the fastest peer (5 % tie){label} | "
            f"{'met' if not lw else f'lost on {len(lw)} of {len(group)}: ' + listing(lw)} |")
        add(f"| cold: at most 1.0× the fastest peer (5 % tie){label} | "
            f"{'met' if not lc else f'lost on {len(lc)} of {len(group)}: ' + listing(lc)} |")
    add(f"| long and periodic patterns, compile + first search | "
        f"{'met' if not lose_series and not skipped else 'lost on ' + listing(lose_series)}"
        f"{'; the component not run (too slow at the size before) on ' + ', '.join(skipped) if skipped else ''} |")
    add(f"| SearchStream within 1.1× of SearchString | "
        f"{'met' if not stream_slow else f'not met on {len(stream_slow)}: ' + listing(stream_slow)} |")
    ex = next((w for w in plain if w.name == "log_exception"), None)
    if ex and ex.rx and "memchr" in ex.by_name:
        r = ratio(ex.rx.warm, ex.by_name["memchr"].warm)
        add(f"| the rare literal («Exception») within 1.25× of memchr | {r:.2f}× "
            f"({'met' if r <= 1.25 else 'not met'}) |")
    add("")

    # Series.
    add("### Long patterns and the periodic literal (cold: compile + first search)\n")
    add("Long literals: the last n characters of 8 MiB of prose (found there). Chains: "
        "«[a-z]+ » repeated to n characters, on 8 MiB of prose (no match). Periodic: n «x» "
        "then «y», searched in the same n + 1 bytes (matches at 1). A size is skipped for an "
        "engine when the size before took more than 1.5 s.\n")
    add("| workload | pattern | rx compile | rx first search | rx cold | fastest peer, cold | ratio | "
        "memmem |")
    add("|---|---|---|---|---|---|---|---|")
    for w in series:
        fc = w.fastest("cold")
        mm = w.by_name.get("memmem")
        rx = w.rx
        why = rx.error if rx and rx.cold is None else ""
        add(f"| {w.name} | {w.pattern} | {dur(med(rx.compile)) if rx else '–'} | "
            f"{dur(med(rx.first)) if rx else '–'} | {spread(rx.cold_samples) if rx and rx.cold else why or '–'} | "
            f"{fc.name + ' ' + dur(fc.cold) if fc else '–'} | {fmt_ratio(w.rx_ratio('cold'))} | "
            f"{dur(mm.cold) if mm and mm.cold else '–'} |")
    add("")

    add("### Per workload\n")
    for w in workloads:
        add(f"#### {w.name}: «{w.pattern}»{'' if w.case_sensitive else ' ignoring case'} "
            f"on {w.text}, answer {w.answer}\n")
        add("| engine | compile | first search | cold | warm | cold ÷ fastest peer | "
            "warm ÷ fastest peer |")
        add("|---|---|---|---|---|---|---|")
        fw, fc = w.fastest("warm"), w.fastest("cold")
        for e in w.engines:
            if e.error and e.cold is None:
                add(f"| {e.name} | {e.error} | | | | | |")
                continue
            add(f"| {e.name} | {dur(med(e.compile))} | {dur(med(e.first))} | "
                f"{spread(e.cold_samples)} | {spread(e.warm_samples)} | "
                f"{fmt_ratio(ratio(e.cold, fc.cold) if fc else None, tie=False)} | "
                f"{fmt_ratio(ratio(e.warm, fw.warm) if fw and e.warm else None, tie=False)} |")
        add("")
    if notes:
        add("### Notes from the run\n")
        for n in notes:
            add(f"- {n}")
        add("")
    return out


def headline(workloads, cli_rows):
    plain = [w for w in workloads if not w.series and w.rx]
    out = ["## In short\n"]
    for _, long, group in groups(plain):
        label = f" ({long})" if long else ""
        warm = sorted(((w.rx_ratio("warm"), w.name) for w in group if w.rx_ratio("warm")),
                      reverse=True)
        lost = [(r, n) for r, n in warm if r > TIE]
        won = [(r, n) for r, n in warm if r < 1 / TIE]
        out.append(f"- In memory, warm{label}: the component is behind the fastest peer on "
                   f"{len(lost)} of {len(group)} workloads, from {min(r for r, _ in lost):.2f}× to "
                   f"{max(r for r, _ in lost):.3g}× ({', '.join(f'{n} {r:.3g}×' for r, n in lost)}); "
                   f"ahead on {len(won)}"
                   f"{' (' + ', '.join(f'{n} {r:.2f}×' for r, n in won) + ')' if won else ''}."
                   if lost else f"- In memory, warm{label}: never behind the fastest peer.")
    series = [w for w in workloads if w.series and w.rx_ratio("cold")]
    if series:
        worst = max(series, key=lambda w: w.rx_ratio("cold"))
        out.append(f"- Long and periodic patterns (compile and first search): behind on "
                   f"{sum(1 for w in series if w.rx_ratio('cold') > TIE)} of {len(series)} sizes "
                   f"run, worst {worst.name} at {worst.rx_ratio('cold'):.3g}×.")
    streams = [(ratio(w.stream.warm, w.rx.warm), w.name) for w in plain if w.stream]
    slow = sorted((r, n) for r, n in streams if r and r > 1.1)
    if slow:
        out.append(f"- SearchStream is more than 1.1× SearchString on {len(slow)} of {len(streams)}, "
                   f"up to {slow[-1][0]:.3g}× ({slow[-1][1]}).")
    if cli_rows:
        rx_rows = [r for r in cli_rows if r["tool"] == "rxsearch"]
        worse = 0
        for r in rx_rows:
            rg = [o for o in cli_rows if o["scenario"] == r["scenario"] and o["tool"] == "ripgrep"]
            if rg and float(r["median_s"]) > TIE * float(rg[0]["median_s"]):
                worse += 1
        out.append(f"- Whole process: rxsearch is slower than ripgrep on {worse} of {len(rx_rows)} "
                   "scenarios (details at the end).")
    out.append("")
    return out


def tool_results(path):
    """bench/TOOL_RESULTS.md (pipes and listings, made by bench/pipes.sh),
    one heading level down, so that every figure is on one page."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().splitlines()
    return [("#" + line if line.startswith("#") else line) for line in lines] + [""]


def load_cli(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f, delimiter="\t"))


def cli_section(rows):
    out = []
    add = out.append
    add("## rxsearch against ripgrep and GNU grep (whole process)\n")
    add("`bench/cli.sh`: hyperfine (one warm-up, then the median of the runs, ± half their range), "
        "peak memory from `/usr/bin/time` (the largest resident set). The files are generated "
        "logs, read from the page cache. rxsearch prints the first match's position of each input "
        "and stops there; grep and ripgrep are run with `-q` on one input and `-l` on many, so "
        "that each tool reads each input up to its first match and no further. Exact workloads "
        "run rxsearch with `-c`; «connection reset» runs all three ignoring case (`-i`). "
        "`LC_ALL=C` for all. grep and ripgrep's «.» stops at a line break, rxsearch's does not: "
        "«ERROR.*timeout» is a one-line match for them, a match from the first ERROR for "
        "rxsearch, and all three read to the last line. grep has no jobs option: its 8-job "
        "figure is `xargs -P 8 -n 250 grep -l`.\n")
    scenarios = []
    for r in rows:
        if r["scenario"] not in scenarios:
            scenarios.append(r["scenario"])
    add("ripgrep maps a single large file into memory: its peak resident set counts the mapped "
        "pages of the cached file (shared with the page cache), not memory it allocated. For "
        "the progress rows the last column is `-p` ÷ `--no-progress` (standard error to "
        "/dev/null).\n")
    add("| scenario | tool | time | peak memory | answer | ÷ fastest other tool |")
    add("|---|---|---|---|---|---|")
    for s in scenarios:
        group = [r for r in rows if r["scenario"] == s]
        for r in group:
            t = float(r["median_s"])
            others = [float(o["median_s"]) for o in group
                      if o is not r and not o["tool"].startswith("rxsearch")]
            rel = fmt_ratio(t / min(others)) if r["tool"].startswith("rxsearch") and others else ""
            if s.startswith("progress"):
                plain = [float(o["median_s"]) for o in group if o["tool"].endswith("--no-progress")]
                rel = fmt_ratio(t / plain[0]) if r["tool"].endswith("-p") and plain else ""
            half = (float(r["max_s"]) - float(r["min_s"])) / 2
            peak = f"{int(r['peak_kib']) / 1024:.1f} MiB" if r["peak_kib"].isdigit() else "–"
            add(f"| {s} | {r['tool']} | {dur(t)} (±{100 * half / t:.0f} %) | {peak} | "
                f"{r['answer'].strip()} | {rel} |")
    add("")
    return out


def chart(workloads, cli_rows, path):
    try:
        import matplotlib
    except ImportError:
        sys.exit("report.py: matplotlib is needed for the chart (apt-get install python3-matplotlib)")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = 2 if cli_rows else 1
    fig, axes = plt.subplots(rows, 1, figsize=(15, 6.5 * rows), squeeze=False)
    ax = axes[0][0]
    names = [w.name for w in workloads]
    bars = [("warm", lambda w: w.rx_ratio("warm")), ("cold", lambda w: w.rx_ratio("cold")),
            ("stream, warm", lambda w: w.rx_ratio("warm", w.stream) if w.stream else None)]
    width = 0.27
    lowest = 1.0
    for i, (label, f) in enumerate(bars):
        xs, ys = [], []
        for j, w in enumerate(workloads):
            r = f(w)
            if r is not None:
                xs.append(j + (i - 1) * width)
                ys.append(min(max(r, CLIP_LOW), CLIP))
                lowest = min(lowest, ys[-1])
                if r > CLIP:  # off the scale: the value is written on the bar
                    ax.text(xs[-1], CLIP, f"{r:.3g}×", rotation=90, ha="center", va="top",
                            fontsize=6, color="white")
        ax.bar(xs, ys, width, label=label)
    for j, w in enumerate(workloads):
        if w.rx_ratio("cold") is None and w.rx_ratio("warm") is None:
            ax.text(j, 1.0, "not run", rotation=90, ha="center", va="bottom", fontsize=7)
    # The classes counted apart are shaded and named, one span per run of them.
    j = 0
    while j < len(workloads):
        klass = getattr(workloads[j], "class")
        k = j
        while k + 1 < len(workloads) and getattr(workloads[k + 1], "class") == klass:
            k += 1
        if klass in APART:
            shade = {HELD: "tab:gray", UNSEEN: "tab:olive", BLIND: "tab:pink"}.get(klass,
                                                                          "tab:cyan")
            ax.axvspan(j - 0.5, k + 0.5, color=shade, alpha=0.12, linewidth=0)
            ax.text((j + k) / 2, CLIP * 1.1, APART[klass][0], ha="center", va="top", fontsize=8)
        j = k + 1
    ax.axhline(1.0, color="black", linewidth=1)
    ax.set_yscale("log")
    ax.set_ylabel("component time ÷ fastest peer (log; below 1 is faster)")
    ax.set_xticks(range(len(names)))
    ax.set_xticklabels(names, rotation=55, ha="right", fontsize=8)
    ax.set_xlim(-0.6, len(names) - 0.4)
    ax.set_ylim(max(CLIP_LOW, lowest / 2), CLIP * 1.2)
    ax.legend(fontsize=8)
    ax.set_title("The engine against the fastest of RE2, PCRE2-JIT, Hyperscan, Boost.Regex, "
                 "std::regex (same bytes, same answers)")
    ax.grid(axis="y", which="both", alpha=0.3)

    if cli_rows:
        ax = axes[1][0]
        scenarios = []
        for r in cli_rows:
            if r["scenario"] not in scenarios and not r["scenario"].startswith("progress"):
                scenarios.append(r["scenario"])
        for i, peer in enumerate(["ripgrep", "grep"]):
            xs, ys = [], []
            for j, s in enumerate(scenarios):
                group = {r["tool"].split(" ")[0]: float(r["median_s"]) for r in cli_rows
                         if r["scenario"] == s}
                if "rxsearch" in group and peer in group:
                    xs.append(j + (i - 0.5) * 0.4)
                    ys.append(group["rxsearch"] / group[peer])
            ax.bar(xs, ys, 0.4, label=f"rxsearch ÷ {peer}")
        ax.axhline(1.0, color="black", linewidth=1)
        ax.set_yscale("log")
        ax.set_ylabel("rxsearch time ÷ other tool (log)")
        ax.set_xticks(range(len(scenarios)))
        ax.set_xticklabels(scenarios, rotation=35, ha="right", fontsize=8)
        ax.legend(fontsize=8)
        ax.set_title("Whole process: rxsearch against ripgrep and GNU grep")
        ax.grid(axis="y", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def unseen_table(workloads, klass=UNSEEN):
    """One row per workload of `klass` (unseen, fresh or blind): the table
    of UNSEEN_FIRST_RUN.md, FRESH_FIRST_RUN.md or BLIND_FIRST_RUN.md, so
    that a later run can be set beside the first."""
    out = ["| workload | pattern | answer | rx warm | fastest peer, warm | ratio warm | rx cold | "
           "fastest peer, cold | ratio cold | stream ÷ string (warm) |",
           "|---|---|---|---|---|---|---|---|---|---|"]
    for w in workloads:
        if getattr(w, "class") != klass or w.series or not w.rx:
            continue
        fw, fc = w.fastest("warm"), w.fastest("cold")
        cs = "" if w.case_sensitive else " (ignoring case)"
        stream = ratio(w.stream.warm, w.rx.warm) if w.stream else None
        pattern = w.pattern.replace("|", "\\|")  # a «|» of the pattern would end the cell
        out.append(f"| {w.name} | «{pattern}»{cs} | {w.answer} | {spread(w.rx.warm_samples)} | "
                   f"{fw.name + ' ' + dur(fw.warm) if fw else '–'} | "
                   f"{fmt_ratio(w.rx_ratio('warm'))} | {spread(w.rx.cold_samples)} | "
                   f"{fc.name + ' ' + dur(fc.cold) if fc else '–'} | "
                   f"{fmt_ratio(w.rx_ratio('cold'))} | {fmt_ratio(stream, tie=False)} |")
    return out


def main():
    tables = {"--unseen-table": UNSEEN, "--fresh-table": FRESH, "--blind-table": BLIND}
    if sys.argv[1:2] and sys.argv[1] in tables:
        klass = tables[sys.argv[1]]
        with open(sys.argv[2]) as f:
            workloads = [Workload(w) for w in json.load(f)["workloads"]]
        print("\n".join(unseen_table(workloads, klass)))
        return
    results, cli_tsv, markdown, png = sys.argv[1:5]
    with open(results) as f:
        data = json.load(f)
    workloads = [Workload(w) for w in data["workloads"]]
    cli_rows = load_cli(cli_tsv)
    out = ["# Benchmark results\n",
           "Made by `bench/run.sh` on this machine; the engine figures by `bench/engine_bench` "
           "and the process figures by `bench/cli.sh`. The chart `results.png` shows the ratios: "
           "one bar group per workload, a line at 1.0.\n",
           "![ratios](results.png)\n"]
    out += headline(workloads, cli_rows)
    out += engine_section(workloads, data.get("notes", []), data.get("context", {}))
    if cli_rows:
        out += cli_section(cli_rows)
    out += tool_results(os.path.join(os.path.dirname(os.path.abspath(__file__)), "TOOL_RESULTS.md"))
    with open(markdown, "w") as f:
        f.write("\n".join(out))
    chart(workloads, cli_rows, png)


if __name__ == "__main__":
    main()
