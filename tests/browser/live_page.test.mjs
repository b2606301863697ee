// The live plot page in headless chromium, opened from file:// as a user opens it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  di1Steps, launchBrowser, newContext, openPage, packetSnapshot, refreshTexts, replaceFile, shown, strokeColors, testDir,
  texts, viewWindow, waitForText, waitingSnapshot, writeDataScript, writePage, writeRunEndBeforeAnyPacket,
} from './harness.mjs';

const blue = '#005bbb';
const red = '#d62828';
const orange = '#ee8a12';
const green = '#1b8f3a';
const textIds = ['packetInfo', 'timingInfo', 'packetRateInfo', 'zeroInfo', 'zoomInfo', 'updateInfo', 'statusText'];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A page written by our writer into a folder of its own, opened in a fresh context (empty storage);
// with `clock`, the page's time is the test's to move (it runs on at first); `init` is a script
// and its argument to run in the page before the page's own.
async function withPage(name, options, body) {
  const { variant = 'full', snapshot = waitingSnapshot, dataScript = 'live_plot.js', clock = false, init } = options;
  const dir = testDir(name);
  const pagePath = path.join(dir, 'live_plot.html');
  const scriptPath = path.resolve(dir, dataScript);
  fs.mkdirSync(path.dirname(scriptPath), { recursive: true });
  const reference = writePage(pagePath, dataScript, variant);
  if (snapshot) writeDataScript(scriptPath, snapshot);
  const context = await newContext(browser);
  try {
    if (clock) await context.clock.install();
    if (init) await context.addInitScript(...init);
    const page = await openPage(context, pagePath);
    await body({ page, scriptPath, reference });
    assert.deepEqual(page.scriptErrors, [], 'the page threw');
  } finally {
    await context.close();
  }
}

function valueRange(traces) {
  const values = traces.flat().map((point) => point[1]);
  const min = Math.min(...values);
  const max = Math.max(...values);
  const pad = Math.max(0.05, (max - min) * 0.08);
  return { min: min - pad, max: max + pad };
}

async function showPacket(page, scriptPath, snapshot) {
  writeDataScript(scriptPath, snapshot);
  await waitForText(page, 'updateInfo', 'Snapshot: ' + snapshot.updatedAt);
}

// Turns the wheel over the canvas and waits until the view state has changed.
async function wheel(page, deltaY) {
  const before = await page.evaluate(() => JSON.stringify(viewState));
  await page.mouse.wheel(0, deltaY);
  await page.waitForFunction((b) => JSON.stringify(viewState) !== b, before, { timeout: 2000 });
}

const storedView = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('e502_live_plot_view_v1')));
const manualText = (w) =>
  `View: X ${w.xMin.toFixed(6)}..${w.xMax.toFixed(6)} s, Y ${w.yMin.toFixed(3)}..${w.yMax.toFixed(3)} V`;

function assertClose(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) <= 1e-12 * Math.max(1, Math.abs(expected)), `${what}: ${actual} != ${expected}`);
}

function assertWindow(actual, expected) {
  for (const key of ['xMin', 'xMax', 'yMin', 'yMax']) assertClose(actual[key], expected[key], key);
}

