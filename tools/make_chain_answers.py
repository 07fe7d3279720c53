#!/usr/bin/env python3
"""Answers for vibmol on examples/chain.log (all-anti C32H66, 98 atoms).

Atom numbering of the generated log: carbons 1..32 along the chain; the
hydrogens follow, three on C1 (33, 34, 35), two on each inner carbon k
(2k+32, 2k+33) and three on C32 (96, 97, 98).

The set: every stretch (code 1: 31 C-C + 66 C-H = 97), a methyl group at
each end (code 3: 2 x 5), a methylene group at each inner carbon (code 4:
30 x 5) and one torsion about each C-C bond (code 2: 31), 288 = 3N-6 in all.
Usage: make_chain_answers.py > examples/chain.answers
"""

CARBONS = 32


def inner_hydrogens(k):
    return 2 * k + 32, 2 * k + 33


def main():
    lines = ["n"]  # do not skip the internal part
    lines.append("-1")
    lines.append("1")
    lines += ["3", "1 33 34 35 2"]
    for k in range(2, CARBONS):
        h1, h2 = inner_hydrogens(k)
        lines += ["4", f"{k} {k - 1} {k + 1} {h1} {h2}"]
    lines += ["3", f"{CARBONS} 96 97 98 {CARBONS - 1}"]
    for k in range(1, CARBONS):
        lines += ["2", f"{k} {k + 1}"]
    lines.append("-1")
    lines.append("0")
    # One isotopomer: a 13C in the middle of the chain.
    lines += ["y", "1", "16 13", "n"]
    print("\n".join(lines))


if __name__ == "__main__":
    main()
