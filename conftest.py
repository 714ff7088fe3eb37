"""The examples of README.md and docs/ are tests too: Sybil collects them with
the parsers of tests/docs/examples.py. pytest offers every file of a folder it
walks, so a Markdown file is taken only when it, or a folder holding it, was
asked for (by testpaths or on the command line): a run that names test files
alone, as the wheels' test command does, loads no Sybil."""


def pytest_collect_file(file_path, parent):
    if file_path.suffix != ".md":
        return None
    session = parent.session
    if not any(session.isinitpath(path) for path in (file_path, *file_path.parents)):
        return None
    from docs.examples import collect

    return collect(file_path, parent)
