"""The advisor's server: Starlette under uvicorn. The page talks over one
WebSocket a tab (a figure asked for, its progress, its result or refusal);
callers use POST /api/<figure> with the same inputs as JSON. Every solve runs
in a thread of its own beside the others (the solves release the GIL); a newer
request for a figure cancels the older one of the same client, and a client
that goes away cancels its solves."""

from __future__ import annotations

import asyncio
import importlib.resources
import itertools
import json
import logging
import threading
import time
from collections.abc import AsyncIterator, Callable, Coroutine, Mapping
from contextlib import asynccontextmanager
from pathlib import Path
from typing import Any

import anyio
import anyio.abc
import anyio.to_thread
import uvicorn
from starlette.applications import Starlette
from starlette.middleware import Middleware
from starlette.middleware.trustedhost import TrustedHostMiddleware
from starlette.requests import Request
from starlette.responses import FileResponse, JSONResponse, Response
from starlette.routing import Route, WebSocketRoute
from starlette.websockets import WebSocket, WebSocketDisconnect

from vantorix_analysis import _exact
from vantorix_analysis.advisor._figures import FIGURES, Data
from vantorix_analysis.advisor._inputs import Refused
from vantorix_analysis.advisor._jobs import Cancelled, Job, Jobs

log = logging.getLogger("vantorix_analysis.advisor")

STATIC = Path(__file__).with_name("static")
# The page's own files, by name: nothing else is served from disk.
ASSETS = {
    "advisor.js": "text/javascript",
    "advisor.css": "text/css",
}
# A request's body, or a WebSocket message: a pasted session fits with room.
MOST_BYTES = 512 * 1024
# Past MOST_BYTES a body is read and dropped up to this, then the connection closed.
DRAINED = 16 * 1024 * 1024
# Solves at once across all clients; the rest wait their turn.
SOLVE_THREADS = 16
LONGEST_CLIENT = 100
# The page's own files are read afresh (an upgrade shows at once); Plotly's
# file changes only with the plotly package.
NO_STORE = {"Cache-Control": "no-store", "X-Content-Type-Options": "nosniff"}
KEEP = {"Cache-Control": "max-age=86400", "X-Content-Type-Options": "nosniff"}


def plotly_js() -> Path:
    """Plotly.js as the plotly package ships it."""
    return Path(str(importlib.resources.files("plotly") / "package_data" / "plotly.min.js"))


class Advisor:
    """The state of one server: its cap, its jobs and its solving threads."""

    def __init__(self, state_cap: int) -> None:
        self.state_cap = state_cap
        self.jobs = Jobs()
        self.limiter: anyio.CapacityLimiter | None = None
        self.clients = itertools.count(1)

    def compute(self, figure: str, params: Mapping[str, object], job: Job) -> Data:
        job.begin()
        state = "failed"
        try:
            job.check()
            data = FIGURES[figure](params, self.state_cap, job)
            state = "done"
            return data
        except Refused:
            state = "refused"
            raise
        finally:
            job.end(state)

    async def run(self, figure: str, params: Mapping[str, object], job: Job) -> dict[str, Any]:
        """The job's outcome as a message: result, refused, cancelled or error."""
        previous = job.previous
        if previous is not None:
            # The replaced solve stops at its next progress call: wait for it,
            # so that one client's figure never has two solves running.
            await anyio.to_thread.run_sync(previous.ended.wait)
        started = time.perf_counter()
        try:
            data = await anyio.to_thread.run_sync(
                self.compute, figure, params, job, limiter=self.limiter
            )
        except Cancelled:
            return {"type": "cancelled", "reason": job.record.reason}
        except Refused as refused:
            return {"type": "refused", "field": refused.field, "text": refused.text}
        except Exception as error:  # a figure's bug: told in one line, never as a traceback
            log.exception("figure %s failed", figure)
            return {"type": "error", "text": f"the server could not compute this: {error}"}
        finally:
            self.jobs.finish(job)
            if not job.ended.is_set():
                job.end("cancelled")
        if job.cancelled.is_set():
            return {"type": "cancelled", "reason": job.record.reason}
        return {"type": "result", "data": data, "seconds": time.perf_counter() - started}


def params_of(message: object) -> dict[str, object]:
    if not isinstance(message, dict):
        raise Refused(None, "the request must be a JSON object of the inputs")
    return message


def mode_options() -> str:
    """The modes the analysis knows, as the page's choices (the names are the
    native module's own, plain words)."""
    return "".join(f'<option value="{mode}">{mode}</option>' for mode in _exact.MODES)


async def index(request: Request) -> Response:
    page = (STATIC / "index.html").read_text(encoding="utf-8")
    page = page.replace("<!--modes-->", mode_options())
    return Response(page, media_type="text/html", headers=NO_STORE)