for (const variant of ['full', 'basic']) {
  describe(`${variant} page`, () => {
    test('waits with its texts until a snapshot arrives, and the wheel scrolls the page', async () => {
      await withPage(`waiting_${variant}`, { variant }, async ({ page, scriptPath }) => {
        assert.equal(await page.title(), 'E-502 Live Plot');
        await page.waitForFunction(() => document.getElementById('liveDataScript') !== null);
        assert.deepEqual(await texts(page, textIds), {
          packetInfo: 'Waiting for packets...', timingInfo: '', packetRateInfo: '', zeroInfo: '',
          zoomInfo: 'View: auto', updateInfo: 'Polling every 500 ms', statusText: 'Waiting for first packet...',
        });
        assert.equal(await shown(page, 'legendCh1'), true);
        assert.equal(await shown(page, 'legendCh2'), true);
        assert.equal(await shown(page, 'legendRss'), false);
        assert.equal(await shown(page, 'legendDi1'), false);
        assert.equal(await page.isChecked('#autoZoom'), true);
        assert.equal(await page.locator('#legendRss').count(), variant === 'full' ? 1 : 0);
        const drawn = await page.evaluate(() => window.canvasLog.texts);
        assert.deepEqual(drawn.map(({ text, x, y }) => ({ text, x, y })), [{ text: 'Waiting for first packet...', x: 32, y: 80 }]);

        // The snapshot's own message is shown; a data script that sets nothing means waiting too.
        writeDataScript(scriptPath, { status: 'waiting', message: 'Capture restarting' });
        await waitForText(page, 'statusText', 'Capture restarting');
        replaceFile(scriptPath, '// nothing yet\n');
        await waitForText(page, 'statusText', 'Waiting for first packet...');

        await page.evaluate(() => {
          window.wheelPrevented = null;
          document.getElementById('plot').addEventListener('wheel', (e) => { window.wheelPrevented = e.defaultPrevented; });
        });
        await page.hover('#plot');
        await page.mouse.wheel(0, 300);
        await page.waitForFunction(() => window.wheelPrevented !== null && window.scrollY > 0);
        assert.equal(await page.evaluate(() => window.wheelPrevented), false);
        assert.equal(await page.evaluate(() => viewState.auto), true);
      });
    });

    test('picks up a packet within about a second and shows its texts and traces', async () => {
      await withPage(`packet_${variant}`, { variant }, async ({ page, scriptPath }) => {
        await page.waitForFunction(() => document.getElementById('liveDataScript') !== null);
        const snapshot = packetSnapshot();
        writeDataScript(scriptPath, snapshot);
        // Two polls of 500 ms fit into this with room to spare.
        await waitForText(page, 'updateInfo', 'Snapshot: packet 3', 1500);
        assert.deepEqual(await texts(page, textIds), {
          packetInfo: 'Packet #3 of 7, channels: 2',
          timingInfo: 'Frames/ch: 1000, duration: 8.000 ms',
          packetRateInfo: 'Packets/s: 12.500',
          zeroInfo: 'Zeroed on DI1 change: 1.250% (25/2000)',
          zoomInfo: 'View: auto',
          updateInfo: 'Snapshot: packet 3',
          statusText: 'Close reason: DI_SYN2 edge. This page refreshes its data every 500 ms.',
        });
        assert.equal(await shown(page, 'legendCh2'), true);
        assert.equal(await shown(page, 'legendRss'), variant === 'full');
        assert.equal(await shown(page, 'legendDi1'), false);

        const colors = await strokeColors(page);
        assert.ok(colors.includes(blue) && colors.includes(red), colors.join());
        assert.equal(colors.includes(orange), variant === 'full');
        assert.equal(colors.includes(green), false);

        // The basic page takes its value range from CH1 and CH2 only.
        const range = valueRange(variant === 'full' ? [snapshot.ch1, snapshot.ch2, snapshot.rss] : [snapshot.ch1, snapshot.ch2]);
        const bounds = await page.evaluate(() => latestAutoBounds);
        assertClose(bounds.minY, range.min, 'minY');
        assertClose(bounds.maxY, range.max, 'maxY');
        assertClose(bounds.maxT, 0.008, 'maxT');
        const labels = await page.evaluate(() => window.canvasLog.texts.map((t) => t.text));
        for (const label of ['0.000000', '0.004000', '0.008000', range.min.toFixed(3), range.max.toFixed(3)])
          assert.ok(labels.includes(label), `${label} in ${labels.join(' ')}`);
      });
    });
  });
}

