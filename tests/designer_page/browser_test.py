#!/usr/bin/env python3
"""The designer page in headless Chromium: the palette, a form with components
added and deleted, the inspector with a refused metacharacter, events bound to
the form's handlers, a form saved and loaded again, a live search with its
highlighted match and trace, and a long search stopped from the page.
Screenshots go to --artefacts.  Exit 77 (skipped) without Chromium, its driver
or Selenium."""
import os
import shutil
import sys
import tempfile
import time

from designer_server import DesignerServer, make_sparse, tool_arguments

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"


def skip(reason):
    print("designer_page_browser skipped: " + reason)
    sys.exit(77)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    skip("python3-selenium is not installed")


class Page:
    def __init__(self, driver, artefacts):
        self.driver = driver
        self.artefacts = artefacts
        # A check that meets an element the inspector replaced while it looked
        # is asked again, as one that finds nothing yet is.
        self.wait = WebDriverWait(
            driver, 30,
            ignored_exceptions=(NoSuchElementException, StaleElementReferenceException))

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def all(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def until(self, what, check):
        try:
            return self.wait.until(lambda _: check())
        except Exception as e:
            self.shot("failure")
            raise AssertionError("waited in vain for " + what) from e

    def shot(self, name):
        path = os.path.join(self.artefacts, name + ".png")
        self.driver.save_screenshot(path)
        return path

    def row(self, path):
        return self.find('#inspector tr[data-path="%s"]' % path)

    def settled(self, action):
        """Runs `action` on fresh elements, again if the inspector re-rendered under it."""
        for _ in range(20):
            try:
                return action()
            except StaleElementReferenceException:
                time.sleep(0.1)
        return action()

    def set_text(self, path, value):
        def edit():
            field = self.row(path).find_element(By.CSS_SELECTOR, "input.prop-input")
            # Selected and typed over, as a person does (clear() would commit an empty value).
            field.send_keys(Keys.CONTROL, "a")
            field.send_keys(value, Keys.ENTER)
        self.settled(edit)

    def choose(self, path, handler):
        self.settled(lambda: Select(self.row(path).find_element(By.CSS_SELECTOR, "select"))
                     .select_by_value(handler))

    # Read in one script call, so that a re-rendering page cannot leave stale references.
    def form_text(self):
        return self.driver.execute_script("return document.getElementById('form-text').textContent")

    def form_names(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#form-surface .form-component')]"
            ".map(e => e.dataset.name)")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(page, folder):
    # The palette: the registry's page with the component's bitmap from the module.
    page.until("the palette", lambda: page.all(".palette-item"))
    tabs = [t.text for t in page.all(".palette-tab")]
    check(tabs == ["Extras"], "palette tabs %r" % tabs)
    icon = page.find('.palette-item[data-class="TRegularExpression"] img')
    page.until("the palette bitmap", lambda: page.driver.execute_script(
        "return arguments[0].complete && arguments[0].naturalWidth", icon) == 24)

    # A form with several components, named as a designer names them; one deleted.
    item = page.find('.palette-item[data-class="TRegularExpression"]')
    item.click()
    page.until("RegularExpression1", lambda: page.form_names() == ["RegularExpression1"])
    item.click()
    page.until("RegularExpression2",
               lambda: page.form_names() == ["RegularExpression1", "RegularExpression2"])
    page.find('.form-component[data-name="RegularExpression1"]').click()
    page.until("RegularExpression1 selected",
               lambda: "RegularExpression1" in page.find("#inspector-title").text)
    page.find('.form-component[data-name="RegularExpression2"]').click()
    page.until("RegularExpression2 selected",
               lambda: "RegularExpression2" in page.find("#inspector-title").text)
    page.find("#delete-component").click()
    page.until("RegularExpression2 deleted", lambda: page.form_names() == ["RegularExpression1"])
    page.find('.form-component[data-name="RegularExpression1"]').click()
    page.until("the inspector", lambda: "RegularExpression1" in page.find("#inspector-title").text)

    # Every published property in declaration order, the set's ten characters expanded.
    paths = page.driver.execute_script(
        "return [...document.querySelectorAll('#inspector tbody tr')].map(r => r.dataset.path)")
    meta = ["AnyChar", "CharSetClose", "CharSetComplement", "CharSetOpen", "CharSetRange",
            "EndOfLine", "QuoteChar", "Repeat0OrMoreTimes", "Repeat1OrMoreTimes", "StartOfLine"]
    expected = (["Name", "Tag", "CaseSensitive", "MetaCharacters"] +
                ["MetaCharacters." + m for m in meta] +
                ["RegularExpression", "OnBuildTokenList", "OnProgress"])
    check(paths == expected, "inspector rows %r" % paths)
    # The inspector may render again just after the page loads: asked until it holds.
    page.until("CaseSensitive False shown as the default",
               lambda: page.row("CaseSensitive").find_elements(By.CSS_SELECTOR, ".default-badge"))

    page.set_text("RegularExpression", "a+b")
    page.until("the pattern in the form text",
               lambda: "RegularExpression = 'a+b'" in page.form_text())
    page.until("a set pattern no longer shown as the default",
               lambda: not page.row("RegularExpression").find_elements(By.CSS_SELECTOR,
                                                                       ".default-badge"))
    page.shot("palette")

    # A metacharacter already in use: the component's own message at the field, nothing changed.
    before = page.form_text()
    page.set_text("MetaCharacters.QuoteChar", "*")
    error = page.until("the refusal", lambda: [e.text for e in page.row("MetaCharacters.QuoteChar")
                                               .find_elements(By.CSS_SELECTOR, ".prop-error")])
    check(error[0] == "MetaCharacter '*' is already in use", "message %r" % error[0])
    page.shot("inspector-error")
    check(page.form_text() == before, "the refused edit changed the form")

    # Events bound by name to the form's handlers: the start anchor makes «xaab» fail.
    page.choose("OnBuildTokenList", "AddStartAnchor")
    page.until("OnBuildTokenList in the form text",
               lambda: "OnBuildTokenList = AddStartAnchor" in page.form_text())
    page.choose("OnProgress", "ShowProgress")
    page.until("OnProgress in the form text",
               lambda: "OnProgress = ShowProgress" in page.form_text())

    def search_text(text):
        Select(page.find("#search-file")).select_by_value("")
        page.find("#search-text").clear()
        page.find("#search-text").send_keys(text)
        page.until("Search enabled", lambda: page.find("#search-run").is_enabled())
        page.find("#search-run").click()
        page.until("a result", lambda: page.all("#match-position"))
        page.until("the search to end", lambda: page.find("#search-run").is_enabled())
        return page.find("#match-position").text

    check(search_text("xaab") == "0", "the start anchor was not added")
    page.choose("OnBuildTokenList", "")
    page.until("OnBuildTokenList cleared",
               lambda: "OnBuildTokenList" not in page.form_text())

    # Saved, emptied, loaded again.
    page.find("#form-file").send_keys("form1.rxform")
    page.find("#save-form").click()
    page.until("the saved file", lambda: os.path.exists(os.path.join(folder, "form1.rxform")))
    saved = open(os.path.join(folder, "form1.rxform")).read()
    page.find("#new-form").click()
    page.until("an empty form", lambda: page.form_names() == [])
    page.find("#load-form").click()
    page.until("the loaded form", lambda: page.form_names() == ["RegularExpression1"])
    page.until("the loaded form text", lambda: page.form_text().strip() == saved.strip())
    page.until("the loaded pattern", lambda: page.row("RegularExpression")
               .find_element(By.CSS_SELECTOR, "input").get_attribute("value") == "a+b")

    # A live search: the position, the highlighted match, the bar and the trace.
    check(search_text("say xaab!") == "6", "position of a+b in 'say xaab!'")
    mark = page.find("#search-result mark.match")
    check(mark.text == "aab", "highlighted %r" % mark.text)
    pre = page.find("#search-result pre").text
    check(pre == "say xaab!", "excerpt %r" % pre)
    trace = [li.text for li in page.all("#trace li")]
    check(trace[0] == "Start 0" and trace[-1] == "Finish 66" and len(trace) == 8,
          "trace %r" % trace)
    width = page.driver.execute_script(
        "return getComputedStyle(document.getElementById('progress-bar')).width")
    check(width != "0px", "the progress bar is empty")
    page.shot("live-search")

    # A long search of a file, stopped from the page: the handler refuses the next report.
    page.find("#search-text").clear()
    page.set_text("RegularExpression", "x")
    page.until("pattern x", lambda: "RegularExpression = 'x'" in page.form_text())
    Select(page.find("#search-file")).select_by_value("big.bin")
    page.find("#search-run").click()
    page.until("progress", lambda: " reports" in page.find("#progress-label").text)
    page.until("some percent done", lambda: page.driver.execute_script(
        "return parseFloat(document.getElementById('progress-bar').style.width) >= 2"))
    page.until("Stop enabled", lambda: page.find("#search-stop").is_enabled())
    page.shot("long-search-running")
    page.find("#search-stop").click()
    page.until("the stopped search", lambda: page.all("#match-position"))
    label = page.find("#progress-label").text
    check("stopped by Stop" in label, "label %r" % label)
    percent = int(label.split(": ")[1].split(" ")[1])
    check(percent < 100, "the search ran to its end: %r" % label)
    check(page.find("#match-position").text == "0", "a stopped search reported a match")
    check(not page.all("#trace li"), "a 4 GiB search listed its reports")
    page.shot("long-search-stopped")


def main():
    args = tool_arguments(__doc__).parse_args()
    if not os.path.exists(CHROMIUM):
        skip("chromium is not installed")
    if not os.path.exists(DRIVER):
        skip("chromium-driver is not installed")
    artefacts = args.artefacts or tempfile.mkdtemp()
    os.makedirs(artefacts, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "forms")
        profile = os.path.join(scratch, "profile")
        os.mkdir(folder)
        make_sparse(os.path.join(folder, "big.bin"), 4 << 30)
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("a note to search\n")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1440,1150",
                     "--user-data-dir=" + profile):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        with DesignerServer(args.designer, args.package, folder) as server:
            driver = webdriver.Chrome(service=Service(DRIVER), options=options)
            try:
                driver.get(server.url)
                run(Page(driver, artefacts), folder)
            finally:
                driver.quit()
            code, _, err = server.stop()
            check(code == 0, "rxdesigner serve ended with %d: %s" % (code, err))
    print("designer_page_browser: passed; screenshots in " + artefacts)


if __name__ == "__main__":
    main()
