'use strict';
// Pages for the browser panel's tabs: /site/page shows a title and fills the
// view with one colour (so a screenshot shows where the tab is), with a link
// that opens in a new window and a button that asks for a sized window;
// /site/cookie sets a cookie. Each page reports its load to /api/event.

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function sitePage(query) {
  const title = query.get('title') || 'Site page';
  const colour = /^#[0-9a-fA-F]{6}$/.test(query.get('color') || '') ? query.get('color') : '#ff00ff';
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>
  html, body { margin: 0; height: 100%; background: ${colour}; font: 16px system-ui; }
  a, button { position: absolute; left: 20px; width: 160px; height: 40px; font: 16px system-ui; }
  #blank { top: 20px; display: block; background: #fff; color: #000; text-align: center; line-height: 40px; }
  #sized { top: 80px; }
</style></head>
<body>
<a id="blank" href="/site/page?title=Linked&amp;color=%2300ffff" target="_blank">new window</a>
<button id="sized" onclick="window.open('/site/page?title=Sign-in%20page&amp;color=%23ffff00', 'login', 'width=420,height=320,left=120,top=140')">sized window</button>
<script>
  fetch('/api/event', { method: 'POST', body: JSON.stringify({ name: 'site-loaded', href: location.href, title: document.title }) });
  fetch('sorv://bridge/update_state', { method: 'POST', headers: { 'content-type': 'text/plain' }, body: '{}' })
    .then((r) => r.json())
    .then((answer) => fetch('/api/event', { method: 'POST', body: JSON.stringify({ name: 'site-bridge', href: location.href, answer }) }))
    .catch(() => {});
</script>
</body></html>
`;
}

function handleSite(req, res, url) {
  const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' };
  if (url.pathname === '/site/page') {
    res.writeHead(200, headers);
    res.end(sitePage(url.searchParams));
    return true;
  }
  if (url.pathname === '/site/cookie') {
    const name = url.searchParams.get('name') || 'demo';
    const value = url.searchParams.get('value') || '1';
    if (!/^[A-Za-z0-9_-]+$/.test(name) || !/^[A-Za-z0-9_-]*$/.test(value)) {
      res.writeHead(400, headers);
      res.end('bad cookie');
      return true;
    }
    res.writeHead(200, { ...headers, 'Set-Cookie': `${name}=${value}; Path=/; Max-Age=3600; SameSite=Lax` });
    res.end(sitePage(new URLSearchParams({ title: `cookie ${name}` })));
    return true;
  }
  return false;
}

module.exports = { handleSite, escapeHtml };
