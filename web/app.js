// The design page: reads the form, asks the engine (nkweb.wasm, through its bridge) for the
// design, and shows what it answers. Everything computed comes from the engine; this file only
// moves text between the form, the engine and the page.
"use strict";

// The fifteen quantities: the form field (nkdesign's option name), the program's name, the unit,
// the field's title. Their first values are the built-in example as the engine gives it
// (example_query).
const QUANTITIES = [
  ["f1", "F1", "Hz", "design frequency"],
  ["q", "Q", "", "quality factor of the inductors"],
  ["c1d", "C1D", "F", "given first capacitor"],
  ["rt", "RT", "Ω", "required input resistance"],
  ["rh", "RH", "Ω", "load resistance"],
  ["ki2d", "KI2D", "", "allowed second-harmonic transfer"],
  ["a", "A", "", "link coefficient, first link"],
  ["b", "B", "", "link coefficient, second link"],
  ["yg", "YG", "S", "generator admittance RE,IM"],
  ["l1", "L1", "H", "parasitic inductance, branch 1"],
  ["l3", "L3", "H", "parasitic inductance, branch 3"],
  ["l5", "L5", "H", "parasitic inductance, branch 5"],
  ["c2", "C2", "F", "parasitic capacitance, arm 2"],
  ["c4", "C4", "F", "parasitic capacitance, arm 4"],
  ["c6", "C6", "F", "parasitic capacitance, arm 6"],
];
const SERIES = ["none", "E6", "E12", "E24", "E48", "E96", "E192"];
// The other controls and their first values.
const CONTROLS = {
  order: "2", c1: "free", harmonics: "", source_harmonics: "", vswr_max: "1.5", band: "",
  series_c: "none", series_l: "none", best: "",
  tol_c: "", tol_l: "", tol_q: "", samples: "10000", seed: "", distribution: "uniform",
};
const ELEMENTS = [
  ["C1", "F"], ["L1", "H"], ["L2", "H"], ["RL2", "Ω"], ["C2", "F"], ["C3", "F"], ["L3", "H"], ["L4", "H"],
  ["RL4", "Ω"], ["C4", "F"], ["C5", "F"], ["L5", "H"], ["L6", "H"], ["RL6", "Ω"], ["C6", "F"],
];
const DEBOUNCE_MS = 30;
// A tolerance run is spread over this many workers and the page itself (each computes a share
// of the samples with its own instance of the engine): one a core besides the page's, at most
// seven (beyond that each share's fixed part, the design itself, outweighs its samples).
const WORKERS = Math.max(1, Math.min(7, (navigator.hardwareConcurrency || 2) - 1));

const $ = (id) => document.getElementById(id);
const page = {
  engine: null, last: null, timing: { first: null, edits: [] }, query: "", pending: false, debounce_ms: DEBOUNCE_MS,
  workers: [], jobs: 0, edits: 0, pace: [],
};
window.nkPage = page;

function buildForm() {
  const fields = $("fields");
  for (const [field, name, unit, title] of QUANTITIES) {
    const div = document.createElement("div");
    div.className = "field";
    div.innerHTML =
      `<label for="${field}" title="${title}"><span class="name">${name}</span>` +
      (unit ? ` <span class="unit">[${unit}]</span>` : "") + `</label>` +
      `<input id="${field}" name="${field}" inputmode="decimal" spellcheck="false">` +
      `<p class="field-message" id="msg-${field}"></p>`;
    fields.appendChild(div);
  }
  for (const id of ["series_c", "series_l"])
    $(id).innerHTML = SERIES.map((s) => `<option>${s}</option>`).join("");
}

function fieldNames() { return QUANTITIES.map((q) => q[0]).concat(Object.keys(CONTROLS)); }

function readForm() {
  const params = new URLSearchParams();
  for (const name of fieldNames()) {
    const el = $(name);
    params.set(name, el.type === "checkbox" ? (el.checked ? "1" : "") : el.value.trim());
  }
  return params.toString();
}

