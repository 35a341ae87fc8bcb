#!/usr/bin/env python3
"""Differential test: the player, through `fmtune trace`, against the reference model.

Generates K seeded tunes, traces each with the real player and with the model, and compares the
traces line by line. On the first difference it prints the seed, the tune's index, the first
differing line with some context and where a copy of the image was kept, then exits 1. Exit 0
when every tune agrees.

    python3 differential_test.py --fmtune build/fmtune --count 40 --seed 1 --ticks 3000

One tune can be replayed with --first INDEX --count 1 and the same seed and ticks.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# The test runs from the source tree; it leaves no compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import reference_player  # noqa: E402
import tune_generator  # noqa: E402

CONTEXT_LINES = 4


def first_difference(expected, actual):
    """Index of the first line where the lists differ, or None when they are equal."""
    for index, (left, right) in enumerate(zip(expected, actual)):
        if left != right:
            return index
    if len(expected) != len(actual):
        return min(len(expected), len(actual))
    return None


def line_at(lines, index):
    return lines[index] if index < len(lines) else "(trace ended)"


def report_difference(args, index, image_path, model_lines, player_lines, at):
    print("player and reference model disagree")
    print("  seed %d, tune index %d, %d ticks" % (args.seed, index, args.ticks))
    print("  image kept at %s" % image_path)
    print("  replay: %s --fmtune %s --seed %d --first %d --count 1 --ticks %d"
          % (os.path.basename(__file__), args.fmtune, args.seed, index, args.ticks))
    print("  first difference at trace line %d:" % (at + 1))
    for number in range(max(0, at - CONTEXT_LINES), at):
        print("      %s" % model_lines[number])
    print("    model:  %s" % line_at(model_lines, at))
    print("    player: %s" % line_at(player_lines, at))
    for label, lines in (("model", model_lines), ("player", player_lines)):
        following = lines[at + 1 : at + 1 + CONTEXT_LINES]
        if following:
            print("    then, %s:" % label)
            for line in following:
                print("      %s" % line)


def run_player(fmtune, image_path, ticks):
    result = subprocess.run([fmtune, "trace", image_path, "--ticks", str(ticks)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return result.returncode, result.stdout.decode("ascii", "replace"), result.stderr.decode(
        "utf-8", "replace")


def main(argv):
    parser = argparse.ArgumentParser(description="Compare fmtune trace with the reference model.")
    parser.add_argument("--fmtune", required=True, help="the fmtune executable")
    parser.add_argument("--count", type=int, default=40, help="number of tunes")
    parser.add_argument("--seed", type=int, default=1, help="seed of the tune generator")
    parser.add_argument("--ticks", type=int, default=3000, help="ticks traced per tune")
    parser.add_argument("--first", type=int, default=0, help="index of the first tune")
    parser.add_argument("--keep", help="directory in which to save every generated image")
    args = parser.parse_args(argv)

    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fmtune-differential-")
    keep_work = False
    try:
        for index in range(args.first, args.first + args.count):
            image = tune_generator.generate_tune(args.seed, index)
            name = "tune-%d-%d.bin" % (args.seed, index)
            image_path = os.path.join(args.keep or work, name)
            with open(image_path, "wb") as handle:
                handle.write(image)

            status, output, errors = run_player(args.fmtune, image_path, args.ticks)
            if status != 0:
                keep_work = not args.keep
                print("fmtune trace failed (exit status %d) on seed %d, tune index %d"
                      % (status, args.seed, index))
                print("  image kept at %s" % image_path)
                sys.stdout.write(errors)
                return 1
            player_lines = output.splitlines()
            model_lines = reference_player.trace_lines(image, args.ticks)
            at = first_difference(model_lines, player_lines)
            if at is not None:
                keep_work = not args.keep
                report_difference(args, index, image_path, model_lines, player_lines, at)
                return 1
            if not args.keep:
                os.remove(image_path)
        print("player and reference model agree on %d tunes (seed %d, %d ticks each)"
              % (args.count, args.seed, args.ticks))
        return 0
    finally:
        if not keep_work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
