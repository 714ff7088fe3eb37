"""python -m vantorix_analysis: the exact figures of a setting, the ranking of
base units with the host's pick chances, the frontier of goals and loss limits,
many sessions in a row, and charts of them."""

import json
import os
import sys

from vantorix_analysis import _charts, _figures, _json, _options, _text
from vantorix_analysis._errors import EXIT_CLOSED_PIPE, EXIT_INTERRUPTED, CommandError


def run(argv: list[str] | None) -> None:
    options = _options.parse(argv)
    if options.plot is not None:
        _charts.require_matplotlib()  # before any solve: the chart is what was asked for
    figures = _figures.Figures()
    for part in _figures.compute(options, figures):
        if not options.json:
            _text.show(options, part)
    charts = _charts.draw(options, figures) if options.plot is not None else []
    if options.json:
        print(json.dumps(_json.as_json(options, figures, charts), allow_nan=False))
    else:
        _text.show_charts(charts)
    # A reader that went away is heard here, inside main's handler, not at exit.
    sys.stdout.flush()


def main(argv: list[str] | None = None) -> int:
    """The command: every refusal ends as one line on standard error, `error: ...`,
    with a non-zero status; a closed output pipe ends it quietly."""
    args = sys.argv[1:] if argv is None else argv
    if args[:1] == ["serve"]:
        from vantorix_analysis import advisor

        return advisor.main(args[1:], prog="python -m vantorix_analysis serve")
    try:
        run(argv)
    except CommandError as error:
        print(f"error: {error}", file=sys.stderr)
        return error.status
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except BrokenPipeError:
        # What is left to print goes nowhere, so the flush at exit stays quiet
        # (the recipe of the signal module's documentation).
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_CLOSED_PIPE
    return 0


if __name__ == "__main__":
    sys.exit(main())
