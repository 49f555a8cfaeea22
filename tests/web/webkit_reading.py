"""The reading in WebKit (engines.test.mjs runs it; the driver is
webkit_driver.py's). Reads a JSON request on
stdin ({url, keys, state, idle}: the keys as KeyboardEvent.key names, and
the page scripts that read its state and tell it is idle) and writes the
page's state before the first key and after each one, as JSON."""

import json
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from webkit_driver import start, wait

KEYS = {"Enter": Keys.ENTER, "Escape": Keys.ESCAPE}


def main():
    request = json.load(sys.stdin)
    driver = start()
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
