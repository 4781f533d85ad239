'use strict';
// Remote control of the office page, for tests that drive it step by step:
// a test posts a command to /api/control/invoke and waits; the page, long-
// polling /api/control/next, calls it through window.sorvBridge.invoke and
// posts the answer to /api/control/result, which goes back to the test.

const POLL_MS = 20000;
const ANSWER_MS = 60000;

function readOne(body) {
  if (!body || typeof body.command !== 'string') return null;
  return { command: body.command, args: body.args ?? {} };
}

function readCall(body) {
  if (body && Array.isArray(body.all)) {
    const all = body.all.map(readOne);
    return all.length > 0 && all.every(Boolean) ? { all } : null;
  }
  return readOne(body);
}

function makeControl() {
  const queue = [];
  const pollers = [];
  const waiting = new Map();
  let nextId = 1;

  function sendJson(res, status, value) {
    res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(value));
  }

  function handOut(call) {
    const poller = pollers.shift();
    if (poller) {
      clearTimeout(poller.timer);
      sendJson(poller.res, 200, call);
    } else {
      queue.push(call);
    }
  }

  return {
    // GET /api/control/next: the next command for the page, or 204 after a while.
    next(res) {
      if (queue.length > 0) return sendJson(res, 200, queue.shift());
      const poller = { res };
      const drop = () => {
        const at = pollers.indexOf(poller);
        if (at >= 0) pollers.splice(at, 1);
        clearTimeout(poller.timer);
      };
      poller.timer = setTimeout(() => {
        drop();
        res.writeHead(204, { 'Cache-Control': 'no-store' });
        res.end();
      }, POLL_MS);
      // A page that goes away, or whose requests the browser stops, leaves
      // its poll behind; a call handed to it would be lost.
      res.on('close', drop);
      pollers.push(poller);
      return undefined;
    },
    // POST /api/control/invoke {command, args}: answers with {ok} or {error} once the page has.
    // {all: [{command, args}, …]}: the page makes all the calls at once and
    // answers {answers: [{ok} or {error}, with ms, the call's time], …}.
    invoke(res, body) {
      const call = readCall(body);
      if (!call) return sendJson(res, 400, { error: 'a command, or all: a list of commands, is needed' });
      const id = nextId++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        sendJson(res, 504, { error: 'the page did not answer' });
      }, ANSWER_MS);
      waiting.set(id, { res, timer });
      handOut({ id, ...call });
      return undefined;
    },
    // POST /api/control/result {id, ok | error}: from the page.
    result(res, body) {
      const waiter = body && waiting.get(body.id);
      if (waiter) {
        waiting.delete(body.id);
        clearTimeout(waiter.timer);
        const { id, ...answer } = body;
        sendJson(waiter.res, 200, answer);
      }
      res.writeHead(204, { 'Cache-Control': 'no-store' });
      res.end();
    },
  };
}

// The page's side, as script source for a page to embed:
// followControl(nextPath, resultPath, run) long-polls nextPath, runs each call
// with run(command, args, answered) and posts its answer (or error) to
// resultPath; the promise answered settles once the answer is out.
const FOLLOWER_SOURCE = `
async function followControl(nextPath, resultPath, run) {
  for (;;) {
    let call;
    try {
      const response = await fetch(nextPath, { cache: 'no-store' });
      if (response.status !== 200) continue;
      call = await response.json();
    } catch (error) {
      await new Promise((done) => setTimeout(done, 500));
      continue;
    }
    let answer;
    let delivered;
    const answered = new Promise((done) => { delivered = done; });
    try {
      const ok = await run(call.command, call.args, answered);
      answer = { id: call.id, ok: ok === undefined ? null : ok };
    } catch (error) {
      answer = { id: call.id, error: String(error) };
    }
    await fetch(resultPath, { method: 'POST', body: JSON.stringify(answer) }).catch(() => {});
    delivered();
  }
}
`;

module.exports = { makeControl, FOLLOWER_SOURCE };
