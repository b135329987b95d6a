"""The web port's connections: how many at once, and how long each may
keep a descriptor without a request.

A connection must send the head of its request within HEAD_DEADLINE
seconds of opening (or of its first byte after a kept-alive answer); a
kept-alive connection with nothing to say goes after KEEPALIVE seconds; a
request whose body stops coming for BODY_IDLE seconds is cut. Past the
limit, a new connection costs the oldest one that is not in a request (and
is refused when every one is). The limit is shared out of the process's
descriptor limit with the FTP side (mzprocessd.descriptor_budget), so that
a flood of one side never leaves the other without descriptors.
"""
import asyncio
import collections
import logging
import time

from aiohttp import web_protocol, web_server

log = logging.getLogger("mzprocessd")

HEAD_DEADLINE = 10.0
KEEPALIVE = 30.0
BODY_IDLE = 60.0


class Connection:
    __slots__ = ("handler", "opened", "last_byte", "waiting_since", "head_started", "busy", "reading")

    def __init__(self, handler, now):
        self.handler = handler
        self.opened = now
        self.last_byte = now
        # Since when the connection waits for a request head (opened, or its last answer).
        self.waiting_since = now
        self.head_started = None
        self.busy = 0
        self.reading = False


class ConnectionGuard:
    def __init__(self, limit, clock=time.monotonic):
        self.limit = limit
        self.clock = clock
        self.connections = collections.OrderedDict()  # handler -> Connection, oldest first
        self.sweeper = None
        self.said = 0.0
        self.cut = 0

    # -- hooked into aiohttp's server ---------------------------------------
    def install(self, server):
        """Hooks the guard into an aiohttp web.Server (the protocol factory)."""
        server.__class__ = GuardedServer
        server.guard = self
        lost = server.connection_lost
        made = server.connection_made

        def connection_made(handler, transport):
            made(handler, transport)
            self.opened(handler)

        def connection_lost(handler, exc):
            self.connections.pop(handler, None)
            lost(handler, exc)

        server.connection_made = connection_made
        server.connection_lost = connection_lost
        self.sweeper = asyncio.ensure_future(self.sweep())

    def received(self, handler):
        c = self.connections.get(handler)
        if c is not None:
            now = self.clock()
            c.last_byte = now
            if not c.busy and c.head_started is None:
                c.head_started = now

    def opened(self, handler):
        now = self.clock()
        self.connections[handler] = Connection(handler, now)
        while len(self.connections) > self.limit:
            victim = next((c for c in self.connections.values() if not c.busy), None)
            if victim is None or victim.handler is handler:
                # Every older connection is in a request: the new one waits its turn elsewhere.
                self.close(self.connections[handler], "the web port is full")
                break
            self.close(victim, "the web port is full")

    def close(self, c, why):
        self.connections.pop(c.handler, None)
        self.cut += 1
        if self.clock() - self.said > 60:
            self.said = self.clock()
            log.warning("web: connections closed: %s (%d connections, limit %d; %d closed so far)", why,
                        len(self.connections), self.limit, self.cut)
        try:
            c.handler.force_close()
            transport = c.handler.transport
            if transport is not None:
                transport.abort()
        except Exception:  # already gone
            pass

    # -- what the requests tell -----------------------------------------------
    def of(self, request):
        return self.connections.get(request.protocol)

    def started(self, request):
        c = self.of(request)
        if c:
            c.busy += 1
            c.head_started = None
            c.reading = request.method in ("POST", "PUT")

    def read_all(self, request):
        """The request's body is read: no more waiting for its bytes."""
        c = self.of(request)
        if c:
            c.reading = False

    def ended(self, request):
        c = self.of(request)
        if c:
            c.busy = max(0, c.busy - 1)
            c.reading = False
            c.waiting_since = self.clock()
            c.head_started = None

    async def sweep(self):
        while True:
            await asyncio.sleep(1.0)
            now = self.clock()
            for c in list(self.connections.values()):
                if c.busy:
                    if c.reading and now - c.last_byte > BODY_IDLE:
                        self.close(c, "a request body stopped coming")
                elif c.head_started is not None and now - c.head_started > HEAD_DEADLINE:
                    self.close(c, "a request head took too long")
                elif c.head_started is None and now - c.waiting_since > (
                        HEAD_DEADLINE if c.waiting_since == c.opened else KEEPALIVE):
                    self.close(c, "connections sent no request")

    def stop(self):
        if self.sweeper:
            self.sweeper.cancel()


class GuardedHandler(web_protocol.RequestHandler):
    """aiohttp's handler of a connection, telling the guard of each byte that comes."""

    def data_received(self, data):
        self._manager.guard.received(self)
        super().data_received(data)


class GuardedServer(web_server.Server):
    def __call__(self):
        return GuardedHandler(self, loop=self._loop, **self._kwargs)