// The form from the page's query; a field it does not give takes its first value (`example`:
// the built-in example's query, for the quantities).
function fillForm(search, example) {
  const params = new URLSearchParams(search);
  const first = Object.fromEntries(new URLSearchParams(example));
  Object.assign(first, CONTROLS);
  for (const name of fieldNames()) {
    const el = $(name);
    const value = params.has(name) ? params.get(name) : first[name];
    if (el.type === "checkbox") el.checked = value !== "" && value !== "0";
    else el.value = value;
  }
}

function text(el, s) { el.textContent = s; }

function row(cells, tag = "td") {
  const tr = document.createElement("tr");
  for (const c of cells) {
    const td = document.createElement(tag);
    if (c instanceof Node) td.appendChild(c); else td.textContent = c;
    tr.appendChild(td);
  }
  return tr;
}

// A value as the engine's bridge wrote it for showing, carrying the exact number with it.
function shown(value, label) {
  const span = document.createElement("span");
  span.textContent = label;
  span.dataset.value = value === null ? "null" : String(value);
  return span;
}

// A value with its SI prefix and unit, written by the engine's own formatter.
function si(x, unit) { return x === null ? "—" : page.engine.format_si(x, unit); }

function precise(x, digits = 5) { return x === null ? "—" : Number(x).toPrecision(digits); }

// A check of the matched method: the design judged and why it was passed over.
const passedWords = {
  fault: "a value not defined", sd_negative: "no free-C1 circuit (SD negative)", rh2s: "RH2S not above 0",
  element: "an element not above 0", refinement: "the refinement did not converge", match: "VSWR at F1",
  kpd: "KPD not in (0, 1]", ki2: "MKI(2·F1) above KI2D",
};
function matchedCheckText(c) {
  const name = c.step === "third" ? `variant ${c.variant}` : c.step === "free" ? "C1 free" : "C1 kept";
  const figures = (c.MKI !== null ? `, MKI(2·F1) = ${precise(c.MKI)}` : "") +
    (c.VSWR !== null ? `, VSWR ${precise(c.VSWR, 6)}` : "");
  if (c.passed === null) return `${name}: taken${figures}`;
  const what = c.passed === "element" ? `${c.element} not above 0` : c.passed === "fault" ? `${c.fault} not defined`
    : passedWords[c.passed];
  return `${name}: passed over, ${what}${figures}`;
}
function closestText(d) {
  let out = "";
  if (d.closest) out += ` Closest: ${d.closest.step === "third" ? "variant " + d.closest.variant : d.closest.step}` +
    `, MKI(2·F1) ${precise(d.closest.MKI)}.`;
  for (const m of d.would_meet || [])
    if (m.value !== null) out += ` Met with ${m.name} ${m.at_least ? "≥" : "≤"} ${precise(m.value, 4)}.`;
  return out;
}

function showErrors(errors) {
  for (const name of fieldNames().concat(["tolerance"])) {
    const el = $(name);
    if (el) { el.classList.remove("bad"); el.removeAttribute("aria-invalid"); }
    const msg = $("msg-" + name);
    if (msg) msg.textContent = "";
  }
  for (const e of errors) {
    const el = $(e.field);
    if (el) { el.classList.add("bad"); el.setAttribute("aria-invalid", "true"); }
    const msg = $("msg-" + e.field) || $("msg-tolerance");
    msg.textContent = e.message;
  }
}

