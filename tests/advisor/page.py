"""The advisor's page as a person uses it in headless Chromium: typing into the
inputs found by their names, clicking, and reading every figure's data-value
once it has come. Waits are for a condition on the page, never for a time."""

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from advisor.served import PATIENCE


def close(text, expected):
    if expected is None:
        return text == "None"
    return text not in (None, "None") and abs(float(text) - expected) <= 1e-12


def selector(figure, **attributes):
    extra = "".join(f'[data-{k.replace("_", "-")}="{v}"]' for k, v in attributes.items())
    return f'[data-figure="{figure}"]{extra}'


class Page:
    def __init__(self, driver, url):
        self.driver = driver
        driver.get(url)
        self.client = self.wait(
            lambda d: d.execute_script("return document.body.dataset.client"), "the page's socket"
        )
        self.wait(lambda d: self.value("p_goal") is not None, "the first figures")

    def wait(self, condition, what):
        # A section drawn anew between two looks replaces the elements looked at.
        return WebDriverWait(
            self.driver,
            PATIENCE,
            poll_frequency=0.02,
            ignored_exceptions=(StaleElementReferenceException,),
        ).until(condition, f"waiting for {what}")

    def field(self, name):
        return self.driver.find_element(By.CSS_SELECTOR, f'[name="{name}"]:not([type="file"])')

    def type(self, name, text):
        """Selects what the input holds and types over it, as a person does."""
        element = self.field(name)
        element.send_keys(Keys.CONTROL, "a")
        element.send_keys(text if text else Keys.BACKSPACE)

    def choose(self, name, option):
        Select(self.field(name)).select_by_value(option)

    def tick(self, name, on):
        element = self.field(name)
        if element.is_selected() != on:
            element.click()

    def figures(self, figure, **attributes):
        return self.driver.find_elements(By.CSS_SELECTOR, selector(figure, **attributes))

    def value(self, figure, **attributes):
        found = self.figures(figure, **attributes)
        return found[0].get_attribute("data-value") if found else None

    def shown(self, figure, **attributes):
        found = self.figures(figure, **attributes)
        return bool(found) and found[0].is_displayed()

    def wait_for(self, figure, expected, **attributes):
        """Until the figure shows the analysis's value."""
        self.wait(lambda d: close(self.value(figure, **attributes), expected), f"{figure}")

    def refusal(self, field):
        return self.driver.find_element(
            By.CSS_SELECTOR, f'[data-refusal-for="{field}"]'
        ).get_attribute("textContent")

    def status(self, figure):
        return self.driver.find_element(By.CSS_SELECTOR, f'[data-status="{figure}"]')

    def progress_bar(self, figure):
        found = self.driver.find_elements(By.CSS_SELECTOR, f'[data-progress="{figure}"]')
        return found[0] if found and found[0].is_displayed() else None

    def cancel(self, figure):
        self.driver.find_element(By.CSS_SELECTOR, f'[data-cancel="{figure}"]').click()

    def click_frontier_cell(self, goal, max_loss):
        """A click on the heatmap's cell of that goal and loss limit."""
        chart = self.driver.find_element(By.ID, "frontier-chart")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", chart)
        dx, dy = self.driver.execute_script(
            """
            const [chart, goal, loss] = arguments;
            const area = chart.querySelector('.nsewdrag').getBoundingClientRect();
            const whole = chart.getBoundingClientRect();
            const xr = chart._fullLayout.xaxis.range, yr = chart._fullLayout.yaxis.range;
            const x = area.left + (goal - xr[0]) / (xr[1] - xr[0]) * area.width;
            const y = area.top + (yr[1] - loss) / (yr[1] - yr[0]) * area.height;
            return [x - (whole.left + whole.width / 2), y - (whole.top + whole.height / 2)];
            """,
            chart,
            goal,
            max_loss,
        )
        ActionChains(self.driver).move_to_element_with_offset(
            chart, round(dx), round(dy)
        ).click().perform()

    def severe_logs(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
