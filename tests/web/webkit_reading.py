"""The reading in WebKit (engines.test.mjs runs it): WebKitWebDriver drives
the MiniBrowser shipped with libwebkit2gtk-4.1, through Debian's
python3-selenium, on the X display in $DISPLAY. Reads a JSON request on
stdin ({url, keys, state, idle}: the keys as KeyboardEvent.key names, and
the page scripts that read its state and tell it is idle) and writes the
page's state before the first key and after each one, as JSON."""

import json
import sys
import time

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
KEYS = {"Enter": Keys.ENTER, "Escape": Keys.ESCAPE}


def wait(driver, script, *args):
    deadline = time.monotonic() + 10
    while not driver.execute_script(script, *args):
        if time.monotonic() > deadline:
            raise TimeoutError(script)
        time.sleep(0.02)


def main():
    request = json.load(sys.stdin)
    capabilities = {"webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", desired_capabilities=capabilities)
    try:
        driver.set_window_rect(0, 0, 1600, 1000)
        driver.get(request["url"])
        wait(driver, request["idle"])
        states = [driver.execute_script(request["state"])]
        for key in request["keys"]:
            before = driver.execute_script("return zelvaInput.lastKeyAt")
            ActionChains(driver).send_keys(KEYS.get(key, key)).perform()
            wait(driver, "return zelvaInput.ended || zelvaInput.lastKeyAt > arguments[0]", before)
            wait(driver, request["idle"])
            states.append(driver.execute_script(request["state"]))
        json.dump(states, sys.stdout)
    finally:
        driver.quit()


main()