// A criterion of the verdict in a few words, with its figure, limit and margin.
function criterion(c) {
  if (c.name === "harmonic")
    return `harmonic ${c.n}: ${precise(c.value_dB, 4)} dB below the fundamental, at least ${c.limit_dB} dB (margin ${precise(c.margin_dB, 3)} dB)`;
  if (c.name === "match") return `match: VSWR ${precise(c.VSWR, 4)} at F1, at most ${c.limit} (margin ${precise(c.margin, 3)})`;
  if (c.name === "band")
    return `band ${si(c.low_Hz, "Hz")} to ${si(c.high_Hz, "Hz")}: VSWR ${precise(c.VSWR, 4)} at ${si(c.F_Hz, "Hz")}, at most ${c.limit}`;
  if (c.name === "KI2D") return `KI2D: MKI(2·F1) ${precise(c.MKI)}, at most ${precise(c.limit)} (margin ${precise(c.margin_dB, 3)} dB)`;
  if (c.name === "elements") return c.met ? "every designed element above 0" : `not above 0: ${c.failing.join(", ")}`;
  if (c.name === "KPD") return `KPD ${precise(c.KPD, 4)}, ${c.met ? "in" : "not in"} (0, 1]`;
  return c.name;
}

// The criteria of a verdict that are not met.
function unmet(verdict) { return (verdict ? verdict.criteria : []).filter((c) => !c.met).map(criterion).join("; "); }

function render(answer) {
  page.last = answer;
  showErrors(answer.errors);
  const status = $("status");
  const d = answer.json === null ? null : JSON.parse(answer.json);
  page.design = d;
  for (const id of ["elements", "figures", "table", "warnings", "checks", "criteria"]) $(id).replaceChildren();
  $("svg").innerHTML = answer.svg ||
    '<p class="note">' + (!page.exportsSupported ? "The picture is not in this build of the engine yet."
      : answer.json === null || JSON.parse(answer.json).status !== "accepted" ? "No picture: the design is not met." : "") + "</p>";
  const accepted = d !== null && d.status === "accepted";
  $("save-spice").disabled = !(page.exportsSupported && accepted);
  $("save-touchstone").disabled = !(page.exportsSupported && accepted);
  $("save-json").disabled = answer.json === null;
  if (d === null) {
    status.className = "status error";
    text(status, answer.errors.length ? "Not designed: " + answer.errors.map((e) => e.message).join("; ") : "Not designed.");
    return;
  }
  // Green only for a design that meets its requirements; amber for one designed that does not.
  const meets = d.verdict != null && d.verdict.meets;  // null for a data set in error
  status.className = "status " + (d.status === "accepted" ? (meets ? "meets" : "unmet") : d.status);
  // A data set in error has no path and no checks.
  const path = (d.path || []).join(" → ");
  if (d.status === "accepted")
    text(status, (meets ? "Meets the specification" : "Designed, does not meet the specification: " + unmet(d.verdict)) +
      ` — order ${d.order}, variant ${d.variant} (path ${path}).`);
  else if (d.status === "infeasible")
    text(status, d.reason.kind === "ki2"
      ? `Cannot be met: MKI at 2·F1 is ${precise(d.reason.MKI)}, above KI2D (path ${path}).`
      : d.reason.kind === "none_met"
      ? `Cannot be met: every design was passed over (path ${path}).` + closestText(d)
      : `Cannot be met: ${d.reason.quantity} is not defined (path ${path}).`);
  else
    text(status, "Error: " + (d.reason && d.reason.message));

  for (const c of d.checks || [])
    $("checks").appendChild(Object.assign(document.createElement("li"), {
      textContent: "step" in c ? matchedCheckText(c)
        : `variant ${c.variant}: ` + ("MKI" in c ? `MKI(2·F1) = ${precise(c.MKI)}` : `${c.fault} not defined`),
    }));
  for (const c of (d.verdict && d.verdict.criteria) || [])
    $("criteria").appendChild(Object.assign(document.createElement("li"), {
      textContent: (c.met ? "met — " : "NOT met — ") + criterion(c), className: c.met ? "meets" : "unmet",
    }));
  for (const w of d.warnings || [])
    $("warnings").appendChild(Object.assign(document.createElement("li"), { textContent: w }));
  if (!(d.warnings || []).length) $("warnings").appendChild(Object.assign(document.createElement("li"), { textContent: "none", className: "note" }));

  if (d.elements) {
    const el = $("elements");
    el.appendChild(row(["element", "value"], "th"));
    for (const [name] of ELEMENTS) {
      const v = d.elements[name];
      if (v === 0) continue;
      const tr = row([name, shown(v, si(v, ELEMENTS.find((e) => e[0] === name)[1]))]);
      tr.id = "element-" + name;
      el.appendChild(tr);
    }
  }
  const fig = $("figures");
  if (d.KPD !== null && d.KPD !== undefined) {
    const tr = row(["KPD", shown(d.KPD, precise(d.KPD, 4))]);
    tr.id = "figure-KPD";
    fig.appendChild(tr);
  }
  if (d.input) {
    const g = d.input.gamma;
    fig.appendChild(row(["Γ at F1 (against RT)", g === null ? "—" : `${precise(g[0], 4)} ${g[1] < 0 ? "−" : "+"} j${precise(Math.abs(g[1]), 4)}`]));
    fig.appendChild(row(["return loss", d.input.return_loss_dB === null ? "∞ (matched)" : precise(d.input.return_loss_dB, 4) + " dB"]));
    fig.appendChild(row(["VSWR", precise(d.input.VSWR, 5)]));
  }
  fig.appendChild(row(["W1, R0", `${precise(d.W1)} rad/s, ${precise(d.R0)} Ω/H`]));

  if (d.table) {
    const t = $("table");
    t.appendChild(row(["F", "Re ZO1", "Im ZO1", "MKI", "FAZA [rad]"], "th"));
    for (const r of d.table)
      t.appendChild(row([si(r.F, "Hz"), r.ZO1 ? si(r.ZO1[0], "Ω") : "—", r.ZO1 ? si(r.ZO1[1], "Ω") : "—",
        precise(r.MKI, 4), precise(r.FAZA, 4)]));
  }
  renderStandard(d);
  renderYield(d);
}

