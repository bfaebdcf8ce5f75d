#!/usr/bin/python3
"""Key presses on built design pages side by side: each page folder in turn, round after round,
in headless Chromium, at each CPU rate (DevTools' throttling of the page's thread).

  bench/page_keys.py build-wasm/page [OTHER_PAGE ...] [--rounds 4] [--keys 10] [--rates 1,4]
                     [--no-yield]

A round opens the worked example of the third-order synthesis with E24 values and a
10,000-sample yield (the browser test's; without the yield with --no-yield), waits for the
workers, and presses 5 then Backspace in KI2D, each key after a pause, waiting from inside the
page for the frame after its result (as web/test/browser_test.py does). Prints, for each page
and rate, the median and the greatest time from the key's event to that frame, and the medians
of the parts the page measures: the key to the result shown, the engine's wait, the rendering.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "test"))
import browser_test as bt  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

WAIT = ("const [before, done] = arguments;"
        "const wait = () => { const e = window.nkPage.timing.edits;"
        "  if (e.length > before && e[e.length - 1].painted_ms !== undefined && !window.nkPage.pending) done(e[e.length - 1]);"
        "  else setTimeout(wait, 20); };"
        "wait();")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages", nargs="+")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--keys", type=int, default=10)
    parser.add_argument("--rates", default="1,4")
    parser.add_argument("--no-yield", action="store_true")
    args = parser.parse_args()
    rates = [float(r) for r in args.rates.split(",")]
    servers = [bt.serve(page) for page in args.pages]
    driver = bt.browser(os.path.join("/tmp", "page-keys-downloads"))
    state = {**bt.WORKED, **bt.WORKED_CHOICES, **({} if args.no_yield else bt.YIELD_FORM)}
    query = "&".join("%s=%s" % kv for kv in state.items())
    edits = {}
    loads = []
    try:
        for _ in range(args.rounds):
            for k, server in enumerate(servers):
                driver.get("http://127.0.0.1:%d/index.html?%s" % (server.server_address[1], query))
                bt.settle(driver, 30)
                WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                    "const w = window.nkPage.workers || []; return w.length > 0 && w.every((x) => x.ready)"))
                field = driver.find_element(By.ID, "ki2d")
                for key in ("5", Keys.BACKSPACE):  # the first edits, not measured
                    field.send_keys(key)
                    bt.settle(driver, 30)
                for rate in rates:
                    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
                    for i in range(args.keys):
                        time.sleep(0.1)
                        before = driver.execute_script("return window.nkPage.timing.edits.length")
                        field.send_keys("5" if i % 2 == 0 else Keys.BACKSPACE)
                        edits.setdefault((k, rate), []).append(driver.execute_async_script(WAIT, before))
                    driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
                loads.append(os.getloadavg()[0])
    finally:
        driver.quit()
        for server in servers:
            server.shutdown()
    print("load average %.1f-%.1f, %s" % (min(loads), max(loads), "without the yield" if args.no_yield else "10,000-sample yield"))
    for rate in rates:
        for k, page in enumerate(args.pages):
            e = edits[(k, rate)]
            median = lambda key: statistics.median(x[key] for x in e)  # noqa: E731
            print("%g x  %-32s %3d keys: painted median %5.1f ms, greatest %5.1f ms; result %5.1f, engine %5.1f, "
                  "rendering %4.1f ms" % (rate, page, len(e), median("painted_ms"), max(x["painted_ms"] for x in e),
                                          median("since_input_ms"), median("engine_ms"), median("render_ms")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