async def asset(request: Request) -> Response:
    name = request.path_params["name"]
    if name == "plotly.min.js":
        return FileResponse(plotly_js(), media_type="text/javascript", headers=KEEP)
    if name not in ASSETS:
        return JSONResponse({"error": "not found"}, status_code=404)
    return FileResponse(STATIC / name, media_type=ASSETS[name], headers=NO_STORE)


class TooLarge(Refused):
    """A request body past MOST_BYTES."""

    def __init__(self) -> None:
        super().__init__(None, f"the request is larger than {MOST_BYTES:,} bytes")


async def body_of(request: Request) -> bytes:
    """The body, kept only up to MOST_BYTES. What a caller sends past that is
    read and dropped, up to DRAINED bytes, so that a caller still sending
    hears the refusal rather than a closed connection."""
    declared = request.headers.get("content-length")
    if declared is not None and declared.isdigit() and int(declared) > DRAINED:
        raise TooLarge
    body = bytearray()
    seen = 0
    async for chunk in request.stream():
        seen += len(chunk)
        if seen > DRAINED:
            raise TooLarge
        if seen <= MOST_BYTES:
            body += chunk
    if seen > MOST_BYTES:
        raise TooLarge
    return bytes(body)


STATUS = {"result": 200, "refused": 422, "cancelled": 409, "error": 500}


async def api(request: Request) -> Response:
    """POST /api/<figure> with the inputs as a JSON object; "client" names the
    caller, whose newer request for the same figure replaces this one."""
    advisor: Advisor = request.app.state.advisor
    figure = request.path_params["figure"]
    if figure not in FIGURES:
        return JSONResponse(
            {"type": "error", "text": f"no figure {figure!r}: one of {', '.join(FIGURES)}"},
            status_code=404,
        )
    # A JSON type keeps another site's page from posting here without asking.
    if request.headers.get("content-type", "").split(";")[0].strip() != "application/json":
        return JSONResponse(
            {"type": "error", "text": "send the inputs as application/json"}, status_code=415
        )
    try:
        body = await body_of(request)
        try:
            params = params_of(json.loads(body))
        except (ValueError, RecursionError):
            raise Refused(None, "the request is not JSON") from None
    except Refused as refused:
        return JSONResponse(
            {"type": "refused", "field": refused.field, "text": refused.text},
            status_code=413 if isinstance(refused, TooLarge) else 422,
        )
    client = params.pop("client", None)
    if not isinstance(client, str) or not client or len(client) > LONGEST_CLIENT:
        client = f"caller-{next(advisor.clients)}"
    job = advisor.jobs.start(f"api:{client}", figure, inputs=params)
    outcome: dict[str, Any] = {}

    async def watch() -> None:
        # The body is read: the next message is the caller going away.
        while True:
            message = await request.receive()
            if message["type"] == "http.disconnect":
                job.cancel("closed")
                return

    async with anyio.create_task_group() as group:
        group.start_soon(watch)
        outcome = await advisor.run(figure, params, job)
        group.cancel_scope.cancel()
    outcome["figure"] = figure
    headers = {}
    if "seconds" in outcome:
        headers["Server-Timing"] = f"solve;dur={1000 * outcome['seconds']:.3f}"
    return JSONResponse(outcome, status_code=STATUS[outcome["type"]], headers=headers)


async def record(request: Request) -> Response:
    """The server's record of its jobs, the newest last."""
    advisor: Advisor = request.app.state.advisor
    return JSONResponse({"jobs": advisor.jobs.records()}, headers=NO_STORE)


def same_origin(socket: WebSocket) -> bool:
    """A WebSocket from the page this server served, not from another site."""
    origin = socket.headers.get("origin")
    host = socket.headers.get("host")
    return origin is None or (host is not None and origin in (f"http://{host}", f"https://{host}"))


