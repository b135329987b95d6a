"""The pages' furniture of the processing service's web front end: the
style, the scripts, the icon, the security headers every answer carries,
the escaping every text shown goes through, and the words a job's
settings are told in (its kind, its antenna and the height's reduction).
Nothing of the service, of aiohttp or of a job's files: the front end
(mzweb.py) and the results (mzweb_results.py) both build on it."""
import html
import math

MEASURES = {"arp": "vertical, to the antenna reference point (ARP)",
            "mark": "vertical, to the antenna's measure mark",
            "slant": "slant, to the antenna's measure mark"}
KINDS = {"baseline": "Baseline from a station of the service",
         "base": "Baseline from a base among the files sent, at a position you give",
         "ppp": "PPP (precise point positioning), one receiver file"}


def esc(value):
    return html.escape("" if value is None else str(value), quote=True)


def vertical_height(height, measure, radius, mark_height):
    """The vertical height to the antenna reference point of a measured
    height, as the program reduces it: a slant height by the antenna's
    radius (sqrt(h^2 - r^2)), then, for a height to the measure mark, plus
    the measure-point height (how far the ARP lies above the mark)."""
    if measure == "arp":
        return height
    if measure == "slant":
        return mark_height + (math.sqrt(height * height - radius * radius) if height > radius else 0.0)
    return height + mark_height


def antenna_text(settings):
    """What the surveyor said of the antenna, and the reduction the height got."""
    if settings.get("antenna_unknown"):
        return ("an unknown or uncalibrated antenna: no phase-centre offsets applied; height %.4f m %s"
                % (settings["height"], MEASURES.get(settings["measure"], "")))
    text = "%s, %.4f m %s" % (settings["antenna"], settings["height"], MEASURES.get(settings["measure"], ""))
    if settings["measure"] != "arp" and "radius" in settings:
        text += ("; with the antenna's radius %.4f m and measure-point height %.4f m: %.4f m vertically to the ARP"
                 % (settings["radius"], settings["mark_height"],
                    vertical_height(settings["height"], settings["measure"], settings["radius"],
                                    settings["mark_height"])))
    return text


def kind_text(settings):
    """The job's kind in the surveyor's words."""
    kind = settings.get("kind")
    if kind == "ppp":
        return "PPP (precise point positioning)"
    if kind == "base":
        return "Baseline from %s (a base you sent, at the position you gave)" % settings.get("base_file", "")
    return "Baseline from the station %s" % settings.get("station", "")


PAGE_STYLE = """
*{box-sizing:border-box}
body{font-family:sans-serif;margin:0;color:#222;background:#fff;overflow-wrap:break-word}
header{background:#234;color:#fff;padding:.6em 1em;display:flex;flex-wrap:wrap;gap:.4em;justify-content:space-between;align-items:center}
header a{color:#fff}
header button{color:#fff;background:#456;border:1px solid #cde;border-radius:3px}
header form{display:inline}
main{padding:1em;max-width:60em}
label{display:block;margin:.6em 0 .2em;font-weight:bold}
label.inline{display:inline;font-weight:normal}
input,select,button{font-size:1em;padding:.35em;max-width:100%}
input[type=text],input[type=password],input[type=number],select{width:22em}
table{border-collapse:collapse;margin:.5em 0}
td,th{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}
td.num{white-space:nowrap;font-variant-numeric:tabular-nums}
.wide{overflow-x:auto;max-width:100%}
pre{white-space:pre-wrap;overflow-wrap:anywhere;background:#f6f6f6;padding:.5em}
pre.report{font-size:.75em;white-space:pre;overflow-x:auto}
.error{color:#a00;font-weight:bold}
.warning{color:#850;font-weight:bold}
.hint{color:#555;font-size:.9em;margin:.2em 0}
.state-failed{color:#a00}
.state-done{color:#060}
svg.map{max-width:100%;height:auto}
ul.files{margin:.2em 0;padding-left:1.2em}
@media (max-width:600px){
main{padding:.6em}
input[type=text],input[type=password],input[type=number],select{width:100%}
td,th{padding:.2em .3em}
table.coords{font-size:.9em}
#jobs td:nth-child(4),#jobs th:nth-child(4){display:none}
}
"""

SECURITY_HEADERS = {
    # No script or style from anywhere but the page itself; no framing.
    "Content-Security-Policy": "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                               "img-src 'self' data:; connect-src 'self'; form-action 'self'; "
                               "frame-ancestors 'none'; base-uri 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "Cache-Control": "no-store",
}
# What every visitor gets alike (the style, the scripts, the lists of the form): kept a day.
CACHED = "public, max-age=86400"