test('legends and traces follow what each snapshot holds', async () => {
  const cases = [
    { name: 'one channel', data: { channelCount: 1, ch2: [], rss: [] }, ch2: false, rss: false, di1: false, channels: 1 },
    { name: 'no channel count', data: { channelCount: undefined }, ch2: true, rss: true, di1: false, channels: 2 },
    { name: 'zero channel count', data: { channelCount: 0 }, ch2: true, rss: true, di1: false, channels: 2 },
    { name: 'CH2 empty', data: { ch2: [] }, ch2: false, rss: false, di1: false, channels: 2 },
    { name: 'magnitude empty', data: { rss: [] }, ch2: true, rss: false, di1: false, channels: 2 },
    {
      name: 'DI1 trace', data: { hasDi1Trace: true, di1Frames: 1000, di1: di1Steps }, ch2: true, rss: true, di1: true,
      channels: 2, zeroInfo: 'DI1 trace: 1000 frame samples',
    },
    { name: 'DI1 trace empty', data: { hasDi1Trace: true, di1Frames: 0, di1: [] }, ch2: true, rss: true, di1: false, channels: 2 },
    { name: 'DI1 points without the flag', data: { di1: di1Steps }, ch2: true, rss: true, di1: false, channels: 2 },
  ];
  await withPage('legends', {}, async ({ page, scriptPath }) => {
    for (const [n, c] of cases.entries()) {
      const snapshot = packetSnapshot({ ...c.data, packetIndex: 10 + n, updatedAt: `packet ${10 + n}` });
      await showPacket(page, scriptPath, snapshot);
      const seen = {
        ch2: await shown(page, 'legendCh2'), rss: await shown(page, 'legendRss'), di1: await shown(page, 'legendDi1'),
      };
      assert.deepEqual(seen, { ch2: c.ch2, rss: c.rss, di1: c.di1 }, c.name);
      const colors = await strokeColors(page);
      assert.deepEqual(
        { ch2: colors.includes(red), rss: colors.includes(orange), di1: colors.includes(green) },
        { ch2: c.ch2, rss: c.rss, di1: c.di1 }, `${c.name}: ${colors.join()}`);
      const shownTexts = await texts(page, ['packetInfo', 'zeroInfo']);
      assert.equal(shownTexts.packetInfo, `Packet #${10 + n} of 7, channels: ${c.channels}`, c.name);
      assert.equal(shownTexts.zeroInfo, c.zeroInfo ?? 'Zeroed on DI1 change: 1.250% (25/2000)', c.name);
    }
  });
});

test('DI1 band sits at the top of the plot box with its label', async () => {
  await withPage('di1_band', { snapshot: packetSnapshot({ hasDi1Trace: true, di1Frames: 1000, di1: di1Steps }) }, async ({ page }) => {
    await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
    const label = await page.evaluate(() => window.canvasLog.texts.find((t) => t.text === 'DI1'));
    assert.deepEqual({ x: label.x, y: label.y, color: label.color }, { x: 84, y: 48, color: green });
    // Along the level-1 stretch the line lies 15 % of the band below its top (34 + 44 × 0.15 = 40.6);
    // the level-0 row (71.4) holds only the band's faint fill there.
    const column = await page.evaluate(() => {
      const canvas = document.getElementById('plot');
      const x = Math.round(78 + 0.0035 / 0.008 * (canvas.width - 112));
      const ctx = canvas.getContext('2d');
      return [40, 71].map((y) => Array.from(ctx.getImageData(x, y, 1, 1).data));
    });
    const [pixel, low] = column;
    assert.ok(low[1] - low[0] < 20, `level-0 row drawn: ${low}`);
    assert.ok(pixel[1] > pixel[0] + 60 && pixel[1] > pixel[2] + 40, `not green: ${pixel}`);
  });
});

