#!/usr/bin/env python3
"""Writes a deterministic benchmark site for morvane-cli.

The site has N templates of about 100 lines in a tree of sections three
levels deep, L languages with per-language lines, header, menu and footer
includes, placeholders, the site maps included by the root page and the
section pages, and S static files of 2 to 200 KB. The same arguments always
give the same bytes and the same modification times.

    generate_site.py OUT [--templates N] [--languages L] [--static S] [--seed K]

OUT/site/site.mvf is the project; its target root OUT/www exists (it holds
the information file) and stays otherwise empty. Texts are Windows-1252
with CR LF line ends, as the program expects.
"""

import argparse
import math
import os
import random
import sys

# Every file gets a modification time from this point on, so that page
# dates (DATEFICHIER) and the unchanged test are the same from run to run.
BASE_TIME = 1_704_067_200  # 2024-01-01 00:00:00 UTC

LANGUAGES = ["fr", "en", "de", "es", "it", "nl", "pt", "pl"]
TEMPLATES_PER_DIRECTORY = 20
STATIC_KINDS = [(".jpg", 5), (".png", 3), (".pdf", 1), (".css", 1), (".js", 1)]

WORDS = (
    "site page section article r\xe9sum\xe9 caf\xe9 donn\xe9es r\xe9seau syst\xe8me fen\xeatre "
    "\xe9l\xe8ve h\xf4tel for\xeat na\xefve fa\xe7ade \xe0 propos contenu lien image menu "
    "version langue texte mod\xe8le fichier chemin racine niveau plan carte"
).split()

MARK = "$\xa3"  # "$£": language markers
SUFFIX = "$\xa3$"  # "$£$": the language's suffix
CODE = "\xa3$\xa3"  # "£$£": the language's code in lower case


def sentence(rng, words=12):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


def write_text(path, lines, when):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("cp1252"))
    os.utime(path, (when, when))


class Tree:
    """Directories three levels deep below the root, in a fixed order."""

    def __init__(self, templates):
        wanted = max(1, templates / TEMPLATES_PER_DIRECTORY)
        self.fanout = max(2, round(wanted ** (1 / 3)))
        self.dirs = [""]
        for a in range(self.fanout):
            # One accented section name, as real sites have.
            first = "actualit\xe9s" if a == 1 else f"rubrique{a:02d}"
            self.dirs.append(first + "/")
            for b in range(self.fanout):
                second = f"{first}/theme{b:02d}/"
                self.dirs.append(second)
                for c in range(self.fanout):
                    self.dirs.append(f"{second}sujet{c:02d}/")

    @staticmethod
    def level(d):
        return d.count("/")


def share(total, parts, index):
    return total // parts + (1 if index < total % parts else 0)


def template_lines(rng, codes, level, first, index, directory):
    """About 100 lines of one template."""
    lines = []
    # Most pages exist in every language; some lack the later ones.
    present = codes if rng.random() < 0.85 else codes[: max(1, len(codes) - 1)]
    for code in present:
        lines.append(f"$\xa3\xa3L:{code}")
    if level == 2 and first:
        lines.append("$\xa3\xa3D:1")
    if level == 3:
        # Topic pages stay out of the site map (MAP 2).
        lines.append("$\xa3\xa3M:3")
    lines.append(f"{MARK}-> $ VAR    $$TITLE{CODE}$$=Page {index} ({CODE}) {rng.choice(WORDS)}")
    lines += [
        "<!DOCTYPE html>",
        f'<html lang="{CODE}">',
        "<head>",
        '<meta charset="windows-1252">',
    ]
    for code in codes:
        lines.append(f"{MARK}{code}   <title>$$TITLE{code}$$ - $$SITE$$</title>")
    lines += [
        '<link rel="stylesheet" href="$$RACINE$$css/site.css">',
        '<meta name="generator" content="$$GENERATOR$$">',
        "</head>",
        "<body>",
        "$$INC:HEADER$$",
        "$$INC:MENU$$",
        '<div class="path">$$CHEMIN$$ (niveau $$CHEMINNIVEAU$$)</div>',
    ]
    for code in codes:
        lines.append(f"{MARK}{code}   <h1>$$TITLE{code}$$</h1>")
    for code in codes:
        lines.append(f'{MARK}{code} D <p class="lang"><a href="{directory}{SUFFIX}.htm">{code}</a></p>')
    lines.append(f"{MARK}{codes[-1]} - <p>Pas de version {codes[-1]}.</p>")
    if level == 0 and first:
        lines += ['<div class="map">', "$$INC:MAP1$$", "</div>"]
    elif level == 1 and first:
        lines += ['<div class="map">', "$$INC:MAP2$$", "</div>"]
    paragraph = 0
    while len(lines) < 92:
        paragraph += 1
        lines.append(f'<h2 id="p{paragraph}">{sentence(rng, 4)}</h2>')
        for code in codes:
            lines.append(f"{MARK}{code}   <p>{sentence(rng)}</p>")
        lines.append(f"<p>{sentence(rng, 16)} $$COULEUR$$ $$DATEFICHIER$$</p>")
        lines.append(f'<p><a href="$$RACINE$$index{SUFFIX}.htm">{sentence(rng, 3)}</a> {CODE}</p>')
        if paragraph % 3 == 0:
            lines.append(f"{MARK}{codes[0]} 0 <p>{sentence(rng, 6)}</p>")
        lines.append(f"<p>{sentence(rng, 20)}</p>")
    lines += ["$$INC:FOOTER$$", "</body>", "</html>"]
    return lines


