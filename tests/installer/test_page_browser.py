"""The stand-in page with the strategy installed, in headless Chromium: the range and
switch choices show, hide, empty and become required as the user picks."""

import os
import shutil
import sys
from pathlib import Path

import pytest

from support.paths import HOST

sys.path.insert(0, str(HOST))
from install_page import install_into_copy  # noqa: E402

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

pytestmark = pytest.mark.skipif(
    not (Path(CHROMIUM).exists() and Path(CHROMEDRIVER).exists()),
    reason="needs Debian's chromium and chromium-driver (tools/system_deps.sh)",
)


@pytest.fixture(scope="module")
def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The browser gets none of a sanitizer run's preloads.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONMALLOC")}
    driver = webdriver.Chrome(
        service=Service(executable_path=CHROMEDRIVER, env=env), options=options
    )
    yield driver
    driver.quit()


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    return install_into_copy(tmp_path_factory.mktemp("page"))


class Page:
    def __init__(self, driver, folder):
        driver.get((folder / "index.html").as_uri())
        self.driver = driver
        assert [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"] == []

    def element(self, element_id):
        from selenium.webdriver.common.by import By

        return self.driver.find_element(By.ID, element_id)

    def choose(self, select_id, value):
        from selenium.webdriver.support.ui import Select

        Select(self.element(select_id)).select_by_value(value)

    def shown(self, element_id):
        return self.element(element_id).is_displayed()

    def required(self, element_id):
        return self.element(element_id).get_attribute("required") is not None

    def value(self, element_id):
        return self.element(element_id).get_property("value")

    def valid(self):
        return self.driver.execute_script(
            "return document.getElementById('strategy_form').checkValidity();"
        )


@pytest.fixture
def page(browser, installed):
    return Page(browser, installed)


RANGE, SWITCH = "option_menu_vantorix_your_range", "option_menu_vantorix_your_switch"
RANGE_BLOCK, SWITCH_BLOCK = "Vantorix_container", "Vantorix_switch_container"


def test_the_strategy_is_offered_once_and_its_choices_start_hidden(page):
    options = page.driver.execute_script(
        "return [...document.getElementById('option_menu_strategy').options]"
        ".map(o => o.value + ':' + o.text);"
    )
    assert options == [
        ":Select a strategy:",
        "Tressel:Tressel",
        "Pellworth:Pellworth",
        "Orvaline:Orvaline",
        "Vantorix:Vantorix",
    ]
    assert not page.shown(RANGE_BLOCK) and not page.shown(SWITCH_BLOCK)


def test_choosing_the_strategy_shows_the_range_and_makes_it_required(page):
    page.choose("option_menu_strategy", "Vantorix")
    assert page.shown(RANGE_BLOCK) and page.required(RANGE)
    assert not page.shown(SWITCH_BLOCK)
    assert not page.valid()
    page.choose(RANGE, "low")
    assert page.valid()


@pytest.mark.parametrize("range_choice", ["low", "high"])
def test_a_half_shows_the_switch_and_ftw_hides_and_empties_it(page, range_choice):
    page.choose("option_menu_strategy", "Vantorix")
    page.choose(RANGE, range_choice)
    assert page.shown(SWITCH_BLOCK) and not page.required(SWITCH)
    page.choose(SWITCH, "Yes")
    page.choose(RANGE, "FTW")
    assert not page.shown(SWITCH_BLOCK)
    assert page.value(SWITCH) == ""
    assert page.shown(RANGE_BLOCK)


def test_another_strategy_hides_both_without_emptying_them(page):
    page.choose("option_menu_strategy", "Vantorix")
    page.choose(RANGE, "high")
    page.choose(SWITCH, "No")
    page.choose("option_menu_strategy", "Pellworth")
    assert not page.shown(RANGE_BLOCK) and not page.shown(SWITCH_BLOCK)
    assert not page.required(RANGE) and not page.required(SWITCH)
    assert (page.value(RANGE), page.value(SWITCH)) == ("high", "No")
    assert page.shown("chasePellworth_container")  # the host's own script still works


def test_the_settings_record_carries_the_choices_under_the_select_names(page):
    page.choose("option_menu_strategy", "Vantorix")
    page.choose(RANGE, "low")
    page.choose(SWITCH, "Yes")
    page.element("start_button").click()
    record = page.driver.execute_script(
        "return JSON.parse(document.getElementById('form_data').textContent);"
    )
    assert record["option_menu_strategy"] == "Vantorix"
    assert (record[RANGE], record[SWITCH]) == ("low", "Yes")