describe('view controls', () => {
  test('buttons zoom about the centre; Reset, double click and Auto view go back to auto', async () => {
    await withPage('buttons', { snapshot: packetSnapshot() }, async ({ page }) => {
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      const auto = await viewWindow(page);
      const y = { yMin: auto.yMin, yMax: auto.yMax };

      await page.click('#zoomXIn');
      let expected = { xMin: 0.002, xMax: 0.006, ...y };
      assertWindow(await viewWindow(page), expected);
      assert.equal(await page.textContent('#zoomInfo'), manualText(expected));
      assert.equal(await page.isChecked('#autoZoom'), false);
      assertWindow(await storedView(page), expected);
      assert.equal((await storedView(page)).auto, false);

      // Zooming out past the packet gives exactly its whole span, however often.
      await page.click('#zoomXOut');
      await page.click('#zoomXOut');
      assertWindow(await viewWindow(page), { xMin: 0, xMax: 0.008, ...y });

      const centre = (auto.yMin + auto.yMax) / 2;
      const height = auto.yMax - auto.yMin;
      await page.click('#zoomYIn');
      expected = { xMin: 0, xMax: 0.008, yMin: centre - height / 4, yMax: centre + height / 4 };
      assertWindow(await viewWindow(page), expected);
      assert.equal(await page.textContent('#zoomInfo'), manualText(expected));
      await page.click('#zoomYOut');
      await page.click('#zoomYOut');
      assertWindow(await viewWindow(page), { xMin: 0, xMax: 0.008, yMin: centre - height, yMax: centre + height });

      await page.click('#resetZoom');
      assert.equal(await page.textContent('#zoomInfo'), 'View: auto');
      assert.equal(await page.isChecked('#autoZoom'), true);
      assert.equal((await storedView(page)).auto, true);
      assertWindow(await viewWindow(page), auto);

      await page.click('#zoomXIn');
      await page.dblclick('#plot');
      assert.equal(await page.evaluate(() => viewState.auto), true);
      assert.equal(await page.textContent('#zoomInfo'), 'View: auto');

      await page.click('#zoomYIn');
      await page.check('#autoZoom');
      assert.equal(await page.evaluate(() => viewState.auto), true);
      assertWindow(await viewWindow(page), auto);

      // Unchecking freezes the window on screen as a manual view.
      await page.uncheck('#autoZoom');
      assert.equal(await page.evaluate(() => viewState.auto), false);
      assert.equal(await page.textContent('#zoomInfo'), manualText(auto));
      assertWindow(await storedView(page), auto);
    });
  });

  test('the wheel zooms time without Shift and values with Shift, and never scrolls the page', async () => {
    await withPage('wheel', { snapshot: packetSnapshot() }, async ({ page }) => {
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      const auto = await viewWindow(page);
      await page.hover('#plot');
      const scrollBefore = await page.evaluate(() => window.scrollY);

      await wheel(page, -100);
      assertWindow(await viewWindow(page), { xMin: 0.0008, xMax: 0.0072, yMin: auto.yMin, yMax: auto.yMax });
      await wheel(page, 100);
      assertWindow(await viewWindow(page), { xMin: 0, xMax: 0.008, yMin: auto.yMin, yMax: auto.yMax });

      const centre = (auto.yMin + auto.yMax) / 2;
      const height = auto.yMax - auto.yMin;
      await page.keyboard.down('Shift');
      await wheel(page, -100);
      await page.keyboard.up('Shift');
      assertWindow(await viewWindow(page), { xMin: 0, xMax: 0.008, yMin: centre - 0.4 * height, yMax: centre + 0.4 * height });
      assert.equal(await page.evaluate(() => window.scrollY), scrollBefore);
    });
  });

  test('ten X+ steps stop at a thousandth of the packet, centred', async () => {
    await withPage('ten_steps', { snapshot: packetSnapshot() }, async ({ page }) => {
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      const spans = [];
      for (let step = 0; step < 10; step += 1) {
        await page.click('#zoomXIn');
        const w = await viewWindow(page);
        spans.push(w.xMax - w.xMin);
        assertClose((w.xMin + w.xMax) / 2, 0.004, 'centre');
      }
      for (const span of spans) assert.ok(span >= 0.008 / 1000 * (1 - 1e-9), `span ${span}`);
      assertClose(spans[8], 0.008 / 512, 'ninth step');
      assertClose(spans[9], 0.008 / 1000, 'tenth step');
    });
  });

  test('a manual view survives a reload and is clamped to each shorter packet', async () => {
    await withPage('reload', { snapshot: packetSnapshot() }, async ({ page, scriptPath }) => {
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      await page.click('#zoomXIn');
      const zoomed = await viewWindow(page);
      const zoomText = await page.textContent('#zoomInfo');

      await page.reload();
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      assertWindow(await viewWindow(page), zoomed);
      assert.equal(await page.textContent('#zoomInfo'), zoomText);
      assert.equal(await page.isChecked('#autoZoom'), false);

      await showPacket(page, scriptPath, packetSnapshot({ durationMs: 4, packetIndex: 4, updatedAt: 'packet 4' }));
      const clamped = await viewWindow(page);
      assertClose(clamped.xMin, 0.002, 'xMin');
      assertClose(clamped.xMax, 0.004, 'xMax');

      // A stored window far wider than the packet, in time and in value.
      await page.evaluate(() => localStorage.setItem('e502_live_plot_view_v1',
        JSON.stringify({ auto: false, xMin: 0.001, xMax: 0.5, yMin: -100, yMax: 100 })));
      await page.reload();
      await waitForText(page, 'updateInfo', 'Snapshot: packet 4');
      const bounds = await page.evaluate(() => latestAutoBounds);
      const pad = Math.max(0.05, (bounds.maxY - bounds.minY) * 4);
      assertWindow(await viewWindow(page), { xMin: 0.001, xMax: 0.004, yMin: bounds.minY - pad, yMax: bounds.maxY + pad });
    });
  });

  // Stores the view `stored`, then holds the page's request to navigator.storage until the test
  // calls answerStorage() ('resolve' or 'reject' it), never answers it ('never') or takes
  // navigator.storage away ('missing'); notes on which side of the answer the page uses storage.
  function storageManagerStub({ mode, stored }) {
    const proto = Storage.prototype;
    const { getItem, setItem } = proto;
    setItem.call(window.localStorage, 'e502_live_plot_view_v1', stored);
    window.storageAnswered = false;
    window.storageUses = [];
    for (const [name, original] of [['getItem', getItem], ['setItem', setItem]]) {
      proto[name] = function (...args) {
        window.storageUses.push(`${name} ${window.storageAnswered ? 'after' : 'before'}`);
        return original.apply(this, args);
      };
    }
    if (mode === 'missing') {
      Object.defineProperty(Navigator.prototype, 'storage', { get: () => undefined });
      return;
    }
    navigator.storage.estimate = () => new Promise((resolve, reject) => {
      window.answerStorage = () => {
        window.storageAnswered = true;
        if (mode === 'reject') reject(new Error('no estimate'));
        else resolve({ usage: 0, quota: 0 });
      };
    });
  }

  // Chromium may leave unconnected the storage of a document that opens it before the browser has
  // taken in its commit; the browser's answer to the document's own request comes after that.
  test('the stored view is read once navigator.storage has answered, before the first snapshot is asked for', async () => {
    const stored = { auto: false, xMin: 0.001, xMax: 0.003, yMin: -0.5, yMax: 0.5 };
    const cases = [
      { name: 'answered', mode: 'resolve', uses: ['getItem after'] },
      { name: 'refused', mode: 'reject', uses: ['getItem after'] },
      // The user's Reset before the answer is kept and stored, not overridden by the older view.
      { name: 'reset first', mode: 'resolve', reset: true, uses: ['setItem after'] },
      // Without an answer the page still gets its data, after 2 s.
      { name: 'never answered', mode: 'never' },
      { name: 'no storage manager', mode: 'missing' },
    ];
    for (const c of cases) {
      const init = [storageManagerStub, { mode: c.mode, stored: JSON.stringify(stored) }];
      await withPage(`storage_${c.mode}${c.reset ? '_reset' : ''}`, { snapshot: packetSnapshot(), init }, async ({ page }) => {
        if (c.uses) {
          assert.deepEqual(await page.evaluate(() => storageUses), [], c.name);
          assert.equal(await page.locator('#liveDataScript').count(), 0, c.name);
          if (c.reset) await page.click('#resetZoom');
          await page.evaluate(() => answerStorage());
        }
        await waitForText(page, 'updateInfo', 'Snapshot: packet 3', 5000);
        if (c.uses) assert.deepEqual(await page.evaluate(() => storageUses), c.uses, c.name);
        if (c.reset) {
          assert.equal(await page.textContent('#zoomInfo'), 'View: auto', c.name);
          assert.equal((await storedView(page)).auto, true, c.name);
        } else {
          assertWindow(await viewWindow(page), stored);
          assert.equal(await page.isChecked('#autoZoom'), false, c.name);
        }
      });
    }
  });

  test('malformed stored state falls back to the automatic view', async () => {
    await withPage('stored_state', { snapshot: packetSnapshot() }, async ({ page }) => {
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      const read = (text) => page.evaluate((t) => {
        if (t === null) localStorage.removeItem(viewStorageKey);
        else localStorage.setItem(viewStorageKey, t);
        return loadViewState();
      }, text);
      const automatic = { auto: true, xMin: null, xMax: null, yMin: null, yMax: null };
      for (const text of [null, '', 'not json', '{"auto":false', 'null', '42'])
        assert.deepEqual(await read(text), automatic, String(text));
      assert.deepEqual(await read('{"auto":"false","xMin":1}'), { ...automatic, xMin: 1 });
      assert.deepEqual(await read('{"auto":false,"xMin":"0.001","xMax":1e999,"yMin":-1,"yMax":true}'),
        { auto: false, xMin: null, xMax: null, yMin: -1, yMax: null });

      await page.evaluate(() => localStorage.setItem(viewStorageKey, '{broken'));
      await page.reload();
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      assert.equal(await page.textContent('#zoomInfo'), 'View: auto');
      assert.equal(await page.isChecked('#autoZoom'), true);
    });
  });
});

