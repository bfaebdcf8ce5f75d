#!/usr/bin/python3
"""The design page in a real browser: headless Chromium driven by Selenium.

Serves the built page on 127.0.0.1, enters the worked example of the third-order synthesis and
checks the shown element values and KPD, the saved files and a bad value's message against the
native nkdesign. Keeps a screenshot and the measured times in the artifacts folder.

  web/test/browser_test.py --page build-wasm/page --native build --artifacts build-wasm/web-test
"""

import argparse
import base64
import functools
import gzip
import http.server
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

import numpy
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# The worked example of the third-order synthesis, as typed into the form, and as nkdesign's
# options. The quantities the example leaves out are 0.
WORKED = {
    "f1": "1M", "q": "100", "c1d": "5n", "rt": "50", "rh": "200", "ki2d": "0.01",
    "a": "0", "b": "1.1", "yg": "0,0",
    "l1": "0", "l3": "0", "l5": "0", "c2": "0", "c4": "0", "c6": "0",
}
WORKED_CHOICES = {"order": "3", "c1": "free"}
# The saved files' names: the design's F1, RT and RH.
NAME = "nk-1MHz-50R-200R"
BAD_FIELD, BAD_VALUE = "rh", "12x"
# Values that nkdesign reads but that a data set cannot have.
REJECTED = {"q": "-1", "c2": "-1p"}
# Standard values and a yield: the form's fields and nkdesign's options for them (the form's
# other fields as the page opens: nkdesign's defaults, the VSWR limit among them).
YIELD_FORM = {"series_c": "E24", "series_l": "E24", "tol_c": "2", "tol_l": "5"}
YIELD_OPTIONS = {"series-c": "E24", "series-l": "E24", "tolerance": "C=2%,L=5%", "samples": "10000"}

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def single(x):
    """The single-precision value of a number read from JSON (None for null)."""
    return None if x is None else struct.unpack("<f", struct.pack("<f", x))[0]


class Reference:
    """What nkdesign (the native build's) gives for the same data."""

    def __init__(self, native_dir):
        self.nkdesign = os.path.join(native_dir, "nkdesign")
        if not os.access(self.nkdesign, os.X_OK):
            raise SystemExit("no native nkdesign at %s: build the default preset first" % self.nkdesign)
        self.name = self.nkdesign

    @staticmethod
    def options(values, choices):
        args = []
        for k, v in {**values, **choices}.items():
            args += ["--" + k, v]
        return args

    def design(self, values, choices):
        """The JSON line (bytes, with its newline) for one data set."""
        run = subprocess.run([self.nkdesign, "--format", "json"] + self.options(values, choices),
                             capture_output=True)
        # 3: designed, not meeting its requirements; the line is the same kind of answer.
        if run.returncode not in (0, 3):
            raise subprocess.CalledProcessError(run.returncode, run.args, run.stdout, run.stderr)
        return run.stdout

    def export(self, option, values, choices, workdir):
        """The file that nkdesign writes with --spice or --touchstone, or None when it does not."""
        path = os.path.join(workdir, "reference" + option.replace("--", "."))
        run = subprocess.run([self.nkdesign, option, path] + self.options(values, choices), capture_output=True)
        if run.returncode not in (0, 3) or not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def message(self, values, choices):
        """The first line of nkdesign's message for these values, without the program's name, the
        option it begins with ("--rh: ") and the data set it is about ("data set 1: "): what the
        page says at the field."""
        run = subprocess.run([self.nkdesign, "--format", "json"] + self.options(values, choices),
                             capture_output=True, text=True)
        first = run.stderr.split("\n")[0]
        for head in ("nkdesign: ", "data set 1: "):
            if first.startswith(head):
                first = first[len(head):]
        if first.startswith("--") and ": " in first:
            first = first[first.index(": ") + 2:]
        return first


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(download_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                 "--window-size=1400,2400", "--no-first-run", "--disable-extensions"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {
        "download.default_directory": download_dir,
        "download.prompt_for_download": False,
    })
    driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": download_dir})
    return driver


def settle(driver, timeout=10):
    """Waits until the page has answered its latest edit."""
    WebDriverWait(driver, timeout, poll_frequency=0.005).until(lambda d: d.execute_script(
        "return document.body.dataset.ready === '1' && !window.nkPage.pending && window.nkPage.pictured"))


def type_into(driver, field, text):
    el = driver.find_element(By.ID, field)
    if el.tag_name == "select":
        driver.execute_script(
            "const el = arguments[0]; el.value = arguments[1]; el.dispatchEvent(new Event('change', {bubbles: true}));",
            el, text)
        return
    el.clear()
    el.send_keys(text)


def downloaded(directory, name, timeout=10):
    path = os.path.join(directory, name)
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            with open(path, "rb") as f:
                return f.read()
        time.sleep(0.05)
    return None


def measure_edits(driver, timing, label, count=30):
    """Real key presses in KI2D ("5" after 0.01, then Backspace), each after a pause (longer than
    the page's wait for more keys); the medians and maxima of the page's times for them, from the
    key's event to the frame painted after the result. The page is waited for from inside it,
    not by polling through WebDriver, whose scripts would take the page's thread meanwhile."""
    edits = []
    field = driver.find_element(By.ID, "ki2d")
    type_into(driver, "ki2d", WORKED["ki2d"])
    settle(driver, 30)
    drawn_before = driver.execute_script("return window.nkPage.drawnOver")
    for i in range(count):
        time.sleep(0.1)
        before = driver.execute_script("return window.nkPage.timing.edits.length")
        field.send_keys("5" if i % 2 == 0 else Keys.BACKSPACE)
        edits.append(driver.execute_async_script(
            "const [before, done] = arguments;"
            "const wait = () => { const e = window.nkPage.timing.edits;"
            "  if (e.length > before && e[e.length - 1].painted_ms !== undefined && !window.nkPage.pending) done(e[e.length - 1]);"
            "  else setTimeout(wait, 20); };"
            "wait();", before))
    for key in ("since_input_ms", "engine_ms", "render_ms", "total_ms", "painted_ms"):
        timing["%s_%s_median" % (label, key)] = statistics.median(e[key] for e in edits)
    timing["%s_total_ms_max" % label] = max(e["total_ms"] for e in edits)
    timing["%s_painted_ms_max" % label] = max(e["painted_ms"] for e in edits)
    timing["%s_keys" % label] = count
    # The pictures drawn over the ones shown (with the changes a worker worked out) are the
    # answer's pictures as they would be put in whole (blank text between elements aside).
    drawn = driver.execute_script(
        "const bare = (e) => { const w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT), blank = [];"
        "  while (w.nextNode()) if (!w.currentNode.nodeValue.trim()) blank.push(w.currentNode);"
        "  blank.forEach((t) => t.remove()); return e; };"
        "const fresh = (svg) => { const t = document.createElement('template'); t.innerHTML = svg; return bare(t.content.firstElementChild); };"
        "const same = (id, answer) => { const box = document.getElementById(id).firstElementChild;"
        "  return !answer || !answer.svg || (box !== null && bare(box.cloneNode(true)).isEqualNode(fresh(answer.svg))); };"
        "return [window.nkPage.drawnOver, same('svg', window.nkPage.last), same('svg-nominal', window.nkPage.nominal)];")
    check(drawn[1] and drawn[2] and (not label.startswith("yield_edit") or drawn[0] > drawn_before),
          "%s: the pictures drawn over (%d of them) equal the answer's put in whole: %r" % (label, drawn[0] - drawn_before, drawn[1:]))
    timing["debounce_ms"] = driver.execute_script("return window.nkPage.debounce_ms")
    # Leave KI2D as the worked example has it.
    type_into(driver, "ki2d", WORKED["ki2d"])
    settle(driver, 30)


