#!/usr/bin/env python3
"""Answers for vibmol on the all-anti alkane chains of examples/ (CnH2n+2).

    make_chain_answers.py [carbons] > examples/<name>.answers

chain.answers: 32 carbons (C32H66, 98 atoms, the default); chain131.answers:
43; chain302.answers: 100.

Atom numbering of the generated logs: carbons 1..n along the chain; the
hydrogens follow, three on C1 (n+1, n+2, n+3), two on each inner carbon k
(2k+n, 2k+n+1) and three on Cn (3n, 3n+1, 3n+2).

The set: every stretch (code 1: n-1 C-C + 2n+2 C-H), a methyl group at each
end (code 3: 2 x 5), a methylene group at each inner carbon (code 4:
(n-2) x 5) and one torsion about each C-C bond (code 2: n-1), 9n = 3N-6 in
all. Then one isotopomer: a 13C in the middle of the chain.
"""

import sys


def main():
    carbons = int(sys.argv[1]) if len(sys.argv) > 1 else 32
    n = carbons
    lines = ["n"]  # do not skip the internal part
    lines.append("-1")
    lines.append("1")
    lines += ["3", f"1 {n + 1} {n + 2} {n + 3} 2"]
    for k in range(2, n):
        lines += ["4", f"{k} {k - 1} {k + 1} {2 * k + n} {2 * k + n + 1}"]
    lines += ["3", f"{n} {3 * n} {3 * n + 1} {3 * n + 2} {n - 1}"]
    for k in range(1, n):
        lines += ["2", f"{k} {k + 1}"]
    lines.append("-1")
    lines.append("0")
    lines += ["y", "1", f"{n // 2} 13", "n"]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
