"""How the command refuses: one line on standard error and a status, with the
analysis's own texts told in the flags the user typed."""

import re

# A figure or a command line refused before any work, a refusal after some
# (a setting past the state cap, a chart that cannot be written), Ctrl-C and a
# closed output pipe, the last two as a shell shows a command that SIGINT or
# SIGPIPE ended.
EXIT_USAGE, EXIT_REFUSED, EXIT_INTERRUPTED, EXIT_CLOSED_PIPE = 2, 1, 130, 141

# The analysis's parameter names and the flags that give them.
FLAGS = {
    "base_unit": "--base-unit",
    "initial_balance": "--balance",
    "goal": "--goal",
    "max_loss": "--loss",
    "max_half_bet": "--max-half-bet",
    "state_cap": "--state-cap",
    "mode": "--mode",
    "goals": "--goals",
    "losses": "--losses",
    "units": "--units",
    "sessions": "--sessions",
    "bankroll": "--bankroll",
}
_NAMES = "|".join(FLAGS)
# The analysis's texts start with the parameter they refuse; a grid's item is
# named with its index, and may be followed by its value.
_LEADING = re.compile(rf"^({_NAMES})\b(?!\[)")
_ITEM = re.compile(rf"\b({_NAMES})\[(\d+)\](?: (-?[0-9][0-9.e+-]*))?")


class CommandError(Exception):
    """A refusal, told as one line on standard error."""

    def __init__(self, text: str, status: int = EXIT_REFUSED) -> None:
        super().__init__(text)
        self.status = status


def in_flags(text: str) -> str:
    """An analysis refusal's text with its parameter names put as the flags."""

    def item(match: re.Match[str]) -> str:
        name, index, value = match.groups()
        said = f"{FLAGS[name]} item {int(index) + 1}"
        return f"{said} ({value})" if value else said

    text = _ITEM.sub(item, text)
    return _LEADING.sub(lambda match: FLAGS[match.group(1)], text)


def refused(error: Exception, *flags: str) -> CommandError:
    """An analysis refusal of what was typed, as a command line refused; one
    that names no flag is put to `flags`, those that gave what it refuses."""
    text = in_flags(str(error))
    if flags and not any(flag in text for flag in FLAGS.values()):
        text = f"{' and '.join(flags)}: {text}"
    return CommandError(text, EXIT_USAGE)
