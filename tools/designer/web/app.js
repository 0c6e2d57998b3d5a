// The designer page's script: talks to rxdesigner serve's JSON routes with
// the page's token and keeps the palette, form, inspector, form text and
// live search in view.  Every text from the server is put in the page as
// text (textContent), never as markup.
"use strict";

const token = document.querySelector('meta[name="designer-token"]').content;
// The token stays in the page and its cookie; the address bar loses it.
history.replaceState(null, "", "/");

const state = { pages: [], page: null, components: [], selected: null, polling: null };
const $ = (id) => document.getElementById(id);

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === "class") node.className = value;
    else if (key === "dataset") Object.assign(node.dataset, value);
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else if (value !== undefined && value !== null) node[key] = value;
  }
  for (const child of children)
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  return node;
}

class RequestError extends Error {
  constructor(status, body) {
    super(body.error || `request failed (${status})`);
    this.status = status;
    this.body = body;
  }
}

async function api(path, body) {
  const options = { headers: { "X-Designer-Token": token } };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const data = await response.json();
  if (!response.ok) throw new RequestError(response.status, data);
  return data;
}

function status(message, isError = false) {
  const node = $("status");
  node.textContent = message;
  node.classList.toggle("error", isError);
}

function bitmapUrl(className) {
  return `/api/bitmap/${encodeURIComponent(className)}`;  // the token travels as a cookie
}

// ---- palette --------------------------------------------------------------------

function renderPalette() {
  const tabs = $("palette-tabs");
  tabs.replaceChildren();
  for (const page of state.pages)
    tabs.append(el("button", {
      class: "palette-tab", role: "tab", dataset: { page: page.page },
      ariaSelected: String(page.page === state.page),
      onclick: () => { state.page = page.page; renderPalette(); },
    }, page.page));
  const items = $("palette-items");
  items.replaceChildren();
  const page = state.pages.find((p) => p.page === state.page);
  for (const component of page ? page.components : [])
    items.append(el("button", {
      class: "palette-item", dataset: { class: component.class }, title: `Add a ${component.class}`,
      onclick: () => addComponent(component.class),
    }, component.bitmap ? el("img", { src: bitmapUrl(component.class), alt: component.class })
                        : el("span", { class: "type" }, "(no bitmap)"),
       component.class));
}

// ---- form -----------------------------------------------------------------------

async function refreshForm() {
  const form = await api("/api/form");
  $("form-name").textContent = form.name;
  state.components = form.components;
  if (!state.components.some((c) => c.name === state.selected))
    state.selected = state.components.length ? state.components[state.components.length - 1].name : null;
  renderForm();
  await Promise.all([refreshInspector(), refreshFormText()]);
}

function renderForm() {
  const surface = $("form-surface");
  surface.replaceChildren();
  if (!state.components.length)
    surface.append(el("p", { class: "hint" }, "Click a component on the palette to drop it here."));
  for (const c of state.components)
    surface.append(el("button", {
      class: "form-component" + (c.name === state.selected ? " selected" : ""),
      dataset: { name: c.name }, title: c.class,
      onclick: () => select(c.name),
    }, el("img", { src: bitmapUrl(c.class), alt: "" }), c.name));
  $("delete-component").disabled = !state.selected;
  $("search-run").disabled = !state.selected || state.polling !== null;
  $("search-title").textContent = state.selected ? `by ${state.selected}` : "";
}

async function select(name) {
  state.selected = name;
  renderForm();
  await refreshInspector();
}

async function addComponent(className) {
  try {
    const { name } = await api("/api/components", { class: className });
    state.selected = name;
    status(`${name} added`);
    await refreshForm();
  } catch (e) { status(e.message, true); }
}

async function deleteSelected() {
  if (!state.selected) return;
  const name = state.selected;
  try {
    await api("/api/components/delete", { name });
    state.selected = null;
    status(`${name} deleted`);
    await refreshForm();
  } catch (e) { status(e.message, true); }
}

async function refreshFormText() {
  try {
    $("form-text").textContent = (await api("/api/form/text")).text;
  } catch (e) {
    $("form-text").textContent = e.message;
  }
}