def cleared(driver):
    """Whether the page shows no design at all, with a red status: nothing of an earlier one."""
    return driver.execute_script(
        "const left = document.querySelectorAll('#elements tr, #figures tr, #table tr, #standard table, #yield-figure,"
        " #svg svg, #svg-nominal svg, #criteria li, #stress table');"
        "const saves = ['save-spice', 'save-touchstone', 'save-spice-nominal', 'save-touchstone-nominal'];"
        "return left.length === 0 && saves.every((id) => document.getElementById(id).disabled) &&"
        " document.getElementById('status').classList.contains('error');")


def circuit_labels(driver):
    """The caption of the main picture, whether the nominal one is beside it, and the circuit
    that the main SPICE deck's header names; the buttons must name the same circuit."""
    caption, two, deck, button = driver.execute_script(
        "const p = window.nkPage, m = /^\\* circuit: (.*)$/m.exec(p.filesOf(false).spice || '');"
        "return [document.getElementById('caption-main').textContent,"
        " !document.getElementById('picture-nominal').hidden && !!document.querySelector('#svg-nominal svg'),"
        " m ? m[1] : null, document.getElementById('save-spice').textContent];")
    check(button.endswith(caption[0].lower() + caption[1:]), "the SPICE button %r names the circuit %r" % (button, caption))
    return caption, two, deck


def keep(directory, name, content):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(content or b"")


def s21_by_nodal_analysis(design):
    """S21 at F1 of the design's elements with RT at port 1 and RH at port 2, by nodal analysis:
    a source of resistance RT (a current 1/RT with 1/RT across node 1, for a 1 V source) into
    node 1, RH across the load end; S21 = 2 V(load) sqrt(RT/RH) for that 1 V. Shunt branch n:
    Cn in series with Ln and R0*Ln; arm n: Ln with RLn, shunted by Cn; an arm without Ln and RLn
    is a wire."""
    # The line's numbers are single-precision values, written as the shortest decimals that
    # read back as them.
    e, R0 = {k: single(v) for k, v in design["elements"].items()}, single(design["R0"])
    F1, RT, RH = (single(design["data"][k]) for k in ("F1", "RT", "RH"))
    w = 2 * numpy.pi * F1
    node = [0]  # nodes 1, 3, 5 and the load end, merged across wires
    for n in (2, 4, 6):
        node.append(node[-1] if e["L%d" % n] == 0 and e["RL%d" % n] == 0 else node[-1] + 1)
    Y = numpy.zeros((node[-1] + 1, node[-1] + 1), dtype=complex)
    for k, n in enumerate((1, 3, 5)):
        if e["C%d" % n] != 0:
            Y[node[k], node[k]] += 1 / (1 / (1j * w * e["C%d" % n]) + (1j * w + R0) * e["L%d" % n])
    for k, n in enumerate((2, 4, 6)):
        a, b = node[k], node[k + 1]
        if a != b:
            y = 1 / (e["RL%d" % n] + 1j * w * e["L%d" % n]) + 1j * w * e["C%d" % n]
            Y[a, a] += y
            Y[b, b] += y
            Y[a, b] -= y
            Y[b, a] -= y
    Y[0, 0] += 1 / RT
    Y[node[-1], node[-1]] += 1 / RH
    current = numpy.zeros(node[-1] + 1, dtype=complex)
    current[0] = 1 / RT
    V = numpy.linalg.solve(Y, current)
    return 2 * V[node[-1]] * numpy.sqrt(RT / RH)


def printed_pages(driver, artifacts, name):
    """The pages of the PDF Chromium prints of the page, on A4 and on Letter (each kept)."""
    pages = {}
    for paper, width, height in (("A4", 8.27, 11.69), ("Letter", 8.5, 11.0)):
        pdf = base64.b64decode(driver.execute_cdp_cmd("Page.printToPDF", {"paperWidth": width, "paperHeight": height})["data"])
        keep(artifacts, "%s-%s.pdf" % (name, paper), pdf)
        pages[paper] = len(re.findall(rb"/Type\s*/Page(?!s)", pdf))
    return pages


def luminance(css):
    """The relative luminance of a CSS rgb()/rgba() colour."""
    parts = [float(x) for x in css[css.index("(") + 1:css.index(")")].split(",")[:3]]
    lin = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in parts]
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def colours(driver):
    """The page's background and the colours of its text, of each status and of a field's
    message, as computed."""
    return driver.execute_script(
        "const c = (el) => getComputedStyle(el).color, probe = (cls) => {"
        " const p = document.createElement('p'); p.className = cls; document.body.appendChild(p);"
        " const v = c(p); p.remove(); return v; };"
        "return {background: getComputedStyle(document.body).backgroundColor, text: c(document.body),"
        " meets: probe('status meets'), unmet: probe('status unmet'), error: probe('status error'),"
        " message: probe('field-message'), muted: probe('note')};")


