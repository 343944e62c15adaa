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
