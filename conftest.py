"""The examples of README.md and docs/ are tests too: Sybil collects them with
the parsers of tests/docs/examples.py. It is loaded only when a Markdown file is
collected, so a run that names test files alone (the wheels' test command) needs
no Sybil."""


def pytest_collect_file(file_path, parent):
    if file_path.suffix != ".md":
        return None
    from docs.examples import collect

    return collect(file_path, parent)