function renderStandard(d) {
  const box = $("standard");
  box.replaceChildren();
  if (!d.standard) {
    box.innerHTML = '<p class="note">' + (page.standardSupported
      ? "Choose a series to round the designed elements to standard values."
      : "Standard values are not in this build of the engine yet.") + "</p>";
    return;
  }
  const s = d.standard;
  const t = document.createElement("table");
  t.className = "values";
  t.id = "standard-elements";
  t.appendChild(row(["element", "designed", `standard (C ${s.series_c}, L ${s.series_l})`], "th"));
  for (const [name, unit] of ELEMENTS) {
    const v = s.elements[name];
    if (v === 0 && d.elements[name] === 0) continue;
    const tr = row([name, si(d.elements[name], unit), shown(v, si(v, unit))]);
    tr.id = "standard-" + name;
    t.appendChild(tr);
  }
  box.appendChild(t);
  const f = document.createElement("table");
  f.className = "values";
  f.appendChild(row(["VSWR at F1", precise(s.VSWR, 5)]));
  f.appendChild(row(["return loss", s.return_loss_dB === null ? "∞" : precise(s.return_loss_dB, 4) + " dB"]));
  f.appendChild(row(["KPD", precise(s.KPD, 4)]));
  f.appendChild(row(["MKI at 2·F1", precise(s.MKI2, 4) + (s.meets_KI2D ? " (meets KI2D)" : " (above KI2D)")]));
  if (s.best) f.appendChild(row(["chosen", "the best of the standard neighbours"]));
  box.appendChild(f);
}

function renderYield(d) {
  const box = $("yield");
  box.replaceChildren();
  if (!d.tolerance) {
    box.innerHTML = '<p class="note">' + (page.standardSupported
      ? "Give a tolerance to see the yield."
      : "The yield is not in this build of the engine yet.") + "</p>";
    return;
  }
  const y = d.tolerance;
  const p = document.createElement("p");
  p.id = "yield-figure";
  p.textContent = `Yield ${precise(100 * y.yield, 4)} % (95 % interval ${precise(100 * y.yield_ci95[0], 4)} – ` +
    `${precise(100 * y.yield_ci95[1], 4)} %) of ${y.samples} samples, ${y.distribution}, seed ${y.seed}.`;
  box.appendChild(p);
  const t = document.createElement("table");
  t.className = "rows";
  const levels = ["1", "5", "50", "95", "99"];
  t.appendChild(row(["percentile"].concat(levels), "th"));
  for (const [name, values] of Object.entries(y.percentiles))
    t.appendChild(row([name].concat(levels.map((l) => precise(values[l], 4)))));
  box.appendChild(t);
  const w = y.worst;
  box.appendChild(Object.assign(document.createElement("p"), {
    textContent: `Worst sample: VSWR ${precise(w.VSWR, 4)}, KPD ${precise(w.KPD, 4)}, MKI(2·F1) ${precise(w.MKI2_dB, 4)} dB.`,
  }));
}

