// The live page of a real capture: corvane (and corvane-basic) runs against the simulated module in
// real time, and the page, opened from file:// while it runs, must show the newest packet's traces.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  launchBrowser, newContext, openPage, refreshTexts, shown, strokeColors, testDir, texts, waitForText,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the suite through ctest)`);
  return value;
}

async function waitForFile(file, timeoutMs) {
  for (const start = Date.now(); Date.now() - start < timeoutMs;) {
    if (fs.existsSync(file)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${file} did not appear within ${timeoutMs} ms`);
}

// Pixels of the canvas near each trace colour; antialiased lines are only close to their colour.
async function colourCounts(page) {
  return page.evaluate(() => {
    const colours = { ch1: [0, 91, 187], ch2: [214, 40, 40], magnitude: [238, 138, 18], di1: [27, 143, 58] };
    const canvas = document.getElementById('plot');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const counts = Object.fromEntries(Object.keys(colours).map((name) => [name, 0]));
    for (let i = 0; i < data.length; i += 4) {
      for (const [name, [r, g, b]] of Object.entries(colours)) {
        if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 60) counts[name] += 1;
      }
    }
    return counts;
  });
}

for (const [tool, variant] of [['corvane', 'full'], ['corvane-basic', 'basic']]) {
  test(`${tool}: the page opened during a capture shows the newest packet`, async () => {
    const dir = testDir(`capture_${variant}`);
    const executable = required(variant === 'full' ? 'CORVANE' : 'CORVANE_BASIC');
    const scenario = path.join(required('SIM_SCENARIO_DIR'), 'packet_defaults.txt');
    const child = spawn(executable, ['di1:trace', 'live_update_period_ms:200'], {
      cwd: dir,
      // The simulated libraries lie beside the tool; a sanitizer build's dlopen does not consult the
      // tool's own RUNPATH, so the folder is named as the other end-to-end tests name it.
      env: { ...process.env, E502_SIM_SCENARIO: scenario, LD_LIBRARY_PATH: path.dirname(executable) },
      stdio: ['ignore', fs.openSync(path.join(dir, 'stdout.txt'), 'w'), fs.openSync(path.join(dir, 'stderr.txt'), 'w')],
    });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    const context = await newContext(browser);
    let result;
    try {
      await waitForFile(path.join(dir, 'live_plot.html'), 10000);
      const page = await openPage(context, path.join(dir, 'live_plot.html'));
      await page.waitForFunction(() => document.getElementById('packetInfo').textContent.startsWith('Packet #'), null, { timeout: 10000 });

      // 20 ms packets of 1250 frames, closed by the DI_SYN2 fall, DI1 recorded as a trace.
      const shownTexts = await texts(page, ['packetInfo', 'timingInfo', 'zeroInfo', 'updateInfo', 'statusText']);
      assert.match(shownTexts.packetInfo, /^Packet #\d+ of \d+, channels: 2$/);
      assert.equal(shownTexts.timingInfo, 'Frames/ch: 1250, duration: 20.000 ms');
      assert.equal(shownTexts.zeroInfo, 'DI1 trace: 1250 frame samples');
      assert.match(shownTexts.updateInfo, /^Snapshot: packet \d+$/);
      assert.equal(shownTexts.statusText, 'Close reason: DI_SYN2 edge. This page refreshes its data every 500 ms.');
      assert.equal(await shown(page, 'legendCh2'), true);
      assert.equal(await shown(page, 'legendRss'), variant === 'full');
      assert.equal(await shown(page, 'legendDi1'), true);
      const strokes = await strokeColors(page);
      for (const colour of ['#005bbb', '#d62828', '#1b8f3a']) assert.ok(strokes.includes(colour), strokes.join());
      assert.equal(strokes.includes('#ee8a12'), variant === 'full');

      // What a person sees: each trace leaves a clear line of its colour on the canvas.
      const counts = await colourCounts(page);
      for (const name of ['ch1', 'ch2', 'di1']) assert.ok(counts[name] > 300, `${name}: ${JSON.stringify(counts)}`);
      if (variant === 'full') assert.ok(counts.magnitude > 300, JSON.stringify(counts));
      else assert.ok(counts.magnitude < 20, JSON.stringify(counts));
      await page.screenshot({ path: path.join(dir, 'live_plot.png'), fullPage: true });
      // The tool rewrites the data script in place while the page may be loading it (nothing
      // coordinates the two), so a poll can meet a half-written script and fail to parse it; the
      // next poll recovers. Any other error is the page's own fault.
      const ownErrors = page.scriptErrors.filter((_, i) => !page.scriptErrorNames[i].endsWith('SyntaxError'));
      assert.deepEqual(ownErrors, []);
    } finally {
      await context.close();
      // Ctrl+C ends a capture normally; a tool that ignores it is killed and the test fails.
      child.kill('SIGINT');
      const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
      result = await exited;
      clearTimeout(timer);
    }
    assert.deepEqual(result, { code: 0, signal: null }, fs.readFileSync(path.join(dir, 'stderr.txt'), 'utf8'));
    assert.match(fs.readFileSync(path.join(dir, 'stdout.txt'), 'utf8'), /^Captured \d+ packet\(s\)/m);
  });
}

// A page left open over a run's end: during the run the throttle shows only the first packet;
// at the end the page shows the newest one and says the run is over.
test('corvane: the page left open shows where the run ended', async () => {
  const dir = testDir('capture_run_end');
  const executable = required('CORVANE');
  // The gates of the default wiring, one a second, so that the page is open well before the fifth.
  const scenario = path.join(dir, 'scenario.txt');
  fs.writeFileSync(scenario, fs.readFileSync(path.join(required('SIM_SCENARIO_DIR'), 'packet_defaults.txt'), 'utf8') +
    'di_syn2 square period=1s duty=0.02 phase=5ms\n');
  const child = spawn(executable, ['packet_limit:5', 'live_update_period_ms:60000'], {
    cwd: dir,
    env: { ...process.env, E502_SIM_SCENARIO: scenario, LD_LIBRARY_PATH: path.dirname(executable) },
    stdio: ['ignore', fs.openSync(path.join(dir, 'stdout.txt'), 'w'), fs.openSync(path.join(dir, 'stderr.txt'), 'w')],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const context = await newContext(browser);
  let result;
  try {
    await waitForFile(path.join(dir, 'live_plot.html'), 10000);
    const page = await openPage(context, path.join(dir, 'live_plot.html'));
    await waitForText(page, 'updateInfo', 'Snapshot: packet 1', 10000);
    assert.equal((await texts(page, ['packetInfo'])).packetInfo, 'Packet #1 of 1, channels: 2');
    await waitForText(page, 'updateInfo', 'Snapshot: run ended after packet 5', 15000);
    const shownTexts = await texts(page, ['packetInfo', 'timingInfo', 'statusText']);
    assert.equal(shownTexts.packetInfo, 'Packet #5 of 5, channels: 2');
    assert.equal(shownTexts.timingInfo, 'Frames/ch: 1250, duration: 20.000 ms');
    assert.equal(shownTexts.statusText, 'Close reason: DI_SYN2 edge. The run has ended.');
    const body = await page.evaluate(() => document.body.innerText);
    for (const text of refreshTexts) assert.ok(!body.includes(text), `${text} in ${body}`);
    await page.screenshot({ path: path.join(dir, 'live_plot.png'), fullPage: true });
  } finally {
    await context.close();
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    result = await exited;
    clearTimeout(timer);
  }
  assert.deepEqual(result, { code: 0, signal: null }, fs.readFileSync(path.join(dir, 'stderr.txt'), 'utf8'));
  assert.equal(fs.readFileSync(path.join(dir, 'stderr.txt'), 'utf8'), '');
});

// Runs that the module ends with an error, after packets and before any: the page opened on
// what they left says where and how they ended.
test('corvane: the page of a run that failed names the error', async () => {
  const recvFailed = 'X502_Recv failed: err=-12 (Data transfer failed)';
  const cases = [
    {
      name: 'after_packets', wiring: 'pacing as_fast_as_read\nrecv_fail_after 200000\n',
      texts: { updateInfo: /^Snapshot: run ended with an error after packet \d+$/, statusText: 'Close reason: DI_SYN2 edge. The run ended with an error: ' + recvFailed },
    },
    {
      name: 'before_any_packet', wiring: 'recv_fail_after 0\n',
      texts: { updateInfo: /^Snapshot: run ended before any packet$/, statusText: 'The run ended with an error: ' + recvFailed },
    },
  ];
  for (const c of cases) {
    const dir = testDir(`capture_error_${c.name}`);
    const executable = required('CORVANE');
    const scenario = path.join(dir, 'scenario.txt');
    fs.writeFileSync(scenario, fs.readFileSync(path.join(required('SIM_SCENARIO_DIR'), 'packet_defaults.txt'), 'utf8') + '\n' + c.wiring);
    const child = spawn(executable, ['stats_period_ms:0'], {
      cwd: dir,
      env: { ...process.env, E502_SIM_SCENARIO: scenario, LD_LIBRARY_PATH: path.dirname(executable) },
      stdio: ['ignore', 'ignore', fs.openSync(path.join(dir, 'stderr.txt'), 'w')],
    });
    const result = await new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    assert.deepEqual(result, { code: 1, signal: null }, c.name);
    assert.equal(fs.readFileSync(path.join(dir, 'stderr.txt'), 'utf8'), `Error: ${recvFailed}\n`);

    const context = await newContext(browser);
    try {
      const page = await openPage(context, path.join(dir, 'live_plot.html'));
      await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('updateInfo').textContent),
        c.texts.updateInfo.source, { timeout: 5000 });
      assert.equal(await page.textContent('#statusText'), c.texts.statusText, c.name);
      const body = await page.evaluate(() => document.body.innerText);
      for (const text of refreshTexts) assert.ok(!body.includes(text), `${c.name}: ${text} in ${body}`);
      await page.screenshot({ path: path.join(dir, 'live_plot.png'), fullPage: true });
      assert.deepEqual(page.scriptErrors, []);
    } finally {
      await context.close();
    }
  }
});