test('a missing data script is reported with its reference; the page retries and keeps its picture', async () => {
  await withPage('missing_script', { snapshot: null }, async ({ page, scriptPath, reference }) => {
    assert.equal(reference, 'live_plot.js');
    await waitForText(page, 'statusText', 'Cannot load live data script: live_plot.js');
    await showPacket(page, scriptPath, packetSnapshot());
    fs.rmSync(scriptPath);
    await waitForText(page, 'statusText', 'Cannot load live data script: live_plot.js');
    assert.equal(await page.textContent('#packetInfo'), 'Packet #3 of 7, channels: 2');
    assert.ok((await strokeColors(page)).includes(blue));
  });
});

test('flat or empty traces are drawn over the value range -1 to 1', async () => {
  const flat = (value) => Array.from({ length: 50 }, (_, i) => [i * 1e-4, value]);
  const cases = [
    { name: 'flat', data: { ch1: flat(0.25), ch2: flat(0.25), rss: flat(0.25) } },
    { name: 'empty', data: { ch1: [], ch2: [], rss: [] } },
    { name: 'missing lists', data: { ch1: undefined, ch2: undefined, rss: undefined, di1: undefined } },
  ];
  await withPage('flat', {}, async ({ page, scriptPath }) => {
    for (const [n, c] of cases.entries()) {
      await showPacket(page, scriptPath, packetSnapshot({ ...c.data, packetIndex: 20 + n, updatedAt: `packet ${20 + n}` }));
      const bounds = await page.evaluate(() => latestAutoBounds);
      assert.deepEqual({ minY: bounds.minY, maxY: bounds.maxY }, { minY: -1, maxY: 1 }, c.name);
      const labels = await page.evaluate(() => window.canvasLog.texts.map((t) => t.text));
      for (const label of ['-1.000', '0.000', '1.000']) assert.ok(labels.includes(label), `${c.name}: ${label}`);
    }
  });
});