// The workers, started once the first result is shown; each answers with the figures of its
// share of a tolerance run's samples and the milliseconds they took.
function startWorkers() {
  for (let k = 0; k < WORKERS; ++k) {
    const w = Object.assign(new Worker("worker.js"), { ready: false, waiting: new Map() });
    w.onmessage = (e) => {
      const d = e.data;
      if (d.ready || d.failed) { w.ready = !!d.ready; return; }
      const resolve = w.waiting.get(d.id);
      w.waiting.delete(d.id);
      if (resolve) resolve(d);
    };
    w.onerror = () => {
      w.ready = false;
      for (const resolve of w.waiting.values()) resolve({ samples: 0 });
      w.waiting.clear();
    };
    page.workers.push(w);
  }
}

// Whether the form asks for a tolerance run (the engine decides whether it can be spread).
function asksForYield() { return ["tol_c", "tol_l", "tol_q"].some((id) => $(id).value.trim() !== ""); }

// The shares of the samples, in units of 1/SHARE_UNITS: each party's in proportion to its pace
// (samples a millisecond) over the last runs, so that the page and the workers finish together
// however busy each one's core is.
const SHARE_UNITS = 1 << 16;
function shares(parties) {
  const pace = parties.map((p) => page.pace[p] || 1);
  const total = pace.reduce((a, b) => a + b, 0);
  const bounds = [0];
  let sum = 0;
  for (let k = 0; k < parties.length; ++k) {
    sum += pace[k];
    bounds.push(k === parties.length - 1 ? SHARE_UNITS : Math.round((SHARE_UNITS * sum) / total));
  }
  return bounds;
}
function keepPace(party, r, ms) {
  const n = r.end - r.begin;
  if (!(n > 0 && ms > 0)) return;
  const now = n / ms;
  page.pace[party] = page.pace[party] ? 0.5 * page.pace[party] + 0.5 * now : now;
}

// The answer for a query with a tolerance run spread over the workers and this page: each
// one's share of the samples' figures, put together in one table (row f of sample i at
// f * samples + i), and the engine's answer from them, the same text as answer() alone gives.
// Whatever cannot be spread is answered by this page's engine alone.
async function spreadAnswer(query, files) {
  const workers = page.workers.map((w, k) => [w, k + 1]).filter(([w]) => w.ready);
  const bounds = shares([0].concat(workers.map(([, party]) => party)));
  const id = ++page.jobs;
  const replies = workers.map(([w], k) => new Promise((resolve) => {
    w.waiting.set(id, resolve);
    if (bounds[k + 1] < bounds[k + 2]) w.postMessage({ id, query, from: bounds[k + 1], to: bounds[k + 2], of: SHARE_UNITS });
    else resolve({ samples: -1 });
  }));
  const t0 = performance.now();
  const own = page.engine.tolerance_figures(query, 0, bounds[1], SHARE_UNITS);
  const t1 = performance.now();
  const got = await Promise.all(replies);
  const all = [own].concat(got.filter((r) => r.samples !== -1));
  const t2 = performance.now();
  keepPace(0, own, t1 - t0);
  workers.forEach(([, party], k) => keepPace(party, got[k], got[k].ms));
  const N = own.samples, per = own.per_sample;
  const covered = all.reduce((n, r) => n + (r.end - r.begin), 0);
  if (N === 0 || covered !== N || all.some((r) => r.samples !== N || r.figures.length !== per * (r.end - r.begin)))
    return page.engine.answer(query, files);
  const table = new Float32Array(per * N);
  for (const r of all) {
    const n = r.end - r.begin;
    for (let f = 0; f < per; ++f) table.set(r.figures.subarray(f * n, (f + 1) * n), f * N + r.begin);
  }
  const text = page.engine.answer_with_figures(query, files, table);
  // Where the last spread answer's time went, for whoever measures the page.
  page.spreadTiming = {
    parts: all.length, own_ms: t1 - t0, wait_ms: t2 - t1, answer_ms: performance.now() - t2,
    worker_ms: Math.max(0, ...all.slice(1).map((r) => r.ms)),
  };
  return text;
}

