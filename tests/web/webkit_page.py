"""One look at the page in WebKit (engines.test.mjs runs it; the driver is
webkit_driver.py's). Reads a JSON request on
stdin ({url, window: [width, height], idle, scripts}) and, once the page is
idle, runs each script in turn and takes a screenshot after it; writes
[{result, png}] (the PNG as base64), as JSON."""

import json
import sys
import time

from webkit_driver import start, wait


def main():
    request = json.load(sys.stdin)
    driver = start()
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
