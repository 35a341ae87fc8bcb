#!/usr/bin/env python3
"""Checks that the README's figures for FMTUNE.COM are the build's: the room for a tune file
(which the program enforces and `FMTUNE /?` prints) and the size of the .COM file.

    readme_figures.py README.md FMTUNE.map FMTUNE.COM
"""
import os
import re
import sys


def capacity_from_map(map_text):
    found = re.search(r"0x([0-9a-f]+)\s+__tune_file_capacity\s*=", map_text)
    if not found:
        sys.exit("no __tune_file_capacity in the map")
    return int(found.group(1), 16)


def figures(pattern, readme):
    return [int(f.replace(",", "").replace(" ", "")) for f in re.findall(pattern, readme)]


def main():
    readme_path, map_path, com_path = sys.argv[1:4]
    readme = open(readme_path, encoding="utf-8").read()
    capacity = capacity_from_map(open(map_path, encoding="utf-8").read())
    com_size = os.path.getsize(com_path)
    wanted = {
        "room for a tune file": (figures(r"\*\*([0-9,]+) bytes\*\* with the built-in tune", readme)
                                 + figures(r"a tune file may have at most ([0-9,]+) bytes", readme)
                                 + figures(r"\| room for a tune file[^|]*\| ([0-9 ,]+) \|", readme),
                                 capacity),
        "FMTUNE.COM file": (figures(r"\| `FMTUNE.COM` file[^|]*\| ([0-9 ,]+) \|", readme), com_size),
    }
    wrong = False
    for what, (said, actual) in wanted.items():
        if not said:
            print(f"README gives no figure for the {what}")
            wrong = True
        for figure in said:
            if figure != actual:
                print(f"README says {figure} bytes for the {what}; the build gives {actual}")
                wrong = True
    sys.exit(1 if wrong else 0)


main()