def include_files(codes):
    header = ['<div class="header">', '<a href="$$RACINE$$index{0}.htm">'.format(SUFFIX)]
    for code in codes:
        header.append(f'{MARK}{code}   <img src="$$RACINE$$img/logo_{code}.png" alt="$$SITE$$">')
    header += ["</a>", f'<span class="date">$$DATE$$ {CODE}</span>', "</div>"]
    menu = ['<ul class="menu">']
    for i in range(12):
        menu.append(f'<li><a href="$$RACINE$$rubrique{i:02d}/index{SUFFIX}.htm">Rubrique {i}</a></li>')
    for code in codes:
        menu.append(f'{MARK}{code}   <li class="lang">{code.upper()}</li>')
    menu.append("</ul>")
    footer = [
        '<div class="footer">',
        "Page g\xe9n\xe9r\xe9e par $$GENERATOR$$ le $$DATE$$, mod\xe8le du $$DATEFICHIER$$.",
    ]
    for code in codes:
        footer.append(f"{MARK}{code}   <p>$$TITLE{code}$$ - $$CHEMIN$$</p>")
    footer.append("</div>")
    return {"header.inc": header, "menu.inc": menu, "footer.inc": footer}


def project_lines(codes):
    lines = ["CIB    ../www", "INF    journal.txt", "MAP    2"]
    lines += [f"LAN    {code}:_{code}" for code in codes]
    lines += [f"VAR    $$TITLE{code}$$=Site de test ({code})" for code in codes]
    lines += [
        "VAR    $$SITE$$=Banc d'essai",
        "VAR    $$COULEUR$$=#0033CC",
        "VAR    $$MAP2COIN$$=img/coin.gif",
        "VAR    $$MAP2COLBGTITRE$$=#DDDDFF",
        "VAR    $$MAP2COLTXTTITRE$$=#000066",
        "INC    HEADER=inc/header.inc",
        "INC    MENU=inc/menu.inc",
        "INC    FOOTER=inc/footer.inc",
        "INC    MAP1=map1.inc",
        "INC    MAP2=map2.inc",
        "SKP    .bak",
        "TRT    .htm",
    ]
    return lines


def static_size(rng):
    # Log-uniform from 2 KB to 200 KB: many small files, a few large ones.
    return int(2048 * math.exp(rng.random() * math.log(100)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--templates", type=int, default=1000)
    parser.add_argument("--languages", type=int, default=2)
    parser.add_argument("--static", type=int, default=None, help="default: templates / 2")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if not 1 <= args.languages <= len(LANGUAGES):
        sys.exit(f"--languages must be from 1 to {len(LANGUAGES)}")
    statics = args.templates // 2 if args.static is None else args.static
    codes = LANGUAGES[: args.languages]
    rng = random.Random(args.seed)

    site = os.path.join(args.out, "site")
    os.makedirs(site)
    os.makedirs(os.path.join(args.out, "www"))
    clock = BASE_TIME

    write_text(os.path.join(site, "site.mvf"), project_lines(codes), clock)
    os.makedirs(os.path.join(site, "inc"))
    for name, lines in include_files(codes).items():
        write_text(os.path.join(site, "inc", name), lines, clock)

    tree = Tree(args.templates)
    for i, d in enumerate(tree.dirs):
        directory = os.path.join(site, d)
        os.makedirs(directory, exist_ok=True)
        level = tree.level(d)
        for k in range(share(args.templates, len(tree.dirs), i)):
            clock += 1
            name = "index000.htm" if k == 0 else f"art{k:04d}000.htm"
            lines = template_lines(rng, codes, level, k == 0, k, "index" if k == 0 else f"art{k:04d}")
            write_text(os.path.join(directory, name), lines, clock)
        if i % 7 == 3:
            # An editor's backup, which the project skips.
            write_text(os.path.join(directory, "notes.bak"), ["brouillon"], clock)
        for k in range(share(statics, len(tree.dirs), i)):
            clock += 1
            ext = rng.choices([e for e, _ in STATIC_KINDS], [w for _, w in STATIC_KINDS])[0]
            path = os.path.join(directory, f"fichier{k:04d}{ext}")
            with open(path, "wb") as f:
                f.write(rng.randbytes(static_size(rng)))
            os.utime(path, (clock, clock))
    print(f"{args.templates} templates in {len(tree.dirs)} directories, "
          f"{args.languages} languages, {statics} static files: {site}/site.mvf")


if __name__ == "__main__":
    main()
