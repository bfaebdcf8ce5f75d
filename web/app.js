// The design page: reads the form, asks the engine (nkweb.wasm, through its bridge) for the
// design, and shows what it answers. Everything computed comes from the engine; this file only
// moves text between the form, the engine and the page.
"use strict";

// The fifteen quantities: the form field (nkdesign's option name), the program's name, the unit,
// what it is, and the value nkdesign takes when the field is left empty (null: a design needs
// it). The example's values come from the engine (example_query).
const QUANTITIES = [
  ["f1", "F1", "Hz", "design frequency", null],
  ["q", "Q", "", "quality factor of the inductors", null],
  ["c1d", "C1D", "F", "given first capacitor", null],
  ["rt", "RT", "Ω", "required input resistance", null],
  ["rh", "RH", "Ω", "load resistance", null],
  ["ki2d", "KI2D", "", "allowed second-harmonic transfer, a ratio or dB", null],
  ["a", "A", "", "link coefficient, first link", "0"],
  ["b", "B", "", "link coefficient, second link", null],
  ["yg", "YG", "S", "generator admittance RE,IM", "0,0"],
  ["l1", "L1", "H", "parasitic inductance, branch 1", "0"],
  ["l3", "L3", "H", "parasitic inductance, branch 3", "0"],
  ["l5", "L5", "H", "parasitic inductance, branch 5", "0"],
  ["c2", "C2", "F", "parasitic capacitance, arm 2", "0"],
  ["c4", "C4", "F", "parasitic capacitance, arm 4", "0"],
  ["c6", "C6", "F", "parasitic capacitance, arm 6", "0"],
];
const UNIT_WORDS = { Hz: "in hertz", F: "in farads", H: "in henries", "Ω": "in ohms", S: "in siemens" };
const SERIES = ["none", "E6", "E12", "E24", "E48", "E96", "E192"];
// The other controls and their first values (a blank design); an empty field is nkdesign's
// default, shown as the field's placeholder.
const CONTROLS = {
  order: "2", c1: "free", method: "matched", variant: "", harmonics: "", source_harmonics: "", vswr_max: "", band: "",
  power: "", load_vswr: "", series_c: "none", series_l: "none", best: "", neighbours: "",
  tol_c: "", tol_l: "", tol_q: "", samples: "", seed: "", distribution: "uniform",
};
// The names the page gives the controls in its messages.
const LABELS = {
  order: "Order", c1: "C1", method: "Method", variant: "Variant", harmonics: "Harmonics", source_harmonics: "Generator's harmonics", vswr_max: "VSWR limit",
  band: "Band", power: "Power", load_vswr: "Load VSWR", series_c: "Series, capacitors", series_l: "Series, inductors", best: "best of the neighbours", neighbours: "Neighbours",
  tol_c: "C tolerance", tol_l: "L tolerance", tol_q: "Q tolerance", tolerance: "tolerances", samples: "Samples",
  seed: "Seed", distribution: "Distribution",
};
const ELEMENTS = [
  ["C1", "F"], ["L1", "H"], ["L2", "H"], ["RL2", "Ω"], ["C2", "F"], ["C3", "F"], ["L3", "H"], ["L4", "H"],
  ["RL4", "Ω"], ["C4", "F"], ["C5", "F"], ["L5", "H"], ["L6", "H"], ["RL6", "Ω"], ["C6", "F"],
];
const DEBOUNCE_MS = 30;
// A tolerance run of more samples than this waits for the workers when they have not loaded
// yet, so that the page's thread never computes it (the workers compute the samples and one of
// them the report, as for every edit once they are there).
const LARGE_RUN = 100000;
const BUSY_MS = 200;
// Every answer carries the picture; the files saved are written when saved, for the same state
// without its tolerance run, which they do not depend on (the same bytes, without running the
// samples again), once a state.
const FILES = "svg";
// A tolerance run is spread over this many workers (each computes a share of the samples with
// its own instance of the engine): one a core besides the page's, at most seven (beyond that
// each share's fixed part, the design itself, outweighs its samples).
const WORKERS = Math.max(1, Math.min(7, (navigator.hardwareConcurrency || 2) - 1));

// An element of the page by its id; while the results are being written, a results box's draft
// (see render).
const $ = (id) => (page.drafts && page.drafts.get(id)) || document.getElementById(id);
const page = {
  engine: null, last: null, nominal: null, timing: { first: null, edits: [] }, query: null, pending: false,
  debounce_ms: DEBOUNCE_MS, workers: [], jobs: 0, edits: 0, pace: [], runs: 0, urlErrors: {}, drawing: null, drawnOver: 0,
  searchRuns: 0, searching: false, searchWorker: null,
};
window.nkPage = page;
// The longest task of the page's thread since it loaded, for whoever measures the page.
page.longestTask = 0;
try {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) page.longestTask = Math.max(page.longestTask, e.duration);
  }).observe({ type: "longtask", buffered: true });
} catch (e) { /* no long-task timing in this browser */ }

function buildForm() {
  const fields = $("fields");
  for (const [field, name, unit, title, empty] of QUANTITIES) {
    const div = document.createElement("div");
    div.className = "field";
    div.innerHTML =
      `<label for="${field}" title="${title}"><span class="name">${name}</span>` +
      (unit ? ` <span class="unit">[${unit}]</span>` : "") + `</label>` +
      `<input id="${field}" name="${field}" inputmode="text" autocapitalize="off" spellcheck="false"` +
      ` aria-describedby="msg-${field}">` +
      `<p class="field-message" id="msg-${field}"></p>`;
    const input = div.querySelector("input");
    input.setAttribute("aria-label", `${name}, ${title}` + (unit ? `, ${UNIT_WORDS[unit]}` : ""));
    input.placeholder = empty === null ? "needed" : empty;
    if (empty === null) input.setAttribute("aria-required", "true");
    fields.appendChild(div);
  }
  for (const id of ["series_c", "series_l"])
    $(id).innerHTML = SERIES.map((s) => `<option>${s}</option>`).join("");
  for (const el of document.querySelectorAll("#form input:not([type=checkbox])")) {
    el.setAttribute("inputmode", "text");
    el.setAttribute("autocapitalize", "off");
    el.setAttribute("spellcheck", "false");
  }
}

function fieldNames() { return QUANTITIES.map((q) => q[0]).concat(Object.keys(CONTROLS)); }

