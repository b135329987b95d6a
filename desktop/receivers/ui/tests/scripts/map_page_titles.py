#!/usr/bin/python3
"""Reads a casters map page as a browser would: counts its script elements
(html.parser), runs its inline script in node with a stand-in of the map
service that records markers, and prints one line a marker (latitude,
longitude, title as JSON) after a line with the number of script elements."""
import html.parser
import json
import subprocess
import sys


class Scripts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.count = 0
        self.inline = []
        self._in = False

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.count += 1
            self._in = "src" not in dict(attrs)
            if self._in:
                self.inline.append("")

    def handle_endtag(self, tag):
        if tag == "script":
            self._in = False

    def handle_data(self, data):
        if self._in:
            self.inline[-1] += data


page = open(sys.argv[1], encoding="utf-8").read()
p = Scripts()
p.feed(page)
print(p.count)
stub = """
var out = [];
var google = {maps: {
  LatLng: function(a, b) { this.a = a; this.b = b; },
  Map: function() {},
  MapTypeId: {ROADMAP: 1},
  Marker: function(o) { this.p = o.position; out.push(this); },
}};
google.maps.Marker.prototype.setTitle = function(t) { this.t = t; };
var document = {getElementById: function() { return {}; }};
"""
code = stub + "\n".join(p.inline) + """
initialize();
out.forEach(function(m) { console.log(m.p.a + " " + m.p.b + " " + JSON.stringify(m.t)); });
"""
r = subprocess.run(["node", "-e", code], capture_output=True, text=True)
sys.stdout.write(r.stdout)
sys.stderr.write(r.stderr)
sys.exit(r.returncode)
