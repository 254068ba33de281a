// The dashboard page: asks the server's /admin/api/ for each view with the
// operator's token and draws it as a chart with its tables beneath. The token
// comes from the address's fragment (#token=…) or from the form, and is kept
// in this browser's localStorage.
'use strict';

const TOKEN_KEY = 'vortalin.adminToken';
const $ = (id) => document.getElementById(id);
const palette = ['#2f6fd0', '#d9822b', '#2e9e5b', '#b8433a', '#7a4fc1', '#4a8f9c', '#8a8f33'];

// Dates as the API takes them, in UTC.
const isoDay = (d) => d.toISOString().slice(0, 10);
const daySeconds = (day) => Date.parse(day + 'T00:00:00Z') / 1000;

function takeToken() {
  const match = /(?:^|[#&])token=([^&]*)/.exec(location.hash);
  if (match) {
    localStorage.setItem(TOKEN_KEY, decodeURIComponent(match[1]));
    history.replaceState(null, '', location.pathname + location.search);
  }
  return localStorage.getItem(TOKEN_KEY);
}

function showMessage(text, kind) {
  const box = $('message');
  box.textContent = text;
  box.className = kind || '';
  box.hidden = !text;
}

class Refused extends Error {}

async function api(view, params, format) {
  const query = new URLSearchParams(params);
  if (format) query.set('format', format.format), query.set('table', format.table);
  const answer = await fetch(`api/${view}?${query}`, {
    headers: { Authorization: `Bearer ${localStorage.getItem(TOKEN_KEY) || ''}` },
  });
  if (answer.status === 401) throw new Refused();
  const text = await answer.text();
  if (!answer.ok) {
    let why = text;
    try { why = JSON.parse(text).error || text; } catch { /* not JSON */ }
    throw new Error(`${view}: ${answer.status} ${why}`);
  }
  return format ? text : JSON.parse(text);
}

// What each view shows: its chart from one of its tables, and notes.
const views = [
  {
    id: 'players', title: 'Players',
    note: 'New accounts and active players per day, sessions; retention on day 1, 7 and 30 by the day of first launch.',
    chart: (d) => dayChart(d.days, ['newAccounts', 'active', 'sessions']),
  },
  {
    id: 'funnel', title: 'Stage funnel',
    note: 'Players who reached each stage, attempts, clears, fail rate, average stars, volleys and items used per attempt. Marked: the stages where most players stop.',
    chart: (d) => stageChart(d.stages, ['players', 'attempts', 'clears'], { bars: 1 }),
    mark: (d) => stopStages(d.stages),
  },
  {
    id: 'difficulty', title: 'Difficulty curve and the bot\u2019s',
    note: 'Average volleys of the players to end each stage, beside the volleys the autoplay bot needs on the package\u2019s maps.',
    chart: (d) => stageChart(d.stages, ['volleys', 'botVolleys'], {}),
    status: (d) => d.summary && d.summary[0] && d.summary[0].bot !== 'ready' ? `The bot\u2019s curve: ${d.summary[0].bot}` : '',
  },
  {
    id: 'economy', title: 'Economy',
    note: 'Rubies earned and spent per day by source, the shop opened and bought from, the check-ins; the most used items.',
    chart: (d) => dayChart(d.days, ['earnedStore', 'earnedRewards', 'earnedCheckIn', 'spentItems', 'spentContinues', 'spentUndo', 'spentBalls']),
  },
  {
    id: 'daily', title: 'Daily challenge',
    note: 'Players and scores per day, the distribution of scores, the top 10 of the range.',
    chart: (d) => dayChart(d.days, ['players', 'best', 'median']),
  },
  {
    id: 'crashes', title: 'Crashes',
    note: 'Reports grouped by their backtrace\u2019s signature, the most frequent first; the newest report of each in full.',
    chart: (d) => indexChart(d.groups, 'count'),
  },
  {
    id: 'server', title: 'The server',
    note: 'The /metrics figures over the last hour: requests, errors, latency and the queue, per sample.',
    chart: (d) => timeChart(d.samples, ['requests', 'errors', 'latencyMs', 'queue']),
  },
];

function seriesOf(names) {
  return [{}, ...names.map((name, i) => ({ label: name, stroke: palette[i % palette.length], width: 2, spanGaps: true }))];
}

// Over the days of the filter, or over the last hour.
function dayChart(rows, names) {
  const range = [daySeconds($('from').value), daySeconds($('to').value) + 86400];
  return { data: [rows.map((r) => daySeconds(r.day)), ...names.map((n) => rows.map((r) => r[n]))], series: seriesOf(names), time: true, range };
}
function timeChart(rows, names) {
  const now = Date.now() / 1000;
  return { data: [rows.map((r) => Date.parse(r.time) / 1000), ...names.map((n) => rows.map((r) => r[n]))], series: seriesOf(names), time: true, range: [now - 3600, now] };
}
function stageChart(rows, names, { bars }) {
  const series = seriesOf(names);
  // The first `bars` series as bars, the others as lines over them.
  series.slice(1, 1 + (bars || 0)).forEach((s) => {
    s.paths = uPlot.paths.bars({ size: [0.6, 60] });
    s.fill = s.stroke + '99';
  });
  return { data: [rows.map((r) => r.stage), ...names.map((n) => rows.map((r) => (r[n] === null ? null : r[n])))], series, time: false, xLabel: 'stage' };
}
function indexChart(rows, name) {
  const series = seriesOf([name]);
  series[1].paths = uPlot.paths.bars({ size: [0.6, 60] });
  series[1].fill = series[1].stroke + '99';
  return { data: [rows.map((_, i) => i + 1), rows.map((r) => r[name])], series, time: false, xLabel: 'group' };
}

// The three stages that lose the most players to the next one.
function stopStages(stages) {
  const drops = stages.map((s, i) => ({ stage: s.stage, lost: s.players - (stages[i + 1] ? stages[i + 1].players : 0) }));
  return new Set(drops.filter((d) => d.lost > 0).sort((a, b) => b.lost - a.lost).slice(0, 3).map((d) => d.stage));
}

function drawChart(holder, plot) {
  holder.replaceChildren();
  const width = Math.max(320, holder.clientWidth || 520);
  const opts = {
    width, height: 240, series: plot.series,
    scales: { x: { time: plot.time } },
    axes: [{ label: plot.xLabel }, {}],
    legend: { show: true },
  };
  if (plot.range) opts.scales.x.range = () => plot.range;
  else opts.scales.x.range = (u, lo, hi) => (plot.data[0].length ? [lo - 0.5, hi + 0.5] : [0.5, 10.5]);
  // Nothing in the range: the axes, empty.
  if (!plot.data[0].length) opts.scales.y = { range: () => [0, 1] };
  const chart = new uPlot(opts, plot.data, holder);
  holder.dataset.drawn = String(plot.data[0].length);
  return chart;
}

function cellText(value) {
  if (value === null || value === undefined) return '';
  return String(value);
}

function drawTable(name, rows, marked) {
  const table = document.createElement('table');
  table.dataset.table = name;
  if (!rows.length) {
    const caption = table.createCaption();
    caption.textContent = `${name}: nothing in this range`;
    return table;
  }
  table.createCaption().textContent = name;
  const columns = Object.keys(rows[0]);
  const head = table.createTHead().insertRow();
  for (const c of columns) {
    const th = document.createElement('th');
    th.textContent = c;
    if (typeof rows[0][c] === 'string') th.className = 'text';
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (const r of rows) {
    const tr = body.insertRow();
    if (marked && marked.has(r.stage)) tr.className = 'stop';
    for (const c of columns) {
      const td = tr.insertCell();
      if (c === 'report') {
        const pre = document.createElement('pre');
        pre.textContent = cellText(r[c]);
        td.appendChild(pre);
      } else {
        td.textContent = cellText(r[c]);
      }
      if (typeof r[c] === 'string') td.className = 'text';
      if (c === 'stage' && marked && marked.has(r.stage)) {
        const badge = document.createElement('span');
        badge.className = 'badge';
        badge.textContent = 'stop';
        td.appendChild(badge);
      }
    }
  }
  return table;
}

function csvLink(view, table, params) {
  const a = document.createElement('a');
  a.href = '#';
  a.textContent = `${table}.csv`;
  a.dataset.csv = `${view.id}/${table}`;
  a.addEventListener('click', async (event) => {
    event.preventDefault();
    try {
      const text = await api(view.id, params, { format: 'csv', table });
      const url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
      const save = document.createElement('a');
      save.href = url;
      save.download = `${view.id}-${table}-${params.from}-${params.to}.csv`;
      save.click();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
    } catch (e) {
      failed(e);
    }
  });
  return a;
}

function failed(e) {
  if (e instanceof Refused) {
    showMessage('The server refused the operator token: it is wrong or was rotated. Enter the token that `vortalin-server admin --db URL token --rotate` printed.');
    $('views').replaceChildren();
    $('login').hidden = false;
  } else {
    showMessage(e.message);
  }
}

async function showAll() {
  const params = { from: $('from').value, to: $('to').value };
  if ($('version').value.trim()) params.version = $('version').value.trim();
  const main = $('views');
  const sections = views.map((view) => {
    const section = document.createElement('section');
    section.id = `view-${view.id}`;
    section.innerHTML = '<h2></h2><p class="note"></p><p class="note status"></p><div class="chart"></div><p class="csv"></p><div class="tables"></div>';
    section.querySelector('h2').textContent = view.title;
    section.querySelector('.note').textContent = view.note;
    return section;
  });
  main.replaceChildren(...sections);
  const results = await Promise.allSettled(views.map((v) => api(v.id, params)));
  const refused = results.find((r) => r.status === 'rejected' && r.reason instanceof Refused);
  if (refused) return failed(refused.reason);
  showMessage('');
  $('login').hidden = true;
  results.forEach((result, i) => {
    const view = views[i];
    const section = sections[i];
    if (result.status === 'rejected') {
      section.querySelector('.status').textContent = result.reason.message;
      return;
    }
    const data = result.value;
    if (view.status) section.querySelector('.status').textContent = view.status(data);
    drawChart(section.querySelector('.chart'), view.chart(data));
    const marked = view.mark ? view.mark(data) : null;
    const links = section.querySelector('.csv');
    const tables = section.querySelector('.tables');
    for (const [name, rows] of Object.entries(data)) {
      links.appendChild(csvLink(view, name, params));
      tables.appendChild(drawTable(name, rows, marked));
    }
  });
  document.body.dataset.ready = 'true';
}

function start() {
  const today = new Date();
  const monthAgo = new Date(today.getTime() - 29 * 86400000);
  $('from').value = isoDay(monthAgo);
  $('to').value = isoDay(today);
  $('filters').addEventListener('submit', (e) => { e.preventDefault(); showAll(); });
  $('login').addEventListener('submit', (e) => {
    e.preventDefault();
    localStorage.setItem(TOKEN_KEY, $('token').value.trim());
    $('token').value = '';
    showAll();
  });
  $('forget').addEventListener('click', () => {
    localStorage.removeItem(TOKEN_KEY);
    $('views').replaceChildren();
    showMessage('The token is forgotten in this browser.', 'info');
    $('login').hidden = false;
  });
  if (!takeToken()) {
    $('login').hidden = false;
    return;
  }
  showAll();
}

start();
