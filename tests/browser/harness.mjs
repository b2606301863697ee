// Shared pieces of the browser suites: Debian's chromium through playwright-core, pages written
// by our own code, data scripts laid out as the capture tool writes them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

export function chromiumOnPath() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error('chromium not found on PATH (Debian package "chromium"; ./scripts/test installs it)');
}

export async function launchBrowser() {
  const args = ['--disable-gpu', '--disable-dev-shm-usage'];
  // Chromium refuses to start its sandbox as root; a normal user keeps it.
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumOnPath(), headless: true, args });
}

// A fresh folder per test under the suite's output directory, kept afterwards for inspection.
export function testDir(name) {
  const root = process.env.BROWSER_TEST_OUTPUT || path.join(os.tmpdir(), 'browser_tests');
  const dir = path.join(root, name.replace(/[^A-Za-z0-9_-]+/g, '_'));
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Writes the page with our writer; returns the inserted data script reference.
function pageWriter() {
  const writer = process.env.LIVE_PAGE_WRITER;
  if (!writer) throw new Error('LIVE_PAGE_WRITER is not set (run the suite through ctest)');
  return writer;
}

export function writePage(pagePath, dataScriptPath, variant = 'full') {
  return execFileSync(pageWriter(), [pagePath, dataScriptPath, variant], { encoding: 'utf8' });
}

// The page polls its data script while a test writes it, and a poll that met half a script would
// show that instead of the snapshot the test gives. So a file is written beside its place and
// renamed into it: a poll reads the old text or the new one, whole.
export function replaceFile(file, text) {
  const part = file + '.part';
  fs.writeFileSync(part, text);
  fs.renameSync(part, file);
}

// Our own writer's snapshot of a run that ended before any packet with this error, into the
// JSON file and the data script beside it; written in a folder of its own and moved beside the
// page whole, as replaceFile does.
export function writeRunEndBeforeAnyPacket(jsonPath, error) {
  const folder = path.dirname(jsonPath);
  const staging = fs.mkdtempSync(path.join(folder, 'run-end-'));
  const staged = path.join(staging, path.basename(jsonPath));
  execFileSync(pageWriter(), ['run-end', staged, error]);
  for (const file of [staged, staged.replace(/\.json$/, '.js')]) fs.renameSync(file, path.join(folder, path.basename(file)));
  fs.rmSync(staging, { recursive: true });
}

export function writeDataScript(scriptPath, snapshot) {
  replaceFile(scriptPath, 'window.e502LiveData = ' + JSON.stringify(snapshot, null, 2) + ';\n');
}

export const waitingSnapshot = { status: 'waiting', message: 'Waiting for first packet...' };

// What the page may say only while a run goes on.
export const refreshTexts = ['refreshes its data every 500 ms', 'Auto-refresh every 500 ms', 'Polling every 500 ms'];

function points(frames, rate, value) {
  const list = [];
  for (let frame = 0; frame < frames; frame += 10) list.push([frame / rate, value(frame / rate)]);
  return list;
}

// A two-channel packet of 1000 frames at 125 kHz (8 ms) whose magnitude trace rises above CH1 and CH2.
export function packetSnapshot(overrides = {}) {
  const frames = 1000;
  const rate = 125000;
  const ch1Value = (t) => Math.sin(2 * Math.PI * 250 * t);
  const ch2Value = (t) => 0.8 * Math.sin(2 * Math.PI * 250 * t + 0.5);
  return {
    status: 'packet',
    packetIndex: 3,
    channelCount: 2,
    packetsSeen: 7,
    packetsPerSecond: 12.5,
    framesPerChannel: frames,
    frameFreqHz: rate,
    durationMs: 8,
    closeReason: 'DI_SYN2 edge',
    zeroedSamples: 25,
    storedSamples: 2000,
    zeroedPercent: 1.25,
    hasDi1Trace: false,
    di1Frames: 0,
    updatedAt: 'packet 3',
    ch1: points(frames, rate, ch1Value),
    ch2: points(frames, rate, ch2Value),
    rss: points(frames, rate, (t) => Math.hypot(ch1Value(t), ch2Value(t))),
    di1: [],
    ...overrides,
  };
}

export const di1Steps = [[0, 0], [0.002, 0], [0.002, 1], [0.005, 1], [0.005, 0], [0.008, 0]];

// Records what the page strokes and writes on its canvas since the last clear, to tell traces apart.
function recordCanvas() {
  const proto = CanvasRenderingContext2D.prototype;
  const { stroke, fillText, clearRect } = proto;
  window.canvasLog = { strokes: [], texts: [] };
  proto.clearRect = function (...args) {
    window.canvasLog = { strokes: [], texts: [] };
    return clearRect.apply(this, args);
  };
  proto.stroke = function (...args) {
    window.canvasLog.strokes.push({ color: this.strokeStyle, width: this.lineWidth });
    return stroke.apply(this, args);
  };
  proto.fillText = function (text, x, y, ...rest) {
    window.canvasLog.texts.push({ text, x, y, color: this.fillStyle, font: this.font });
    return fillText.call(this, text, x, y, ...rest);
  };
}

// A context of its own gives each test empty local storage.
export async function newContext(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 700 } });
  await context.addInitScript(recordCanvas);
  return context;
}

// Opens the page from file://; errors thrown by the page's script are collected.
export async function openPage(context, pagePath) {
  const page = await context.newPage();
  page.scriptErrors = [];
  page.scriptErrorNames = [];
  page.on('pageerror', (error) => {
    page.scriptErrors.push(error.message);
    page.scriptErrorNames.push(error.name);
  });
  await page.goto(pathToFileURL(pagePath).href);
  return page;
}

export async function waitForText(page, id, expected, timeout = 5000) {
  await page.waitForFunction(
    ([elementId, text]) => document.getElementById(elementId).textContent === text,
    [id, expected],
    { timeout },
  );
}

export async function texts(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => [id, document.getElementById(id).textContent])), ids);
}

export async function shown(page, id) {
  return page.evaluate((elementId) => {
    const element = document.getElementById(elementId);
    return element !== null && getComputedStyle(element).display !== 'none';
  }, id);
}

export async function strokeColors(page) {
  return page.evaluate(() => window.canvasLog.strokes.map((s) => s.color));
}

export async function viewWindow(page) {
  return page.evaluate(() => currentViewBounds(latestAutoBounds));
}
