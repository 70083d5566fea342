#!/usr/bin/env python3
"""Checks the flex layout against a browser.

Each layout fixture (JSON) is run through the layout harness and also written as an HTML page
with the same meaning, which headless Chromium lays out. The boxes must agree: within 1/32 px
(twice the browser's layout unit) for fixtures without text, within 0.5 px for fixtures with text.
Computed visibility and applied scroll offsets are compared too. The browser keeps scroll offsets
whole; fixtures use whole scroll positions.

usage: conformance.py --harness PATH --fixtures DIR [--root DIR] [--keep DIR] [NAME ...]
"""

import argparse
import concurrent.futures
import html
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile

# Chromium rounds to 1/64 px at each step; two such steps are "exact".
EXACT = 2.0 / 64 + 1e-3
TEXT = 0.5


def length(v):
    if isinstance(v, (int, float)):
        return f"{v}px"
    return v  # "auto" or "50%"


def edges(v):
    if isinstance(v, (int, float)):
        return [v, v, v, v]
    return [v.get("top", 0), v.get("right", 0), v.get("bottom", 0), v.get("left", 0)]


ALIGN = {"stretch": "stretch", "center": "center", "start": "flex-start", "flex_start": "flex-start",
         "end": "flex-end", "auto": "auto"}
JUSTIFY = {"start": "flex-start", "flex_start": "flex-start", "center": "center", "end": "flex-end",
           "space_between": "space-between"}
OVERFLOW = {"visible": "visible", "clip": "hidden", "scroll": "scroll"}
VISIBILITY = {"inherited": "inherit", "visible": "visible", "hidden": "hidden"}


def css(style, is_text):
    out = ["box-sizing:border-box", "display:" + ("none" if style.get("display") == "none"
                                                  else "block" if is_text else "flex"),
           "position:" + style.get("position_type", "relative"), "min-width:auto", "min-height:auto",
           "border-style:solid", "border-color:transparent", "border-width:0", "flex-shrink:1",
           "flex-grow:0", "flex-basis:auto", "align-items:stretch", "justify-content:flex-start",
           "flex-direction:row"]
    for k in ("left", "right", "top", "bottom", "width", "height", "min_width", "min_height"):
        if k in style:
            out.append(f"{k.replace('_', '-')}:{length(style[k])}")
    for k in ("max_width", "max_height"):
        if k in style:
            v = length(style[k])
            out.append(f"{k.replace('_', '-')}:{'none' if v == 'auto' else v}")
    for k, prop in (("margin", "margin"), ("padding", "padding"), ("border", "border-width")):
        if k in style:
            out.append(prop + ":" + " ".join(f"{x}px" for x in edges(style[k])))
    if "flex_direction" in style:
        out.append("flex-direction:" + style["flex_direction"])
    for k in ("flex_grow", "flex_shrink"):
        if k in style:
            out.append(f"{k.replace('_', '-')}:{style[k]}")
    if "flex_basis" in style:
        out.append("flex-basis:" + length(style["flex_basis"]))
    if "justify_content" in style:
        out.append("justify-content:" + JUSTIFY[style["justify_content"]])
    if "align_items" in style:
        out.append("align-items:" + ALIGN[style["align_items"]])
    if "align_self" in style:
        out.append("align-self:" + ALIGN[style["align_self"]])
    if "row_gap" in style:
        out.append(f"row-gap:{style['row_gap']}px")
    if "column_gap" in style:
        out.append(f"column-gap:{style['column_gap']}px")
    ov = style.get("overflow")
    if ov is not None:
        if isinstance(ov, str):
            ov = {"x": ov, "y": ov}
        out.append("overflow-x:" + OVERFLOW[ov.get("x", "visible")])
        out.append("overflow-y:" + OVERFLOW[ov.get("y", "visible")])
    if "visibility" in style:
        out.append("visibility:" + VISIBILITY[style["visibility"]])
    return ";".join(out)


def font_face_css(fonts, root):
    rules = []
    for name, f in fonts.items():
        path = f if isinstance(f, str) else f["path"]
        if not path.startswith("/"):
            path = os.path.join(root, path)
        url = pathlib.Path(path).resolve().as_uri()
        # Chromium picks the first face of a collection, which is what the fixtures use.
        rules.append(f"@font-face{{font-family:'f-{name}';src:url('{url}');}}")
    return "\n".join(rules)


def node_html(node, path, fallbacks, has_text):
    nid = node.get("id", path)
    text = node.get("text")
    attrs = [f'id="{html.escape(nid)}"', f'style="{html.escape(css(node.get("style", {}), text is not None))}"']
    if "scroll" in node:
        attrs.append(f'data-scroll="{node["scroll"][0]},{node["scroll"][1]}"')
    inner = ""
    if text is not None:
        has_text[0] = True
        spans = text["spans"]
        fam = lambda f: ",".join(f"'f-{x}'" for x in [f] + fallbacks)
        first = spans[0] if spans else {"font": None, "size": 16}
        block = [f"white-space:{'pre-wrap' if text.get('wrap', True) else 'pre'}",
                 f"text-align:{text.get('justify', 'left')}", "line-height:1.2",
                 f"font-size:{first['size']}px"]
        if first["font"]:
            block.append(f"font-family:{fam(first['font'])}")
        attrs[1] = attrs[1][:-1] + ";" + html.escape(";".join(block)) + '"'
        inner = "".join(
            f'<span style="{html.escape("font-family:" + fam(s["font"]) + ";font-size:" + str(s["size"]) + "px")}">'
            f'{html.escape(s["text"])}</span>' for s in spans)
    else:
        inner = "".join(node_html(c, f"{path}/{i}", fallbacks, has_text)
                        for i, c in enumerate(node.get("children", [])))
    return f"<div {' '.join(attrs)}>{inner}</div>"


