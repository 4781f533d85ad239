#!/usr/bin/env node
// Demonstration engine: a small local web server that serves the office page
// to the desktop program. It speaks the program's output protocol (the office
// announcement and notice lines) and can be told through SORV_DEMO_*
// environment variables to misbehave, so the end-to-end tests can drive every
// path of the program's engine supervision. See README.md beside this file.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const { makeControl } = require('./control.js');
const { handleSite } = require('./site.js');
const { makeProbe } = require('./probe.js');
const path = require('node:path');

const OFFICE_MARKER = 'SORV office \u2192 ';
const NOTICE_MARKER = 'SORV notify \u2192 ';
const HOST = '127.0.0.1';
const MAX_BODY_BYTES = 1024 * 1024;
// A test may hand the page arguments far larger than any command takes, to
// see how the program refuses them.
const MAX_CONTROL_BODY_BYTES = 256 * 1024 * 1024;
const FLOOD_LINE_BYTES = 64;
// The bench's samples come back in one /api/event body, which must stay
// under MAX_BODY_BYTES: 50000 samples of at most ~12 bytes each fit.
const MAX_BENCH_CALLS = 50000;
const DEFAULT_BENCH_WARMUP = 50;

// The program may close its end of our pipes before we are done; a write
// error must not turn into a crash with a different exit code.
process.stdout.on('error', () => {});
process.stderr.on('error', () => {});

const logPath = process.env.SORV_DEMO_LOG || '';
let logBroken = false;

function logEvent(event, fields = {}) {
  if (!logPath || logBroken) return;
  const record = Object.assign({ event }, fields, { event, t: Date.now() });
  try {
    // Synchronous append: a test reads the log while we run, and a line
    // must be on disk before the HTTP answer or the exit that follows it.
    fs.appendFileSync(logPath, JSON.stringify(record) + '\n');
  } catch (err) {
    logBroken = true;
    process.stderr.write(`demo engine: cannot write log ${logPath}: ${err.message}\n`);
  }
}

// Exits only after everything written so far has reached the pipes;
// process.exit() alone can drop output still queued for a full pipe.
let exiting = false;
function exitWhenFlushed(code) {
  if (exiting) return;
  exiting = true;
  logEvent('exit', { code });
  let pending = 2;
  const done = () => {
    pending -= 1;
    if (pending === 0) process.exit(code);
  };
  process.stdout.write('', done);
  process.stderr.write('', done);
}

function fail(message, code) {
  process.stderr.write(`demo engine: ${message}\n`);
  exitWhenFlushed(code);
}

function parseIntegerEnv(name, fallback, min, max) {
  const raw = process.env[name];
  if (raw === undefined || raw === '') return { value: fallback };
  if (!/^-?\d+$/.test(raw.trim())) return { error: `${name} must be an integer, got "${raw}"` };
  const value = Number.parseInt(raw, 10);
  if (value < min || value > max) return { error: `${name} must lie in ${min}..${max}, got ${value}` };
  return { value };
}

function parseArguments(args) {
  if (args[0] !== 'dashboard') {
    return { error: `unknown subcommand "${args[0] ?? ''}" (only "dashboard" is known)` };
  }
  let port = 0;
  for (let i = 1; i < args.length; i += 1) {
    if (args[i] === '--port' && i + 1 < args.length && /^\d+$/.test(args[i + 1])) {
      port = Number.parseInt(args[i + 1], 10);
      i += 1;
      if (port > 65535) return { error: `port out of range: ${port}` };
    } else {
      return { error: `unexpected argument "${args[i]}" (usage: cli.js dashboard [--port N])` };
    }
  }
  return { port };
}