// Whether "best of the neighbours" can be chosen: only with a series to choose from.
function updateChoices() {
  const rounds = $("series_c").value !== "none" || $("series_l").value !== "none";
  $("best").disabled = !rounds;
  $("best-label").classList.toggle("disabled", !rounds);
  $("best-label").title = rounds ? "" : "choose a series first";
  // One variant is the third order's; the neighbours asked for are a series' (and the best of
  // them chooses its own).
  const third = $("order").value === "3";
  $("variant").disabled = !third;
  $("variant-label").title = third ? "" : "choose order 3 first";
  $("variant-label").classList.toggle("disabled", !third);
  $("neighbours").disabled = !rounds || $("best").checked;
  $("neighbours-label").classList.toggle("disabled", $("neighbours").disabled);
  $("neighbours-label").title = !rounds ? "choose a series first" : $("best").checked ? "the best of the neighbours chooses them" : "";
  // The load's VSWR shapes the stress at a power: without a power there is none.
  const power = $("power").value.trim() !== "";
  $("load_vswr").disabled = !power;
  if (power) delete page.urlErrors.load_vswr;  // from a link without a power: used now
  if (!$("variant").disabled) delete page.urlErrors.variant;
  if (!$("neighbours").disabled) delete page.urlErrors.neighbours;
  $("load_vswr-label").classList.toggle("disabled", !power);
  $("load_vswr-label").title = power ? "the worst stress over every phase of a load of this VSWR, the power into that load"
    : "give a power first";
}

// The form as the query of the engine and of the page's link: the fields given, in order.
function readForm() {
  const params = new URLSearchParams();
  for (const name of fieldNames()) {
    const el = $(name);
    const value = el.disabled ? "" : el.type === "checkbox" ? (el.checked ? "1" : "") : el.value.trim();
    if (value !== "") params.set(name, value);
  }
  return params.toString();
}

