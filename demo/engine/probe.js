'use strict';
// Pages for trying where navigations go. The probe page follows a remote
// control of its own (one per channel, so that window "main" and a tab can
// each run one) and, on request, tries to leave by one of many starters while
// a request of its own is held open by the engine: if the page is still there
// with that request alive once the engine lets it finish, the navigation was
// refused before anything was requested. See README.md beside this file.

const { makeControl, FOLLOWER_SOURCE } = require('./control.js');
const { escapeHtml } = require('./site.js');

// A held request gives up after this long, so nothing waits forever.
const HOLD_MS = 60000;

// A value written into a page's script, which no "</script>" in it can end.
function scriptValue(value) {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

const PROBE_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>SORV probe (demo)</title>
<style>html, body { margin: 0; background: #203040; color: #fff; font: 15px system-ui; }
iframe { width: 120px; height: 40px; border: 0; }</style></head>
<body><p>probe</p>
<iframe id="marker" src="about:blank"></iframe>
<iframe id="helper" src="/probe/frame?name=helper"></iframe>
<script>
'use strict';
const channel = new URLSearchParams(location.search).get('channel') || 'main';
const page = Math.random().toString(36).slice(2) + Date.now().toString(36);
const report = (event) => fetch('/api/event', { method: 'POST', body: JSON.stringify({ channel, page, ...event }) });
const marker = document.getElementById('marker');
const helper = document.getElementById('helper');
const frameMessages = [];
const frameWaiters = [];
addEventListener('message', (event) => {
  frameMessages.push(event.data);
  for (const waiter of frameWaiters.splice(0)) waiter();
});
const frameMessage = (test) => new Promise((resolve) => {
  const look = () => {
    const found = frameMessages.find(test);
    if (found) resolve(found); else frameWaiters.push(look);
  };
  look();
});

// A link with a target, clicked by script.
function follow(to, target) {
  const link = document.createElement('a');
  link.href = to;
  link.target = target;
  document.body.append(link);
  link.click();
}

function pageBlob() {
  return URL.createObjectURL(new Blob(['<p>a page the probe made</p>'], { type: 'text/html' }));
}

// Each starter tries to take the top frame to the address and returns once it
// has asked; the web engine may still carry the navigation out a moment later.
const starters = {
  timer: (to) => new Promise((done) => setTimeout(() => { location.href = to; done(); })),
  await: async (to) => { await fetch('/probe/ping', { cache: 'no-store' }); location.href = to; },
  form: (to) => {
    const form = document.createElement('form');
    form.method = 'post';
    form.action = to;
    form.target = '_top';
    const field = document.createElement('input');
    field.name = 'field';
    field.value = '{}';
    form.append(field);
    document.body.append(form);
    form.submit();
  },
  meta: (to) => {
    const refresh = document.createElement('meta');
    refresh.httpEquiv = 'refresh';
    refresh.content = '0;url=' + to;
    document.head.append(refresh);
  },
  open: (to) => { window.open(to); },
  link: (to) => follow(to, '_top'),
  'blank-link': (to) => follow(to, '_blank'),
  // A frame of the page's own origin moves the top frame.
  frame: async (to) => {
    const id = Math.random().toString(36).slice(2);
    helper.contentWindow.postMessage({ moveTop: to, id }, '*');
    await frameMessage((data) => data && data.moved === id);
  },
  redirect: (to, id) => {
    location.href = '/probe/redirect?id=' + encodeURIComponent(id) + '&to=' + encodeURIComponent(to);
  },
};

// The attempt starts once its answer is out: a navigation that the filter
// lets through stops the page's requests, the answer's among them.
async function attempt({ id, starter, address }, answered) {
  const response = await fetch('/probe/hold?id=' + encodeURIComponent(id), { cache: 'no-store' });
  const held = response.text().then((text) => 'settled: ' + text, (error) => 'failed: ' + error);
  const before = location.href;
  answered.then(async () => {
    await starters[starter](address === 'page-blob' ? pageBlob() : address, id);
    // Asked after the attempt: by the time the engine sees this frame's
    // request, the web engine has decided the attempt. A redirect comes back
    // from the engine in its own time; the test asks for its marker.
    if (starter !== 'redirect') setTimeout(() => mark({ id }), 100);
  });
  held.then((outcome) => report({ name: 'probe-held', id, outcome, before, href: location.href }));
  return { before };
}

function mark({ id }) {
  marker.src = '/probe/mark?id=' + encodeURIComponent(id);
  return { href: location.href, page };
}

const frameKinds = (port) => ({
  'other-origin': 'http://localhost:' + port + '/probe/frame?name=other-origin',
  'moves-itself': '/probe/frame?name=moves-itself&next=' +
    encodeURIComponent('http://localhost:' + port + '/probe/frame?name=moved'),
  'redirected': '/probe/redirect?to=' + encodeURIComponent('http://localhost:' + port + '/probe/frame?name=redirected'),
  'data': 'data:text/html,' + encodeURIComponent('<script>parent.postMessage({ frame: "data" }, "*")</' + 'script>'),
  'blob': URL.createObjectURL(new Blob(['<script>parent.postMessage({ frame: "blob" }, "*")</' + 'script>'],
                                       { type: 'text/html' })),
  'about-blank': 'about:blank',
});

// Frames of every kind that pages use, made by script: each must load.
async function frames() {
  const loaded = [];
  const waits = Object.entries(frameKinds(location.port)).map(([name, src]) => {
    const frame = document.createElement('iframe');
    const done = name === 'about-blank'
      ? new Promise((resolve) => frame.addEventListener('load', resolve))
      : frameMessage((data) => data && data.frame === (name === 'moves-itself' ? 'moved' : name));
    frame.src = src;
    document.body.append(frame);
    return done.then(() => loaded.push(name));
  });
  await Promise.race([Promise.all(waits), new Promise((done) => setTimeout(done, 20000))]);
  return { loaded: loaded.sort(), href: location.href };
}

// What the page can take of the program's own pages.
async function appPages() {
  const image = await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('refused');
    img.src = 'sorv://localhost/poster.jpg';
  });
  return { image };
}

