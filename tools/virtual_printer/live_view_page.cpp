// The live view's page: plain HTML, CSS and script in one document, so it works with no network
// beyond the printer. It asks for new receipts twice a second and puts each at the top, and
// shows and changes the printer's conditions. Printed text is set as text, never as markup.
#include "live_view.h"

// The script keeps the highest number shown in newest and asks only for receipts above it. The
// answer lists the newest first, so it is reversed before each receipt is inserted at the top:
// from 3, 2, 1 it inserts 1, 2, 3, leaving 3 uppermost, and the next request says after=3. The
// next poll is scheduled only when the last has finished, so a slow answer cannot overlap another
// and show a receipt twice. A failed fetch is swallowed and tried again after 500 ms. The returned
// text is a string literal: it lives as long as the program and must not be freed.
const char* LiveViewPage() {
    // In the raw string quotes and backslashes stand as the browser gets them; only the closing
    // delimiter must not occur inside. A condition button posts the whole new list, since the
    // server replaces the old one: with paper-end set, clicking Cover open sends "paper-end
    // cover-open", clicking Paper out then sends "cover-open", and Ready sends an empty body. The
    // X-Orvel-View header is needed, or the answer is 403. Buttons light up from the server's
    // answer, not from the click, and readState repeats every 2 seconds to pick up changes made
    // elsewhere.
    return R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Virtual printer</title>
<style>
body { font-family: sans-serif; margin: 16px; background: #ddd; color: #111; }
header { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin-bottom: 12px; }
header h1 { font-size: 18px; margin: 0 16px 0 0; }
button { font-size: 14px; padding: 4px 10px; }
button.on { background: #b00; color: #fff; }
#state { font-family: monospace; }
article { background: #fff; padding: 12px; margin-bottom: 16px; display: flex; gap: 16px;
          align-items: flex-start; }
article img { image-rendering: pixelated; display: block; }
article h2 { font-size: 15px; margin: 0 0 8px 0; }
article pre { font-size: 12px; margin: 0; white-space: pre-wrap; }
.notes { max-width: 560px; }
.unknown { color: #a00; }
</style>
</head>
<body>
<header>
<h1>Virtual printer</h1>
<span>State: <span id="state">ready</span></span>
<button data-condition="paper-end" id="condition-paper-end">Paper out</button>
<button data-condition="paper-near-end" id="condition-paper-near-end">Paper near end</button>
<button data-condition="cover-open" id="condition-cover-open">Cover open</button>
<button data-condition="offline" id="condition-offline">Offline</button>
<button data-condition="error" id="condition-error">Error</button>
<button id="ready">Ready</button>
<label>Zoom <select id="zoom">
<option value="0.5">50%</option><option value="1" selected>100%</option>
<option value="2">200%</option><option value="3">300%</option></select></label>
</header>
<main id="receipts"></main>
<script>
"use strict";
let newest = 0;
let conditions = [];
const list = document.getElementById("receipts");

function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

function zoomPicture(img) {
  const zoom = Number(document.getElementById("zoom").value);
  img.style.width = (img.dataset.width * zoom) + "px";
  img.style.height = (img.dataset.height * zoom) + "px";
}

function showReceipt(r) {
  const article = element("article");
  article.id = "receipt-" + r.number;
  const img = element("img", undefined, "picture");
  img.src = r.png;
  img.alt = "receipt " + r.number;
  img.dataset.width = r.width;
  img.dataset.height = r.height;
  zoomPicture(img);
  const notes = element("div", undefined, "notes");
  const title = element("h2", "Receipt " + r.number + " (" + r.width + " x " + r.height + " dots) ");
  const link = element("a", "PNG");
  link.href = r.png;
  title.appendChild(link);
  notes.appendChild(title);
  let text = r.text.join("\n");
  if (r.textLinesLeftOut) text += "\n... " + r.textLinesLeftOut + " more lines";
  notes.appendChild(element("pre", text));
  if (r.events.length) {
    notes.appendChild(element("h2", "Events"));
    notes.appendChild(element("pre", r.events.join("\n")));
  }
  if (r.unknown.length) {
    notes.appendChild(element("h2", "Not understood"));
    notes.appendChild(element("pre", r.unknown.join("\n"), "unknown"));
  }
  if (r.listedLeftOut) notes.appendChild(element("p", r.listedLeftOut + " more not listed"));
  article.appendChild(img);
  article.appendChild(notes);
  list.insertBefore(article, list.firstChild);
}

async function poll() {
  try {
    const answer = await fetch("/receipts?after=" + newest, {cache: "no-store"});
    const got = await answer.json();
    for (const r of got.receipts.slice().reverse()) showReceipt(r);
    if (got.receipts.length) newest = got.receipts[0].number;
    // Receipts no longer kept are dropped here as well.
    while (list.children.length > 50) list.removeChild(list.lastChild);
  } catch (e) {}
  setTimeout(poll, 500);
}

function showState(names) {
  conditions = names.split(" ").filter(n => n);
  document.getElementById("state").textContent = conditions.length ? conditions.join(" ") : "ready";
  for (const b of document.querySelectorAll("button[data-condition]"))
    b.classList.toggle("on", conditions.includes(b.dataset.condition));
}

async function readState() {
  try {
    const answer = await fetch("/status", {cache: "no-store"});
    showState((await answer.json()).conditions);
  } catch (e) {}
}

async function setState(names) {
  const answer = await fetch("/status", {method: "POST", headers: {"X-Orvel-View": "1"},
                                         body: names.join(" ")});
  if (answer.ok) showState((await answer.json()).conditions);
}

for (const b of document.querySelectorAll("button[data-condition]"))
  b.addEventListener("click", () => {
    const name = b.dataset.condition;
    setState(conditions.includes(name) ? conditions.filter(n => n !== name)
                                       : conditions.concat([name]));
  });
document.getElementById("ready").addEventListener("click", () => setState([]));
document.getElementById("zoom").addEventListener("change", () => {
  for (const img of document.querySelectorAll("img.picture")) zoomPicture(img);
});
readState();
setInterval(readState, 2000);
poll();
</script>
</body>
</html>
)PAGE";
}