function readSettings() {
  const settings = {};
  const integers = [
    ['exitBeforeAnnounce', 'SORV_DEMO_EXIT_BEFORE_ANNOUNCE', null, 0, 255],
    ['exitAfterAnnounce', 'SORV_DEMO_EXIT_AFTER_ANNOUNCE', null, 0, 255],
    ['exitDelayMs', 'SORV_DEMO_EXIT_DELAY_MS', 1500, 0, 2 ** 31 - 1],
    ['floodBytes', 'SORV_DEMO_FLOOD_BYTES', 0, 0, 2 ** 31 - 1],
    ['noticeDelayMs', 'SORV_DEMO_NOTICE_DELAY_MS', 0, 0, 2 ** 31 - 1],
    ['announceDelayMs', 'SORV_DEMO_ANNOUNCE_DELAY_MS', 0, 0, 2 ** 31 - 1],
  ];
  for (const [key, name, fallback, min, max] of integers) {
    const parsed = parseIntegerEnv(name, fallback, min, max);
    if (parsed.error) return { error: parsed.error };
    settings[key] = parsed.value;
  }

  const stream = process.env.SORV_DEMO_ANNOUNCE_STREAM || 'stdout';
  if (stream !== 'stdout' && stream !== 'stderr') {
    return { error: `SORV_DEMO_ANNOUNCE_STREAM must be stdout or stderr, got "${stream}"` };
  }
  settings.announceStream = stream === 'stderr' ? process.stderr : process.stdout;

  settings.notices = [];
  const notices = process.env.SORV_DEMO_NOTICES;
  if (notices !== undefined && notices !== '') {
    let parsed;
    try {
      parsed = JSON.parse(notices);
    } catch (err) {
      return { error: `SORV_DEMO_NOTICES is not JSON: ${err.message}` };
    }
    if (!Array.isArray(parsed)) return { error: 'SORV_DEMO_NOTICES must be a JSON array' };
    settings.notices = parsed;
  }

  const bench = readBench(process.env.SORV_DEMO_BENCH);
  if (bench.error) return { error: bench.error };
  settings.bench = bench.value;

  settings.officePath = process.env.SORV_DEMO_OFFICE_PATH || '/';
  if (!settings.officePath.startsWith('/') || /\s/.test(settings.officePath)) {
    const got = settings.officePath;
    return { error: `SORV_DEMO_OFFICE_PATH must be a path beginning with "/" and without spaces, got "${got}"` };
  }

  settings.ignoreStdinClose = process.env.SORV_DEMO_IGNORE_STDIN_CLOSE === '1';
  return settings;
}

// SORV_DEMO_BENCH: {"command": name, "calls": n, "warmup": n (optional)}.
function readBench(raw) {
  if (raw === undefined || raw === '') return { value: null };
  let parsed;
  try {
    parsed = JSON.parse(raw);
  } catch (err) {
    return { error: `SORV_DEMO_BENCH is not JSON: ${err.message}` };
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    return { error: 'SORV_DEMO_BENCH must be a JSON object' };
  }
  const { command, calls } = parsed;
  const warmup = parsed.warmup ?? DEFAULT_BENCH_WARMUP;
  if (typeof command !== 'string' || command === '') {
    return { error: 'SORV_DEMO_BENCH needs "command", a non-empty string' };
  }
  if (!Number.isInteger(calls) || calls < 1 || calls > MAX_BENCH_CALLS) {
    return { error: `SORV_DEMO_BENCH needs "calls", an integer in 1..${MAX_BENCH_CALLS}` };
  }
  if (!Number.isInteger(warmup) || warmup < 0 || warmup > MAX_BENCH_CALLS) {
    return { error: `SORV_DEMO_BENCH "warmup" must be an integer in 0..${MAX_BENCH_CALLS}` };
  }
  return { value: { command, calls, warmup } };
}

function writeFlood(totalBytes) {
  let written = 0;
  let index = 0;
  while (written < totalBytes) {
    const prefix = `flood ${String(index).padStart(6, '0')} `;
    const full = prefix + 'x'.repeat(FLOOD_LINE_BYTES - prefix.length - 1) + '\n';
    // The last line is cut short but still ends the line, so whatever
    // follows (the announcement) starts a line of its own.
    const room = totalBytes - written;
    const line = room >= full.length ? full : full.slice(0, room - 1) + '\n';
    process.stdout.write(line);
    written += line.length;
    index += 1;
  }
}

function printNotice(element) {
  const text = typeof element === 'string' ? element : JSON.stringify(element);
  process.stdout.write(NOTICE_MARKER + text + '\n');
}

function watchStdin(ignoreClose) {
  let reported = false;
  const closed = (how) => {
    if (reported) return;
    reported = true;
    logEvent('stdin-closed', how ? { how } : {});
    if (ignoreClose) {
      process.stdout.write('demo engine: input closed, staying up on request\n');
      return;
    }
    process.stdout.write('demo engine: input closed, exiting\n');
    exitWhenFlushed(0);
  };
  process.stdin.on('data', () => {});
  process.stdin.on('end', () => closed());
  process.stdin.on('error', (err) => closed(`error: ${err.code || err.message}`));
  process.stdin.resume();
}

