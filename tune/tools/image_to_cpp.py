#!/usr/bin/env python3
"""Writes a tune image as the C++ source of the built-in tune's constant array.

  fmtune build tune/builtin_tune.tune -o tune.bin
  tune/tools/image_to_cpp.py tune.bin > tune/builtin_tune_image.cpp

The DOS program links the array without running any host tool, so the generated file is kept in
the tree; a test checks that compiling the tune source still gives exactly these bytes.
"""
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: image_to_cpp.py IMAGE_FILE")
    with open(sys.argv[1], 'rb') as image:
        data = image.read()
    if len(data) > 0xFFFF:
        sys.exit("the image does not fit builtinTuneSize (16 bits)")
    out = sys.stdout
    out.write("// The built-in tune's image, generated from tune/builtin_tune.tune by "
              "tune/tools/image_to_cpp.py.\n")
    out.write("// Edit the source and regenerate; do not edit the bytes.\n")
    out.write('#include "tune/builtin_tune.h"\n\n')
    # Twelve bytes a row, as written: the formatter would pack them otherwise.
    out.write("// clang-format off\n")
    out.write("const uint8_t builtinTuneImage[] = {\n")
    for start in range(0, len(data), 12):
        row = ", ".join(f"0x{byte:02x}" for byte in data[start:start + 12])
        out.write(f"    {row},\n")
    out.write("};\n")
    out.write("// clang-format on\n\n")
    out.write("const uint16_t builtinTuneSize = sizeof builtinTuneImage;\n")


if __name__ == '__main__':
    main()
