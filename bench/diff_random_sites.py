#!/usr/bin/env python3
"""Builds many small random sites, dense in template markup, with two
morvane-cli programs and compares everything they leave: pages, copies, map
files, the information file, standard output and error (error texts and
places included) and the exit status. Exits 0 when all agree.

    diff_random_sites.py OLD_CLI NEW_CLI [--sites K] [--seed S] [--work DIR]

Each site has one to three languages, variables whose names may hold "$$"
or '$' and whose values may be empty or hold markup, include files (nested,
missing, one that includes itself), and templates made of directives (some
with bad arguments), condition and output markers, code and suffix markers,
placeholders, project lines, long lines and lines crossing the reader's
64 KB blocks, CR, LF, CR LF and 0x1A line ends. Half the sites are UTF-8
projects (with byte-order marks now and then), where "£" is C2 A3.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

BASE_TIME = 1_704_067_200

WORDS = ["texte", "page", "caf\xe9", "$", "$$", "\xa3", "a", "", "<p>", "x$y", "$$$", "\xa3\xa3"]


class Site:
    def __init__(self, rng, utf8):
        self.rng = rng
        self.utf8 = utf8
        self.pound = "\xa3"
        n = rng.choice([1, 1, 2, 2, 3])
        pool = ["fr", "EN", "de", "Es", "f", "itx"]
        rng.shuffle(pool)
        self.codes = pool[:n]
        self.names = ["A", "TITLE", "B$$C", "D$E", "AB", "A$$", "T", "TITLEfr", "X"]
        if rng.random() < 0.2:
            self.names.append("")
        rng.shuffle(self.names)
        self.names = self.names[: rng.randint(2, len(self.names))]
        self.includes = ["MENU", "HEAD", "DEEP", "SELF", "MAP1", "MAP2"]
        # A bad directive argument ends the run: only some sites have one.
        self.bad = rng.random() < 0.25

    def argument(self, good, bad):
        r = self.rng
        if self.bad and r.random() < 0.05:
            return r.choice(bad)
        return r.choice(good)

    def p(self):
        return self.pound

    def word(self):
        r = self.rng
        w = r.choice(WORDS)
        if r.random() < 0.15:
            w = "$$" + r.choice(self.names + ["NONE", "A$"]) + r.choice(["$$", "$", ""])
        if r.random() < 0.1:
            w = r.choice([self.p() + "$" + self.p(), "$" + self.p() + "$", "$" + self.p()])
        return w

    def text(self, words=None):
        r = self.rng
        if words is None:
            words = r.randint(0, 8)
        return r.choice([" ", "", "  "]).join(self.word() for _ in range(words))

    def code(self):
        r = self.rng
        c = r.choice(self.codes + ["zz"])
        if r.random() < 0.15:
            c = c.swapcase()
        return c

    def marker(self):
        r = self.rng
        tail = r.choice([" D ", " - ", "   ", " 0 ", " X ", "  ", " D"])
        return "$" + self.p() + self.code() + tail

    def line(self):
        r = self.rng
        p = self.p()
        kind = r.randint(0, 19)
        if kind == 0:
            return "$" + p + p + "L:" + r.choice([self.code(), "", "f", "frx"])
        if kind == 1:
            return "$" + p + p + "D:" + self.argument(["1", "0", "2", "12", "1x", "09"], [" 1", "x", "", "-1"])
        if kind == 2:
            return "$" + p + p + "M:" + self.argument(["1", "2", "3", "02", "9", "10", "-1"], ["x", "", " 3", "3 "])
        if kind == 3:
            name = r.choice(self.includes + ["NONE", ""])
            return "$$INC:" + name + r.choice(["$$", "$$", "$", "$$x", ""])
        if kind in (4, 5, 6):
            return "".join(self.marker() for _ in range(r.randint(1, 3))) + self.text()
        if kind == 7:
            name = r.choice(self.names + ["NEW", "N" + p + "$" + p])
            value = r.choice(["", "v", self.text(3), p + "$" + p, "$$A$$"])
            return "$" + p + "-> $ VAR    $$" + name + "$$=" + value
        if kind == 8:
            return self.text() + p + "$" + p + self.text(2) + p + "$" + p
        if kind == 9:
            return self.text() + "$" + p + "$" + self.text(2)
        if kind == 10:
            # Many pound bytes in a line.
            return "".join(r.choice([p, "$", "a", p + "$" + p, "$" + p + "$"]) for _ in range(r.randint(10, 40)))
        if kind == 11:
            return "$$" + "$$".join(r.choice(self.names + ["", "Q"]) for _ in range(r.randint(1, 5))) + "$$"
        if kind == 12:
            return r.choice(["", "$", "$$", "$" + p, "$" + p + p, p, "$$INC:", "$" + p + "-> $ "])
        if kind == 13:
            return "x" * r.randint(0, 300) + self.text()
        return self.text()

    def ending(self):
        r = self.rng
        return r.choice(["\r\n"] * 6 + ["\n", "\r"])

    def file_text(self, lines):
        r = self.rng
        out = []
        for _ in range(lines):
            out.append(self.line() + self.ending())
        if r.random() < 0.1:
            out.insert(r.randint(0, len(out)), "\x1a")
        if r.random() < 0.05:
            # A long line, across the reader's block.
            out.insert(r.randint(0, len(out)), ("ab$" + self.p()) * r.randint(10000, 30000) + "$$A$$\r\n")
        if r.random() < 0.3 and out:
            out[-1] = out[-1].rstrip("\r\n")
        text = "".join(out)
        if self.utf8 and r.random() < 0.3:
            text = "\ufeff" + text
        return text

    def encode(self, text):
        if self.utf8:
            # "£" is C2 A3; a stray byte 0xA3 now and then.
            data = text.encode("utf-8")
            if self.rng.random() < 0.05:
                data += b"\xa3\r\n"
            return data
        return text.replace("\ufeff", "").encode("cp1252")


def write(path, data, when):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when, when))


def make_site(root, seed):
    rng = random.Random(seed)
    utf8 = seed % 2 == 1
    s = Site(rng, utf8)
    site = os.path.join(root, "site")
    os.makedirs(os.path.join(root, "www"))
    clock = BASE_TIME
    lines = ["CIB    ../www", "INF    journal.txt", "MAP    " + rng.choice(["1", "2", "3"])]
    if utf8:
        lines.append("ENC    utf-8")
    lines += [f"LAN    {c}:_{c.lower()}" for c in s.codes]
    for name in s.names:
        value = rng.choice(["", "valeur", s.text(3), "$$" + rng.choice(s.names) + "$$", "\xa3$\xa3", "$\xa3$"])
        lines.append(f"VAR    $${name}$$={value}")
    lines += [
        "INC    MENU=inc/menu.inc",
        "INC    HEAD=inc/head.inc",
        "INC    DEEP=inc/deep.inc",
        "INC    MAP1=map1.inc",
        "INC    MAP2=map2.inc",
        "SKP    .inc",
        "TRT    .htm",
    ]
    if rng.random() < 0.05:
        lines.append("INC    SELF=inc/self.inc")
    if rng.random() < 0.2:
        lines.append("INC    MENU=inc/head.inc")
    project = "".join(line + "\r\n" for line in lines)
    write(os.path.join(site, "site.mvf"), s.encode(project), clock)
    for name in ("menu", "head"):
        write(os.path.join(site, "inc", name + ".inc"), s.encode(s.file_text(rng.randint(0, 12))), clock)
    deep = s.file_text(rng.randint(0, 4)) + "\r\n$$INC:MENU$$\r\n" + s.file_text(rng.randint(0, 4))
    write(os.path.join(site, "inc", "deep.inc"), s.encode(deep), clock)
    write(os.path.join(site, "inc", "self.inc"), s.encode("a\r\n$$INC:SELF$$\r\n"), clock)
    pages = ["index.htm", "a/index.htm", "a/p1.htm", "a/b/index.htm", "a/b/p2.htm", "c/p3.htm"]
    for page in pages[: rng.randint(1, len(pages))]:
        clock += 1
        write(os.path.join(site, page), s.encode(s.file_text(rng.randint(0, 40))), clock)
    write(os.path.join(site, "style.css"), b"body {}\r\n", clock)
    return site


def run(cli, root):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", TZ="UTC", LC_ALL="C")
    result = []
    for _ in range(2):  # a full build, then a rebuild
        p = subprocess.run([cli, os.path.join(root, "site", "site.mvf")], capture_output=True,
                           env=env, timeout=120)
        result.append((p.returncode, p.stdout, p.stderr))
    return result


def tree(root):
    files = {}
    for base, _, names in os.walk(root):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--sites", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default="/tmp/morvane-diff")
    args = parser.parse_args()
    old, new = os.path.realpath(args.old), os.path.realpath(args.new)
    failures = 0
    errors = 0
    for k in range(args.sites):
        seed = args.seed * 100000 + k
        outcomes = []
        for cli in (old, new):
            shutil.rmtree(args.work, ignore_errors=True)
            os.makedirs(args.work)
            make_site(args.work, seed)
            runs = run(cli, args.work)
            outcomes.append((runs, tree(args.work)))
        if outcomes[0] != outcomes[1]:
            failures += 1
            print(f"site {seed}: DIFFERENT", file=sys.stderr)
            (runs_old, files_old), (runs_new, files_new) = outcomes
            if runs_old != runs_new:
                print(f"  runs: {runs_old!r}\n  vs    {runs_new!r}", file=sys.stderr)
            for name in sorted(set(files_old) | set(files_new)):
                if files_old.get(name) != files_new.get(name):
                    print(f"  file {name} differs", file=sys.stderr)
        elif outcomes[0][0][0][0] != 0:
            errors += 1
    print(f"{args.sites - failures} of {args.sites} sites alike ({errors} ended in an error)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
