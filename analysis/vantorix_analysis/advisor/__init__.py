"""The advisor: a page served on this machine where a player types a setting and
sees its exact figures, to choose the host's settings.

    python -m vantorix_analysis serve [--host 127.0.0.1] [--port N] [--no-browser]

or the console script `vantorix-advisor` with the same options. Its packages come
with the package's extra: pip install "vantorix[advisor]".
"""

import argparse
import importlib
import importlib.metadata
import ipaddress
import re
import socket
import sys
import threading
import webbrowser
from typing import TYPE_CHECKING, NoReturn, TextIO

from vantorix_analysis import _exact

if TYPE_CHECKING:
    from vantorix_analysis.advisor import _server

EXTRA = "advisor"
DEFAULT_HOST = "127.0.0.1"
DEFAULT_PORT = 8750
# A solve holds about 250 bytes a state: ten million states is 2.5 GB, and a
# few tabs solving at once still fit the memory of a desktop.
DEFAULT_STATE_CAP = 10_000_000
EXIT_USAGE, EXIT_INTERRUPTED = 2, 130

# The import name of a distribution the extra needs, where it is not its own name.
_IMPORT_NAMES: dict[str, str] = {}


def extra_requirements() -> list[str]:
    """The extra's requirements as pyproject.toml writes them, from the installed
    package's metadata (so they are written once)."""
    try:
        requires = importlib.metadata.requires("vantorix") or []
    except importlib.metadata.PackageNotFoundError:
        return []
    marker = re.compile(rf"""extra\s*==\s*["']{EXTRA}["']""")
    return [req.split(";")[0].strip() for req in requires if marker.search(req)]


def missing_requirements() -> list[str]:
    """The extra's requirements whose module does not import (the server
    imports them all next anyway)."""
    missing = []
    for requirement in extra_requirements():
        name = re.split(r"[<>=!~\[ ]", requirement, maxsplit=1)[0].strip()
        module = _IMPORT_NAMES.get(name.lower(), name.lower().replace("-", "_"))
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append(requirement)
    return missing


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        # One line, as the rest of the command line refuses.
        print(f"error: {message} (serve --help lists the options)", file=sys.stderr)
        raise SystemExit(EXIT_USAGE)


def port_number(text: str) -> int:
    try:
        port = int(text)
    except ValueError:
        port = -1
    if not 0 <= port <= 65535:
        raise argparse.ArgumentTypeError(f"{text!r} is not a port (0 to 65535; 0 picks a free one)")
    return port


def state_cap(text: str) -> int:
    try:
        cap = int(text)
    except ValueError:
        cap = 0
    if cap < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a positive whole number")
    return cap


def parser(prog: str) -> Parser:
    out = Parser(
        prog=prog,
        description="Serve the advisor's page on this machine and open it in the default "
        "browser: type a setting and see its exact figures.",
        allow_abbrev=False,
    )
    out.add_argument(
        "--host",
        default=DEFAULT_HOST,
        help=f"the address to listen on (default {DEFAULT_HOST}, this machine only)",
    )
    out.add_argument(
        "--port",
        type=port_number,
        default=None,
        help=f"the port (default {DEFAULT_PORT}, or a free one if it is taken; 0 picks a free one)",
    )
    out.add_argument("--no-browser", action="store_true", help="do not open the page")
    out.add_argument(
        "--state-cap",
        type=state_cap,
        default=DEFAULT_STATE_CAP,
        metavar="N",
        help=f"the most states any one request may solve (default {DEFAULT_STATE_CAP:,}; "
        f"the analysis's own default is {_exact.DEFAULT_STATE_CAP:,}); a setting past it "
        "shows a Monte Carlo figure",
    )
    return out


def is_loopback(host: str) -> bool:
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host.strip("[]")).is_loopback
    except ValueError:
        return False


def warn_if_exposed(host: str, stream: TextIO) -> None:
    if not is_loopback(host):
        print(
            f"warning: listening on {host}, not this machine's loopback: anyone who can reach "
            "that address can use the advisor",
            file=stream,
        )


def bind(host: str, port: int | None) -> socket.socket:
    """The listening socket, made here so that the address printed is the one
    served; the default port falls back to a free one when it is taken."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    tries = [DEFAULT_PORT, 0] if port is None else [port]
    for i, number in enumerate(tries):
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind((host.strip("[]"), number))
        except OSError as error:
            sock.close()
            if i + 1 < len(tries):
                continue
            raise OSError(f"cannot listen on {host} port {number}: {error.strerror}") from None
        sock.listen(128)
        sock.set_inheritable(True)
        return sock
    raise AssertionError("unreachable")


def url_of(sock: socket.socket, host: str) -> str:
    port = sock.getsockname()[1]
    shown = host.strip("[]")
    if shown in ("0.0.0.0", "::"):
        shown = "127.0.0.1" if shown == "0.0.0.0" else "::1"
    if ":" in shown:
        shown = f"[{shown}]"
    return f"http://{shown}:{port}/"


def main(argv: list[str] | None = None, prog: str = "vantorix-advisor") -> int:
    """The advisor's server: its address on one line, then the page until Ctrl-C,
    which stops it with one line and status 130."""
    options = parser(prog).parse_args(argv)
    missing = missing_requirements()
    if missing:
        needed = " ".join(f'"{requirement}"' for requirement in missing)
        print(
            f'error: serve needs the advisor extra: pip install "vantorix[{EXTRA}]" '
            f"(missing: {needed})",
            file=sys.stderr,
        )
        return 1
    from vantorix_analysis.advisor import _server  # the extra's imports, only now

    warn_if_exposed(options.host, sys.stderr)
    try:
        sock = bind(options.host, options.port)
    except OSError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    url = url_of(sock, options.host)
    server = _server.make_server(options.host, options.state_cap)
    print(f"Vantorix advisor at {url} (Ctrl-C stops it)", flush=True)
    if not options.no_browser:
        threading.Thread(target=_open_when_started, args=(server, url), daemon=True).start()
    try:
        server.run(sockets=[sock])
    except KeyboardInterrupt:
        print("stopped", file=sys.stderr)
        return EXIT_INTERRUPTED
    finally:
        sock.close()
    return 0


def _open_when_started(server: "_server.Server", url: str) -> None:
    if server.wait_started():
        webbrowser.open(url)


if __name__ == "__main__":
    sys.exit(main())
