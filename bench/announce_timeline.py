#!/usr/bin/env python3
"""One window's path through Veilon, from bench/announce-latency-wine --timeline.

    announce_timeline.py TRACE TIMES

TRACE is what veilon.exe wrote with VEILON_TRACE_FILE ("ms step window"),
TIMES what announce_latency.exe wrote with ANNOUNCE_LATENCY_TIMES ("ms created
window" and "ms effect window"), on the same clock. Prints, for every step,
its median moment after CreateWindowEx returned, over the windows that
reached the rule; a step met twice for a window is numbered (#2, #3).
"""
import statistics
import sys


def main(trace_path, times_path):
    trace = []
    for line in open(trace_path):
        parts = line.split()
        if len(parts) == 3:
            trace.append((float(parts[0]), parts[1], int(parts[2])))
    made = {}
    for line in open(times_path):
        parts = line.split()
        if len(parts) == 3:
            made.setdefault(int(parts[2]), {})[parts[1]] = float(parts[0])
    steps, order = {}, []
    windows = 0
    for w, m in made.items():
        created, effect = m.get("created", -1), m.get("effect", -1)
        if created <= 0 or effect < 0:
            continue
        windows += 1
        seen = {}
        answered = False
        for t, what, h in trace:
            if t < created - 50 or t > created + 3000:
                continue
            if what == "turn":
                # The loop's turns that matter: the first after the
                # announcement, and the first after the answer.
                if "announced" in seen and "turn after the announcement" not in seen:
                    what = "turn after the announcement"
                elif answered and "turn after the answer" not in seen:
                    what = "turn after the answer"
                else:
                    continue
            elif h != w:
                continue
            if what == "answer-callback":
                answered = True
            name, k = what, 2
            while name in seen:
                name = f"{what} #{k}"
                k += 1
            seen[name] = t
            if name not in order:
                order.append(name)
        seen["effect seen by the program"] = effect
        for name, t in seen.items():
            steps.setdefault(name, []).append(t - created)
    if windows == 0:
        print("  timeline: no window reached its rule")
        return
    order.append("effect seen by the program")
    print(f"  timeline of {windows} windows (median ms after CreateWindowEx returned)")
    for name in sorted(order, key=lambda n: statistics.median(steps[n])):
        v = steps[name]
        print(f"    {statistics.median(v):8.2f}  {name}" + (f" ({len(v)} windows)" if len(v) != windows else ""))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
