#!/usr/bin/env python3
"""Turns a pixels_bench JSON run into a table: megapixels per second of every operation at
every depth, its ratio to pixman's nearest operation (16 and 32 bits) and to a memcpy of the
frame at the same depth.

    build/bench/pixels/pixels_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \\
        --benchmark_out=pixels.json --benchmark_out_format=json
    python3 bench/pixels/summary.py pixels.json
"""
import json
import sys

PIXMAN_EQUIVALENT = {
    "FillAlpha": "PixmanSolidOver", "FillHalf": "PixmanSolidOver", "FillDither": "PixmanSolidOver",
    "FadeStep": "PixmanSolidOver", "PutAlpha": "PixmanImageOver", "PutDither": "PixmanImageOver",
    "PutSilhouette": "PixmanImageOver", "BoardTiles": "PixmanImageOver",
}
DEPTHS = {"0": "8", "1": "565", "2": "555", "3": "24", "4": "32"}


def main(path):
    runs = json.load(open(path))["benchmarks"]
    rate = {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        name, depth = run["run_name"].split("/")[:2]
        rate[(name, depth)] = run["items_per_second"] / 1e6
    print(f"{'operation':<15}{'depth':>6}{'Mpix/s':>10}{'/ pixman':>10}{'/ memcpy':>10}")
    for (name, depth), mpix in sorted(rate.items(), key=lambda kv: (kv[0][0].startswith("Pixman"), kv[0])):
        pixman = rate.get((PIXMAN_EQUIVALENT.get(name, ""), depth))
        memcpy = rate.get(("MemcpyFrame", depth))
        ratio = f"{mpix / pixman:10.2f}" if pixman else f"{'':>10}"
        print(f"{name:<15}{DEPTHS.get(depth, depth):>6}{mpix:10.0f}{ratio}{mpix / memcpy:10.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