async function refreshFiles() {
  const { folder, files } = await api("/api/files");
  $("folder-name").textContent = `Folder: ${folder}`;
  $("folder-files").replaceChildren(...files.map((f) => el("option", { value: f })));
  const choice = $("search-file");
  const kept = choice.value;
  choice.replaceChildren(el("option", { value: "" }, "the text below"),
                         ...files.map((f) => el("option", { value: f }, `file ${f}`)));
  if (files.includes(kept)) choice.value = kept;
}

async function saveForm() {
  const file = $("form-file").value.trim();
  try {
    await api("/api/form/save", { file });
    status(`saved ${file}`);
    await refreshFiles();
  } catch (e) { status(e.message, true); }
}

async function loadForm() {
  const file = $("form-file").value.trim();
  try {
    await api("/api/form/load", { file });
    state.selected = null;
    status(`loaded ${file}`);
    await refreshForm();
  } catch (e) { status(e.message, true); }
}

async function newForm() {
  try {
    await api("/api/form/new", {});
    status("new form");
    await refreshForm();
  } catch (e) { status(e.message, true); }
}

// ---- object inspector -------------------------------------------------------------

const collapsed = new Set();
let inspectorRequest = 0;  // only the latest request's answer is shown

async function refreshInspector() {
  const body = $("inspector").tBodies[0];
  const request = ++inspectorRequest;
  if (!state.selected) {
    body.replaceChildren();
    $("inspector-title").textContent = "";
    $("inspector-hint").hidden = false;
    return;
  }
  try {
    const view = await api(`/api/inspect?component=${encodeURIComponent(state.selected)}`);
    if (request === inspectorRequest) renderInspector(view);
  } catch (e) { status(e.message, true); }
}

function renderInspector(view) {
  $("inspector-title").textContent = `${view.component}: ${view.class}`;
  $("inspector-hint").hidden = true;
  const body = $("inspector").tBodies[0];
  body.replaceChildren();
  for (const row of view.rows) {
    const parent = row.path.includes(".") ? row.path.slice(0, row.path.lastIndexOf(".")) : null;
    if (parent && collapsed.has(parent)) continue;
    body.append(renderRow(row));
  }
}

function renderRow(row) {
  const tr = el("tr", { dataset: { path: row.path }, class: row.depth > 0 ? "sub" : "" });
  const name = el("td", { class: "name", title: `${row.path}: ${row.type}` });
  if (row.kind === "class") {
    const open = !collapsed.has(row.path);
    name.append(el("button", {
      class: "toggle", ariaLabel: open ? "collapse" : "expand",
      onclick: () => { open ? collapsed.add(row.path) : collapsed.delete(row.path); refreshInspector(); },
    }, open ? "\u25be" : "\u25b8"));
  }
  name.append(row.name);
  const value = el("td");
  const line = el("div", { class: "value-line" });
  value.append(line);
  const commit = (v) => setProperty(row.path, v, tr);
  let input;
  switch (row.kind) {
    case "bool":
      input = el("input", { type: "checkbox", checked: row.value, onchange: () => commit(input.checked) });
      line.append(input, el("span", {}, row.value ? "True" : "False"));
      break;
    case "method":
      input = el("select", { onchange: () => commit(input.value) },
                 el("option", { value: "" }, "(none)"),
                 ...row.handlers.map((h) => el("option", { value: h }, h)));
      input.value = row.value;
      line.append(input);
      break;
    case "class":
      line.append(el("span", { class: "type" }, row.value));
      break;
    default:
      input = el("input", {
        type: "text", value: String(row.value), spellcheck: false,
        class: row.kind === "char" ? "char" : "",
        onchange: () => commit(row.kind === "integer" ? input.value : input.value),
        onkeydown: (e) => { if (e.key === "Enter") input.blur(); },
      });
      line.append(input);
  }
  if (input) {
    input.classList.add("prop-input");
    if (!row.isDefault && row.stored) input.classList.add("non-default");
    if (row.readOnly) input.disabled = true;
  }
  if (!row.stored) line.append(el("span", { class: "badge", title: "not stored in forms" }, "not stored"));
  else if (row.isDefault && row.kind !== "class")
    line.append(el("span", {
      class: "badge default-badge",
      title: row.declaredDefault === null ? "no declared default" : `declared default ${row.declaredDefault}`,
    }, "default"));
  tr.append(name, value);
  return tr;
}

