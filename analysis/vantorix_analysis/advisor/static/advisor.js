// The advisor's page: the inputs go to the server over one WebSocket as the
// player types (debounced); each section of the page is one figure of the server,
// asked for again only when its own inputs change. Every figure is written as
// the server sent it (Python's repr) into data-value, and shown formatted.
"use strict";

const SETTING = ["base_unit", "initial_balance", "goal", "max_loss", "mode", "la_partage", "max_half_bet"];
// Each figure of the server, the inputs it takes, and those that do not change it.
const SECTIONS = {
  session: { inputs: [...SETTING, "seconds_per_spin"], cards: ["chance-card", "cost-card"] },
  units: { inputs: [...SETTING, "seconds_per_spin", "units"], cards: ["units-card"] },
  frontier: { inputs: [...SETTING, "goals", "losses"], ignore: ["goal", "max_loss"], cards: ["frontier-card"] },
  series: { inputs: [...SETTING, "sessions", "bankroll"], cards: ["series-card"] },
  chance: { inputs: [...SETTING, "balance", "high", "stake"], needs: ["balance", "high", "stake"], cards: ["from-here-card"] },
  replay: { inputs: [...SETTING, "balances"], needs: ["balances"], cards: ["from-here-card"] },
};
const DEBOUNCE_MS = 250;
// A solve still running after this long shows its progress and a way to stop it.
const SHOW_PROGRESS_MS = 500;
const LONGEST_FILE = 256 * 1024;
const PLOT_CONFIG = { displayModeBar: false, responsive: true };
const COLOURS = { vantorix: "#1f5fbf", ceiling: "#9aa5b8", other: "#c3cad6", good: "#1f8a4c", bad: "#c0392b" };

const state = {
  socket: null,
  nextId: 1,
  sections: {}, // figure -> { id, key, outcome, timer }
  refusals: {}, // field -> { figure: text }, shown beside the field
  cardRefusals: {}, // figure -> { field, text }, shown in the figure's card
  timer: null,
  frontier: null, // the last frontier's data, for clicks
};

// ---- inputs -------------------------------------------------------------

function input(name) {
  return document.querySelector(`[name="${name}"]:not([type="file"])`);
}

function valueOf(name) {
  const element = input(name);
  if (element.type === "checkbox") return element.checked;
  return element.value;
}

function paramsOf(figure) {
  const params = {};
  for (const name of SECTIONS[figure].inputs) params[name] = valueOf(name);
  return params;
}

function keyOf(figure, params) {
  const ignore = SECTIONS[figure].ignore || [];
  const kept = Object.fromEntries(Object.entries(params).filter(([name]) => !ignore.includes(name)));
  return JSON.stringify(kept);
}

function wanted(figure) {
  return (SECTIONS[figure].needs || []).every((name) => String(valueOf(name)).trim() !== "");
}

// ---- figures as text ----------------------------------------------------

function parseRepr(text) {
  if (text === null || text === undefined || text === "None") return null;
  if (text === "inf") return Infinity;
  if (text === "-inf") return -Infinity;
  return Number(text);
}

const MINUS = "\u2212";

function money(value, signed) {
  const text = Math.abs(value).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  if (value < 0 && text !== "0.00") return MINUS + text;
  return (signed && value > 0 && text !== "0.00" ? "+" : "") + text;
}

function percent(value) {
  if (value === 0) return "0%";
  const p = value * 100;
  if (Math.abs(p) < 0.01) return p.toExponential(1).replace("-", MINUS) + "%";
  return p.toFixed(2) + "%";
}

