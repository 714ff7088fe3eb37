"""Screenshots of the advisor's page as a player first sees it, in headless
Chromium: the first screen at each size, and the whole page.

    .venv/bin/python tools/advisor_screenshot.py OUT_DIR [--size 1440x900] [--size 1280x720]

Writes OUT_DIR/advisor-<width>x<height>.png and OUT_DIR/advisor-<width>-whole.png.
"""

import argparse
import re
import shutil
import signal
import subprocess
import sys
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

READY = """
return ['p_goal', 'series.p_ahead', 'frontier.p_goal', 'unit.p_goal'].every(
  (name) => document.querySelector(`[data-figure="${name}"][data-value]`));
"""


def size(text):
    width, height = text.split("x")
    return int(width), int(height)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out", type=Path)
    parser.add_argument("--size", type=size, action="append")
    args = parser.parse_args()
    sizes = args.size or [(1440, 900), (1280, 720)]
    args.out.mkdir(parents=True, exist_ok=True)
    server = subprocess.Popen(
        [sys.executable, "-m", "vantorix_analysis", "serve", "--port", "0", "--no-browser"],
        stdout=subprocess.PIPE,
        text=True,
    )
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars"):
        options.add_argument(argument)
    driver = webdriver.Chrome(
        service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options
    )
    try:
        url = re.search(r"http://\S+/", server.stdout.readline()).group(0)
        for width, height in sizes:
            driver.set_window_size(width, height)
            driver.get(url)
            WebDriverWait(driver, 120).until(lambda d: d.execute_script(READY))
            # Plotly lays a chart out again once its box has its size.
            driver.execute_script("window.dispatchEvent(new Event('resize'))")
            WebDriverWait(driver, 30).until(
                lambda d: d.execute_script("return !document.querySelector('.plotly .loading')")
            )
            first = args.out / f"advisor-{width}x{height}.png"
            shot(driver, width, height, first)
            whole = driver.execute_script("return document.documentElement.scrollHeight")
            shot(driver, width, whole, args.out / f"advisor-{width}-whole.png")
            print(first)
    finally:
        driver.quit()
        server.send_signal(signal.SIGINT)
        server.wait(timeout=60)


def shot(driver, width, height, path):
    # The window's inner size, so that the picture is the viewport asked for.
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    outer = driver.get_window_size()
    driver.set_window_size(width + outer["width"] - inner[0], height + outer["height"] - inner[1])
    driver.execute_script("window.dispatchEvent(new Event('resize'))")
    driver.execute_async_script("requestAnimationFrame(() => setTimeout(arguments[0], 300))")
    driver.save_screenshot(str(path))


if __name__ == "__main__":
    main()
