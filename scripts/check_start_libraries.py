#!/usr/bin/env python3
"""Fails when the client loads the network stack, SQLite or the SVG library at its start.

The first window needs neither: Qt Network and Qt WebSockets (with the proxy and
authentication libraries they bring) come with the network module, which the client
loads on its first request, SQLite is loaded on the first database work, and the SVG
library comes with the toolkit's SVG image plugin on the first icon drawn. A use of
them anywhere else in the program would bring them back before the first window.
Usage: check_start_libraries.py PROGRAM
"""
import subprocess
import sys

NOT_AT_START = ("libQt6Network.so", "libQt6WebSockets.so", "libsqlite3.so", "libQt6Svg.so")


def main() -> int:
    program = sys.argv[1]
    listing = subprocess.run(["ldd", program], capture_output=True, text=True)
    if listing.returncode != 0 or "libQt6Core.so" not in listing.stdout:
        print(f"cannot list the libraries of {program}:\n{listing.stdout}{listing.stderr}")
        return 1
    found = [line.strip() for line in listing.stdout.splitlines() if any(name in line for name in NOT_AT_START)]
    for line in found:
        print(f"{program} loads at its start: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