// The picture is drawn with the design, except for the first result, which it follows.
async function compute(reason) {
  const t0 = performance.now();
  const query = readForm();
  page.query = query;
  const withPicture = page.exportsSupported && reason !== "load";
  const files = withPicture ? "svg" : "";
  const spread = reason !== "load" && asksForYield() && page.workers.some((w) => w.ready);
  const text = spread ? await spreadAnswer(query, files) : page.engine.answer(query, files);
  const answer = JSON.parse(text);
  const t1 = performance.now();
  if (page.query !== query) return null;  // a later edit is being answered
  if (page.exportsSupported && !withPicture) {
    answer.svg = null;
    setTimeout(() => {
      if (page.query !== query) return;
      page.last.svg = JSON.parse(page.engine.answer(query, "svg")).svg;
      if (page.last.svg) $("svg").innerHTML = page.last.svg;
      page.pictured = true;
    }, 0);
  } else {
    page.pictured = true;
  }
  render(answer);
  const t2 = performance.now();
  history.replaceState(null, "", "?" + query);
  $("link").href = "?" + query;
  return { reason, engine_ms: t1 - t0, render_ms: t2 - t1, total_ms: t2 - t0, done: t2, spread };
}

function save(name, content, type) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const a = Object.assign(document.createElement("a"), { href: url, download: name });
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// An edit after a pause is answered at once; edits in quick succession (keys typed or pasted
// faster than DEBOUNCE_MS apart) wait until DEBOUNCE_MS has passed without another.
let timer = null;
let editStart = null;
let lastActivity = -Infinity;
function edited() {
  page.pending = true;
  const now = performance.now();
  if (editStart === null) editStart = now;
  const inBurst = now - lastActivity < DEBOUNCE_MS;
  lastActivity = now;
  clearTimeout(timer);
  const edit = ++page.edits;
  timer = setTimeout(async () => {
    const start = editStart;
    editStart = null;
    const t = await compute("edit");
    if (t === null || edit !== page.edits) return;  // a later edit is being answered
    t.since_input_ms = t.done - start;
    page.timing.edits.push(t);
    page.pending = false;
  }, inBurst ? DEBOUNCE_MS : 0);
}

async function start() {
  buildForm();
  page.engine = await createNkModule();
  fillForm(location.search, page.engine.example_query());
  page.standardSupported = page.engine.supports("standard");
  page.exportsSupported = page.engine.supports("spice");
  const t = await compute("load");
  t.since_navigation_ms = t.done;
  page.timing.first = t;
  startWorkers();
  $("form").addEventListener("input", edited);
  $("form").addEventListener("change", edited);
  // The deck and the Touchstone file are written when they are saved, for the design shown.
  const saveExport = (key, name) => {
    const files = JSON.parse(page.engine.answer(page.query, key));
    if (files[key]) save(name, files[key], "text/plain");
  };
  $("save-spice").addEventListener("click", () => saveExport("spice", "design.cir"));
  $("save-touchstone").addEventListener("click", () => saveExport("touchstone", "design.s2p"));
  $("save-json").addEventListener("click", () => save("design.jsonl", page.last.json, "application/json"));
  document.body.dataset.ready = "1";
}

start();