async def page_socket(socket: WebSocket) -> None:
    """One tab: it asks for figures by name, each request with its id; the
    figures come back as they are done. Closing the tab cancels its solves."""
    advisor: Advisor = socket.app.state.advisor
    if not same_origin(socket):
        await socket.close(code=1008)
        return
    await socket.accept()
    client = f"tab-{next(advisor.clients)}"
    loop = asyncio.get_running_loop()
    # Every message to the tab, in order: the solving threads' progress too.
    outbox: asyncio.Queue[dict[str, Any] | None] = asyncio.Queue()

    async def sender() -> None:
        while (message := await outbox.get()) is not None:
            try:
                await socket.send_text(json.dumps(message))
            except (WebSocketDisconnect, RuntimeError, OSError):
                pass  # the tab has gone: its solves are being cancelled

    def progress_sender(figure: str, request: object) -> Callable[[float], None]:
        def told(done: float) -> None:
            message = {"type": "progress", "figure": figure, "id": request, "done": done}
            try:
                loop.call_soon_threadsafe(outbox.put_nowait, message)
            except RuntimeError:
                pass  # the server's loop has closed: the solve is being cancelled

        return told

    async def solve(figure: str, request: object, params: dict[str, object]) -> None:
        job = advisor.jobs.start(
            client, figure, request if isinstance(request, int) else None, params
        )
        job.listener = progress_sender(figure, request)
        outcome = await advisor.run(figure, params, job)
        outcome.update(figure=figure, id=request)
        outbox.put_nowait(outcome)

    outbox.put_nowait({"type": "hello", "client": client, "state_cap": advisor.state_cap})
    async with anyio.create_task_group() as group:
        group.start_soon(sender)
        try:
            async with anyio.create_task_group() as solves:
                try:
                    await receive(socket, client, advisor, outbox, solves, solve)
                finally:
                    advisor.jobs.cancel(client, None, "closed")
        finally:
            outbox.put_nowait(None)


async def receive(
    socket: WebSocket,
    client: str,
    advisor: Advisor,
    outbox: asyncio.Queue[dict[str, Any] | None],
    solves: anyio.abc.TaskGroup,
    solve: Callable[[str, object, dict[str, object]], Coroutine[Any, Any, None]],
) -> None:
    """The tab's messages until it goes: each compute starts a solve beside
    the others, each cancel stops one."""
    while True:
        try:
            received = await socket.receive()
        except WebSocketDisconnect:
            return
        if received["type"] == "websocket.disconnect":
            return
        text = received.get("text")
        try:
            message = json.loads(text) if isinstance(text, str) else None
        except (ValueError, RecursionError):
            message = None
        if not isinstance(message, dict):
            outbox.put_nowait({"type": "error", "text": "a message must be a JSON object"})
            continue
        figure, request = message.get("figure"), message.get("id")
        if message.get("type") == "cancel" and isinstance(figure, str):
            advisor.jobs.cancel(client, figure, "asked")
        elif message.get("type") == "compute" and isinstance(figure, str) and figure in FIGURES:
            params = message.get("params")
            solves.start_soon(solve, figure, request, params if isinstance(params, dict) else {})
        else:
            outbox.put_nowait({"type": "error", "id": request, "text": "unknown message"})


class Server(uvicorn.Server):
    """uvicorn's server, which also cancels every solve when asked to stop, so
    that no solve outlives the server's last response."""

    def __init__(self, config: uvicorn.Config, advisor: Advisor) -> None:
        super().__init__(config)
        self.advisor = advisor
        self.up = threading.Event()

    def handle_exit(self, sig: int, frame: Any) -> None:
        self.advisor.jobs.cancel_all("shutdown")
        super().handle_exit(sig, frame)

    async def startup(self, sockets: Any = None) -> None:
        await super().startup(sockets=sockets)
        self.up.set()

    def wait_started(self, timeout: float = 30.0) -> bool:
        return self.up.wait(timeout)


def make_app(state_cap: int, allowed_hosts: list[str] | None = None) -> Starlette:
    advisor = Advisor(state_cap)

    @asynccontextmanager
    async def lifespan(app: Starlette) -> AsyncIterator[None]:
        advisor.limiter = anyio.CapacityLimiter(SOLVE_THREADS)
        yield
        advisor.jobs.cancel_all("shutdown")

    app = Starlette(
        routes=[
            Route("/", index),
            Route("/static/{name}", asset),
            Route("/api/jobs", record),
            Route("/api/{figure}", api, methods=["POST"]),
            WebSocketRoute("/ws", page_socket),
        ],
        middleware=[Middleware(TrustedHostMiddleware, allowed_hosts=allowed_hosts or ["*"])],
        lifespan=lifespan,
    )
    app.state.advisor = advisor
    return app


def hosts_for(host: str) -> list[str]:
    """The Host headers to answer: this machine's names, and the address served
    (a page of another site that resolves to 127.0.0.1 is refused)."""
    names = ["127.0.0.1", "localhost", "::1", "[::1]"]
    bare = host.strip("[]")
    if bare not in ("0.0.0.0", "::"):
        names += [bare, f"[{bare}]"]
    else:
        names = ["*"]
    return names


def make_server(host: str, state_cap: int) -> Server:
    app = make_app(state_cap, hosts_for(host))
    config = uvicorn.Config(
        app,
        log_level="warning",
        ws_max_size=MOST_BYTES,
        timeout_graceful_shutdown=5,
        lifespan="on",
    )
    return Server(config, app.state.advisor)