async function setProperty(path, value, tr) {
  try {
    const view = await api("/api/property", { component: state.selected, path, value });
    ++inspectorRequest;
    renderInspector(view);
    status(`${state.selected}.${path} set`);
    if (path === "Name") await refreshForm();
    else await refreshFormText();
  } catch (e) {
    // The writer refused: the component is unchanged; the message stays at the field.
    const cell = tr.cells[1];
    cell.querySelector(".prop-error")?.remove();
    cell.querySelector(".prop-input")?.classList.add("invalid");
    cell.append(el("div", { class: "prop-error", role: "alert" }, e.message));
    status(`${path} unchanged`, true);
  }
}

// ---- live search ---------------------------------------------------------------

const stageNames = { Start: "Start", Step: "Step", Finish: "Finish", Abort: "Abort" };

async function runSearch() {
  if (!state.selected) return;
  const file = $("search-file").value;
  try {
    $("search-result").replaceChildren();
    $("trace").replaceChildren();
    $("progress-bar").classList.remove("stopped");
    showSearch(await api("/api/search", { component: state.selected, text: $("search-text").value, file }));
    poll();
  } catch (e) { status(e.message, true); }
}

function poll() {
  clearTimeout(state.polling);
  state.polling = setTimeout(async () => {
    try {
      const s = await api("/api/search");
      showSearch(s);
      if (s.state === "running") return poll();
    } catch (e) { status(e.message, true); }
    state.polling = null;
    $("search-stop").disabled = true;
    renderForm();
  }, 100);
  $("search-stop").disabled = false;
  $("search-run").disabled = true;
}

async function stopSearch() {
  try {
    showSearch(await api("/api/search/stop", {}));
  } catch (e) { status(e.message, true); }
}

function showSearch(s) {
  if (s.state === "idle") return;
  const bar = $("progress-bar");
  bar.style.width = `${Math.min(100, s.percent)}%`;
  const label = s.reports === 0
    ? (s.state === "running" ? "searching (OnProgress reports nothing)"
                             : "no progress reports: bind OnProgress to ShowProgress to see them")
    : `${stageNames[s.stage] ?? ""} ${s.percent} %, ${s.reports} report${s.reports === 1 ? "" : "s"}` +
      (s.stopRequested ? (s.state === "running" ? ", stopping" : ", stopped by Stop") : "");
  $("progress-label").textContent = `${s.source === "text" ? "text" : "file " + s.source}, ` +
      `${s.length} characters: ${label}`;
  if (s.stopRequested) bar.classList.add("stopped");
  if (s.state === "running") return;
  const result = $("search-result");
  result.replaceChildren();
  if (s.state === "error") {
    result.append(el("div", { class: "prop-error" }, s.error));
  } else if (s.position > 0) {
    const ex = s.excerpt;
    result.append(el("div", {}, `${s.component} found a match at position `,
                     el("span", { class: "position", id: "match-position" }, String(s.position))),
                  el("pre", {}, ex.clippedStart ? "\u2026" : "", ex.before,
                     el("mark", { class: "match" }, ex.match), ex.after, ex.clippedEnd ? "\u2026" : ""));
  } else {
    result.append(el("div", {}, `${s.component} found no match: position `,
                     el("span", { class: "position", id: "match-position" }, "0")));
  }
  const trace = $("trace");
  trace.replaceChildren(...(s.trace ?? []).map((r) => el("li", {}, `${r.stage} ${r.percent}`)));
}

// ---- start -------------------------------------------------------------------------

async function start() {
  $("delete-component").addEventListener("click", deleteSelected);
  $("new-form").addEventListener("click", newForm);
  $("save-form").addEventListener("click", saveForm);
  $("load-form").addEventListener("click", loadForm);
  $("search-run").addEventListener("click", runSearch);
  $("search-stop").addEventListener("click", stopSearch);
  try {
    const palette = await api("/api/palette");
    $("package-description").textContent = palette.description;
    state.pages = palette.pages;
    state.page = state.pages.length ? state.pages[0].page : null;
    renderPalette();
    await Promise.all([refreshForm(), refreshFiles()]);
    status("ready");
  } catch (e) { status(e.message, true); }
}

start();
