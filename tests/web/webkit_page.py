"""One look at the page in WebKit (engines.test.mjs runs it): WebKitWebDriver
drives the MiniBrowser shipped with libwebkit2gtk-4.1, through Debian's
python3-selenium, on the X display in $DISPLAY. Reads a JSON request on
stdin ({url, window: [width, height], idle, scripts}) and, once the page is
idle, runs each script in turn and takes a screenshot after it; writes
[{result, png}] (the PNG as base64), as JSON."""

import json
import sys
import time

from selenium import webdriver

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def wait(driver, script):
    deadline = time.monotonic() + 10
    while not driver.execute_script(script):
        if time.monotonic() > deadline:
            raise TimeoutError(script)
        time.sleep(0.02)


def main():
    request = json.load(sys.stdin)
    capabilities = {"webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", desired_capabilities=capabilities)
    try:
        width, height = request["window"]
        driver.set_window_rect(0, 0, width, height)
        driver.get(request["url"])
        wait(driver, request["idle"])
        looks = []
        for script in request["scripts"]:
            result = driver.execute_script(script)
            time.sleep(0.3)  # painted
            looks.append({"result": result, "png": driver.get_screenshot_as_base64()})
        json.dump(looks, sys.stdout)
    finally:
        driver.quit()


main()