test("the page's own functions compute the numeric cases", async () => {
  await withPage('functions', {}, async ({ page, reference }) => {
    assert.equal(await page.evaluate(() => dataScriptUrl), reference);
    const zoom = (...args) => page.evaluate((a) => zoomRange(...a), args);
    assert.deepEqual(await zoom(0.002, 0.006, 2, 0, 0.008), { min: 0, max: 0.008 });
    assert.deepEqual(await zoom(0, 0.008, 4, 0, 0.008), { min: 0, max: 0.008 });
    const inner = await zoom(0.001, 0.003, 0.5, 0, 0.008);
    assertClose(inner.min, 0.0015, 'min');
    assertClose(inner.max, 0.0025, 'max');
    // Pushed past an end, the window is shifted back inside with its span kept.
    const high = await zoom(0.006, 0.008, 2, 0, 0.008);
    assertClose(high.min, 0.004, 'min');
    assert.equal(high.max, 0.008);
    const low = await zoom(0, 0.001, 2, 0, 0.008);
    assert.equal(low.min, 0);
    assertClose(low.max, 0.002, 'max');
    const narrow = await zoom(0.004, 0.004, 0.5, 0, 0.008);
    assertClose(narrow.max - narrow.min, 0.000008, 'minimum span');
    assertClose(narrow.min, 0.004 - 0.000004, 'centred');
    const negative = await zoom(-2, 2, 10, -3, 1);
    assert.deepEqual(negative, { min: -3, max: 1 });

    const clamp = (...args) => page.evaluate((a) => clampNumber(...a), args);
    assert.equal(await clamp(0.5, 0, 1, 9), 0.5);
    assert.equal(await clamp(-2, 0, 1, 9), 0);
    assert.equal(await clamp(2, 0, 1, 9), 1);
    assert.equal(await clamp(5, 3, 1, 9), 1, 'upper limit applied last');
    assert.equal(await page.evaluate(() => clampNumber(NaN, 0, 1, 9)), 9);
    assert.equal(await page.evaluate(() => clampNumber(Infinity, 0, 1, 9)), 9);
    assert.equal(await clamp('0.5', 0, 1, 9), 9);
    assert.equal(await clamp(null, 0, 1, 9), 9);

    const bounds = (b, state) => page.evaluate(([bb, s]) => {
      viewState = s;
      return currentViewBounds(bb);
    }, [b, state]);
    const manual = { auto: false, xMin: 0.002, xMax: 0.003, yMin: -0.5, yMax: 0.5 };
    const packet = { minY: -1, maxY: 1, maxT: 0.01 };
    assert.deepEqual(await bounds(null, manual), { xMin: 0, xMax: 1, yMin: -1, yMax: 1 });
    assert.deepEqual(await bounds(packet, { ...manual, auto: true }), { xMin: 0, xMax: 0.01, yMin: -1, yMax: 1 });
    assert.deepEqual(await bounds(packet, manual), { xMin: 0.002, xMax: 0.003, yMin: -0.5, yMax: 0.5 });
    assert.deepEqual(await bounds(packet, { auto: false, xMin: null, xMax: null, yMin: null, yMax: null }),
      { xMin: 0, xMax: 0.01, yMin: -1, yMax: 1 });
    // Reversed or out-of-range bounds are pulled inside: values stay within the range ± 4 × its height.
    const reversed = await bounds(packet, { auto: false, xMin: 0.02, xMax: -1, yMin: 50, yMax: -50 });
    assert.deepEqual(reversed, { xMin: 0.01, xMax: 0.01, yMin: 9 - 1e-9, yMax: 9 });
    const tiny = await bounds({ minY: 0, maxY: 0.001, maxT: 0 }, { auto: false, xMin: 0, xMax: 1, yMin: -1, yMax: 1 });
    assertWindow(tiny, { xMin: 0, xMax: 1e-9, yMin: -0.05, yMax: 0.051 });
  });
});