def shown_values(driver):
    """The element values and KPD that the page shows, as the numbers it carries with them."""
    values = {}
    for tr in driver.find_elements(By.CSS_SELECTOR, "#elements tr[id^='element-']"):
        name = tr.get_attribute("id")[len("element-"):]
        values[name] = float(tr.find_element(By.CSS_SELECTOR, "[data-value]").get_attribute("data-value"))
    kpd = driver.find_elements(By.CSS_SELECTOR, "#figure-KPD [data-value]")
    return values, (float(kpd[0].get_attribute("data-value")) if kpd else None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    reference = Reference(args.native)
    print("reference:", reference.name)
    os.makedirs(args.artifacts, exist_ok=True)
    downloads = tempfile.mkdtemp(prefix="nkweb-downloads-")
    server = serve(args.page)
    url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
    driver = browser(downloads)
    timing = {}
    try:
        # Load, with the built-in example as the first values.
        driver.get(url)
        WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === '1'"))
        first = driver.execute_script("return window.nkPage.timing.first")
        timing["first_result_after_navigation_ms"] = first["since_navigation_ms"]
        timing["first_result_engine_ms"] = first["engine_ms"]
        # A blank design: nothing of the example carries into a task; the example on its button.
        check(all(driver.find_element(By.ID, f).get_attribute("value") == "" for f in WORKED)
              and driver.find_element(By.ID, "status").text.startswith("Nothing designed yet: give F1, Q, C1D, RT, RH, KI2D, B")
              and "error" in driver.find_element(By.ID, "status").get_attribute("class"),
              "the form opens blank, asking for what a design needs")
        driver.find_element(By.ID, "example").click()
        settle(driver)
        check(driver.find_element(By.ID, "f1").get_attribute("value") == "1"
              and driver.find_element(By.ID, "c1d").get_attribute("value") == "0.159"
              and driver.find_elements(By.CSS_SELECTOR, "#elements tr[id^='element-']"),
              "the example's button fills in the built-in example, and it is designed")
        example = driver.execute_script("return window.nkPage.design")
        check(example["order"] == 2 and example["path"] == ["free"]
              and "second order, C1 free" in driver.find_element(By.ID, "status").text
              and "variant" not in driver.find_element(By.ID, "status").text,
              "the example's status names its circuit in words: %r" % driver.find_element(By.ID, "status").text)
        driver.find_element(By.ID, "blank").click()
        settle(driver)
        check(driver.find_element(By.ID, "yg").get_attribute("value") == ""
              and not driver.find_elements(By.CSS_SELECTOR, "#elements tr"), "the blank design's button empties the form")

        # The worked example, typed in.
        for field, text in {**WORKED, **WORKED_CHOICES}.items():
            type_into(driver, field, text)
        settle(driver)
        line = reference.design(WORKED, WORKED_CHOICES)
        expected = json.loads(line)
        elements, kpd = shown_values(driver)
        want = {k: v for k, v in expected["elements"].items() if v != 0}
        check(set(elements) == set(want), "the page shows the elements %s" % sorted(want))
        for name, value in sorted(want.items()):
            check(single(elements.get(name)) == single(value),
                  "%s shown as %r, the reference has %r" % (name, elements.get(name), value))
        check(single(kpd) == single(expected["KPD"]), "KPD shown as %r, the reference has %r" % (kpd, expected["KPD"]))
        # Green when the design meets its requirements, amber when it is designed but does not.
        status_element = driver.find_element(By.ID, "status")
        status = status_element.text
        meets = expected["verdict"]["meets"]
        check(status.startswith("Meets its requirements" if meets else "Designed, does not meet its requirements")
              and ("third order, variant %d" % expected["variant"]) in status, "status: " + status)
        check(status_element.get_attribute("class") == "status " + ("meets" if meets else "unmet"),
              "the status is %s" % ("green" if meets else "amber"))
        driver.save_screenshot(os.path.join(args.artifacts, "worked-example.png"))

        # The insertion loss at F1 (S21 from RT into RH, the Touchstone file's references), the
        # engine's figure shown, against a nodal solution of the design's elements.
        il_shown = float(driver.find_element(By.CSS_SELECTOR, "#figure-insertion-loss [data-value]").get_attribute("data-value"))
        S21 = s21_by_nodal_analysis(expected)
        check(abs(il_shown - (-20 * numpy.log10(abs(S21)))) < 1e-9 and expected["input"]["insertion_loss_dB"] == il_shown,
              "the insertion loss shown, %.6f dB, is -20 log10 |S21| by nodal analysis, %.6f dB"
              % (il_shown, -20 * numpy.log10(abs(S21))))
        # Values on hover: every table row's dot and every harmonic's point of the Smith chart
        # carries its figures as a title, the dot's at the frequency of its row in the table, and
        # under the pointer there is a point with its title (the dot itself, not a limit drawn
        # over it; on the Smith chart the neighbouring harmonics' points may overlap).
        hover = driver.execute_script(
            "const q = (s) => [...document.querySelectorAll(s)];"
            "const at = (c) => { c.scrollIntoView({block: 'center'}); const r = c.getBoundingClientRect();"
            " const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
            " return e === c || (c.classList.contains('smith-point') && e.classList.contains('smith-point')"
            " && !!e.querySelector('title')); };"
            "return {dots: q('#svg circle.table-point:not(.legend)').map((c) => [c.querySelector('title')?.textContent, at(c)]),"
            " smith: q('#svg circle[class^=smith-point]').map((c) => [c.querySelector('title')?.textContent, at(c)]),"
            " rows: q('#table tr').slice(1).map((tr) => tr.cells[0].textContent)};")
        check(len(hover["dots"]) == len(hover["rows"]) == 18
              and all(t and t.startswith(f + ": MKI ") and " dB re F1, |S21| " in t and on for (t, on), f in zip(hover["dots"], hover["rows"])),
              "each of the 18 table rows' dots shows its frequency, MKI and |S21| on hover: %r" % (hover["dots"][:2],))
        check(len(hover["smith"]) == 9 and all(t and " ZO1 = " in t and on for t, on in hover["smith"])
              and hover["smith"][0][0].startswith("F1 = "),
              "each harmonic's point on the Smith chart shows its ZO1 on hover: %r" % (hover["smith"][:1],))

        # The stress at a power, with a mismatched load: nkdesign's line for the same options,
        # a row for each element it names; a bad power is marked at its field and clears the
        # design; without a power the load's VSWR cannot be given and there is no stress.
        check(not driver.find_element(By.ID, "load_vswr").is_enabled(), "the load's VSWR waits for a power")
        driver.execute_script(
            "window.busyShown = []; new MutationObserver(() => { if (!document.getElementById('busy').hidden)"
            " window.busyShown.push(performance.now()); }).observe(document.getElementById('busy'), {attributes: true});")
        type_into(driver, "power", "100")
        type_into(driver, "load_vswr", "2")
        settle(driver)
        stress_line = reference.design(WORKED, {**WORKED_CHOICES, "power": "100", "load-vswr": "2"})
        want_line, page_line = json.loads(stress_line), json.loads(driver.execute_script("return window.nkPage.last.json"))
        stress, page_stress = want_line.pop("stress"), page_line.pop("stress")
        keep(args.artifacts, "stress.json", json.dumps(page_stress, indent=1).encode())
        # Every figure nkdesign's bits; the phase of a worst comes from atan2, whose last bit
        # WebAssembly's C library may give otherwise.
        def close(a, b, phase=False):
            if isinstance(a, dict):
                return isinstance(b, dict) and a.keys() == b.keys() and all(close(a[k], b[k], k == "phase_deg") for k in a)
            return abs(a - b) <= 1e-12 * abs(b) if phase else a == b
        rows = [tr.get_attribute("id")[len("stress-"):] for tr in driver.find_elements(By.CSS_SELECTOR, "#stress-table tr[id]")]
        check(page_line == want_line and close(page_stress, stress)
              and sorted(rows) == sorted(list(stress["V"]) + list(stress["I"]))
              and len(driver.find_elements(By.CSS_SELECTOR, "#stress-table tr:nth-child(2) th")) == 11,
              "at 100 W under a load of VSWR 2 the page's line is nkdesign's and the table has %s" % rows)
        # Each figure in its column: a capacitor's voltage across it and its current, a coil's
        # voltage at its terminals and its current, the worst under the mismatch after.
        misplaced = driver.execute_script(
            "const s = arguments[0], f = (x, u) => window.nkPage.engine.format_si(x, u), out = [];"
            "for (const tr of document.querySelectorAll('#stress-table tr[id]')) {"
            " const n = tr.id.slice(7), c = n[0] === 'C', cells = [...tr.cells].map((td) => td.textContent);"
            " const want = [f((c ? s.V : s.V_L)[n], 'V'), f((c ? s.I_C : s.I)[n], 'A'),"
            "  f((c ? s.load_vswr.V : s.load_vswr.V_L)[n].peak, 'V'), f((c ? s.load_vswr.I_C : s.load_vswr.I)[n].rms, 'A')];"
            " if ([cells[1], cells[3], cells[7], cells[8]].join() !== want.join()) out.push([n, cells, want]); }"
            "return out;", stress)
        check(not misplaced, "every stress figure in its column: %r" % misplaced)
        check(driver.execute_script("return window.busyShown.length") == 0, "a quick edit shows no busy indicator")
        type_into(driver, "power", "0")
        settle(driver)
        check(cleared(driver) and "bad" in driver.find_element(By.ID, "power").get_attribute("class").split()
              and driver.find_element(By.ID, "msg-power").text == '"0" is not a power above 0',
              "a power of 0 is marked at its field and nothing is shown: %r" % driver.find_element(By.ID, "msg-power").text)
        type_into(driver, "power", "")
        settle(driver)
        check(not driver.find_elements(By.CSS_SELECTOR, "#stress table") and not cleared(driver)
              and not driver.find_element(By.ID, "load_vswr").is_enabled()
              and "load_vswr" not in driver.execute_script("return window.nkPage.query"),
              "without a power, no stress and the load's VSWR not taken")
        driver.execute_script("document.getElementById('load_vswr').value = ''")

        # The saved files.
        driver.find_element(By.ID, "save-json").click()
        saved = downloaded(downloads, NAME + ".jsonl")
        keep(args.artifacts, "saved.jsonl", saved)
        keep(args.artifacts, "reference.jsonl", line)
        check(saved == line, "the saved JSON is the reference's bytes (%d bytes)" % len(line))
        workdir = tempfile.mkdtemp(prefix="nkweb-reference-")
        for button, name, option in (("save-spice", NAME + ".cir", "--spice"),
                                     ("save-touchstone", NAME + ".s2p", "--touchstone")):
            want_file = reference.export(option, WORKED, WORKED_CHOICES, workdir)
            enabled = driver.find_element(By.ID, button).is_enabled()
            if want_file is None and not enabled:
                print("skip  %s: neither the page nor the reference writes it in this build" % name)
                continue
            check(enabled, "%s can be saved" % name)
            if enabled:
                driver.find_element(By.ID, button).click()
                check(downloaded(downloads, name) == want_file, "the saved %s is the reference's bytes" % name)
        want_svg = reference.export("--svg", WORKED, WORKED_CHOICES, workdir)
        if want_svg is not None:
            check(driver.execute_script("return window.nkPage.last.svg") == want_svg.decode(),
                  "the picture shown is the reference's SVG")
        shutil.rmtree(workdir, ignore_errors=True)

        # The design in the URL: a link reproduces it.
        link = driver.current_url
        driver.get(link)
        settle(driver, 20)
        check(shown_values(driver) == (elements, kpd), "the page's URL reproduces the design")
        timing["first_result_of_a_link_ms"] = driver.execute_script("return window.nkPage.timing.first.since_navigation_ms")

        # Edits: the time from the input event to the shown result (the debounce included), and
        # the engine's and the rendering's part of it.
        measure_edits(driver, timing, "edit")

        # Typing: the keys of a value sent one after another are answered together once they
        # stop (a single edit after a pause is answered at once), and the answer is the value's.
        before = driver.execute_script("return window.nkPage.timing.edits.length")
        keys = "0.0100000"
        type_into(driver, "ki2d", keys)
        settle(driver, 30)
        answered = driver.execute_script("return window.nkPage.timing.edits.length") - before
        check(1 <= answered < len(keys) + 1,
              "%d keys typed quickly are answered %d times, together" % (len(keys), answered))
        check(driver.find_element(By.ID, "ki2d").get_attribute("value") == keys and
              driver.execute_script("return window.nkPage.query").find("ki2d=0.0100000") >= 0,
              "the answer after typing is the typed value's")
        type_into(driver, "ki2d", WORKED["ki2d"])
        settle(driver, 30)

        # The same with the processor slowed four times (DevTools' CPU throttling).
        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
        measure_edits(driver, timing, "edit_cpu4", count=20)
        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})

        # Standard values and a 10,000-sample yield, when the engine has them: the rounded
        # elements and the saved JSON against nkdesign's, and the time of an edit with them.
        if driver.execute_script("return window.nkPage.standardSupported"):
            # The yield spread over the page's workers (once they have loaded), so that what is
            # compared below is what their shares, put together, give.
            WebDriverWait(driver, 20).until(lambda d: d.execute_script(
                "const w = window.nkPage.workers || []; return w.length > 0 && w.every((x) => x.ready)"))
            for field, text in YIELD_FORM.items():
                type_into(driver, field, text)
            settle(driver, 30)
            check(driver.execute_script("const e = window.nkPage.timing.edits; return e[e.length - 1].spread === true"),
                  "the yield is spread over %d workers and the page" %
                  driver.execute_script("return window.nkPage.workers.length"))
            line = reference.design(WORKED, {**WORKED_CHOICES, **YIELD_OPTIONS})
            expected = json.loads(line)
            shown = {tr.get_attribute("id")[len("standard-"):]:
                     float(tr.find_element(By.CSS_SELECTOR, "[data-value]").get_attribute("data-value"))
                     for tr in driver.find_elements(By.CSS_SELECTOR, "#standard-elements tr[id^='standard-']")}
            want = {k: v for k, v in expected["standard"]["elements"].items() if v != 0}
            check({k: single(v) for k, v in shown.items()} == {k: single(v) for k, v in want.items()},
                  "the standard-value elements shown are the reference's %s" % sorted(want))
            check(driver.find_element(By.ID, "yield-figure").text.startswith("Yield "), "the yield is shown")
            check(float(driver.find_element(By.CSS_SELECTOR, "#standard-insertion-loss [data-value]").get_attribute("data-value"))
                  == expected["standard"]["insertion_loss_dB"] and abs(expected["standard"]["insertion_loss_dB"] + 20 * numpy.log10(
                      abs(s21_by_nodal_analysis({**expected, "elements": expected["standard"]["elements"]})))) < 1e-9,
                  "the standard values' insertion loss is shown, the nodal solution's of their elements")
            workdir = tempfile.mkdtemp(prefix="nkweb-reference-")
            want_svg = reference.export("--svg", WORKED, {**WORKED_CHOICES, **YIELD_OPTIONS}, workdir)
            shutil.rmtree(workdir, ignore_errors=True)
            if want_svg is not None:
                check(driver.execute_script("return window.nkPage.last.svg") == want_svg.decode(),
                      "the picture with the standard values and the yield is the reference's SVG")
            driver.find_element(By.ID, "save-json").click()
            saved = downloaded(downloads, NAME + "-E24.jsonl")
            keep(args.artifacts, "saved-yield.jsonl", saved)
            keep(args.artifacts, "reference-yield.jsonl", line)
            check(saved == line, "the saved JSON with standard values and the yield is the reference's bytes")
            driver.save_screenshot(os.path.join(args.artifacts, "yield.png"))
            # Both circuits side by side, each named on its picture, its buttons and its files.
            check(circuit_labels(driver) == ("Standard values: C E24, L E24", True, "standard values: C E24, L E24"),
                  "with a series, both circuits are shown and named: %r" % (circuit_labels(driver),))
            check(driver.find_element(By.ID, "figures-heading").text == "At the design frequency, nominal values",
                  "with a series, the figures at F1 say they are the nominal circuit's")
            measure_edits(driver, timing, "yield_edit")
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
            measure_edits(driver, timing, "yield_edit_cpu4", count=20)
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
            timing["yield_samples"] = expected["tolerance"]["samples"]
            driver.find_element(By.ID, "best").click()
            settle(driver, 30)
            check(circuit_labels(driver)[0] == "Standard values: C E24, L E24 (the best of the neighbours)",
                  "the best of the neighbours is named: %r" % (circuit_labels(driver),))
            driver.find_element(By.ID, "best").click()
            settle(driver, 30)

            # One state: a bad number, a bad tolerance or an infeasible task empties every section,
            # the standard values and the yield with it, and the status is red.
            for field, value, what in ((BAD_FIELD, "50x", "a bad number"), ("tol_l", "x", "a bad tolerance"),
                                       ("ki2d", "1e-9", "an infeasible task")):
                type_into(driver, field, value)
                settle(driver, 30)
                check(cleared(driver), "after %s every section is cleared and the status red: %r"
                      % (what, driver.find_element(By.ID, "status").text))
                driver.save_screenshot(os.path.join(args.artifacts, "cleared-%s.png" % field))
                type_into(driver, field, {**WORKED, **YIELD_FORM}[field])
                settle(driver, 30)
            check(not cleared(driver) and driver.find_element(By.ID, "yield-figure").text.startswith("Yield "),
                  "corrected, the design and its yield are back")
            for field in YIELD_FORM:
                type_into(driver, field, "none" if field.startswith("series") else "")
            settle(driver, 30)
            check(circuit_labels(driver) == ("Nominal values, as designed", False, "nominal values, as designed")
                  and not driver.find_element(By.ID, "best").is_enabled()
                  and driver.find_element(By.ID, "figures-heading").text == "At the design frequency",
                  "without a series, the nominal circuit alone, and no best of the neighbours to choose")
        else:
            print("skip  standard values and yield: not in this build of the engine")

        # A bad value, marked at its field with the reference's message.
        type_into(driver, BAD_FIELD, BAD_VALUE)
        settle(driver)
        field = driver.find_element(By.ID, BAD_FIELD)
        message = driver.find_element(By.ID, "msg-" + BAD_FIELD).text
        want_message = reference.message({**WORKED, BAD_FIELD: BAD_VALUE}, WORKED_CHOICES)
        check("bad" in field.get_attribute("class").split(), "the bad value's field is marked")
        check(message == want_message and "--" not in message,
              "the bad value's message %r is the reference's %r, in plain words" % (message, want_message))
        check(driver.find_element(By.ID, BAD_FIELD).get_attribute("aria-describedby") == "msg-" + BAD_FIELD
              and driver.find_element(By.ID, "status").text.count(message) == 0,
              "the message is tied to its field, and said once")
        driver.save_screenshot(os.path.join(args.artifacts, "bad-value.png"))

        # Corrected, the field is no longer marked, for the eye or for a screen reader.
        type_into(driver, BAD_FIELD, WORKED[BAD_FIELD])
        settle(driver)
        check("bad" not in field.get_attribute("class").split() and field.get_attribute("aria-invalid") is None,
              "the corrected field is no longer marked")

        # A value that nkdesign reads but the data set cannot have: the status says what is
        # wrong, and the field is marked with the reference's message.
        for name, value in REJECTED.items():
            type_into(driver, name, value)
            settle(driver)
            want_message = reference.message({**WORKED, name: value}, WORKED_CHOICES)
            status = driver.find_element(By.ID, "status").text
            check(status.startswith("Nothing designed: correct ") and cleared(driver),
                  "%s = %s: the status %r names what to correct" % (name, value, status))
            check("bad" in driver.find_element(By.ID, name).get_attribute("class").split() and
                  driver.find_element(By.ID, "msg-" + name).text == want_message,
                  "%s = %s is marked at its field with the reference's message" % (name, value))
            type_into(driver, name, WORKED[name])
            settle(driver)

        # A bad tolerance is marked at its own field, its message under the tolerances.
        if driver.execute_script("return window.nkPage.standardSupported"):
            type_into(driver, "tol_l", "150")
            settle(driver)
            want_message = reference.message(WORKED, {**WORKED_CHOICES, "tolerance": "L=150%"})
            check("bad" in driver.find_element(By.ID, "tol_l").get_attribute("class").split() and
                  "bad" not in driver.find_element(By.ID, "tol_c").get_attribute("class").split() and
                  driver.find_element(By.ID, "msg-tolerance").text == want_message,
                  "a tolerance of 150 %% is marked at its field with the reference's message %r" % want_message)
            type_into(driver, "tol_l", "")
            settle(driver)

        # Values as engineers write them: the design of the bare value; KI2D in dB; KI2D 0 at
        # its field; "7m" for a frequency asks whether mega was meant.
        for field, text, bare in (("f1", "1 MHz", "1M"), ("ki2d", "\u221240 dB", "0.01"), ("rt", "50 \u03a9", "50"),
                                  ("c1d", "5nF", "5n")):
            type_into(driver, field, text)
            settle(driver)
            check(shown_values(driver) == (elements, kpd) and not driver.find_element(By.ID, "msg-" + field).text,
                  "%r is read as %s" % (text, bare))
            type_into(driver, field, WORKED[field])
            settle(driver)
        type_into(driver, "ki2d", "0")
        settle(driver)
        check("bad" in driver.find_element(By.ID, "ki2d").get_attribute("class").split()
              and "above 0" in driver.find_element(By.ID, "msg-ki2d").text and cleared(driver),
              "KI2D 0 is refused at its field: %r" % driver.find_element(By.ID, "msg-ki2d").text)
        type_into(driver, "ki2d", WORKED["ki2d"])
        type_into(driver, "f1", "7m")
        settle(driver)
        check(driver.find_element(By.ID, "msg-f1").text.startswith("milli? 7m is 7.00 mHz")
              and "warning" in driver.find_element(By.ID, "msg-f1").get_attribute("class"),
              "7m for F1 asks: %r" % driver.find_element(By.ID, "msg-f1").text)
        type_into(driver, "f1", WORKED["f1"])
        settle(driver)

        # A menu's value in a link that the menu does not offer is marked at its field.
        driver.get(url + "?" + "&".join("%s=%s" % kv for kv in WORKED.items()) + "&order=7&load_vswr=2&variant=3")
        settle(driver, 20)
        check("bad" in driver.find_element(By.ID, "order").get_attribute("class").split()
              and "not one of the choices" in driver.find_element(By.ID, "msg-order").text,
              "order=7 in a link is marked: %r" % driver.find_element(By.ID, "msg-order").text)
        check("bad" in driver.find_element(By.ID, "load_vswr").get_attribute("class").split()
              and "needs a power" in driver.find_element(By.ID, "msg-load_vswr").text
              and "load_vswr" not in driver.execute_script("return window.nkPage.query"),
              "a load's VSWR in a link without a power is marked and not used: %r"
              % driver.find_element(By.ID, "msg-load_vswr").text)
        check("bad" in driver.find_element(By.ID, "variant").get_attribute("class").split()
              and "needs order 3" in driver.find_element(By.ID, "msg-variant").text
              and "variant" not in driver.execute_script("return window.nkPage.query"),
              "a variant in a link at order 2 is marked and not used: %r" % driver.find_element(By.ID, "msg-variant").text)

        # Any screen: no sideways scroll, the picture across the content's width (the widest
        # table, the stress under a mismatch, shown).
        driver.get(url + "?" + "&".join("%s=%s" % kv for kv in {**WORKED, **WORKED_CHOICES}.items())
                   + "&power=100&load_vswr=2")
        settle(driver, 20)
        check(driver.find_elements(By.ID, "stress-table"), "a link with a power and a load's VSWR shows the stress")
        # Accessible: every control named by its quantity in words (not a bare symbol), each
        # description it points to there; the status the one live region of the results, and
        # it says the verdict.
        access = driver.execute_script(
            "const name = (el) => el.getAttribute('aria-label') || (el.labels[0] ? el.labels[0].textContent : '');"
            "const controls = [...document.querySelectorAll('#form input, #form select')];"
            "return {bare: controls.filter((el) => !/[A-Za-z]{4,}/.test(name(el))).map((el) => el.id),"
            " dangling: controls.filter((el) => (el.getAttribute('aria-describedby') || '').split(' ')"
            "  .some((id) => id && !document.getElementById(id))).map((el) => el.id),"
            " live: [...document.querySelectorAll('#results [aria-live], #results [role=status], #results [role=alert]')]"
            "  .map((el) => el.id), results: document.getElementById('results').getAttribute('aria-live')};")
        status_text = driver.find_element(By.ID, "status").text
        check(not access["bare"] and not access["dangling"] and access["live"] == ["status"] and access["results"] is None
              and status_text.startswith(("Meets its requirements", "Designed, does not meet")),
              "every control named in words, its descriptions there, the status the one live region: %r, verdict %r"
              % (access, status_text))
        for width, height in ((390, 844), (768, 1024), (1366, 900)):
            driver.set_window_size(width, height)
            time.sleep(0.3)
            got = driver.execute_script(
                "const d = document.documentElement, m = document.querySelector('main');"
                "const inner = m.clientWidth;"
                "return [d.scrollWidth, d.clientWidth, document.querySelector('#svg svg').getBoundingClientRect().width, inner];")
            check(got[0] <= got[1] and got[2] >= 0.9 * got[3],
                  "at %d px: %d px of page in %d, the picture %d px of %d" % (width, got[0], got[1], got[2], got[3]))
            driver.save_screenshot(os.path.join(args.artifacts, "width-%d.png" % width))
        driver.set_window_size(1400, 2400)

        # The print view: the verdict, the circuit, the table and the picture, without the form
        # and its buttons, on one page of A4.
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        shown_in_print = {what: driver.find_element(By.CSS_SELECTOR, css).is_displayed() for what, css in (
            ("verdict", "#status"), ("circuit", "#elements"), ("table", "#table"), ("picture", "#svg svg"),
            ("form", "#form"), ("buttons", "#save-spice"))}
        driver.save_screenshot(os.path.join(args.artifacts, "print.png"))
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        pages = printed_pages(driver, args.artifacts, "print")
        check(all(shown_in_print[k] for k in ("verdict", "circuit", "table", "picture"))
              and not shown_in_print["form"] and not shown_in_print["buttons"] and set(pages.values()) == {1},
              "printed: %s, on %s page(s)" % (shown_in_print, pages))
        # Also with a warning (the third order taken as the remedy), with the criteria of nine
        # harmonics beside the circuit, and with a series (the standard-value circuit, the one
        # built, beside the nominal one; with tolerances its yield too): one page of A4 and of
        # Letter, the verdict, the circuit, the table and the picture in it.
        warned = "f1=7M&q=150&c1d=1n&rt=12.5&rh=50&ki2d=0.02&b=1.1"
        printed = [("print-warning", warned, (), ()),
                   ("print-harmonics", "f1=1M&q=100&c1d=5n&rt=50&rh=200&ki2d=0.01&b=1.1&order=3&harmonics=40dB", (), ())]
        if driver.execute_script("return window.nkPage.standardSupported"):
            printed += [("print-series", warned + "&series_c=E12&series_l=E12", ("#standard-elements", "#svg-nominal svg"), ()),
                        ("print-yield", warned + "&series_c=E12&series_l=E12&tol_c=2&tol_l=5",
                         ("#standard-elements", "#svg-nominal svg", "#yield-figure"), ("#yield table",))]
        # The yield prints as its one line, its percentiles left to the screen.
        for name, link, also, left_out in printed:
            driver.get(url + "?" + link)
            settle(driver, 20)
            listed = driver.execute_script(
                "return [document.querySelectorAll('#warnings li:not(.note)').length,"
                " document.querySelectorAll('#criteria li').length]")
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            hidden = [css for css in ("#status", "#elements", "#table", "#svg svg") + also
                      if not driver.find_element(By.CSS_SELECTOR, css).is_displayed()]
            hidden += ["%s shown" % css for css in left_out if driver.find_element(By.CSS_SELECTOR, css).is_displayed()]
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
            pages = printed_pages(driver, args.artifacts, name)
            check(listed[0 if name != "print-harmonics" else 1] > (0 if name != "print-harmonics" else 8)
                  and not hidden and set(pages.values()) == {1},
                  "%s (%d warnings, %d criteria listed, not as printed: %s): on %s page(s)"
                  % (link, listed[0], listed[1], hidden or "none", pages))

        # Dark mode: the page follows prefers-color-scheme; its text, statuses and messages stay
        # legible (contrast 4.5 or more against the background).
        light = colours(driver)
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        dark = colours(driver)
        driver.save_screenshot(os.path.join(args.artifacts, "dark.png"))
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        for scheme, c in (("light", light), ("dark", dark)):
            low = {k: round(contrast(v, c["background"]), 2) for k, v in c.items() if k != "background"}
            check(all(x >= 4.5 for x in low.values()), "%s: the contrast of text against the background %s" % (scheme, low))
        check(luminance(dark["background"]) < 0.05 < luminance(light["background"]) and dark["text"] != light["text"],
              "dark mode darkens the background (%s, light %s)" % (dark["background"], light["background"]))

        # A link to a run of 2,097,152 samples: the samples computed once for the state, off the
        # page's thread (its longest task measured); a save, or leaving a field unchanged, runs
        # nothing again.
        if driver.execute_script("return window.nkPage.standardSupported"):
            large = {**WORKED, **WORKED_CHOICES, **YIELD_FORM, "samples": "2097152"}
            driver.get(url + "?" + "&".join("%s=%s" % kv for kv in large.items()))
            settle(driver, 300)
            runs = driver.execute_script("return window.nkPage.runs")
            driver.find_element(By.ID, "save-json").click()
            driver.execute_script("document.getElementById('f1').dispatchEvent(new Event('change', {bubbles: true}))")
            settle(driver, 60)
            longest = driver.execute_script("return window.nkPage.longestTask")
            first = driver.execute_script("return window.nkPage.timing.first")
            timing["large_run_first_result_ms"] = first["since_navigation_ms"]
            timing["large_run_longest_task_ms"] = longest
            check(runs == 1 and driver.execute_script("return window.nkPage.runs") == 1
                  and driver.find_element(By.ID, "yield-figure").text.find("of 2097152 samples") > 0,
                  "the 2,097,152-sample run is made once for its state (a save and an unchanged field run nothing)")
            print("      the page's longest task with it: %.0f ms" % longest)
            # An edit of it (another seed: a new state, all its samples again): "Computing…"
            # shows once the answer takes 200 ms and goes with the answer, and the page's thread
            # has no task of 200 ms or more meanwhile (the workers compute the samples).
            driver.execute_script(
                "window.busyShown = []; const b = document.getElementById('busy');"
                "new MutationObserver(() => window.busyShown.push([performance.now(), b.hidden]))"
                ".observe(b, {attributes: true});"
                "window.nkPage.longestTask = 0; window.editAt = performance.now();"
                "const s = document.getElementById('seed'); s.value = '4242';"
                "s.dispatchEvent(new Event('input', {bubbles: true}));")
            settle(driver, 300)
            busy = driver.execute_script(
                "const e = window.nkPage.timing.edits; return {log: window.busyShown.map(([t, h]) => [t - window.editAt, h]),"
                " took: e[e.length - 1].total_ms, hidden: document.getElementById('busy').hidden,"
                " longest: window.nkPage.longestTask};")
            timing["large_edit_ms"] = busy["took"]
            timing["large_edit_longest_task_ms"] = busy["longest"]
            shown_at = [t for t, hidden in busy["log"] if not hidden]
            check(busy["took"] > 200 and len(shown_at) == 1 and shown_at[0] >= 195 and busy["hidden"]
                  and busy["log"][-1][1] and busy["longest"] < 200,
                  "the %.0f ms answer shows Computing… at %s ms and hides it after; the page's longest task %.0f ms"
                  % (busy["took"], [round(t) for t in shown_at], busy["longest"]))
            # The long-task timing itself: a task of 250 ms on the page's thread is seen.
            driver.execute_script("setTimeout(() => { const t = performance.now(); while (performance.now() - t < 250) {} }, 0)")
            try:
                WebDriverWait(driver, 5).until(lambda d: d.execute_script("return window.nkPage.longestTask >= 240"))
                seen = True
            except TimeoutException:
                seen = False
            check(seen, "a task of 250 ms on the page's thread is seen by its long-task timing")

        # The search: a task that the given C1D cannot meet (third order, KI2D not reached at
        # C1D = 1 nF); the ranked list, its first candidate meeting, and a click on it designs it.
        hard = {"f1": "7M", "q": "150", "c1d": "1n", "rt": "12.5", "rh": "50", "ki2d": "0.01", "b": "1.1"}
        driver.get(url + "?" + "&".join("%s=%s" % kv for kv in hard.items()))
        settle(driver)
        check(driver.find_element(By.ID, "status").get_attribute("class") == "status error",
              "the given C1D of 1 nF gives no design")
        # The C1D that would meet, as nkdesign's text says it (with its unit).
        text_report = subprocess.run([reference.nkdesign] + Reference.options(hard, {}), capture_output=True, text=True).stdout
        met_with = [l.strip() for l in text_report.splitlines() if l.strip().startswith("Met with C1D")]
        check(len(met_with) == 1 and (met_with[0] + ".") in driver.find_element(By.ID, "status").text,
              "the status says %r as nkdesign does: %r" % (met_with, driver.find_element(By.ID, "status").text))
        driver.find_element(By.ID, "search").click()
        WebDriverWait(driver, 20).until(lambda d: d.find_elements(By.ID, "candidate-1"))
        ranked = [json.loads(l) for l in subprocess.run(
            [reference.nkdesign, "--format", "json", "--search", "--c1d-range", "1e-10:1e-08"]
            + Reference.options(hard, {}), capture_output=True, check=True).stdout.splitlines()]
        rows = driver.find_elements(By.CSS_SELECTOR, "#candidates tr[id^='candidate-']")
        first = driver.find_element(By.ID, "candidate-1")
        check(len(rows) == len(ranked) == 5 and ranked[0]["meets"]
              and first.find_elements(By.TAG_NAME, "td")[1].text == "yes",
              "the search over a decade either side of C1D ranks 5 candidates, the first meeting")
        first.click()
        settle(driver)
        shown = json.loads(driver.execute_script("return window.nkPage.last.json"))
        status_element = driver.find_element(By.ID, "status")
        check(single(float(driver.find_element(By.ID, "c1d").get_attribute("value"))) == single(ranked[0]["choices"]["C1D"])
              and driver.find_element(By.ID, "order").get_attribute("value") == "3"
              and status_element.get_attribute("class") == "status meets"
              and shown["variant"] == ranked[0]["choices"]["variant"]
              and driver.find_elements(By.ID, "candidate-1"),
              "a click on the first candidate puts its C1D and order in the form, which designs it, green: %s"
              % status_element.text)
        # Its files are named after the design: F1, RT and RH, the ohms as on a resistor.
        driver.find_element(By.ID, "save-spice").click()
        check(downloaded(downloads, "nk-7MHz-12R5-50R.cir") is not None,
              "the SPICE deck of 7 MHz, 12.5 ohm into 50 ohm is saved as nk-7MHz-12R5-50R.cir: %s" % os.listdir(downloads))

        # With a series, a candidate is one variant and one combination of standard neighbours:
        # the list names them, and a click puts exactly them in the form (the variant menu and
        # the neighbours field), so the circuit designed is the one ranked. Against nkdesign run
        # with the candidate's own options: the same standard-value circuit, whose KPD is the
        # efficiency the list ranked it by.
        if driver.execute_script("return window.nkPage.standardSupported"):
            task = {"f1": "7M", "q": "150", "c1d": "1n", "rt": "12.5", "rh": "50", "ki2d": "0.02", "b": "1.1",
                    "harmonics": "30dB"}
            driver.get(url + "?" + "&".join("%s=%s" % kv for kv in task.items())
                       + "&series_c=E12&series_l=E12&power=100")
            settle(driver, 20)
            driver.find_element(By.ID, "search").click()
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "candidate-3"))
            ranked = [json.loads(l) for l in subprocess.run(
                [reference.nkdesign, "--format", "json", "--search", "--c1d-range", "1e-10:1e-08", "--series", "E12"]
                + Reference.options(task, {}), capture_output=True).stdout.splitlines()]
            for c in ranked[:3]:
                rank, choices = c["rank"], c["choices"]
                row_text = driver.find_element(By.ID, "candidate-%d" % rank).text
                sides = " ".join("%s %s" % kv for kv in choices["standard"]["neighbours"].items())
                button = driver.find_element(By.CSS_SELECTOR, "#candidate-%d button" % rank)
                label = button.get_attribute("aria-label")
                if rank == 2:
                    button.send_keys(Keys.ENTER)  # the row's button, from the keyboard
                else:
                    driver.find_element(By.ID, "candidate-%d" % rank).click()
                settle(driver, 20)
                shown = json.loads(driver.execute_script("return window.nkPage.last.json"))
                want = json.loads(subprocess.run(
                    [reference.nkdesign, "--format", "json", "--power", "100"] + Reference.options(task, {})
                    + choices["options"].split(), capture_output=True).stdout)
                check(label.startswith("Design candidate %d: meets" % rank) and sides in label
                      and ("%.5g %%" % (100 * c["objective"]["value"])) in label,
                      "candidate %d's button is named for what it designs: %r" % (rank, label))
                check(sides in row_text and ("variant %d" % choices["variant"]) in row_text
                      and shown["variant"] == want["variant"] == choices["variant"]
                      and shown["standard"] == want["standard"]
                      and single(shown["standard"]["KPD"]) == single(c["objective"]["value"])
                      and driver.find_element(By.ID, "variant").get_attribute("value") == str(choices["variant"])
                      and not driver.find_element(By.ID, "best").is_selected()
                      and driver.find_elements(By.ID, "candidate-1"),
                      "candidate %d (%s): the list names its neighbours, and a click designs its circuit, KPD %r as ranked %r"
                      % (rank, choices["options"], shown["standard"]["KPD"], c["objective"]["value"]))
            check(driver.find_element(By.ID, "table-heading").text == "Table, nominal values (as designed)",
                  "with a series, the table's heading says it is the nominal circuit's")
            # Both choices go into the link and come back from it.
            query = driver.execute_script("return window.nkPage.query")
            driver.get(url + "?" + query)
            settle(driver, 20)
            check(json.loads(driver.execute_script("return window.nkPage.last.json"))["standard"] == want["standard"]
                  and driver.find_element(By.ID, "neighbours").get_attribute("value")
                  == ",".join("%s=%s" % kv for kv in ranked[2]["choices"]["standard"]["neighbours"].items()),
                  "the variant and the neighbours in the link give the same circuit: %s" % query)

        # The search box's fields go into the link and come back from it (not into the design's
        # query: no design is run for them).
        for field, value in (("c1d_range", "1n:3n"), ("top", "3")):
            type_into(driver, field, value)
        type_into(driver, "objective", "margin")
        settle(driver)
        link = driver.find_element(By.ID, "link").get_attribute("href")
        driver.get(link)
        settle(driver, 20)
        check([driver.find_element(By.ID, f).get_attribute("value") for f in ("c1d_range", "objective", "top")]
              == ["1n:3n", "margin", "3"] and "c1d_range=1n%3A3n" in link and "objective=margin" in link,
              "the search box's range, objective and count are in the link and back: %s" % link)

        # Each message once, at its field, in plain words: a tolerance field's value that is not
        # one; the yield objective without a tolerance; more samples than the page takes.
        type_into(driver, "tol_l", "x")
        settle(driver)
        said = driver.execute_script("return [document.getElementById('msg-tolerance').textContent,"
                                     " document.body.innerText.split('is not a percentage').length - 1]")
        check(said == ['L tolerance: "x" is not a percentage', 1]
              and "bad" in driver.find_element(By.ID, "tol_l").get_attribute("class").split(),
              "L tolerance x is said once, in the field's terms: %r" % said)
        type_into(driver, "tol_l", "")
        type_into(driver, "objective", "yield")
        settle(driver)
        driver.find_element(By.ID, "search").click()
        WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "msg-objective").text)
        said = driver.execute_script("const m = document.getElementById('msg-objective').textContent;"
                                     "return [m, document.body.innerText.split(m).length - 1]")
        check(said[1] == 1 and "tolerance" in said[0] and "--" not in said[0],
              "the yield objective without a tolerance is said once, at the objective: %r" % said)
        type_into(driver, "tol_l", "5")
        type_into(driver, "samples", "2097153")
        settle(driver)
        said = driver.find_element(By.ID, "msg-samples").text
        check("2097152" in said and "nkdesign" not in said and "--" not in said,
              "more samples than the page takes, at its field in the page's words: %r" % said)
        type_into(driver, "samples", "")
        type_into(driver, "tol_l", "")
        type_into(driver, "objective", "efficiency")
        settle(driver)

        # A long search (standard values of E192, ranked by the yield of 200,000 samples, over
        # twelve decades of C1D: seconds) can be cancelled: Search disabled meanwhile, Cancel
        # ends it (its worker terminated, so nothing of it can be shown later); an edit meanwhile
        # ends it too, of the design or of the search box's own fields (its range, its count, its
        # objective: else the old range's candidates would be shown); a search after either runs
        # (in a fresh worker).
        if driver.execute_script("return window.nkPage.standardSupported"):
            long_search = {**hard, "series_c": "E192", "series_l": "E192", "tol_c": "2", "tol_l": "5",
                           "samples": "200000", "c1d_range": "1p:1", "objective": "yield"}
            for end, field, value in (("cancel", None, None), ("edit", "rh", "51"), ("range", "c1d_range", "1n:10n"),
                                      ("count", "top", "3"), ("objective", "objective", "margin")):
                driver.get(url + "?" + "&".join("%s=%s" % kv for kv in long_search.items()))
                settle(driver, 20)
                driver.find_element(By.ID, "search").click()
                time.sleep(0.5)
                driver.execute_script("window.searchWorkerBefore = window.nkPage.searchWorker.worker")
                running = [not driver.find_element(By.ID, "search").is_enabled(),
                           driver.find_element(By.ID, "cancel-search").is_displayed()]
                if end == "cancel":
                    driver.find_element(By.ID, "cancel-search").click()
                else:
                    type_into(driver, field, value)
                    settle(driver)
                time.sleep(0.3)
                ended = [driver.find_element(By.ID, "search").is_enabled(),
                         not driver.find_element(By.ID, "cancel-search").is_displayed(),
                         driver.find_element(By.ID, "search-status").text]
                time.sleep(2)
                stale = driver.find_elements(By.ID, "candidate-1") or driver.execute_script(
                    "return window.nkPage.searchWorker.worker === window.searchWorkerBefore")
                check(all(running) and ended[:2] == [True, True] and not stale,
                      "a long search ended by %s: Search disabled and Cancel shown while it ran %s, then %s, "
                      "no candidate shown later" % (end, running, ended))
            type_into(driver, "c1d_range", "")
            type_into(driver, "top", "")
            type_into(driver, "samples", "")
            type_into(driver, "objective", "efficiency")
            for name in ("series_c", "series_l"):
                type_into(driver, name, "none")
            type_into(driver, "tol_c", "")
            type_into(driver, "tol_l", "")
            type_into(driver, "rh", hard["rh"])
            settle(driver)
            driver.find_element(By.ID, "search").click()
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "candidate-1"))
            check(driver.find_element(By.ID, "search").is_enabled(), "a search after them runs, in a fresh worker")

        # A bad range is marked at its own field, with nkdesign's message in the page's words.
        type_into(driver, "c1d_range", "abc")
        driver.find_element(By.ID, "search").click()
        WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "msg-c1d_range").text)
        check(driver.find_element(By.ID, "msg-c1d_range").text == '"abc" is not LO:HI'
              and driver.find_element(By.ID, "c1d_range").get_attribute("aria-invalid") == "true"
              and not driver.find_elements(By.ID, "candidate-1"),
              "a bad C1D range is marked at its field: %r" % driver.find_element(By.ID, "msg-c1d_range").text)

        # The page's files, compressed as a server would send them.
        timing["page_files_gzip_bytes"] = sum(
            len(gzip.compress(open(os.path.join(args.page, f), "rb").read(), 9))
            for f in os.listdir(args.page) if f.split(".")[-1] in ("html", "js", "css", "wasm"))

        # Without JavaScript, the page says what it needs.
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        driver.get(url)
        shown_without = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "p.load-error") if e.is_displayed()]
        driver.save_screenshot(os.path.join(args.artifacts, "noscript.png"))
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
        check(len(shown_without) == 1 and "needs JavaScript and WebAssembly" in shown_without[0],
              "without JavaScript the page says what it needs: %r" % shown_without)

        # Opened as a file, the page says why it cannot work.
        driver.get("file://" + os.path.abspath(os.path.join(args.page, "index.html")))
        WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.loadError === '1'"))
        box = driver.find_element(By.ID, "load-error")
        check(box.is_displayed() and "file://" in box.text, "file:// shows its message: %r" % box.text)
        driver.save_screenshot(os.path.join(args.artifacts, "file.png"))
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(downloads, ignore_errors=True)

    with open(os.path.join(args.artifacts, "timing.json"), "w") as f:
        json.dump(timing, f, indent=2)
    for k, v in timing.items():
        print("measured %s: %s" % (k, round(v, 2) if isinstance(v, float) else v))
    print("artifacts in", args.artifacts)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