JOB_SCRIPT = """
(function(){
  var box=document.getElementById('status');if(!box)return;
  var url=box.getAttribute('data-events'),statusUrl=box.getAttribute('data-status'),
      text=document.getElementById('status-text'),ahead=document.getElementById('status-ahead'),
      state=document.getElementById('status-state'),link=document.getElementById('results-link'),
      note=document.getElementById('status-note'),last=state.textContent,es=null;
  function say(t,html){if(!t){note.hidden=true;return;}note.hidden=false;note.textContent=t;
    if(html){var a=document.createElement('a');a.href='/login?next='+encodeURIComponent(location.pathname);
      a.textContent='Log in again';note.appendChild(document.createTextNode(' '));note.appendChild(a);}}
  function show(s){
    last=s.state;state.textContent=s.state;state.className='state-'+s.state;text.textContent=s.text;
    ahead.textContent=s.state==='queued'?(s.ahead===0?'next in the queue':s.ahead+' ahead in the queue'):'';
    if(s.state==='done'){link.hidden=false;}
    say('');
  }
  function finished(){return last==='done'||last==='failed';}
  function poll(){
    fetch(statusUrl,{credentials:'same-origin'}).then(function(r){
      if(r.status===403){say('Your session has ended (the service may have restarted): log in again to follow '+
        'this job. It was '+last+' when last seen; the service keeps it going meanwhile.',true);return null;}
      if(!r.ok)throw new Error(r.status);return r.json();
    }).then(function(s){if(!s)return;show(s);if(!finished())setTimeout(poll,2000);})
    .catch(function(){say('The service does not answer; trying again. It was '+last+' when last seen.');
      setTimeout(poll,3000);});
  }
  if(window.EventSource){
    es=new EventSource(url);
    es.onmessage=function(e){var s=JSON.parse(e.data);show(s);if(finished())es.close();};
    es.onerror=function(){if(finished())return;
      if(es.readyState===2){poll();}else{say('The service does not answer; trying again. It was '+last+' when last seen.');}};
  }else{poll();}
})();
"""

FORM_SCRIPT = """
(function(){
  var form=document.getElementById('upload');if(!form)return;
  var kind=document.getElementById('kind'),station=document.getElementById('station-row'),
      base=document.getElementById('base-row'),unknown=document.getElementById('antenna_unknown'),
      antenna=document.getElementById('antenna'),measure=document.getElementById('measure'),
      files=document.getElementById('files'),baseFile=document.getElementById('base_file'),
      problem=document.getElementById('form-problem');
  function fill(list,url){fetch(url).then(function(r){return r.json();}).then(function(names){
    var box=document.getElementById(list);names.forEach(function(n){var o=document.createElement('option');
    o.value=n;box.appendChild(o);});}).catch(function(){});}
  fill('antennas','/data/antennas.json');fill('systems','/data/systems.json');
  function sync(){
    station.hidden=kind.value!=='baseline';base.hidden=kind.value!=='base';
    antenna.disabled=unknown.checked;antenna.required=!unknown.checked;
    if(unknown.checked)measure.value='arp';
    Array.prototype.forEach.call(measure.options,function(o){o.disabled=unknown.checked&&o.value!=='arp';});
  }
  function names(){
    var keep=baseFile.value;while(baseFile.options.length)baseFile.remove(0);
    Array.prototype.forEach.call(files.files||[],function(f){var o=document.createElement('option');
      o.value=o.textContent=f.name;baseFile.appendChild(o);});
    if(keep)baseFile.value=keep;
  }
  kind.addEventListener('change',sync);unknown.addEventListener('change',sync);
  if(files&&baseFile&&baseFile.tagName==='SELECT')files.addEventListener('change',names);
  form.addEventListener('submit',function(e){
    var h=parseFloat(document.getElementById('height').value),why='';
    if(!(h>=0&&h<100))why='The antenna height is a number of metres from 0 to 100.';
    else if(kind.value==='base'&&!baseFile.value)why='Choose which file sent is the base.';
    if(why){e.preventDefault();problem.hidden=false;problem.textContent=why;problem.scrollIntoView();}
  });
  sync();
})();
"""

FAVICON_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" rx="6" '
               'fill="#234"/><path d="M16 5 L25 27 H7 Z" fill="none" stroke="#fff" stroke-width="3"/>'
               '<circle cx="16" cy="19" r="3" fill="#e33"/></svg>')


def favicon_ico():
    """A 16 x 16 icon (a PNG in an ICO, as browsers ask /favicon.ico): the site's mark."""
    import struct
    import zlib
    rows = []
    for y in range(16):
        row = b"\0"
        for x in range(16):
            inside = 2 <= y <= 13 and abs(x - 7.5) <= (y - 1) * 0.45 and (abs(x - 7.5) >= (y - 1) * 0.45 - 1.6 or y >= 12)
            dot = (x - 7.5) ** 2 + (y - 9.5) ** 2 <= 2.3
            row += bytes((227, 51, 51, 255)) if dot else bytes((255, 255, 255, 255)) if inside else bytes((34, 51, 68, 255))
        rows.append(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(png), 22) + png
