// Real pointer drags of sheets with Playwright's mouse: press, move in steps, release.
// The drag-list library checks where the pointer is every 50 ms, so a drag waits for the page's
// own state (the dragged sheet standing where it should) before it lets go.

// Centre of an element's box, or a point inside it given as fractions of its size.
export async function pointIn(locator, fx = 0.5, fy = 0.5) {
  const b = await locator.boundingBox();
  if (!b) throw new Error('element has no box');
  return { x: b.x + b.width * fx, y: b.y + b.height * fy };
}

// Moves the pressed pointer from `from` to `to` in `steps` steps.
export async function glide(page, from, to, steps = 12) {
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
  }
}

// Presses at `from`, moves through the points `to` (one point or a list) in steps, waits until
// `until` (a function run in the page, given `arg`) holds, then releases. Without `until` it
// waits for one animation frame.
export async function drag(page, from, to, { steps = 12, until, arg, release = true } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  let at = from;
  for (const p of Array.isArray(to) ? to : [to]) {
    await glide(page, at, p, steps);
    at = p;
  }
  if (until) await page.waitForFunction(until, arg, { polling: 'raf' });
  else await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  if (release) await page.mouse.up();
}

// Where every sheet stands: the Pages pane and each document, as "<src>:<page>" labels.
export function layout(page) {
  return page.evaluate(() => {
    const label = (s) => `${s.dataset.src}:${s.dataset.page}`;
    return {
      pages: Array.from(els.sourceList.querySelectorAll('.sheet'), label),
      docs: Array.from(document.querySelectorAll('.bucket [data-list]'), (l) => Array.from(l.querySelectorAll('.sheet'), label)),
    };
  });
}

// Labels of the selected sheets in tree order, checked against the class they carry.
export function selection(page) {
  return page.evaluate(() => {
    const label = (s) => `${s.dataset.src}:${s.dataset.page}`;
    const byClass = Array.from(document.querySelectorAll('.sheet.is-selected'), label);
    const bySet = orderedSelection().map(label);
    if (byClass.join() !== bySet.join() || bySet.length !== selected.size) {
      throw new Error(`selection out of step: class ${byClass} set ${bySet} (${selected.size})`);
    }
    return bySet;
  });
}

// WebDriver calls on a real app from host.mjs's startApp that the harness does not wrap:
// element clicks and input actions (pointer and keyboard), in the W3C protocol.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export function webdriver(app) {
  const port = app.driver.spawnargs.find((a) => a.startsWith('--port=')).slice(7);
  const call = async (method, url, body) => {
    const res = await fetch(`http://127.0.0.1:${port}/session/${app.session}${url}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(120_000),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  return {
    call,
    async click(selector) {
      const el = await call('POST', '/element', { using: 'css selector', value: selector });
      if (!el[ELEMENT]) throw new Error(`no element for ${selector}: ${JSON.stringify(el)}`);
      try {
        await call('POST', `/element/${el[ELEMENT]}/click`, {});
      } catch (e) {
        throw new Error(`click on ${selector}: ${e.message}`);
      }
    },
    actions(sources) {
      return call('POST', '/actions', { actions: sources });
    },
    // One pointer's actions; the button stays down between calls until a pointerUp.
    pointer(actions) {
      return call('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
    },
  };
}

// Pointer actions that press at `from` and move through `points` in `steps` steps each.
export function pressAndMove(from, points, steps = 10, stepMs = 30) {
  const out = [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(from.x), y: Math.round(from.y) }, { type: 'pointerDown', button: 0 }];
  let at = from;
  for (const p of points) {
    for (let i = 1; i <= steps; i++) {
      out.push({ type: 'pointerMove', duration: stepMs, origin: 'viewport', x: Math.round(at.x + ((p.x - at.x) * i) / steps), y: Math.round(at.y + ((p.y - at.y) * i) / steps) });
    }
    at = p;
  }
  return out;
}