describe('data script paths that need escaping', () => {
  const paths = [
    "it's \"quoted\".js",
    "a';window.injected=1;'.js",
    'x</script><script>window.injected=2</script>.js',
    'two\nlines.js',
    'back`tick${x}.js',
    'hash#and?query%.js',
    'données ж/live plot.js',
  ];
  for (const dataScript of paths) {
    test(JSON.stringify(dataScript), async () => {
      await withPage(`path_${paths.indexOf(dataScript)}`, { dataScript, snapshot: packetSnapshot() }, async ({ page, reference }) => {
        await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
        assert.equal(await page.evaluate(() => dataScriptUrl), reference);
        assert.match(reference, /^[A-Za-z0-9\-._~/:!$&()*+,;=@%]+$/);
        assert.equal(await page.evaluate(() => window.injected), undefined);
      });
    });
  }

  test('an absolute path', async () => {
    const dataScript = path.join(testDir('path_absolute'), "it's here", 'live plot#1.js');
    await withPage('path_absolute', { dataScript, snapshot: packetSnapshot() }, async ({ page, reference }) => {
      assert.ok(reference.startsWith('/') && reference.endsWith('/it%27s%20here/live%20plot%231.js'), reference);
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
    });
  });
});

describe('how the run ended', () => {
  const recvFailed = 'X502_Recv failed: err=-12 (Data transfer failed)';
  const live = { packetInfo: 'Packet #3 of 7, channels: 2' };
  const cases = [
    {
      name: 'normal end',
      snapshot: packetSnapshot({ updatedAt: 'run ended after packet 3', updatePeriodMs: 1000, runEnded: true }),
      texts: { ...live, updateInfo: 'Snapshot: run ended after packet 3', statusText: 'Close reason: DI_SYN2 edge. The run has ended.' },
    },
    {
      name: 'error after packets',
      snapshot: packetSnapshot({
        updatedAt: 'run ended with an error after packet 3', updatePeriodMs: 1000, runEnded: true, error: recvFailed,
      }),
      texts: {
        ...live, updateInfo: 'Snapshot: run ended with an error after packet 3',
        statusText: 'Close reason: DI_SYN2 edge. The run ended with an error: ' + recvFailed,
      },
    },
    {
      name: 'error before any packet',
      snapshot: { status: 'ended', message: 'run ended before any packet', error: recvFailed, runEnded: true },
      texts: {
        packetInfo: 'No packets', updateInfo: 'Snapshot: run ended before any packet',
        statusText: 'The run ended with an error: ' + recvFailed,
      },
      heading: 'No packet before the run ended',
    },
    {
      name: 'stop before any packet',
      snapshot: { status: 'ended', message: 'run ended before any packet', runEnded: true },
      texts: { packetInfo: 'No packets', updateInfo: 'Snapshot: run ended before any packet', statusText: 'The run has ended.' },
      heading: 'No packet before the run ended',
    },
  ];

  // The page stays open over the run: a live packet that goes quiet warns, the end silences that
  // for good and takes back every word about refreshing.
  for (const c of cases) {
    test(c.name, async () => {
      await withPage(`ended_${c.name}`, { snapshot: packetSnapshot({ packetIndex: 2, updatedAt: 'packet 2' }), clock: true }, async ({ page, scriptPath }) => {
        await waitForText(page, 'updateInfo', 'Snapshot: packet 2');
        await page.clock.fastForward(60000);
        assert.match(await page.textContent('#staleInfo'), /^No update for 6\d s \(is corvane still running\?\)$/);

        writeDataScript(scriptPath, c.snapshot);
        await waitForText(page, 'updateInfo', c.texts.updateInfo);
        assert.deepEqual(await texts(page, Object.keys(c.texts)), c.texts);
        assert.equal(await page.textContent('#staleInfo'), '');
        await page.clock.fastForward(600000);
        assert.equal(await page.textContent('#staleInfo'), '');
        const body = await page.evaluate(() => document.body.innerText);
        for (const text of refreshTexts) assert.ok(!body.includes(text), `${text} in ${body}`);
        if (c.heading) {
          const drawn = await page.evaluate(() => window.canvasLog.texts.map((t) => t.text));
          assert.deepEqual(drawn, [c.heading]);
          assert.equal(await page.isDisabled('#zoomXIn'), false);
          await page.click('#zoomXIn');
          assert.deepEqual(await page.evaluate(() => window.canvasLog.texts.map((t) => t.text)), [c.heading], 'the old packet came back');
        }
      });
    });
  }

  test('an error line from the tool, quotes, backslashes and control characters and all, reaches the page as it was', async () => {
    const error = 'Cannot open file for writing: C:\\data\\"run 1"\\live.json\n\tthen </script> \u0001 déjà ж €';
    await withPage('ended_escaping', { snapshot: null }, async ({ page, scriptPath }) => {
      const jsonPath = scriptPath.replace(/\.js$/, '.json');
      writeRunEndBeforeAnyPacket(jsonPath, error);
      assert.deepEqual(JSON.parse(fs.readFileSync(jsonPath, 'utf8')),
        { status: 'ended', message: 'run ended before any packet', error, runEnded: true });
      await waitForText(page, 'statusText', 'The run ended with an error: ' + error);
      assert.equal(await page.textContent('#updateInfo'), 'Snapshot: run ended before any packet');
    });
  });
});