// Re-raises a termination signal after logging it, so the parent still sees
// the process end by that signal (and not by an exit code we made up).
function watchSignals() {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    process.once(signal, () => {
      logEvent('signal', { signal });
      process.kill(process.pid, signal);
    });
  }
}

function readBody(req, limit = MAX_BODY_BYTES) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new Error('too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function parseJson(text) {
  try {
    return { value: JSON.parse(text) };
  } catch {
    return { error: true };
  }
}

function sendText(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(text + '\n');
}

function sendHtml(res, html, extraHeaders = {}) {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', ...extraHeaders });
  res.end(html);
}

// A bench page is served cross-origin isolated: only then does the web
// engine give performance.now() steps fine enough (20 us rather than 1 ms)
// to time a single bridge call.
const ISOLATION_HEADERS = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};

function sendNoContent(res) {
  res.writeHead(204, { 'Cache-Control': 'no-store' });
  res.end();
}

const FRAME_HTML =
  '<!doctype html>\n<html lang="en"><head><meta charset="utf-8"><title>SORV frame (demo)</title></head>\n' +
  '<body style="margin:0;background:#16202e;color:#dfe7f2;font:14px system-ui">frame</body></html>\n';

// The frame page with ?bridge=1 calls the program's bridge the way its entry
// point does, from its own origin, and reports what it got.
const BRIDGE_FRAME_HTML =
  '<!doctype html>\n<html lang="en"><head><meta charset="utf-8"><title>SORV frame (demo)</title></head>\n' +
  '<body style="margin:0;background:#16202e;color:#dfe7f2;font:14px system-ui">frame\n<script>\n' +
  'const report = (body) => fetch("/api/event", { method: "POST", body: JSON.stringify(body) });\n' +
  'fetch("sorv://bridge/update_state", { method: "POST", headers: { "content-type": "text/plain" }, body: "{}" })\n' +
  '  .then((r) => r.json())\n' +
  '  .then((answer) => report({ name: "frame-check", origin: location.origin, answer }))\n' +
  '  .catch((error) => report({ name: "frame-check", origin: location.origin, failed: String(error) }));\n' +
  '</script></body></html>\n';

// SORV_DEMO_CHECKS (a JSON array of {name, command, args}),
// SORV_DEMO_FRAME_HOST and SORV_DEMO_BENCH go into the office page.
function officePage(officeHtml, bench) {
  const checks = process.env.SORV_DEMO_CHECKS || '[]';
  const frame = JSON.stringify(process.env.SORV_DEMO_FRAME_HOST || '');
  return officeHtml
    .toString()
    .replace('/*checks*/[]/*end*/', checks.replace(/</g, '\\u003c'))
    .replace('/*frame*/""/*end*/', frame.replace(/</g, '\\u003c'))
    .replace('/*control*/false/*end*/', process.env.SORV_DEMO_CONTROL === '1' ? 'true' : 'false')
    // A function, so that "$" in the command is not read as a replacement pattern.
    .replace('/*bench*/null/*end*/', () => JSON.stringify(bench).replace(/</g, '\\u003c'));
}

// The last body posted to /api/location, for the office page to show.
let lastLocation = null;

async function handlePost(req, res, pathname) {
  let text;
  try {
    text = await readBody(req);
  } catch {
    sendText(res, 413, 'body too large or broken');
    return;
  }
  if (pathname === '/api/notify') {
    process.stdout.write(NOTICE_MARKER + text.replace(/[\r\n]/g, '') + '\n');
    sendNoContent(res);
    return;
  }
  const parsed = parseJson(text);
  if (parsed.error) {
    sendText(res, 400, 'body is not JSON');
    return;
  }
  if (pathname === '/api/event') {
    const body = parsed.value;
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      sendText(res, 400, 'body must be a JSON object');
      return;
    }
    logEvent('page', body);
  } else {
    logEvent('location', { body: parsed.value });
    lastLocation = parsed.value;
  }
  sendNoContent(res);
}

