"""What the WebKit runs share (webkit_reading.py, webkit_page.py):
WebKitWebDriver driving the MiniBrowser shipped with libwebkit2gtk-4.1,
through Debian's python3-selenium, on the X display in $DISPLAY."""

import time

from selenium import webdriver

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def start():
    capabilities = {"webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}
    return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", desired_capabilities=capabilities)


def wait(driver, script, *args):
    """Until the page script returns true, for up to 10 s."""
    deadline = time.monotonic() + 10
    while not driver.execute_script(script, *args):
        if time.monotonic() > deadline:
            raise TimeoutError(script)
        time.sleep(0.02)