describe('a run that stops writing', () => {
  // The clock stands still but for the test's steps; the page polls every 500 ms, so a warning
  // due at 5 s shows at the first poll after it, within the next 500 ms. The poll that brings a
  // snapshot may end within the step that sent it or after it, so the steps count from the moment
  // at which the page took the snapshot in.
  test('no new snapshot for 5 s and three update periods brings a warning that counts on until one comes', async () => {
    await withPage('stale', { snapshot: packetSnapshot(), clock: true }, async ({ page, scriptPath }) => {
      await waitForText(page, 'updateInfo', 'Snapshot: packet 3');
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
      const warning = () => page.textContent('#staleInfo');
      const arrives = async (snapshot, update = 'Snapshot: ' + snapshot.updatedAt) => {
        writeDataScript(scriptPath, snapshot);
        await page.clock.runFor(500);
        await waitForText(page, 'updateInfo', update);
        return page.evaluate(() => snapshotSeenAt);
      };
      const runTo = async (time) => page.clock.runFor(time - (await page.evaluate(() => Date.now())));

      // The same snapshot read again at every poll is no news.
      let seen = await arrives(packetSnapshot({ packetIndex: 4, packetsSeen: 8, updatedAt: 'packet 4' }));
      await runTo(seen + 4900);
      assert.equal(await warning(), '');
      await runTo(seen + 5600);
      assert.equal(await warning(), 'No update for 5 s (is corvane still running?)');
      assert.equal(await page.textContent('#statusText'), 'Close reason: DI_SYN2 edge. This page refreshes its data every 500 ms.');
      await runTo(seen + 7600);
      assert.equal(await warning(), 'No update for 7 s (is corvane still running?)');
      await arrives(packetSnapshot({ packetIndex: 5, packetsSeen: 9, updatedAt: 'packet 5' }));
      assert.equal(await warning(), '');

      // Three periods of 2 s are longer than 5 s.
      seen = await arrives(packetSnapshot({ packetIndex: 6, packetsSeen: 10, updatedAt: 'packet 6', updatePeriodMs: 2000 }));
      await runTo(seen + 5600);
      assert.equal(await warning(), '');
      await runTo(seen + 6600);
      assert.equal(await warning(), 'No update for 6 s (is corvane still running?)');

      // A run waiting for its first packet may wait for its start as long as that takes.
      await arrives(waitingSnapshot, 'Polling every 500 ms');
      assert.equal(await warning(), '');
      await page.clock.fastForward(600000);
      assert.equal(await warning(), '');
    });
  });
});
