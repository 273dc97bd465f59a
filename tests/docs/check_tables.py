#!/usr/bin/env python3
"""Checks that every table of an HTML page can wrap to the page's width: no style rule, style
attribute or attribute forbids wrapping, and no cell holds a run of characters without a break
opportunity longer than the limit (a long path or message would push the table past the edge).

Usage: check_tables.py [--longest N] page.html...
Exit status 0 when every page passes, 1 with one line per fault (file:line: what), 2 on misuse.
"""
import html.parser
import re
import sys

LONGEST = 40
# The breaks a browser takes without help; a no-break space is none of them.
BREAKS = re.compile(r"[ \t\n\r\f\u200b]+")
NOWRAP = re.compile(r"white-space\s*:\s*(nowrap|pre)\s*(;|$|!)", re.I)


class Cells(html.parser.HTMLParser):
    def __init__(self, longest):
        super().__init__(convert_charrefs=True)
        self.longest = longest
        self.faults = []
        self.in_style = False
        self.css = ""
        self.css_line = 0
        self.depth = 0  # cells open
        self.run = ""
        self.run_line = 0

    def fault(self, line, what):
        self.faults.append((line, what))

    def end_run(self):
        if len(self.run) > self.longest:
            self.fault(self.run_line, f"a cell holds {len(self.run)} characters without a break: {self.run[:60]}")
        self.run = ""

    def handle_starttag(self, tag, attrs):
        line = self.getpos()[0]
        attrs = dict(attrs)
        if tag == "style":
            self.in_style, self.css_line = True, line
        if tag in ("td", "th"):
            self.end_run()
            self.depth += 1
            if "nowrap" in attrs:
                self.fault(line, f"<{tag} nowrap>")
        if tag in ("br", "wbr"):
            self.end_run()
        if tag == "pre" and self.depth:
            self.fault(line, "<pre> in a cell")
        if self.depth and NOWRAP.search(attrs.get("style") or ""):
            self.fault(line, f"<{tag} style=\"{attrs['style']}\"> forbids wrapping in a cell")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "style":
            self.in_style = False
            self.check_css()
        if tag in ("td", "th") and self.depth:
            self.end_run()
            self.depth -= 1

    def handle_data(self, data):
        if self.in_style:
            self.css += data
            return
        if not self.depth:
            return
        for i, part in enumerate(BREAKS.split(data)):
            if i:
                self.end_run()
            if part:
                if not self.run:
                    self.run_line = self.getpos()[0] + sum(p.count("\n") for p in BREAKS.findall(data)[:i])
                self.run += part

    def check_css(self):
        # Any rule may reach a cell's content through its classes: none may forbid wrapping.
        for m in re.finditer(r"([^{}]+)\{([^}]*)\}", self.css):
            if NOWRAP.search(m.group(2)):
                selector = m.group(1)
                start = m.start(1) + len(selector) - len(selector.lstrip())
                line = self.css_line + self.css[:start].count("\n")
                self.fault(line, f"the rule '{selector.strip()}' forbids wrapping")
        self.css = ""


def main(argv):
    args = argv[1:]
    longest = LONGEST
    if args[:1] == ["--longest"] and len(args) >= 2:
        longest = int(args[1])
        args = args[2:]
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = False
    for name in args:
        with open(name, encoding="utf-8") as f:
            page = f.read()
        cells = Cells(longest)
        cells.feed(page)
        cells.close()
        for line, what in sorted(cells.faults):
            print(f"{name}:{line}: {what}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