// The form from a query; a field it does not give takes its first value (a blank design).
// A value the form cannot show (a menu's value it does not offer) is marked at its field.
function fillForm(search) {
  const params = new URLSearchParams(search);
  page.urlErrors = {};
  for (const name of fieldNames()) {
    const el = $(name);
    const first = name in CONTROLS ? CONTROLS[name] : "";
    const value = params.has(name) ? params.get(name) : first;
    if (el.type === "checkbox") {
      el.checked = value === "1";
      if (!["", "0", "1"].includes(value))
        page.urlErrors[name] = `"${value}" from the link is not 1 or 0; the box is left unticked`;
    } else if (el.tagName === "SELECT") {
      const offered = [...el.options].map((o) => o.value);
      el.value = offered.includes(value) ? value : first;
      if (!offered.includes(value))
        page.urlErrors[name] = `"${value}" from the link is not one of the choices (${offered.join(", ")}); ${first} is used`;
    } else {
      el.value = value;
    }
  }
  fillSearchFields(search);
  // Choices from a link that the form disables there: marked, and not used.
  if ((params.get("variant") || "") !== "" && $("order").value !== "3")
    page.urlErrors.variant = "the variant from the link needs order 3; without it the variant is not used";
  if ((params.get("neighbours") || "") !== "" && (!withSeries() || $("best").checked))
    page.urlErrors.neighbours = "the neighbours from the link need a series, without the best of the neighbours; they are not used";
  if ((params.get("load_vswr") || "") !== "" && (params.get("power") || "") === "")
    page.urlErrors.load_vswr = "the load's VSWR from the link needs a power; without one it is not used";
  updateChoices();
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
// The circuit a design took, in words: "second order, C1 free", "third order, variant 4
// (after C1 free, C1 kept)".
const STEP_WORDS = { free: "C1 free", kept: "C1 kept" };
function designedWith(d) {
  const steps = d.path || [];
  const before = steps.slice(0, -1).map((s) => STEP_WORDS[s] || s);
  const taken = d.order === 3 ? `third order, variant ${d.variant}` : `second order, ${STEP_WORDS[steps[steps.length - 1]] || "C1 free"}`;
  return taken + (before.length ? ` (after ${before.join(", ")})` : "");
}
function closestText(d) {
  let out = "";
  if (d.closest) out += ` Closest: ${d.closest.step === "third" ? "variant " + d.closest.variant : d.closest.step}` +
    `, MKI(2·F1) ${precise(d.closest.MKI)}.`;
  // As nkdesign's text says it: "Met with C1D ≥ 1.23 nF (given 1.00 nF; variant 4)".
  const value = (m, x) => m.name === "C1D" ? si(x, "F") : precise(x, 3);
  for (const m of d.would_meet || [])
    if (m.value !== null)
      out += ` Met with ${m.name} ${m.at_least ? "≥" : "≤"} ${value(m, m.value)} (given ${value(m, m.given)}` +
        (m.step === "third" && m.variant ? `; variant ${m.variant})` : ")") + ".";
  return out;
}

function nameOf(field) {
  const q = QUANTITIES.find((x) => x[0] === field);
  return q ? q[1] : LABELS[field] || field;
}

// The answer's errors and warnings at their fields, each message once: a message about several
// fields is written at the first, and the others point to it. Values from the link that the
// form could not show are marked until they are edited.
function showErrors(errors, warnings) {
  for (const el of document.querySelectorAll("#form .bad, #form .doubt")) el.classList.remove("bad", "doubt");
  for (const el of document.querySelectorAll("#form [aria-invalid]")) el.removeAttribute("aria-invalid");
  for (const el of document.querySelectorAll("#form .field-message")) { el.textContent = ""; el.className = "field-message"; }
  for (const name of fieldNames()) {
    const el = $(name);
    el.setAttribute("aria-describedby", name.startsWith("tol_") ? "msg-tolerance" : "msg-" + name);
  }
  $("message").textContent = "";
  const written = new Map();
  const put = (field, message, kind) => {
    const el = $(field);
    if (el && kind !== "needed") {
      el.classList.add(kind === "warning" ? "doubt" : "bad");
      if (kind !== "warning") el.setAttribute("aria-invalid", "true");
    }
    if (written.has(message)) {
      if (el) el.setAttribute("aria-describedby", written.get(message).id);
      return;
    }
    const msg = (el || field === "tolerance") && ($("msg-" + field) || (field.startsWith("tol") ? $("msg-tolerance") : null));
    const target = msg || $("message");
    target.textContent = message;
    if (kind !== "error") target.classList.add(kind);
    written.set(message, target);
    if (el) el.setAttribute("aria-describedby", target.id);
  };
  for (const [field, message] of Object.entries(page.urlErrors)) put(field, message, "error");
  for (const e of errors) put(e.field, e.message, e.message.endsWith(" is needed for a design") ? "needed" : "error");
  for (const w of warnings || []) put(w.field, w.message, "warning");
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

// Which circuit a file or picture holds, in its own words (the SPICE deck's "circuit:" line).
function circuitOf(answer) {
  const m = answer && answer.svg && /<text class="circuit"[^>]*>([^<]*)<\/text>/.exec(answer.svg);
  const words = m ? m[1].replace(/&amp;/g, "&") : "nominal values, as designed";
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// The SPICE deck and the Touchstone file of the state shown (`nominal`: of its nominal
// circuit), written once a state.
function filesOf(nominal) {
  const p = new URLSearchParams(nominal ? nominalQuery(page.query) : page.query);
  for (const name of ["tol_c", "tol_l", "tol_q", "samples", "seed", "distribution", "power", "load_vswr"]) p.delete(name);
  const query = p.toString();
  page.files = page.files && page.files.query === page.query ? page.files : { query: page.query };
  const key = nominal ? "nominal" : "main";
  if (!page.files[key]) page.files[key] = JSON.parse(page.engine.answer(query, "spice,touchstone"));
  return page.files[key];
}

// The series of the standard values for a file's name ("E12", "CE12-LE24"), "" without.
function seriesTag(d) {
  if (!d || !d.standard) return "";
  const s = d.standard;
  return (s.series_c === s.series_l ? s.series_c : `C${s.series_c}-L${s.series_l}`) + (s.best ? "-best" : "");
}

// A value in a file's name: "7MHz", "12R5" and "50R" for ohms, "1k5".
function compact(x, unit) {
  const [mantissa, rest] = page.engine.format_si(x, unit).split(" ");
  const prefix = (rest || "").slice(0, rest.length - unit.length).replace("µ", "u");
  const m = mantissa.includes(".") ? mantissa.replace(/0+$/, "").replace(/\.$/, "") : mantissa;
  if (unit !== "Ω") return m + prefix + unit;
  return m.includes(".") ? m.replace(".", prefix || "R") : m + (prefix || "R");
}

function fileName(d, standard, ext) {
  if (!d || !d.data) return "design." + ext;
  const tag = standard ? seriesTag(d) : "";
  return `nk-${compact(d.data.F1, "Hz")}-${compact(d.data.RT, "Ω")}-${compact(d.data.RH, "Ω")}` + (tag ? "-" + tag : "") + "." + ext;
}

// The boxes of the results that render() writes anew for each answer.
const RESULT_BOXES = ["elements", "figures", "table", "warnings", "checks", "criteria", "stress", "standard", "yield"];

// Everything the results show, emptied: a state shows one design or none. The pictures are
// kept when the next ones are about to be drawn over them (`keepPictures`: see showSvg).
function clearResults(keepPictures) {
  for (const id of RESULT_BOXES) $(id).replaceChildren();
  if (!keepPictures) clearPictures();
  $("caption-main").textContent = "";
  $("picture-nominal").hidden = true;
  $("pictures").classList.remove("two");
  for (const id of ["save-spice", "save-touchstone", "save-spice-nominal", "save-touchstone-nominal", "save-json"])
    $(id).disabled = true;
}

function clearPictures() {
  showSvg($("svg"), null);
  showSvg($("svg-nominal"), null);
}

// An element made to equal another (of the same document or a template's) by changing only
// what differs: its attributes, and with `whole` its texts and children too. What stays the
// same keeps its layout and its paint.
function morph(live, fresh, whole = true) {
  if (live.nodeType !== fresh.nodeType || live.nodeName !== fresh.nodeName) {
    live.replaceWith(fresh.cloneNode(true));
    return;
  }
  if (live.nodeType !== Node.ELEMENT_NODE) {
    if (live.nodeValue !== fresh.nodeValue) live.nodeValue = fresh.nodeValue;
    return;
  }
  for (const a of [...live.attributes])
    if (!fresh.hasAttributeNS(a.namespaceURI, a.localName)) live.removeAttributeNS(a.namespaceURI, a.localName);
  for (const a of fresh.attributes)
    if (live.getAttributeNS(a.namespaceURI, a.localName) !== a.value) live.setAttributeNS(a.namespaceURI, a.name, a.value);
  if (whole) morphChildren(live, fresh);
}
function morphChildren(live, fresh) {
  const have = live.childNodes, want = fresh.childNodes;
  const n = Math.min(have.length, want.length);
  for (let k = 0; k < n; ++k) morph(have[k], want[k]);
  for (let k = n; k < want.length; ++k) live.appendChild(want[k].cloneNode(true));
  while (have.length > want.length) live.lastChild.remove();
}

// The changes that draw the next picture over the one shown (`root`), as the worker that wrote
// the answer worked them out (worker.js: changes), applied: the elements named by their place
// in document order. False, and nothing changed, when the picture shown is not the one they
// were worked out for or they do not fit it.
function drawOver(root, c) {
  if (!root || root.nodeName !== "svg") return false;
  const all = [root, ...root.querySelectorAll("*")];
  if (all.length !== c.count) return false;
  const middle = c.middle.map((k) => all[k]);
  // The lines between go in place of the old ones, or when only added, between two whole
  // elements of one parent.
  let next = middle.length ? middle[middle.length - 1].nextSibling : null;
  let parent = middle.length ? middle[0].parentNode : null;
  if (c.between) {
    const [before, after] = c.between.map((k) => all[k]);
    if (!before || !after || before.parentNode !== after.parentNode) return false;
    [next, parent] = [after, after.parentNode];
  }
  if (middle.some((e) => e.parentNode !== parent)) return false;
  // The changed lines (but an empty element's, whose attributes are set) and the added ones
  // parsed together, each one element of its own.
  scratch.innerHTML = "<svg>" + c.changed.map(([, line]) => line).join("") + c.added.join("") + "</svg>";
  const fresh = [...scratch.content.firstElementChild.children];
  if (fresh.length !== c.changed.length + c.added.length) return false;
  for (const e of middle) e.remove();
  for (const e of fresh.slice(c.changed.length)) parent.insertBefore(e, next);
  // A whole line's element is replaced (what changed in it is laid out again either way); of a
  // start tag alone, the attributes change.
  c.changed.forEach(([k, , whole], i) => (whole ? all[k].replaceWith(fresh[i]) : morph(all[k], fresh[i], false)));
  for (const [k, attributes] of c.retouched)
    for (const [name, value] of attributes) all[k].setAttribute(name, value);
  return true;
}

// A picture shown in its box. One that goes with the picture shown (the next design after a
// few changed values: the limits, labels and bars that moved) is drawn over it, so that only
// what moved is laid out and painted again (a hundred SVG texts laid out anew are most of a
// frame's time); any other, or one without the changes, is put in whole.
const scratch = document.createElement("template");
function showSvg(box, svg) {
  if (!svg) {
    box.shown = null;
    box.replaceChildren();
    return;
  }
  if (box.shown && box.shown.svg === svg) return;
  // The changes come with the answer (page.drawing, by box) for the picture shown when it was
  // asked for.
  const drawing = page.drawing && page.drawing[box.id];
  const fits = drawing && drawing.changes && box.shown && drawing.base === box.shown;
  box.shown = { svg };
  if (fits && drawOver(box.firstElementChild, drawing.changes)) ++page.drawnOver;
  else {
    scratch.innerHTML = svg;
    box.replaceChildren(scratch.content);
  }
  scratch.innerHTML = "";
}

function note(box, words) { box.appendChild(Object.assign(document.createElement("p"), { className: "note", textContent: words })); }

// The answer shown. The results boxes are written as drafts, empty copies of the boxes, and the
// boxes are then made to equal them (morph): a row or a figure that an edit leaves as it was is
// not laid out or painted again. (So a results box's elements carry no listeners of their own:
// a copy's would be lost.)
function render(answer, nominal) {
  page.drafts = new Map(RESULT_BOXES.map((id) => [id, document.getElementById(id).cloneNode(false)]));
  try {
    renderAnswer(answer, nominal);
  } finally {
    const drafts = page.drafts;
    page.drafts = null;
    // A box whose draft is what it shows is left alone (serialising both is cheaper than
    // comparing them node by node).
    for (const [id, draft] of drafts) {
      const box = $(id);
      if (box.innerHTML !== draft.innerHTML) morphChildren(box, draft);
    }
  }
}

function renderAnswer(answer, nominal) {
  page.last = answer;
  page.nominal = nominal;
  clearResults(true);
  showErrors(answer.errors, answer.warnings);
  const status = $("status");
  const d = answer.json === null ? null : JSON.parse(answer.json);
  page.design = d;
  if (answer.errors.length || d === null || d.status === "error") {
    status.className = "status error";
    const needed = answer.errors.filter((e) => e.message.endsWith(" is needed for a design"));
    const named = [...new Set(answer.errors.filter((e) => e.field && !needed.includes(e)).map((e) => nameOf(e.field)))];
    if (needed.length === answer.errors.length && needed.length)
      text(status, `Nothing designed yet: give ${needed.map((e) => nameOf(e.field)).join(", ")} (or load the example).`);
    else
      text(status, "Nothing designed: " + (named.length ? `correct ${named.join(", ")} (marked above).` : "see the message."));
    clearPictures();
    return;
  }
  $("save-json").disabled = false;
  const path = "tried " + (d.path || []).map((s) => STEP_WORDS[s] || "third order").join(", ");
  if (d.status === "infeasible") {
    status.className = "status error";
    text(status, d.reason.kind === "ki2"
      ? `Nothing designed: cannot be met, MKI at 2·F1 is ${precise(d.reason.MKI)}, above KI2D (${path}).`
      : d.reason.kind === "none_met"
      ? `Nothing designed: cannot be met, every design was passed over (${path}).` + closestText(d)
      : `Nothing designed: cannot be met, ${d.reason.quantity} is not defined (${path}).`);
    renderChecks(d);
    clearPictures();
    return;
  }
  // Green only for a design that meets its requirements without a warning; amber for one
  // designed that does not, or that comes with warnings.
  const meets = d.verdict != null && d.verdict.meets;
  const warned = (d.warnings || []).length + (answer.warnings || []).length > 0;
  status.className = "status " + (meets && !warned ? "meets" : "unmet");
  text(status, (meets ? "Meets its requirements" + (warned ? ", with warnings (below)" : "")
    : "Designed, does not meet its requirements: " + unmet(d.verdict)) + ` — ${designedWith(d)}.`);

  renderChecks(d);
  for (const c of (d.verdict && d.verdict.criteria) || [])
    $("criteria").appendChild(Object.assign(document.createElement("li"), {
      textContent: (c.met ? "met — " : "NOT met — ") + criterion(c), className: c.met ? "meets" : "unmet",
    }));
  for (const w of (d.warnings || []).concat((answer.warnings || []).map((w) => `${nameOf(w.field)}: ${w.message}`)))
    $("warnings").appendChild(Object.assign(document.createElement("li"), { textContent: w }));
  if (!$("warnings").children.length) $("warnings").appendChild(Object.assign(document.createElement("li"), { textContent: "none", className: "note" }));

  if (d.elements) {
    const el = $("elements");
    el.appendChild(row(["element", d.standard ? "nominal" : "value"], "th"));
    for (const [name, unit] of ELEMENTS) {
      const v = d.elements[name];
      if (v === 0) continue;
      const tr = row([name, shown(v, si(v, unit))]);
      tr.id = "element-" + name;
      el.appendChild(tr);
    }
  }
  const fig = $("figures");
  // With a series these are the nominal circuit's; the standard one's follow its values below.
  $("figures-heading").textContent = "At the design frequency" + (d.standard ? ", nominal values" : "");
  // The eighteen rows are the designed circuit's, also beside a standard-value one.
  $("table-heading").textContent = d.standard ? "Table, nominal values (as designed)" : "Table";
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
    const il = d.input.insertion_loss_dB;
    const tr = row(["insertion loss (S21, RT → RH)", il === null ? "∞" : shown(il, precise(il, 4) + " dB")]);
    tr.id = "figure-insertion-loss";
    fig.appendChild(tr);
  }
  fig.appendChild(row(["W1, R0", `${precise(d.W1)} rad/s, ${precise(d.R0)} Ω/H`]));

  if (d.table) {
    const t = $("table");
    t.appendChild(row(["F", "Re ZO1", "Im ZO1", "MKI", "FAZA [rad]"], "th"));
    for (const r of d.table)
      t.appendChild(row([si(r.F, "Hz"), r.ZO1 ? si(r.ZO1[0], "Ω") : "—", r.ZO1 ? si(r.ZO1[1], "Ω") : "—",
        precise(r.MKI, 4), precise(r.FAZA, 4)]));
  }
  renderPictures(d, answer, nominal);
  renderStress(d);
  renderStandard(d);
  renderYield(d);
}

function renderChecks(d) {
  for (const c of d.checks || [])
    $("checks").appendChild(Object.assign(document.createElement("li"), {
      textContent: "step" in c ? matchedCheckText(c)
        : `variant ${c.variant}: ` + ("MKI" in c ? `MKI(2·F1) = ${precise(c.MKI)}` : `${c.fault} not defined`),
    }));
}

// The picture and the files of the circuit the answer holds (the standard values with a series),
// and with a series the nominal circuit's beside them; each says which circuit it is.
function renderPictures(d, answer, nominal) {
  const main = circuitOf(answer);
  $("caption-main").textContent = main;
  if (answer.svg) showSvg($("svg"), answer.svg);
  else { showSvg($("svg"), null); note($("svg"), "No picture: nothing is drawn of a design that is not met."); }
  const which = main.charAt(0).toLowerCase() + main.slice(1);
  $("save-spice").textContent = `Save SPICE deck, ${which}`;
  $("save-touchstone").textContent = `Save Touchstone file, ${which}`;
  // The files are written for a design that is met, as the picture is.
  $("save-spice").disabled = !answer.svg;
  $("save-touchstone").disabled = !answer.svg;
  const two = nominal !== null && d.standard;
  $("picture-nominal").hidden = !two;
  $("pictures").classList.toggle("two", !!two);
  if (!two) showSvg($("svg-nominal"), null);
  if (two) {
    if (nominal.svg) showSvg($("svg-nominal"), nominal.svg);
    else { showSvg($("svg-nominal"), null); note($("svg-nominal"), "No picture: the nominal design is not met."); }
    $("save-spice-nominal").disabled = !nominal.svg;
    $("save-touchstone-nominal").disabled = !nominal.svg;
  }
}

// The stress at the power given, on the circuit that is built: every element's voltage, current
// and loss into RH, and with a load's VSWR the worst of each over every phase of that load.
function renderStress(d) {
  const box = $("stress");
  const s = d.stress;
  if (!s) {
    if ($("power").value.trim() === "") note(box, "Give a power to see the voltage, current and loss of every element.");
    return;
  }
  const m = s.load_vswr;
  const which = s.circuit === "standard" ? "standard-value" : "nominal";
  box.appendChild(Object.assign(document.createElement("p"), {
    id: "stress-summary",
    textContent: `${si(s.P, "W")} into RH, the ${which} circuit at F1: ${si(s.P_in, "W")} from the generator, ` +
      `efficiency ${precise(100 * s.efficiency, 4)} %` + (m ? `; under a load of VSWR ${precise(m.VSWR, 4)} ` +
      `(${si(m.P, "W")} into it at every phase), at worst ${si(m.P_in.value, "W")} from the generator, efficiency ` +
      `${precise(100 * m.efficiency.value, 4)} %.` : "."),
  }));
  const t = document.createElement("table");
  t.className = "rows";
  t.id = "stress-table";
  // Two groups of columns under the mismatch: into RH, and the worst over every phase.
  const heads = ["V RMS", "V peak", "I RMS", "I peak", "loss"];
  if (m) {
    const groups = row(["", "into RH", `worst at VSWR ${precise(m.VSWR, 4)}, every phase`], "th");
    groups.children[1].colSpan = groups.children[2].colSpan = heads.length;
    t.appendChild(groups);
  }
  t.appendChild(row(["element"].concat(heads, m ? heads : []), "th"));
  // Each figure as the engine gives it: the RMS value and the peak, and the loss; under the
  // mismatch the worst of each ({rms, peak}, {value}).
  const cells = (V, Vpeak, I, Ipeak, loss) => [si(V ?? null, "V"), si(Vpeak ?? null, "V"), si(I ?? null, "A"),
    si(Ipeak ?? null, "A"), si(loss ?? null, "W")];
  for (const [name] of ELEMENTS) {
    let figures = null;
    if (name.startsWith("C") && s.V[name] !== undefined) {
      figures = cells(s.V[name], s.V_peak[name], s.I_C[name], s.I_C_peak[name], null);
      if (m) figures = figures.concat(cells(m.V[name].rms, m.V[name].peak, m.I_C[name].rms, m.I_C[name].peak, null));
    } else if (name.startsWith("L") && s.I[name] !== undefined) {
      const loss = (Number(name.slice(1)) % 2 ? "R0*" : "R") + name;
      figures = cells(s.V_L[name], s.V_L_peak[name], s.I[name], s.I_peak[name], s.P_loss[loss]);
      if (m) figures = figures.concat(cells(m.V_L[name].rms, m.V_L[name].peak, m.I[name].rms, m.I[name].peak,
        m.P_loss[loss] && m.P_loss[loss].value));
    }
    if (!figures) continue;
    const tr = row([name].concat(figures));
    tr.id = "stress-" + name;
    t.appendChild(tr);
  }
  box.appendChild(t);
}

function renderStandard(d) {
  const box = $("standard");
  if (!d.standard) {
    if ($("series_c").value === "none" && $("series_l").value === "none")
      note(box, "Choose a series to round the designed elements to standard values.");
    return;
  }
  const s = d.standard;
  const t = document.createElement("table");
  t.className = "values";
  t.id = "standard-elements";
  t.appendChild(row(["element", "nominal", `standard (C ${s.series_c}, L ${s.series_l})`], "th"));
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
  const il = s.insertion_loss_dB;
  const tr = row(["insertion loss (S21, RT → RH)", il === null ? "∞" : shown(il, precise(il, 4) + " dB")]);
  tr.id = "standard-insertion-loss";
  f.appendChild(tr);
  f.appendChild(row(["KPD", precise(s.KPD, 4)]));
  f.appendChild(row(["MKI at 2·F1", precise(s.MKI2, 4) + (s.meets_KI2D ? " (meets KI2D)" : " (above KI2D)")]));
  if (s.best) f.appendChild(row(["chosen", "the best of the standard neighbours"]));
  box.appendChild(f);
}

function renderYield(d) {
  const box = $("yield");
  if (!d.tolerance) {
    if (!asksForYield()) note(box, "Give a tolerance to see the yield.");
    return;
  }
  const y = d.tolerance;
  const p = document.createElement("p");
  p.id = "yield-figure";
  p.textContent = `Yield ${precise(100 * y.yield, 4)} % (95 % interval ${precise(100 * y.yield_ci95[0], 4)} – ` +
    `${precise(100 * y.yield_ci95[1], 4)} %) of ${y.samples} samples of the ${d.standard ? "standard-value" : "nominal"} circuit, ` +
    `${y.distribution}, seed ${y.seed}.`;
  box.appendChild(p);
  const t = document.createElement("table");
  t.className = "rows";
  const levels = ["1", "5", "50", "95", "99"];
  t.appendChild(row(["percentile"].concat(levels), "th"));
  for (const [name, values] of Object.entries(y.percentiles))
    t.appendChild(row([figureName(name)].concat(levels.map((l) => precise(values[l], 4)))));
  box.appendChild(t);
  const w = y.worst;
  box.appendChild(Object.assign(document.createElement("p"), {
    textContent: `Worst sample: VSWR ${precise(w.VSWR, 4)}, KPD ${precise(w.KPD, 4)}, MKI(2·F1) ${precise(w.MKI2_dB, 4)} dB.`,
  }));
}

// A figure of the tolerance run as an engineer reads it: "MKI2_dB" is the transfer MKI at
// 2·F1 in dB (20·log10), "VSWR" the input's at F1.
function figureName(key) {
  const h = /^MKI(\d+)_dB$/.exec(key);
  if (h) return `MKI at ${h[1]}·F1, dB`;
  return { VSWR: "VSWR at F1", KPD: "efficiency KPD" }[key] || key;
}

// The workers; each answers a query whole, or computes a share of a tolerance run's samples
// and sends it to the worker that writes the answer (a port from each worker to each other
// one), which answers with the text and the milliseconds each share took. A worker is ready
// once every one has loaded and they are connected.
function startWorkers() {
  if (page.workers.length) return page.workersReady;
  const ready = [];
  for (let k = 0; k < WORKERS; ++k) {
    const w = Object.assign(new Worker("worker.js"), { ready: false, loaded: false, waiting: new Map(), sharing: new Map(), drawings: new Map() });
    ready.push(new Promise((resolve) => {
      w.onmessage = (e) => {
        const d = e.data;
        if (d.ready || d.failed) { w.loaded = !!d.ready; resolve(); return; }
        if (d.drawing) {  // the changes for an answer's picture, after its text
          const drawn = w.drawings.get(d.id);
          w.drawings.delete(d.id);
          if (drawn) drawn(d.changes);
          return;
        }
        const done = w.waiting.get(d.id);
        w.waiting.delete(d.id);
        if (done) done(d);
      };
      w.onerror = () => {
        w.ready = w.loaded = false;
        resolve();
        for (const done of w.waiting.values()) done({ text: null });
        w.waiting.clear();
        for (const drawn of w.drawings.values()) drawn(null);
        w.drawings.clear();
        // The writers of the runs it had a share of write them without it.
        for (const [id, writer] of w.sharing) if (writer !== w) writer.postMessage({ id, lost: true });
        w.sharing.clear();
      };
    }));
    page.workers.push(w);
  }
  page.workersReady = Promise.all(ready).then(() => {
    const loaded = page.workers.filter((w) => w.loaded);
    const ports = loaded.map(() => []);
    for (let i = 0; i < loaded.length; ++i)
      for (let j = i + 1; j < loaded.length; ++j) {
        const c = new MessageChannel();
        ports[i].push([page.workers.indexOf(loaded[j]), c.port1]);
        ports[j].push([page.workers.indexOf(loaded[i]), c.port2]);
      }
    loaded.forEach((w, i) => {
      w.postMessage({ me: page.workers.indexOf(w), peers: ports[i].map(([k]) => k) }, ports[i].map(([, port]) => port));
      w.ready = true;
    });
  });
  return page.workersReady;
}

// How busy a worker is: the answers and the shares asked of it and not yet answered.
const busyness = (w) => w.waiting.size + w.sharing.size;

// With a picture shown (`message.base`), the reply's `drawing`: the promise of the changes, which
// follow its text.
function ask(w, message) {
  const drawing = message.base ? new Promise((drawn) => w.drawings.set(message.id, drawn)) : null;
  return new Promise((resolve) => {
    if (drawing) {
      w.waiting.set(message.id, (d) => resolve(Object.assign(d, { drawing: d.text ? drawing : null })));
      w.postMessage(message, message.figures ? [message.figures.buffer] : []);
      return;
    }
    w.waiting.set(message.id, resolve);
    w.postMessage(message, message.figures ? [message.figures.buffer] : []);
  });
}

// Whether the form asks for a tolerance run (the engine decides whether it can be spread), and
// of how many samples.
function asksForYield() { return ["tol_c", "tol_l", "tol_q"].some((id) => $(id).value.trim() !== ""); }
function samplesAsked() { const n = Number($("samples").value.trim() || "10000"); return Number.isFinite(n) ? n : 0; }

// The shares of the samples, in units of 1/SHARE_UNITS: each party's in proportion to its pace
// (samples a millisecond) over the last runs, so that the workers finish together however busy
// each one's core is.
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

// The answer for a query with a tolerance run spread over the workers: each computes its share
// of the samples' figures and sends it to the first, which puts them together and writes the
// answer from them, the same text as answer() alone gives. Whatever cannot be spread is
// answered by one engine alone. `busy`: a worker left out (it computes something else
// meanwhile); `base`: the picture shown, which the writer works out the changes against.
// The answer's text, and the promise of the changes when there are.
async function spreadAnswer(query, files, busy = null, base = null) {
  // The least busy first (a search may be running in one): it writes the answer.
  const workers = page.workers.map((w, k) => [w, k + 1]).filter(([w]) => w.ready && w !== busy)
    .sort(([a], [b]) => busyness(a) - busyness(b));
  const bounds = shares(workers.map(([, party]) => party));
  const id = ++page.jobs;
  const t1 = performance.now();
  let text = null, changes = null;
  if (workers.length) {
    const writer = workers[0][0];
    const taking = workers.filter((_, k) => bounds[k] < bounds[k + 1]);
    const reply = ask(writer, { id, write: true, query, files, parts: taking.length, base });
    workers.forEach(([w], k) => {
      if (bounds[k] === bounds[k + 1]) return;
      w.sharing.set(id, writer);
      w.postMessage({ id, query, from: bounds[k], to: bounds[k + 1], of: SHARE_UNITS, writer: page.workers.indexOf(writer) });
    });
    const got = await reply;
    for (const [w] of taking) w.sharing.delete(id);
    text = got.text;
    changes = got.drawing || null;
    for (const r of got.shares || []) if (r.worker !== undefined) keepPace(r.worker + 1, r, r.ms);
    // Where the last spread answer's time went, for whoever measures the page.
    page.spreadTiming = {
      parts: taking.length, wait_ms: performance.now() - t1, worker_ms: Math.max(0, ...(got.shares || []).map((r) => r.ms || 0)),
    };
  }
  if (!text) text = page.engine.answer(query, files);
  ++page.runs;
  return { text, changes };
}

// The query of the nominal circuit beside a standard-value one: no series, no tolerances.
function nominalQuery(query) {
  const p = new URLSearchParams(query);
  for (const name of ["series_c", "series_l", "best", "neighbours", "tol_c", "tol_l", "tol_q", "samples", "seed", "distribution", "power", "load_vswr"])
    p.delete(name);
  return p.toString();
}

function withSeries() { return $("series_c").value !== "none" || $("series_l").value !== "none"; }

// The design (and its Monte Carlo) once for each state of the form: nothing is run for a query
// already answered. The saved files come from the same answer.
async function compute(reason) {
  const t0 = performance.now();
  const query = readForm();
  if (query === page.query) return { skipped: true };
  page.query = query;
  if (page.search && taskOf(query) !== page.search.task) clearSearch();
  if (page.searching) cancelSearch("Search stopped: the form changed; search again.");
  const busy = setTimeout(() => { if (page.query === query) $("busy").hidden = false; }, BUSY_MS);
  const yieldAsked = asksForYield();
  const large = yieldAsked && samplesAsked() > LARGE_RUN;
  if (large) await startWorkers();
  // Once the workers are there, the page's thread computes nothing of an edit: the design
  // (with its tolerance run spread over the workers) in one worker, and the nominal circuit
  // beside a standard-value one in another at the same time; it only shows the answers.
  const ready = page.workers.filter((w) => w.ready).sort((a, b) => busyness(a) - busyness(b));
  const spread = yieldAsked && ready.length > 0;
  const aside = withSeries() && ready.length > 1 ? ready[1] : null;
  // The pictures shown now: the workers work out how to draw the new ones over them.
  const shown = { svg: $("svg").shown, "svg-nominal": $("svg-nominal").shown };
  const base = (id) => (shown[id] ? shown[id].svg : null);
  const nominalReply = aside ? ask(aside, { id: ++page.jobs, answer: true, query: nominalQuery(query), files: FILES, figures: new Float32Array(0), base: base("svg-nominal") }) : null;
  let got = null;
  if (spread) {
    got = await spreadAnswer(query, FILES, aside, base("svg"));
  } else {
    got = ready.length ? await ask(ready[0], { id: ++page.jobs, answer: true, query, files: FILES, figures: new Float32Array(0), base: base("svg") }) : null;
    if (!(got && got.text)) got = { text: page.engine.answer(query, FILES) };
    else got = { text: got.text, changes: got.drawing };
    ++page.runs;
  }
  const answer = JSON.parse(got.text);
  const nominalGot = nominalReply ? await nominalReply : null;
  const nominalText = nominalGot ? nominalGot.text : null;
  // The changes for the pictures, worked out while the page read the answers.
  const mainChanges = got.changes ? await got.changes : null;
  const nominalChanges = nominalText && nominalGot.drawing ? await nominalGot.drawing : null;
  const nominal = withSeries() ? JSON.parse(nominalText || page.engine.answer(nominalQuery(query), FILES)) : null;
  const t1 = performance.now();
  if (page.query !== query) return null;  // a later edit is being answered
  clearTimeout(busy);
  $("busy").hidden = true;
  page.drawing = {
    svg: { base: shown.svg, changes: mainChanges },
    "svg-nominal": { base: shown["svg-nominal"], changes: nominalChanges },
  };
  try {
    render(answer, nominal);
  } finally {
    page.drawing = null;
  }
  page.pictured = true;
  const t2 = performance.now();
  return { reason, engine_ms: t1 - t0, render_ms: t2 - t1, total_ms: t2 - t0, done: t2, spread, large };
}

// The search of the free choices (nkdesign --search) on the form's task and requirements. Its
// ranked list stays while only the choices it varies change (a click on a candidate puts them
// in the form); any other edit clears it.
const SEARCHED = ["c1d", "b", "order", "c1", "method", "variant", "series_c", "series_l", "best", "neighbours"];
function taskOf(query) {
  const p = new URLSearchParams(query);
  for (const name of SEARCHED.concat(["power", "load_vswr"])) p.delete(name);  // the stress is not the search's
  return p.toString();
}

function clearSearch() {
  page.search = null;
  $("candidates").replaceChildren();
  text($("search-status"), "");
  for (const id of ["c1d_range", "objective", "top", "search"]) {
    $("msg-" + id).textContent = "";
    if ($(id).classList) $(id).classList.remove("bad");
    $(id).removeAttribute("aria-invalid");
  }
}

// The C1D range asked for, or a decade either side of the C1D designed with.
function searchRange() {
  const given = $("c1d_range").value.trim();
  if (given !== "" || !page.design || !page.design.data) return given;
  const c1d = page.design.data.C1D;
  return `${c1d / 10}:${c1d * 10}`;
}

const PATHS = { free: "free C1", kept: "C1 kept", third: "third order" };
function choicesText(c) {
  const parts = [c.method, PATHS[c.step] || c.step];
  if (c.variant) parts.push("variant " + c.variant);
  parts.push("C1D " + si(c.C1D, "F"));
  if (c.B !== null) parts.push("B " + precise(c.B));
  if (c.standard) parts.push(`series ${c.standard.C}/${c.standard.L}`);
  if (c.standard && c.standard.neighbours)
    parts.push("neighbours " + Object.entries(c.standard.neighbours).map(([part, side]) => `${part} ${side}`).join(" "));
  return parts.join(", ");
}

function dB(x) { return x.toFixed(3) + " dB"; }

function objectiveText(o) {
  if (o.value === null || o.value === undefined) return "—";
  if (o.name === "efficiency" || o.name === "yield") return precise(100 * o.value) + " %";
  if (o.name === "margin") return dB(o.value);
  return String(o.value);
}

// The search's own worker, loaded when first asked for (null when none loads).
function searchWorker() {
  if (!page.searchWorker) {
    const w = Object.assign(new Worker("worker.js"), { waiting: new Map() });
    page.searchWorker = new Promise((resolve) => {
      w.onmessage = (e) => {
        const d = e.data;
        if (d.ready || d.failed) { resolve(d.ready ? w : null); return; }
        const done = w.waiting.get(d.id);
        w.waiting.delete(d.id);
        if (done) done(d);
      };
      w.onerror = () => {
        resolve(null);
        for (const done of w.waiting.values()) done({ text: null });
        w.waiting.clear();
      };
    });
    page.searchWorker.worker = w;
  }
  return page.searchWorker;
}

// Search disabled while a search runs, Cancel offered.
function searching(on) {
  page.searching = on;
  $("search").disabled = on;
  $("cancel-search").hidden = !on;
}

// A running search ended: its worker terminated, a fresh one loaded for the next search.
function cancelSearch(why) {
  if (!page.searching) return;
  ++page.searchRuns;
  searching(false);
  if (page.searchWorker) page.searchWorker.worker.terminate();
  page.searchWorker = null;
  searchWorker();
  text($("search-status"), why);
  $("search-status").className = "status";
}

// A candidate's choices into the form, designed at once.
function takeCandidate(c) {
  $("c1d").value = String(c.C1D);
  if (c.B !== null) $("b").value = String(c.B);
  $("order").value = c.step === "third" ? "3" : "2";
  $("c1").value = c.step === "kept" ? "fixed" : "free";
  $("method").value = c.method;
  $("series_c").value = c.standard ? c.standard.C : "none";
  $("series_l").value = c.standard ? c.standard.L : "none";
  // Exactly the candidate's circuit: its variant and its neighbours, as its options name them.
  $("variant").value = c.step === "third" && c.variant ? String(c.variant) : "";
  $("best").checked = false;
  $("neighbours").value = c.standard && c.standard.neighbours
    ? Object.entries(c.standard.neighbours).map(([part, side]) => `${part}=${side}`).join(",") : "";
  for (const name of SEARCHED) delete page.urlErrors[name];
  edited();
}

async function runSearch() {
  const query = readForm();
  const params = new URLSearchParams(query);
  params.set("search", "1");
  const range = searchRange();
  if (range !== "") params.set("c1d_range", range);
  params.set("objective", $("objective").value);
  if ($("top").value.trim() !== "") params.set("top", $("top").value.trim());
  clearSearch();
  text($("search-status"), "Searching…");
  $("search-status").className = "status";
  const run = ++page.searchRuns;
  searching(true);
  // In a worker of its own (a search with tolerances runs yields, seconds of them), which
  // Cancel ends; on the page's thread only when no worker loads.
  const w = await searchWorker();
  const reply = w ? await ask(w, { id: ++page.jobs, answer: true, query: params.toString(), files: "", figures: new Float32Array(0) }) : null;
  if (run !== page.searchRuns) return;  // cancelled, or the form edited meanwhile
  const answerText = reply && reply.text ? reply.text : page.engine.answer(params.toString(), "");
  searching(false);
  if (readForm() !== query) { text($("search-status"), ""); return; }  // edited meanwhile
  const answer = JSON.parse(answerText);
  const lines = answer.json === null ? [] : answer.json.split("\n").filter((l) => l !== "").map((l) => JSON.parse(l));
  const candidates = lines.filter((c) => c.rank !== undefined);
  if (answer.errors.length || !candidates.length) {
    const own = ["c1d_range", "objective", "top"];
    const said = new Set();  // each message once, at the first of its fields
    for (const e of answer.errors) {
      if (said.has(e.message)) continue;
      said.add(e.message);
      const at = own.includes(e.field) ? e.field : "search";
      if (at !== "search") { $(at).classList.add("bad"); $(at).setAttribute("aria-invalid", "true"); }
      $("msg-" + at).textContent = (at === "search" && e.field ? nameOf(e.field) + ": " : "") + e.message;
    }
    if (!answer.errors.length) $("msg-search").textContent = "The search found no candidate.";
    text($("search-status"), "Nothing searched.");
    $("search-status").className = "status error";
    return;
  }
  page.search = { task: taskOf(query), candidates };
  const table = $("candidates");
  table.appendChild(row(["Rank", "Meets", "Choices", "Objective: " + candidates[0].objective.name, "Worst margin"], "th"));
  for (const c of candidates) {
    const tr = row([String(c.rank), c.meets ? "yes" : "no", choicesText(c.choices), objectiveText(c.objective),
      c.margin_dB === null ? "—" : dB(c.margin_dB)]);
    tr.id = "candidate-" + c.rank;
    tr.title = "Put these choices in the form";
    tr.children[1].className = c.meets ? "meets" : "unmet";
    // The row's button (its rank) designs it, from the keyboard too; a click anywhere in the row as well.
    const button = Object.assign(document.createElement("button"), { type: "button", textContent: String(c.rank) });
    button.setAttribute("aria-label", `Design candidate ${c.rank}: ${c.meets ? "meets" : "does not meet"}, ` +
      `${choicesText(c.choices)}, ${candidates[0].objective.name} ${objectiveText(c.objective)}`);
    tr.children[0].replaceChildren(button);
    tr.addEventListener("click", () => takeCandidate(c.choices));
    table.appendChild(tr);
  }
  const meeting = candidates.filter((c) => c.meets).length;
  text($("search-status"), meeting ? `${meeting} of ${candidates.length} shown meet; click one to design it.`
    : "None meets; the closest first. Click one to design it.");
  $("search-status").className = "status " + (meeting ? "meets" : "unmet");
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
function edited(e) {
  if (e && e.target && e.target.name) delete page.urlErrors[e.target.name];
  updateChoices();
  page.pending = true;
  const now = performance.now();
  // From the event itself (a key press's time), when there is one.
  if (editStart === null) editStart = e && e.timeStamp > 0 ? e.timeStamp : now;
  const inBurst = now - lastActivity < DEBOUNCE_MS;
  lastActivity = now;
  clearTimeout(timer);
  const edit = ++page.edits;
  const answer = async () => {
    const start = editStart;
    editStart = null;
    const t = await compute("edit");
    if (t === null || edit !== page.edits) return;  // a later edit is being answered
    if (t.skipped) {
      writeLink();  // a search box's field: in the link, not in the design
      page.pending = false;
      return;
    }
    t.since_input_ms = t.done - start;
    page.timing.edits.push(t);
    // Painted: the frame after the result's, when it has been drawn. The link is written then,
    // out of the frame's way (replacing the history's entry takes a few milliseconds).
    requestAnimationFrame(() => setTimeout(() => {
      t.painted_ms = performance.now() - start;
      if (edit !== page.edits) return;
      writeLink();
      page.pending = false;
    }, 0));
  };
  // After a pause the workers are asked in the key's own event, so that they compute while the
  // page's thread draws the key.
  if (inBurst) timer = setTimeout(answer, DEBOUNCE_MS);
  else answer();
}

// The search box's fields: in the link (after the design's), not in the design's query.
const SEARCH_FIELDS = { c1d_range: "", objective: "efficiency", top: "" };
function linkQuery() {
  const p = new URLSearchParams(page.query || "");
  for (const [name, first] of Object.entries(SEARCH_FIELDS)) {
    const value = $(name).value.trim();
    if (value !== first) p.set(name, value);
  }
  return p.toString();
}
function fillSearchFields(search) {
  const params = new URLSearchParams(search);
  for (const [name, first] of Object.entries(SEARCH_FIELDS)) {
    const el = $(name);
    const value = params.has(name) ? params.get(name) : first;
    if (el.tagName === "SELECT" && ![...el.options].some((o) => o.value === value)) {
      el.value = first;
      page.urlErrors[name] = `"${value}" from the link is not one of the choices; ${first} is used`;
    } else {
      el.value = value;
    }
  }
}

// The state shown as the page's address and its link.
function writeLink() {
  const q = linkQuery();
  history.replaceState(null, "", "?" + q);
  $("link").href = "?" + q;
}

// The form set whole (a blank design, the example), answered at once.
function setForm(search) {
  fillForm(search);
  edited();
}

function loadFailed(why) {
  const box = $("load-error");
  box.hidden = false;
  box.textContent = why;
  text($("status"), "The engine did not load: nothing can be designed here.");
  $("status").className = "status error";
  document.body.dataset.loadError = "1";
}

async function start() {
  buildForm();
  if (location.protocol === "file:") {
    loadFailed("This page was opened as a file (file://), from which browsers do not load its engine " +
      "(WebAssembly). Serve its folder over HTTP and open it from there, for instance: " +
      "python3 -m http.server -d build-wasm/page 8000, then http://127.0.0.1:8000/.");
    return;
  }
  if (typeof createNkModule !== "function") {
    loadFailed("The engine (nkweb.js) did not load: the page's folder is incomplete or the server did not send it.");
    return;
  }
  try {
    page.engine = await createNkModule();
  } catch (error) {
    loadFailed("The engine (nkweb.wasm) did not load: " + (error && error.message ? error.message : error) + ".");
    return;
  }
  page.example = page.engine.example_query();
  fillForm(location.search);
  page.standardSupported = page.engine.supports("standard");
  page.exportsSupported = page.engine.supports("spice");
  const t = await compute("load");
  writeLink();
  t.since_navigation_ms = t.done;
  page.timing.first = t;
  page.pending = false;
  startWorkers();
  $("form").addEventListener("input", edited);
  $("form").addEventListener("change", edited);
  $("blank").addEventListener("click", () => setForm(""));
  $("example").addEventListener("click", () => setForm(page.example));
  $("search").addEventListener("click", runSearch);
  $("cancel-search").addEventListener("click", () => cancelSearch("Search cancelled."));
  // The search box's own fields are not in the design's query, so the edit that answers the
  // form does not end a search; their edit ends it here, before it shows the old range's answer.
  const searchEdited = () => cancelSearch("Search stopped: its range, count or objective changed; search again.");
  $("search-box").addEventListener("input", searchEdited);
  $("search-box").addEventListener("change", searchEdited);
  $("search").disabled = false;
  $("copy-link").addEventListener("click", async () => {
    const url = new URL("?" + linkQuery(), location.href).href;
    try {
      await navigator.clipboard.writeText(url);
      $("copy-link").textContent = "Link copied";
    } catch (e) {
      $("copy-link").textContent = "Copy the link from the address bar";
    }
    setTimeout(() => { $("copy-link").textContent = "Copy the link"; }, 2000);
  });
  // The files saved are those of the answer shown.
  const saveFile = (nominal, key, standard, ext) => {
    const files = filesOf(nominal);
    if (files[key]) save(fileName(page.design, standard, ext), files[key], "text/plain");
  };
  const standardShown = () => !!(page.design && page.design.standard);
  page.filesOf = filesOf;
  $("save-spice").addEventListener("click", () => saveFile(false, "spice", standardShown(), "cir"));
  $("save-touchstone").addEventListener("click", () => saveFile(false, "touchstone", standardShown(), "s2p"));
  $("save-spice-nominal").addEventListener("click", () => saveFile(true, "spice", false, "cir"));
  $("save-touchstone-nominal").addEventListener("click", () => saveFile(true, "touchstone", false, "s2p"));
  $("save-json").addEventListener("click", () => save(fileName(page.design, standardShown(), "jsonl"), page.last.json, "application/json"));
  document.body.dataset.ready = "1";
}

start();