const commands = { attempt, mark, frames, appPages, href: async () => ({ href: location.href, page }) };

${FOLLOWER_SOURCE}
addEventListener('load', () => {
  report({ name: 'probe-ready', href: location.href });
  followControl('/probe/next?channel=' + channel, '/probe/result?channel=' + channel,
                (command, args, answered) => commands[command](args, answered));
});
</script></body></html>
`;

// A page for frames: tells its parent that it loaded, moves itself on when
// asked to, and moves the top frame for the probe page.
function framePage(query) {
  const name = query.get('name') || 'frame';
  const next = query.get('next') || '';
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(name)}</title></head>
<body style="margin:0;background:#406080">
<script>
const next = ${scriptValue(next)};
addEventListener('message', (event) => {
  if (!event.data || !event.data.moveTop) return;
  top.location.href = event.data.moveTop;
  parent.postMessage({ moved: event.data.id }, '*');
});
addEventListener('load', () => {
  if (next) location.href = next;
  else parent.postMessage({ frame: ${scriptValue(name)}, href: location.href }, '*');
});
</script></body></html>
`;
}

// A tab's page whose only content is a frame (of any origin) at full size.
function framedPage(query) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>framed</title>
<style>html, body { margin: 0; height: 100%; } iframe { width: 100%; height: 100%; border: 0; display: block; }</style>
</head><body><iframe src="${escapeHtml(query.get('src') || 'about:blank')}"></iframe></body></html>
`;
}

// A frame's page that a click anywhere turns into a window.open call with
// the given features; it reports when it is ready for the click.
function openerPage(query) {
  const features = query.get('features') || '';
  const title = query.get('title') || 'Opened page';
  const target = '/site/page?title=' + encodeURIComponent(title) + '&color=%23ffff00';
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>opener</title>
<style>html, body { margin: 0; height: 100%; background: #00ff00; }</style></head>
<body>
<script>
addEventListener('click', () => window.open(${scriptValue(target)}, 'opened', ${scriptValue(features)}));
addEventListener('load', () => fetch('/api/event', { method: 'POST',
  body: JSON.stringify({ name: 'probe-opener-ready', href: location.href }) }));
</script></body></html>
`;
}

// The engine's own helpers come in: reading and parsing a body, and sending
// a page or a text.
function makeProbe({ readBody, parseJson, sendHtml: html, sendText: plain }) {
  const controls = new Map();
  const holds = new Map();
  const control = (channel) => {
    if (!controls.has(channel)) controls.set(channel, makeControl());
    return controls.get(channel);
  };

  // Answers the probe's routes; false for any other request.
  return function handleProbe(req, res, url) {
    const channel = url.searchParams.get('channel') || 'main';
    const id = url.searchParams.get('id') || '';
    const read = req.method === 'GET' || req.method === 'HEAD';
    switch (url.pathname) {
      case '/probe/page':
        if (read) html(res, PROBE_PAGE);
        return read;
      case '/probe/frame':
        if (read) html(res, framePage(url.searchParams));
        return read;
      case '/probe/framed':
        if (read) html(res, framedPage(url.searchParams));
        return read;
      case '/probe/opener':
        if (read) html(res, openerPage(url.searchParams));
        return read;
      case '/probe/mark':
      case '/probe/landed':
        if (read) html(res, `<!doctype html><title>${escapeHtml(url.pathname)}</title>`);
        return read;
      case '/probe/ping':
        if (read) plain(res, 200, 'pong');
        return read;
      case '/probe/redirect':
        if (!read) return false;
        res.writeHead(302, { Location: url.searchParams.get('to') || '/', 'Cache-Control': 'no-store' });
        res.end();
        return true;
      case '/probe/hold': {
        if (!read) return false;
        // The headers go out at once, so the page holds an open request.
        res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
        res.flushHeaders();
        const timer = setTimeout(() => {
          holds.delete(id);
          res.end('timed out');
        }, HOLD_MS);
        holds.set(id, { res, timer });
        return true;
      }
      case '/probe/release': {
        if (req.method !== 'POST') return false;
        const held = holds.get(id);
        if (held) {
          holds.delete(id);
          clearTimeout(held.timer);
          held.res.end('released');
        }
        plain(res, held ? 200 : 404, held ? 'released' : 'nothing held');
        return true;
      }
      case '/probe/next':
        if (read) control(channel).next(res);
        return read;
      case '/probe/invoke':
      case '/probe/result':
        if (req.method !== 'POST') return false;
        readBody(req)
          .then((text) => {
            const parsed = parseJson(text);
            const body = parsed.error ? null : parsed.value;
            if (url.pathname === '/probe/invoke') control(channel).invoke(res, body);
            else control(channel).result(res, body);
          })
          .catch(() => plain(res, 413, 'body too large or broken'));
        return true;
      default:
        return false;
    }
  };
}

module.exports = { makeProbe };