function makeServer(officeHtml, settings) {
  const control = makeControl();
  const handleProbe = makeProbe({ readBody, parseJson, sendHtml, sendText });
  return http.createServer((req, res) => {
    logEvent('request', { method: req.method, path: req.url });
    const url = new URL(req.url, 'http://localhost');
    const pathname = url.pathname;
    const isRead = req.method === 'GET' || req.method === 'HEAD';
    if (isRead && pathname.startsWith('/site/') && handleSite(req, res, url)) {
      return;
    }
    if (pathname.startsWith('/probe/') && handleProbe(req, res, url)) {
      return;
    }
    if (isRead && pathname === '/api/control/next') {
      control.next(res);
      return;
    }
    if (req.method === 'POST' && (pathname === '/api/control/invoke' || pathname === '/api/control/result')) {
      readBody(req, MAX_CONTROL_BODY_BYTES)
        .then((text) => {
          const parsed = parseJson(text);
          const body = parsed.error ? null : parsed.value;
          if (pathname === '/api/control/invoke') control.invoke(res, body);
          else control.result(res, body);
        })
        .catch(() => sendText(res, 413, 'body too large or broken'));
      return;
    }
    if (isRead && (pathname === '/' || pathname === '/inside')) {
      sendHtml(res, officePage(officeHtml, settings.bench), settings.bench ? ISOLATION_HEADERS : {});
    } else if (isRead && pathname === '/api/location') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end(JSON.stringify({ body: lastLocation }) + '\n');
    } else if (isRead && pathname === '/frame') {
      const bridge = new URL(req.url, 'http://localhost').searchParams.get('bridge') === '1';
      sendHtml(res, bridge ? BRIDGE_FRAME_HTML : FRAME_HTML);
    } else if (req.method === 'POST' && ['/api/event', '/api/location', '/api/notify'].includes(pathname)) {
      handlePost(req, res, pathname).catch(() => {
        if (!res.headersSent) sendText(res, 500, 'internal error');
      });
    } else {
      req.resume();
      sendText(res, 404, 'not found');
    }
  });
}

function announce(server, settings) {
  const url = `http://${HOST}:${server.address().port}/`;
  logEvent('listening', { url });
  setTimeout(() => announceNow(url, settings), settings.announceDelayMs);
}

function announceNow(url, settings) {
  const office = url + settings.officePath.slice(1);
  settings.announceStream.write(OFFICE_MARKER + office + '\n');
  logEvent('announced', { url: office });

  if (settings.notices.length > 0) {
    setTimeout(() => settings.notices.forEach(printNotice), settings.noticeDelayMs);
  }
  if (settings.exitAfterAnnounce !== null) {
    setTimeout(() => {
      process.stdout.write('demo engine: stopping on request\n');
      exitWhenFlushed(settings.exitAfterAnnounce);
    }, settings.exitDelayMs);
  }
}

function main() {
  const args = process.argv.slice(2);
  logEvent('start', {
    pid: process.pid,
    cwd: process.cwd(),
    argv: args,
    env: {
      SORV_EXIT_WITH_STDIN: process.env.SORV_EXIT_WITH_STDIN ?? null,
      SORV_DESKTOP: process.env.SORV_DESKTOP ?? null,
    },
  });

  const parsedArgs = parseArguments(args);
  if (parsedArgs.error) return fail(parsedArgs.error, 2);
  const settings = readSettings();
  if (settings.error) return fail(settings.error, 2);

  let officeHtml;
  try {
    officeHtml = fs.readFileSync(path.join(__dirname, 'office.html'));
  } catch (err) {
    return fail(`cannot read the office page: ${err.message}`, 1);
  }

  watchSignals();
  if (process.env.SORV_EXIT_WITH_STDIN === '1') watchStdin(settings.ignoreStdinClose);

  process.stdout.write('demo engine: starting\n');
  if (settings.floodBytes > 0) writeFlood(settings.floodBytes);

  if (settings.exitBeforeAnnounce !== null) {
    const code = settings.exitBeforeAnnounce;
    process.stderr.write(`demo engine: failing on request with code ${code}\n`);
    process.stdout.write('demo engine: giving up before the office is served\n');
    return exitWhenFlushed(code);
  }

  const server = makeServer(officeHtml, settings);
  server.on('error', (err) => fail(`cannot listen on ${HOST}:${parsedArgs.port}: ${err.message}`, 1));
  server.listen(parsedArgs.port, HOST, () => announce(server, settings));
  return undefined;
}

main();
