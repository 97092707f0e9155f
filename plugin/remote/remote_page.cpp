/*
 * Holds the remote display's page as one constant: the markup, the styles and a script that draws
 * each frame on a canvas. The script's connect() follows /events with EventSource. Each message is
 * parsed and passed to show(), which stores it as the shared `frame`, updates the text values and
 * the status line, and calls draw(). Without EventSource it polls /frame.json instead, 100 ms
 * after each frame and 2 s after a failed fetch. draw() sizes the canvas for the device pixel
 * ratio and lays out the panels from the stored frame. The correlation and VU panels appear only
 * when the canvas is at least 700 px wide, and a window resize redraws the same frame.
 */
#include "plugin/remote/remote_page.h"

namespace spectrum {

namespace {

// Colours are the analyser's fixed interface colours: Accent, Warning, Error, the text greys,
// Outline and the plot background.
constexpr std::string_view kPage = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Remote display</title>
<style>
html, body { margin: 0; height: 100%; background: #0b0c0e; color: #d6d8dc;
  font-family: system-ui, sans-serif; }
body { display: flex; flex-direction: column; }
header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 6px 18px;
  padding: 10px 14px 6px; }
#name { font-size: 13px; letter-spacing: 2px; color: #8c8f95; flex: 1 1 auto; }
#state { font-size: 12px; color: #8c8f95; }
#state.live { color: #3ee8f2; }
#state.bad { color: #ff5a50; }
.values { display: flex; flex-wrap: wrap; gap: 4px 22px; padding: 0 14px 6px; }
.value { display: flex; flex-direction: column; min-width: 64px; }
.value b { font-size: 11px; font-weight: normal; letter-spacing: 2px; color: #8c8f95; }
.value span { font-size: 26px; font-variant-numeric: tabular-nums; color: #f0f1f3; }
.value.main span { font-size: 40px; color: #3ee8f2; }
canvas { flex: 1 1 auto; width: 100%; min-height: 320px; display: block; }
</style>
</head>
<body>
<header><div id="name">REMOTE DISPLAY</div><div id="state">CONNECTING</div></header>
<div class="values">
<div class="value main"><b>MOMENTARY</b><span id="m">&#8212;</span></div>
<div class="value"><b>SHORT-TERM</b><span id="s">&#8212;</span></div>
<div class="value"><b>INTEGRATED</b><span id="i">&#8212;</span></div>
<div class="value"><b>LRA</b><span id="lra">&#8212;</span></div>
<div class="value"><b>TRUE PEAK</b><span id="tp">&#8212;</span></div>
<div class="value"><b>MAX M</b><span id="maxM">&#8212;</span></div>
<div class="value"><b>TARGET</b><span id="target">&#8212;</span></div>
</div>
<canvas id="view"></canvas>
<script>
"use strict";
var ACCENT = "rgb(62,232,242)", WARNING = "rgb(255,183,74)", ERROR = "rgb(255,90,80)";
var TEXT = "rgb(214,216,220)", MUTED = "rgb(140,143,149)", HINT = "rgb(88,91,97)";
var OUTLINE = "rgb(70,73,78)", PLOT = "rgb(14,15,18)", PAGE = "rgb(11,12,14)";
var canvas = document.getElementById("view");
var ctx = canvas.getContext("2d");
var frame = null;

function fmt(v) { return (typeof v === "number" && isFinite(v)) ? v.toFixed(1) : "\u2014"; }
function num(v, fallback) { return (typeof v === "number" && isFinite(v)) ? v : fallback; }
function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
function setText(id, text) { var e = document.getElementById(id); if (e.textContent !== text) e.textContent = text; }
function setState(text, cls) { var e = document.getElementById("state"); e.textContent = text; e.className = cls || ""; }

function panel(x, y, w, h, title) {
  ctx.fillStyle = PLOT; ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = OUTLINE; ctx.lineWidth = 1; ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  ctx.fillStyle = MUTED; ctx.font = "11px system-ui, sans-serif"; ctx.textAlign = "left";
  ctx.textBaseline = "top"; ctx.fillText(title, x + 10, y + 8);
  return { x: x + 10, y: y + 26, w: w - 20, h: h - 36 };
}

function hline(p, y, colour, dash) {
  ctx.strokeStyle = colour; ctx.setLineDash(dash || []); ctx.beginPath();
  ctx.moveTo(p.x, Math.round(y) + 0.5); ctx.lineTo(p.x + p.w, Math.round(y) + 0.5); ctx.stroke();
  ctx.setLineDash([]);
}

function label(text, x, y, align, colour) {
  ctx.fillStyle = colour || HINT; ctx.font = "10px system-ui, sans-serif";
  ctx.textAlign = align; ctx.textBaseline = "middle"; ctx.fillText(text, x, y);
}

function drawHistory(p, f) {
  var target = num(f.loud.target, -14), top = target + 12, bottom = target - 36;
  var Y = function (v) { return p.y + (top - clamp(v, bottom, top)) / (top - bottom) * p.h; };
  for (var v = Math.ceil(bottom / 6) * 6; v <= top; v += 6) { hline(p, Y(v), "rgba(240,241,243,0.06)"); label(String(v), p.x + p.w - 2, Y(v), "right"); }
  hline(p, Y(target), ACCENT, [4, 4]);
  label(f.loud.targetName + " " + fmt(target), p.x + 4, Y(target) - 8, "left", ACCENT);
  var span = 60, sec = num(f.loud.hist.sec, 0);
  var lines = [[f.loud.hist.s, ACCENT, 2], [f.loud.hist.m, "rgba(214,216,220,0.55)", 1]];
  lines.forEach(function (line) {
    var values = line[0] || [], n = values.length; if (n === 0) return;
    ctx.strokeStyle = line[1]; ctx.lineWidth = line[2]; ctx.beginPath();
    var drawing = false;
    for (var i = 0; i < n; i++) {
      var v = values[i];
      if (typeof v !== "number") { drawing = false; continue; }
      var age = sec * (n - 1 - i) / Math.max(n - 1, 1);
      var x = p.x + p.w * (1 - (age + (span - sec)) / span);
      if (n === 1) x = p.x + p.w;
      if (drawing) ctx.lineTo(x, Y(v)); else ctx.moveTo(x, Y(v));
      drawing = true;
    }
    ctx.stroke();
  });
  ctx.lineWidth = 1;
}

function drawLevels(p, f) {
  var lo = -60, hi = 0, tpLimit = num(f.loud.tpLimit, -1);
  var Y = function (v) { return p.y + (hi - clamp(v, lo, hi)) / (hi - lo) * p.h; };
  for (var v = lo; v <= hi; v += 12) { hline(p, Y(v), "rgba(240,241,243,0.06)"); label(String(v), p.x + p.w, Y(v), "right"); }
  var chans = f.ch || [], n = chans.length, room = p.w - 28, bw = Math.max(4, Math.min(28, room / Math.max(n, 1) - 6));
  chans.forEach(function (c, i) {
    var x = p.x + i * (room / Math.max(n, 1)) + 2;
    ctx.fillStyle = "rgba(240,241,243,0.05)"; ctx.fillRect(x, p.y, bw, p.h);
    var rms = num(c.rms, -200), pk = num(c.pk, -200), tp = num(c.tp, -200);
    ctx.fillStyle = c.lfe ? WARNING : ACCENT;
    ctx.fillRect(x, Y(rms), bw, p.y + p.h - Y(rms));
    ctx.fillStyle = tp > tpLimit ? ERROR : TEXT; ctx.fillRect(x, Math.round(Y(pk)), bw, 2);
    label(c.n, x + bw / 2, p.y + p.h + 6, "center", MUTED);
  });
  hline(p, Y(tpLimit), ERROR, [3, 3]);
}

function drawPairs(p, f) {
  var pairs = f.pairs || [], rows = Math.max(pairs.length, 1), rh = p.h / rows;
  var X = function (c) { return p.x + 40 + (clamp(c, -1, 1) + 1) / 2 * (p.w - 50); };
  pairs.forEach(function (q, i) {
    var y = p.y + i * rh + rh / 2;
    label(q.a + "-" + q.b, p.x, y, "left", MUTED);
    ctx.fillStyle = "rgba(240,241,243,0.06)"; ctx.fillRect(p.x + 40, y - 4, p.w - 50, 8);
    ctx.fillStyle = OUTLINE; ctx.fillRect(X(0), y - 7, 1, 14);
    if (q.ok && typeof q.c === "number") {
      ctx.fillStyle = q.c < 0 ? ERROR : ACCENT;
      var a = X(0), b = X(q.c); ctx.fillRect(Math.min(a, b), y - 4, Math.max(Math.abs(b - a), 2), 8);
    }
  });
}

function drawVu(p, f) {
  var ref = num(f.vuRef, -18), lo = -20, hi = 3, rows = ["L", "R"], rh = p.h / 2;
  var X = function (v) { return p.x + 16 + (clamp(v, lo, hi) - lo) / (hi - lo) * (p.w - 26); };
  rows.forEach(function (name, i) {
    var y = p.y + i * rh + rh / 2, vu = num(f.vu && f.vu[i], -200) - ref;
    label(name, p.x, y, "left", MUTED);
    ctx.fillStyle = "rgba(240,241,243,0.06)"; ctx.fillRect(X(lo), y - 5, X(hi) - X(lo), 10);
    ctx.fillStyle = "rgba(255,90,80,0.25)"; ctx.fillRect(X(0), y - 5, X(hi) - X(0), 10);
    ctx.fillStyle = vu > 0 ? ERROR : WARNING; ctx.fillRect(X(lo), y - 5, X(vu) - X(lo), 10);
  });
  [-20, -10, -5, 0, 3].forEach(function (v) { label(String(v), X(v), p.y + p.h - 2, "center"); });
}

function drawSpectrum(p, f) {
  var s = f.spec, range = clamp(num(s.range, 90), 30, 160), maxDb = 6, minDb = -range;
  var tilt = clamp(num(s.tilt, 0), -6, 6), lo = num(s.lo, 20), hi = num(s.hi, 20000);
  var X = function (hz) { return p.x + Math.log(hz / lo) / Math.log(hi / lo) * p.w; };
  var Y = function (v) { return p.y + (maxDb - clamp(v, minDb, maxDb)) / (maxDb - minDb) * p.h; };
  var step = maxDb - minDb > 100 ? 24 : 12;
  for (var v = 0; v >= minDb; v -= step) { hline(p, Y(v), v === 0 ? "rgba(240,241,243,0.1)" : "rgba(240,241,243,0.05)"); label(String(v), p.x + p.w, Y(v), "right"); }
  [50, 100, 200, 500, 1000, 2000, 5000, 10000].forEach(function (hz) {
    ctx.fillStyle = "rgba(240,241,243,0.05)"; ctx.fillRect(Math.round(X(hz)), p.y, 1, p.h);
    label(hz >= 1000 ? (hz / 1000) + "k" : String(hz), X(hz), p.y + p.h + 6, "center");
  });
  var curves = [[s.r, WARNING, false], [s.l, ACCENT, true]];
  curves.forEach(function (curve) {
    var cols = curve[0] || [], n = cols.length, pts = [];
    for (var i = 0; i < n; i++) {
      var c = cols[i]; if (typeof c !== "number") continue;
      var hz = lo * Math.pow(hi / lo, (i + 0.5) / n);
      pts.push([X(hz), Y(c + tilt * Math.log2(hz / 1000))]);
    }
    if (pts.length < 2) return;
    if (curve[2]) {
      var g = ctx.createLinearGradient(0, p.y, 0, p.y + p.h);
      g.addColorStop(0, "rgba(62,232,242,0.35)"); g.addColorStop(1, "rgba(62,232,242,0.02)");
      ctx.fillStyle = g; ctx.beginPath(); ctx.moveTo(pts[0][0], p.y + p.h);
      pts.forEach(function (q) { ctx.lineTo(q[0], q[1]); });
      ctx.lineTo(pts[pts.length - 1][0], p.y + p.h); ctx.closePath(); ctx.fill();
    }
    ctx.strokeStyle = curve[1]; ctx.lineWidth = 1.5; ctx.beginPath();
    pts.forEach(function (q, i) { if (i) ctx.lineTo(q[0], q[1]); else ctx.moveTo(q[0], q[1]); });
    ctx.stroke(); ctx.lineWidth = 1;
  });
}

function draw() {
  var dpr = window.devicePixelRatio || 1, w = canvas.clientWidth, h = canvas.clientHeight;
  if (canvas.width !== Math.round(w * dpr) || canvas.height !== Math.round(h * dpr)) {
    canvas.width = Math.round(w * dpr); canvas.height = Math.round(h * dpr);
  }
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = PAGE; ctx.fillRect(0, 0, w, h);
  var f = frame; if (!f) return;
  var gap = 8, top = Math.round(h * 0.42), wide = w >= 700;
  var leftW = wide ? Math.round(w * 0.5) : w - 2 * gap;
  drawHistory(panel(gap, gap, leftW - gap, top - gap, "LOUDNESS \u00b7 1 MIN"), f);
  if (wide) {
    var x2 = leftW + gap, w2 = w - x2 - gap, half = Math.round((top - 2 * gap) / 2);
    drawPairs(panel(x2, gap, w2, half, "CORRELATION"), f);
    drawVu(panel(x2, gap * 2 + half, w2, top - gap * 2 - half, "VU"), f);
  }
  var levelsW = Math.min(Math.max(120, (f.ch || []).length * 34 + 40), Math.round(w * 0.35));
  drawLevels(panel(gap, top + gap, levelsW, h - top - 2 * gap, "LEVELS"), f);
  drawSpectrum(panel(levelsW + 2 * gap, top + gap, w - levelsW - 3 * gap, h - top - 2 * gap, "SPECTRUM"), f);
}

function show(f) {
  frame = f;
  setText("name", f.name || "REMOTE DISPLAY");
  setText("m", fmt(f.loud.m)); setText("s", fmt(f.loud.s)); setText("i", fmt(f.loud.i));
  setText("lra", fmt(f.loud.lra)); setText("tp", fmt(f.loud.tp)); setText("maxM", fmt(f.loud.maxM));
  setText("target", f.loud.targetName + " " + fmt(f.loud.target));
  // A stream that does not run shows why instead of its rate: its values are frozen.
  if (f.running === false) setState("NOT RUNNING" + (f.reason ? " \u00b7 " + String(f.reason).toUpperCase() : ""), "bad");
  else if (!f.valid) setState("ENGINE STOPPED", "bad");
  else setState(f.sr + " Hz \u00b7 " + f.fmt + (f.dropped ? " \u00b7 DROPPED " + f.dropped : ""), "live");
  draw();
}

function poll() {
  fetch("/frame.json", { cache: "no-store" }).then(function (r) {
    if (!r.ok) throw new Error(r.status === 503 ? "SERVER BUSY" : "HTTP " + r.status);
    return r.json();
  }).then(function (f) { show(f); setTimeout(poll, 100); })
    .catch(function (e) { setState(String(e.message || "DISCONNECTED").toUpperCase(), "bad"); setTimeout(poll, 2000); });
}

function connect() {
  if (!window.EventSource) { poll(); return; }
  var source = new EventSource("/events"), opened = false;
  source.onopen = function () { opened = true; };
  source.onmessage = function (e) { try { show(JSON.parse(e.data)); } catch (err) { setState("BAD FRAME", "bad"); } };
  source.onerror = function () {
    if (source.readyState === EventSource.CLOSED) {
      // Refused (too many clients) or gone: ask again later.
      setState(opened ? "DISCONNECTED" : "SERVER BUSY OR UNREACHABLE", "bad");
      source.close(); setTimeout(connect, 3000);
    } else {
      setState("RECONNECTING", "bad");
    }
  };
}

window.addEventListener("resize", draw);
draw();
connect();
</script>
</body>
</html>
)page";

}  // namespace

// Returns a view of the constant, whose storage lasts for the whole program, so the view never
// dangles and every call yields the same bytes; the "/" route copies it into each response. In the
// page it yields, the history scale runs from 12 above the target to 36 below it. A target of -14
// spans -2 down to -50, with grid lines every 6 starting from ceil(-50/6)*6 = -48.
std::string_view RemotePage() { return kPage; }

}  // namespace spectrum
