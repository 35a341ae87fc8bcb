#!/usr/bin/env python3
"""Checks that the DOS program's two stacks hold the deepest calls made on them.

    stack_depth.py CALLGRAPH_DIR PROGRAM.elf TUNE_PLAYER_H

CALLGRAPH_DIR holds the .ci files that g++ -fcallgraph-info=su wrote for every C++ source of
the program. The timer interrupt runs serviceTickInterrupt on the interrupt stack; the main
function runs on the main stack, which also has to leave room for the other interrupt handlers
of the machine, since they run on whatever stack they interrupt. The player's only recursion,
executeNote starting a riff whose first line runs executeNote again, is bounded by maxNesting.
"""
import glob
import re
import subprocess
import sys

RETURN_ADDRESS = 4  # calll pushes 32 bits
# Room on the main stack for the interrupt handlers of DOS, the BIOS and resident programs.
FOREIGN_HANDLER_RESERVE = 1024
RECURSIVE = ("_ZN10TunePlayer11executeNote", "_ZN10TunePlayer8stepRiff")
# The register writer is called through a pointer; in the program it is writeOplPort.
INDIRECT_TARGETS = ["_Z12writeOplPortPvth"]


def read_graph(directory):
    frame, calls = {}, {}
    for path in glob.glob(directory + "/**/*.ci", recursive=True):
        with open(path) as graph:
            for line in graph:
                node = re.match(r'node: \{ title: "([^"]+)" label: "([^"]*)"', line)
                if node:
                    name, label = node.groups()
                    size = re.search(r"(\d+) bytes \(([a-z,]+)\)", label)
                    if size:
                        if "bounded" not in size.group(2) and "static" not in size.group(2):
                            sys.exit("FAIL: %s has an unbounded frame" % name)
                        frame[name] = int(size.group(1))
                    continue
                edge = re.match(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"', line)
                if edge:
                    calls.setdefault(edge.group(1), set()).add(edge.group(2))
    return frame, calls


def deepest(name, frame, calls, nesting, active):
    """Bytes of stack the call of `name` can take, and the path that takes them."""
    if name == "__indirect_call":
        options = [deepest(t, frame, calls, nesting, active) for t in INDIRECT_TARGETS]
        return max(options)
    if name not in frame and name not in calls:
        # Defined elsewhere: only the run-time memory functions, leaves with small frames.
        if name in ("memset", "memcpy", "memmove", "memcmp"):
            return 32, [name]
        sys.exit("FAIL: no stack figure for %s" % name)
    recursive = name.startswith(RECURSIVE)
    limit = nesting + 1 if recursive else 1  # the last executeNote returns at the guard
    if active.get(name, 0) >= limit:
        if not recursive:
            sys.exit("FAIL: %s recurses without a bound" % name)
        return 0, []
    active[name] = active.get(name, 0) + 1
    best, path = 0, []
    for callee in sorted(calls.get(name, ())):
        size, below = deepest(callee, frame, calls, nesting, active)
        if size > best:
            best, path = size, below
    active[name] -= 1
    return frame.get(name, 0) + RETURN_ADDRESS + best, [name] + path


def symbol_addresses(elf):
    listing = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    return {parts[2]: int(parts[0], 16) for parts in (l.split() for l in listing.splitlines())
            if len(parts) == 3}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    directory, elf, header = sys.argv[1:]
    nesting = int(re.search(r"maxNesting\s*=\s*(\d+)", open(header).read()).group(1))
    frame, calls = read_graph(directory)
    symbols = symbol_addresses(elf)
    stacks = {
        "interrupt": symbols["interrupt_stack_top"] - symbols["interrupt_stack"],
        "main": symbols["__main_stack_top"] - symbols["__main_stack"] - FOREIGN_HANDLER_RESERVE,
    }
    ok = True
    for stack, root in (("interrupt", "serviceTickInterrupt"), ("main", "programMain")):
        need, path = deepest(root, frame, calls, nesting, {})
        print("%s stack: %d bytes available, deepest path %d bytes" % (stack, stacks[stack], need))
        print("    " + " > ".join(re.sub(r"^_ZN10TunePlayer\d+", "", p)[:24] for p in path))
        if need > stacks[stack]:
            print("FAIL: the %s stack is too small" % stack)
            ok = False
    sys.exit(0 if ok else 1)


main()