function duration(seconds) {
  if (!isFinite(seconds)) return "\u2014";
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min ${String(s % 60).padStart(2, "0")} s`;
  return `${Math.floor(s / 3600)} h ${String(Math.floor((s % 3600) / 60)).padStart(2, "0")} min`;
}

function formatted(value, format) {
  if (value === null) return "\u2014";
  switch (format) {
    case "percent": return percent(value);
    case "percent-points": return value.toFixed(1) + "%";
    case "money": return money(value, true);
    case "amount": return value === Infinity ? "unlimited" : money(value, false);
    case "spins": return value.toLocaleString("en-US", { maximumFractionDigits: 1, minimumFractionDigits: 1 });
    case "duration": return duration(value);
    case "count": return value.toLocaleString("en-US");
    case "unit": return String(value);
    default: return String(value);
  }
}

function setFigure(element, repr) {
  element.dataset.value = repr === null || repr === undefined ? "None" : repr;
  element.textContent = formatted(parseRepr(repr), element.dataset.format);
}

function fill(root, prefix, figures) {
  for (const [name, repr] of Object.entries(figures)) {
    for (const element of root.querySelectorAll(`[data-figure="${prefix}${name}"]`)) setFigure(element, repr);
  }
}

function cell(tag, figure, repr, format, attributes) {
  const element = document.createElement(tag);
  if (figure) {
    element.dataset.figure = figure;
    element.dataset.format = format;
    for (const [name, value] of Object.entries(attributes || {})) element.setAttribute(name, value);
    setFigure(element, repr);
  } else {
    element.textContent = repr;
  }
  return element;
}

function row(cells) {
  const tr = document.createElement("tr");
  for (const td of cells) tr.appendChild(td);
  return tr;
}

// ---- talking to the server ----------------------------------------------

function connect() {
  const socket = new WebSocket(`${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/ws`);
  state.socket = socket;
  socket.addEventListener("open", () => {
    showConnection(null);
    for (const figure of Object.keys(SECTIONS)) state.sections[figure] = {};
    update();
  });
  socket.addEventListener("message", (event) => {
    try {
      received(JSON.parse(event.data));
    } catch (error) {
      console.error(error);
    }
  });
  socket.addEventListener("close", () => {
    if (state.socket !== socket) return;
    showConnection("The advisor's server has stopped: start it again (vantorix-advisor). Trying again\u2026");
    for (const figure of Object.keys(SECTIONS)) stopWaiting(figure);
    setTimeout(connect, 2000);
  });
}

function showConnection(text) {
  const element = document.getElementById("connection");
  element.hidden = !text;
  element.textContent = text || "";
}

function send(message) {
  if (state.socket && state.socket.readyState === WebSocket.OPEN) {
    state.socket.send(JSON.stringify(message));
    return true;
  }
  return false;
}

function update() {
  for (const figure of Object.keys(SECTIONS)) {
    const section = state.sections[figure] || (state.sections[figure] = {});
    if (!wanted(figure)) {
      if (section.id) send({ type: "cancel", figure });
      section.id = null;
      section.key = null;
      clearRefusals(figure);
      stopWaiting(figure);
      hideSection(figure);
      continue;
    }
    const params = paramsOf(figure);
    const key = keyOf(figure, params);
    const full = JSON.stringify(params);
    // A refusal may come from an input the figure's own key leaves out.
    if (key === section.key && (section.outcome !== "refused" || full === section.full)) continue;
    ask(figure, params, key, full);
  }
}

function ask(figure, params, key, full) {
  const section = state.sections[figure];
  const id = state.nextId++;
  if (!send({ type: "compute", figure, id, params })) return;
  section.id = id;
  section.key = key;
  section.full = full;
  section.outcome = "pending";
  clearTimeout(section.timer);
  section.timer = setTimeout(() => showProgress(figure, null), SHOW_PROGRESS_MS);
  setStatus(figure, "busy");
}

function received(message) {
  if (message.type === "hello") {
    // The server's name for this tab, which its record of solves uses.
    document.body.dataset.client = message.client;
    return;
  }
  if (!message.figure) return;
  const figure = message.figure;
  const section = state.sections[figure];
  if (!section || message.id !== section.id) return; // an older request's answer
  if (message.type === "progress") {
    showProgress(figure, message.done);
    return;
  }
  stopWaiting(figure);
  section.outcome = message.type;
  clearRefusals(figure);
  if (message.type === "result") {
    try {
      RENDER[figure](message.data);
      setStale(figure, false);
      setStatus(figure, "done");
    } catch (error) {
      console.error(error);
      section.outcome = "error";
      setStatus(figure, "error", "This section could not be drawn: " + error.message);
    }
  } else if (message.type === "refused") {
    refuse(figure, message.field, message.text);
    setStale(figure, true);
  } else if (message.type === "cancelled") {
    if (message.reason !== "replaced") {
      setStale(figure, true);
      setStatus(figure, "cancelled");
    }
  } else {
    setStale(figure, true);
    setStatus(figure, "error", message.text);
  }
}

// ---- status, progress and refusals --------------------------------------

function statusOf(figure) {
  return document.querySelector(`[data-status="${figure}"]`);
}

function setStatus(figure, kind, text) {
  const element = statusOf(figure);
  if (!element) return;
  element.dataset.state = kind;
  if (kind === "busy") {
    if (!element.querySelector("progress")) element.replaceChildren(statusText("Working\u2026"));
    return;
  }
  if (kind === "cancelled") {
    const again = document.createElement("button");
    again.type = "button";
    again.className = "again";
    again.textContent = "Compute again";
    again.addEventListener("click", () => {
      state.sections[figure].key = null;
      update();
    });
    element.replaceChildren(statusText("Stopped."), again);
    return;
  }
  if (kind === "error" || kind === "refused") {
    const span = statusText(text || "");
    span.classList.add("refused");
    element.replaceChildren(span);
    return;
  }
  element.replaceChildren();
}

function statusText(text) {
  const span = document.createElement("span");
  span.className = "text";
  span.textContent = text;
  return span;
}

function showProgress(figure, done) {
  const section = state.sections[figure];
  if (section.outcome !== "pending") return;
  const element = statusOf(figure);
  let bar = element.querySelector("progress");
  if (!bar) {
    bar = document.createElement("progress");
    bar.max = 1;
    bar.dataset.progress = figure;
    const cancel = document.createElement("button");
    cancel.type = "button";
    cancel.textContent = "Cancel";
    cancel.dataset.cancel = figure;
    cancel.addEventListener("click", () => send({ type: "cancel", figure }));
    element.replaceChildren(statusText("Solving\u2026"), bar, cancel);
    // What the card shows is the last setting's until the solve is done.
    setBusy(figure, true);
  }
  if (done !== null && done !== undefined) bar.value = done;
}

function setBusy(figure, busy) {
  for (const id of SECTIONS[figure].cards) document.getElementById(id).classList.toggle("busy", busy);
}

function stopWaiting(figure) {
  const section = state.sections[figure];
  if (!section) return;
  clearTimeout(section.timer);
  setBusy(figure, false);
  const element = statusOf(figure);
  if (element && element.querySelector("progress")) element.replaceChildren();
}

function refuse(figure, field, text) {
  // A setting's input is marked by the session's refusal; another section that
  // refuses it by rules of its own (the series' quarters) says so in its card.
  const own = figure === "session" || !SECTIONS.session.inputs.includes(field);
  if (field && own && document.querySelector(`[data-refusal-for="${field}"]`)) {
    (state.refusals[field] = state.refusals[field] || {})[figure] = text;
    showRefusals();
    setStatus(figure, "refused", "Not computed: see the input marked in red.");
  } else {
    state.cardRefusals[figure] = { field, text };
    showRefusals();
  }
}

function clearRefusals(figure) {
  for (const texts of Object.values(state.refusals)) delete texts[figure];
  delete state.cardRefusals[figure];
  showRefusals();
}

function showRefusals() {
  for (const element of document.querySelectorAll("[data-refusal-for]")) {
    const field = element.dataset.refusalFor;
    const texts = Object.values(state.refusals[field] || {});
    element.textContent = texts.length ? texts[0] : "";
    const control = input(field);
    if (control) control.setAttribute("aria-invalid", texts.length ? "true" : "false");
  }
  for (const [figure, { field, text }] of Object.entries(state.cardRefusals)) {
    const marked = field && (state.refusals[field] || {}).session === text;
    setStatus(figure, "refused", marked ? "Not computed: see the input marked in red." : text);
  }
}

function setStale(figure, stale) {
  for (const id of SECTIONS[figure].cards) document.getElementById(id).classList.toggle("stale", stale);
}

function hideSection(figure) {
  if (figure === "chance") document.getElementById("chance-figures").hidden = true;
  if (figure === "replay") document.getElementById("replay-rows").hidden = true;
}

// ---- drawing each section ------------------------------------------------

function plot(id, traces, layout) {
  const base = {
    margin: { l: 60, r: 16, t: 30, b: 40 },
    font: { family: "system-ui, sans-serif", size: 12, color: "#1d2430" },
    paper_bgcolor: "rgba(0,0,0,0)",
    plot_bgcolor: "rgba(0,0,0,0)",
  };
  Plotly.react(id, traces, Object.assign(base, layout), PLOT_CONFIG);
}

function renderSession(data) {
  const exact = data.exact;
  for (const element of document.querySelectorAll("#chance-card [data-when], #cost-card [data-when]")) {
    element.hidden = (element.dataset.when === "exact") !== exact;
  }
  const card = document.getElementById("chance-card");
  fill(document, "", data.figures);
  const setting = data.setting;
  const goal = parseRepr(setting.goal);
  const loss = parseRepr(setting.max_loss);
  if (!exact) {
    // No exact figure of this setting: none of another one's may linger.
    for (const element of document.querySelectorAll("#chance-card [data-figure], #cost-card [data-figure]")) {
      if (!(element.dataset.figure in data.figures)) setFigure(element, null);
    }
    fill(card, "simulation.", data.simulation);
    document.querySelector("#plans tbody").replaceChildren();
    document.querySelector("#exposure tbody").replaceChildren();
    const p = parseRepr(data.simulation.p_goal);
    const bars = [["Vantorix, Monte Carlo", p, COLOURS.vantorix]];
    if (data.figures.ceiling !== null) bars.push([`Ceiling ${loss}/(${goal}+${loss})`, parseRepr(data.figures.ceiling), COLOURS.ceiling]);
    drawChanceBars(bars);
    return;
  }
  const plans = Object.fromEntries(data.plans.map((p) => [p.key, p]));
  drawChanceBars([
    ["Vantorix, this setting", parseRepr(plans.vantorix.p_goal), COLOURS.vantorix],
    [`Ceiling ${loss}/(${goal}+${loss})`, parseRepr(data.figures.ceiling), COLOURS.ceiling],
    ["Bold play", parseRepr(plans.bold_play.p_goal), COLOURS.other],
    ["Flat bets", parseRepr(plans.flat_bets.p_goal), COLOURS.other],
  ]);
  const body = document.querySelector("#plans tbody");
  body.replaceChildren(...data.plans.map((p) => {
    const attrs = { "data-plan": p.plan };
    const tr = row([
      cell("td", null, p.plan === "Vantorix" ? "Vantorix (yours)" : p.plan),
      cell("td", "plan.p_goal", p.p_goal, "percent", attrs),
      cell("td", "plan.expected_result", p.expected_result, "money", attrs),
      cell("td", "plan.expected_spins", p.expected_spins, "spins", attrs),
      cell("td", "plan.expected_staked", p.expected_staked, "amount", attrs),
    ]);
    if (p.key === "vantorix") tr.className = "current";
    return tr;
  }));
  renderExposure(data.exposure, loss);
  drawDistribution("missed-chart", data.distribution.missed, COLOURS.bad,
    `Missed the goal (${percent(data.distribution.p_missed)}): the loss`);
  drawDistribution("reached-chart", data.distribution.reached, COLOURS.good,
    `Reached it (${percent(data.distribution.p_reached)}): the gain`);
}

function drawChanceBars(bars) {
  const shown = [...bars].reverse();
  plot("chance-chart", [{
    type: "bar",
    orientation: "h",
    y: shown.map((b) => b[0]),
    x: shown.map((b) => b[1]),
    marker: { color: shown.map((b) => b[2]) },
    text: shown.map((b) => percent(b[1])),
    textposition: "outside",
    cliponaxis: false,
    hoverinfo: "skip",
  }], {
    margin: { l: 150, r: 50, t: 6, b: 24 },
    xaxis: { range: [0, 1], tickformat: ".0%", gridcolor: "#e6e9ef", fixedrange: true },
    yaxis: { fixedrange: true, automargin: true },
    showlegend: false,
  });
}

function drawDistribution(id, bars, colour, title) {
  plot(id, [{
    type: "bar",
    x: bars.x,
    y: bars.y,
    width: bars.width || undefined,
    marker: { color: colour },
    hovertemplate: "%{x:,.2f}: %{y:.3%}<extra></extra>",
  }], {
    title: { text: title, font: { size: 12 }, x: 0.02, xanchor: "left" },
    margin: { l: 50, r: 10, t: 28, b: 34 },
    bargap: 0.05,
    xaxis: { title: { text: "result", standoff: 4 }, gridcolor: "#eef0f4", zeroline: false, nticks: 6, tickangle: 0 },
    yaxis: { tickformat: ".1%", gridcolor: "#eef0f4", rangemode: "tozero" },
  });
}

function renderExposure(exposure, loss) {
  fill(document, "exposure.", { p_table_limit: exposure.p_table_limit });
  const body = document.querySelector("#exposure tbody");
  body.replaceChildren(...exposure.rungs.map((rung, k) => {
    const attrs = { "data-rung": String(k) };
    const tr = row([
      cell("td", "exposure.stake", rung.stake, "amount", attrs),
      cell("td", "exposure.half_bet", rung.half_bet, "amount", attrs),
      cell("td", "exposure.balance_needed", rung.balance_needed, "amount", attrs),
      cell("td", "exposure.p_reach", rung.p_reach, "percent", attrs),
    ]);
    if (parseRepr(rung.p_reach) === 0) {
      tr.className = "unused";
      tr.title = "never laid: the loss limit leaves no room for it";
    }
    return tr;
  }));
}

function renderUnits(data) {
  const current = parseRepr(data.base_unit);
  const best = data.rows.find((r) => r.exact);
  const body = document.querySelector("#units-table tbody");
  body.replaceChildren(...data.rows.map((r) => {
    const attrs = { "data-unit": r.unit };
    let tr;
    if (r.exact) {
      const range = document.createElement("td");
      range.append(cell("span", "unit.host_low", r.host_low, "percent-points", attrs), " to ",
        cell("span", "unit.host_high", r.host_high, "percent-points", attrs));
      const unit = cell("td", null, "");
      unit.append(cell("span", "unit.unit", r.unit, "unit", attrs));
      if (r === best) {
        const badge = document.createElement("span");
        badge.className = "badge";
        badge.textContent = "best";
        unit.append(badge);
      }
      tr = row([
        unit,
        cell("td", "unit.p_goal", r.p_goal, "percent", attrs),
        range,
        cell("td", "unit.host_pick_chance", r.host_pick_chance, "percent", attrs),
        cell("td", "unit.expected_result", r.expected_result, "money", attrs),
        cell("td", "unit.expected_spins", r.expected_spins, "spins", attrs),
        cell("td", "unit.expected_seconds", r.expected_seconds, "duration", attrs),
      ]);
    } else {
      const sim = r.simulation;
      const note = document.createElement("td");
      note.colSpan = 5;
      note.append("Monte Carlo estimate (past the state cap): ",
        cell("span", "unit.simulation.low", sim.low, "percent", attrs), " to ",
        cell("span", "unit.simulation.high", sim.high, "percent", attrs));
      tr = row([cell("td", "unit.unit", r.unit, "unit", attrs),
        cell("td", "unit.simulation.p_goal", sim.p_goal, "percent", attrs), note]);
      tr.className = "estimate";
    }
    if (parseRepr(r.unit) === current) tr.classList.add("current");
    if (best && r === best) tr.title = "the best exact chance";
    tr.addEventListener("click", () => choose({ base_unit: r.unit }));
    return tr;
  }));
  const dropped = document.getElementById("units-dropped");
  dropped.hidden = data.dropped.length === 0;
  dropped.textContent = data.dropped.length
    ? `Left out by the host's filter (a unit above the goal, the start or the loss limit, or with no stake it can play): ${data.dropped.join(", ")}.`
    : "";
}

function renderFrontier(data) {
  state.frontier = data;
  drawFrontier();
  const head = document.querySelector("#frontier-table thead");
  head.replaceChildren(row([cell("th", null, "loss limit \\ goal"), ...data.goal_reprs.map((g) => cell("th", null, "+" + g))]));
  const byCell = new Map(data.cells.map((c) => [`${c.goal}|${c.max_loss}`, c]));
  const body = document.querySelector("#frontier-table tbody");
  body.replaceChildren(...data.loss_reprs.map((loss) => row([
    cell("th", null, MINUS + loss),
    ...data.goal_reprs.map((goal) => {
      const c = byCell.get(`${goal}|${loss}`);
      const td = cell("td", "frontier.p_goal", c.p_goal, "percent", { "data-goal": goal, "data-max-loss": loss });
      td.classList.add("cell");
      td.title = `goal +${goal}, loss limit ${MINUS}${loss}: expected result ${money(parseRepr(c.expected_result), true)}`;
      td.addEventListener("click", () => choose({ goal, max_loss: loss }));
      return td;
    }),
  ])));
}

function drawFrontier() {
  const data = state.frontier;
  if (!data) return;
  const goal = Number(valueOf("goal"));
  const loss = Number(valueOf("max_loss"));
  const traces = [{
    type: "heatmap",
    x: data.goals,
    y: data.losses,
    z: data.z,
    customdata: data.results,
    zmin: 0,
    zmax: 1,
    colorscale: "Viridis",
    colorbar: { title: { text: "chance of<br>the goal" }, tickformat: ".0%", len: 0.9 },
    hovertemplate: "goal +%{x}, loss limit \u2212%{y}<br>chance %{z:.2%}<br>expected result %{customdata:+.2f}<extra></extra>",
    xgap: 1,
    ygap: 1,
  }];
  if (isFinite(goal) && isFinite(loss)) {
    traces.push({
      type: "scatter",
      mode: "markers",
      x: [goal],
      y: [loss],
      marker: { symbol: "star", size: 16, color: "#e8403a", line: { color: "white", width: 1.5 } },
      hoverinfo: "skip",
      showlegend: false,
    });
  }
  plot("frontier-chart", traces, {
    margin: { l: 70, r: 10, t: 10, b: 46 },
    xaxis: { title: { text: "goal, +" }, fixedrange: true },
    yaxis: { title: { text: "loss limit, \u2212" }, fixedrange: true },
  });
  const chart = document.getElementById("frontier-chart");
  if (!chart.dataset.clickable) {
    chart.dataset.clickable = "yes";
    chart.on("plotly_click", (event) => {
      const point = event.points && event.points.find((p) => p.data.type === "heatmap");
      const grid = state.frontier;
      if (!point || !grid) return;
      const j = grid.goals.indexOf(point.x);
      const i = grid.losses.indexOf(point.y);
      if (i >= 0 && j >= 0) choose({ goal: grid.goal_reprs[j], max_loss: grid.loss_reprs[i] });
    });
  }
}

function renderSeries(data) {
  fill(document, "series.", data.figures);
  const totals = data.totals;
  plot("series-chart", [{
    type: "bar",
    x: totals.x,
    y: totals.y,
    width: totals.width || undefined,
    marker: { color: totals.x.map((x) => (x > 0 ? COLOURS.good : COLOURS.bad)) },
    hovertemplate: "total %{x:,.2f}: %{y:.3%}<extra></extra>",
  }], {
    title: { text: `The total after ${data.figures.sessions} sessions`, font: { size: 12 }, x: 0.02, xanchor: "left" },
    margin: { l: 50, r: 10, t: 28, b: 34 },
    bargap: 0,
    xaxis: { gridcolor: "#eef0f4", zeroline: true },
    yaxis: { tickformat: ".1%", gridcolor: "#eef0f4" },
  });
  const ruin = data.ruin_by_session;
  plot("ruin-chart", [{
    type: "scatter",
    mode: ruin.length > 40 ? "lines" : "lines+markers",
    x: ruin.map((_, k) => k + 1),
    y: ruin,
    line: { color: COLOURS.bad },
    hovertemplate: "after session %{x}: %{y:.2%}<extra></extra>",
  }], {
    title: {
      text: data.unlimited ? "Unlimited money never runs short" : "Chance the bankroll no longer covers the loss limit",
      font: { size: 12 }, x: 0.02, xanchor: "left",
    },
    margin: { l: 50, r: 10, t: 28, b: 34 },
    xaxis: { title: { text: "after session", standoff: 4 }, gridcolor: "#eef0f4" },
    yaxis: { tickformat: ".0%", range: [0, 1], gridcolor: "#eef0f4" },
  });
}

function renderChance(data) {
  document.getElementById("chance-figures").hidden = false;
  fill(document, "chance.", data.figures);
}

function renderReplay(data) {
  document.getElementById("replay-rows").hidden = false;
  const rows = data.rows;
  plot("replay-chart", [{
    type: "scatter",
    mode: rows.length > 60 ? "lines" : "lines+markers",
    x: rows.map((r) => r.spin),
    y: rows.map((r) => parseRepr(r.p_goal)),
    line: { color: COLOURS.vantorix, shape: "hv" },
    hovertemplate: "spin %{x}: %{y:.2%}<extra></extra>",
  }], {
    title: { text: "The chance of the goal, spin by spin", font: { size: 12 }, x: 0.02, xanchor: "left" },
    margin: { l: 50, r: 10, t: 28, b: 34 },
    xaxis: { title: { text: "spin", standoff: 4 }, gridcolor: "#eef0f4" },
    yaxis: { tickformat: ".0%", range: [0, 1.02], gridcolor: "#eef0f4" },
  });
  document.querySelector("#replay-table tbody").replaceChildren(...rows.map((r) => {
    const attrs = { "data-spin": String(r.spin) };
    return row([
      cell("td", null, String(r.spin)),
      cell("td", "replay.balance", r.balance, "amount", attrs),
      cell("td", "replay.high", r.high, "amount", attrs),
      cell("td", "replay.stake", r.stake, "amount", attrs),
      cell("td", "replay.p_goal", r.p_goal, "percent", attrs),
      cell("td", "replay.expected_final_balance", r.expected_final_balance, "amount", attrs),
    ]);
  }));
}

const RENDER = {
  session: renderSession,
  units: renderUnits,
  frontier: renderFrontier,
  series: renderSeries,
  chance: renderChance,
  replay: renderReplay,
};

// ---- the player's moves -------------------------------------------------

function choose(values) {
  for (const [name, value] of Object.entries(values)) input(name).value = value;
  drawFrontier();
  clearTimeout(state.timer);
  update();
}

function typed() {
  clearTimeout(state.timer);
  state.timer = setTimeout(() => {
    drawFrontier();
    update();
  }, DEBOUNCE_MS);
}

function readFile(event) {
  const file = event.target.files && event.target.files[0];
  if (!file) return;
  if (file.size > LONGEST_FILE) {
    state.refusals.balances = { file: `${file.name} is ${file.size.toLocaleString("en-US")} bytes: a session's balances fit in ${LONGEST_FILE.toLocaleString("en-US")}` };
    showRefusals();
    return;
  }
  const reader = new FileReader();
  reader.addEventListener("load", () => {
    if (state.refusals.balances) delete state.refusals.balances.file;
    input("balances").value = String(reader.result);
    choose({});
  });
  reader.readAsText(file);
}

function start() {
  for (const element of document.querySelectorAll("input, select, textarea")) {
    if (element.type === "file") element.addEventListener("change", readFile);
    else element.addEventListener(element.type === "checkbox" || element.tagName === "SELECT" ? "change" : "input", typed);
  }
  document.getElementById("setting").addEventListener("submit", (event) => event.preventDefault());
  // Leaving the page closes its socket, which cancels its solves in the server.
  window.addEventListener("pagehide", () => state.socket && state.socket.close());
  connect();
}

document.addEventListener("DOMContentLoaded", start);