PAGE_SCRIPT = """
document.fonts.ready.then(() => {
  for (const el of document.querySelectorAll('[data-scroll]')) {
    const [x, y] = el.dataset.scroll.split(',').map(Number);
    el.scrollLeft = x; el.scrollTop = y;
  }
  const out = {};
  for (const el of document.querySelectorAll('[id]')) {
    const cs = getComputedStyle(el);
    if (cs.display === 'none' || el.closest('[style*="display:none"]')) continue;
    const r = el.getBoundingClientRect();
    out[el.id] = {box: [r.x, r.y, r.width, r.height], scroll: [el.scrollLeft, el.scrollTop],
                  visible: cs.visibility === 'visible'};
  }
  const pre = document.createElement('pre');
  pre.id = '__result';
  pre.textContent = JSON.stringify(out);
  document.documentElement.appendChild(pre);
});
"""


def fixture_html(fixture, root):
    has_text = [False]
    vw, vh = fixture.get("viewport", [1280, 720])
    body = node_html(fixture["root"], "root", fixture.get("fallbacks", []), has_text)
    page = (f"<!doctype html><html><head><meta charset='utf-8'><style>"
            f"{font_face_css(fixture.get('fonts', {}), root)}\n"
            f"html,body{{margin:0;padding:0}} body{{width:{vw}px;height:{vh}px;position:relative;overflow:hidden}}"
            f"*{{scrollbar-width:none}} ::-webkit-scrollbar{{display:none}}"
            f"</style></head><body>{body}<script>{PAGE_SCRIPT}</script></body></html>")
    return page, has_text[0]


def chromium_boxes(page_path, vw, vh):
    with tempfile.TemporaryDirectory(prefix="tovik-chromium-") as profile:
        cmd = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--disable-quic", f"--user-data-dir={profile}",
               "--allow-file-access-from-files", "--hide-scrollbars", f"--window-size={vw},{vh}",
               "--force-device-scale-factor=1", "--virtual-time-budget=5000", "--dump-dom",
               pathlib.Path(page_path).resolve().as_uri()]
        if os.geteuid() == 0:
            cmd.insert(1, "--no-sandbox")
        # Its own session, so that a browser that hangs goes with all of its helper processes.
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            raise RuntimeError("chromium did not finish within 60 s")
    m = re.search(r'<pre id="__result">(.*?)</pre>', out, re.S)
    if not m:
        raise RuntimeError(f"no result from chromium (exit {proc.returncode}): {err[-2000:]}")
    return json.loads(html.unescape(m.group(1)))


def check(fixture_path, harness, root, keep):
    fixture = json.loads(pathlib.Path(fixture_path).read_text())
    ours = subprocess.run([harness, str(fixture_path), root], capture_output=True, text=True)
    if ours.returncode != 0:
        return [f"harness failed: {ours.stderr.strip()}"]
    ours = json.loads(ours.stdout)["nodes"]
    page, has_text = fixture_html(fixture, root)
    out_dir = pathlib.Path(keep) if keep else pathlib.Path(tempfile.mkdtemp(prefix="tovik-layout-"))
    out_dir.mkdir(parents=True, exist_ok=True)
    page_path = out_dir / (pathlib.Path(fixture_path).stem + ".html")
    page_path.write_text(page)
    try:
        vw, vh = fixture.get("viewport", [1280, 720])
        try:
            theirs = chromium_boxes(page_path, vw, vh)
        except RuntimeError:
            theirs = chromium_boxes(page_path, vw, vh)  # one more try on a busy machine
    finally:
        if not keep:
            shutil.rmtree(out_dir, ignore_errors=True)
    tol = TEXT if has_text else EXACT
    errors = []
    if set(ours) != set(theirs):
        errors.append(f"laid-out nodes differ: only ours {sorted(set(ours) - set(theirs))}, "
                      f"only the browser's {sorted(set(theirs) - set(ours))}")
    for nid in sorted(set(ours) & set(theirs)):
        a, b = ours[nid], theirs[nid]
        if any(abs(x - y) > tol for x, y in zip(a["box"], b["box"])):
            errors.append(f"{nid}: box {a['box']} but the browser has {b['box']}")
        if any(abs(x - y) > max(tol, 1.0) for x, y in zip(a["scroll"], b["scroll"])):
            errors.append(f"{nid}: scroll {a['scroll']} but the browser has {b['scroll']}")
        if a["visible"] != b["visible"]:
            errors.append(f"{nid}: visible {a['visible']} but the browser has {b['visible']}")
    return errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--harness", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--root", default=os.getcwd(), help="base for relative font paths")
    ap.add_argument("--keep", help="write the generated pages to this directory")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    if shutil.which("chromium") is None:
        print("conformance: chromium is not installed (scripts/install-deps)", file=sys.stderr)
        return 1
    paths = sorted(pathlib.Path(args.fixtures).glob("*.json"))
    if args.names:
        paths = [p for p in paths if p.stem in args.names]
    if not paths:
        print("conformance: no fixtures", file=sys.stderr)
        return 1
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        def run(p):
            try:
                return p, check(p, args.harness, args.root, args.keep)
            except Exception as e:  # a hung or crashed browser fails this fixture only
                return p, [f"{type(e).__name__}: {e}"]
        results = pool.map(run, paths)
        for path, errors in results:
            if errors:
                failed += 1
                print(f"FAIL {path.stem}")
                for e in errors:
                    print(f"  {e}")
            else:
                print(f"ok   {path.stem}")
    print(f"{len(paths) - failed}/{len(paths)} fixtures agree with the browser")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
