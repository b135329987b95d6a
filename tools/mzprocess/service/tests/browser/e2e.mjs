// The web front end in a real browser (Debian's chromium through
// puppeteer-core), at each width the config names (a desktop's and a
// phone's): log in, send files, watch the job, open the results, download
// the report, and the refusals (a form the service cannot take, too many
// files, a job that does not exist); on every page a check that no element
// reaches past the viewport. With mode "restart" it opens a job page, says
// so in a file and follows the job while the test restarts the service.
// Prints one JSON line of what it saw.
//   node e2e.mjs CONFIG.json
// CONFIG: {chromium, url, user, password, files[], antenna, height, measure,
//          kind, station, system, shots (path prefix), downloads (folder),
//          widths[], tooMany[] (more files than an upload takes), mode, ready, proceed}
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mzweb-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
// Chromium refuses to start as root with its sandbox; users of the service are not root.
if (process.getuid?.() === 0) args.push('--no-sandbox');
const seen = {widths: {}, shots: [], downloads: [], overflows: []};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Elements whose box reaches past the viewport, leaving out what a scrolling box holds.
async function overflow(page, where) {
  const found = await page.evaluate(() => {
    const vw = document.documentElement.clientWidth;
    const bad = [];
    for (const e of document.querySelectorAll('body *')) {
      const r = e.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      let p = e.parentElement;
      let scrolled = false;
      while (p && p !== document.body) {
        const o = getComputedStyle(p).overflowX;
        if (o === 'auto' || o === 'scroll' || o === 'hidden') { scrolled = true; break; }
        p = p.parentElement;
      }
      if (scrolled) continue;
      if (r.right > vw + 0.5 || r.left < -0.5)
        bad.push(`${e.tagName.toLowerCase()}${e.id ? '#' + e.id : ''} ${Math.round(r.left)}..${Math.round(r.right)}`);
    }
    return {bad, scrollWidth: document.documentElement.scrollWidth, vw};
  });
  if (found.bad.length || found.scrollWidth > found.vw)
    seen.overflows.push({where, ...found, bad: found.bad.slice(0, 10)});
}

const browser = await puppeteer.launch({executablePath: config.chromium, args, headless: true, timeout: 60000});
try {
  const page = await browser.newPage();
  let width = 0;
  const shot = async (name) => {
    await overflow(page, `${width}-${name}`);
    const file = `${config.shots}-${width}-${name}.png`;
    await page.screenshot({path: file, fullPage: true});
    seen.shots.push(file);
  };
  const login = async () => {
    await page.type('#user', config.user);
    await page.type('#password', config.password);
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#login')]);
  };
  const fillForm = async (files, antenna) => {
    await page.waitForFunction(() => document.querySelectorAll('#antennas option').length > 0, {timeout: 30000});
    await page.$eval('#antenna', (e) => { e.value = ''; });
    await page.type('#antenna', antenna);
    await page.$eval('#height', (e, v) => { e.value = v; }, String(config.height));
    await page.select('#measure', config.measure);
    await page.select('#kind', config.kind);
    if (config.kind === 'baseline') await page.select('#station', config.station);
    if (config.system) {
      await page.$eval('#system', (e) => { e.value = ''; });
      await page.type('#system', config.system);
    }
    const input = await page.$('#files');
    await input.uploadFile(...files);
  };
  const follow = async (name, limit) => {
    const states = [];
    const deadline = Date.now() + limit;
    let state = '';
    while (Date.now() < deadline) {
      state = await page.$eval('#status-state', (e) => e.textContent);
      const text = await page.$eval('#status-text', (e) => e.textContent);
      const ahead = await page.$eval('#status-ahead', (e) => e.textContent);
      const note = await page.$eval('#status-note', (e) => (e.hidden ? '' : e.textContent));
      const last = states[states.length - 1];
      if (!last || last.state !== state || last.note !== note) {
        states.push({state, text, ahead, note});
        await shot(`${name}-${state}${note ? '-note' : ''}`);
      }
      if (state === 'done' || state === 'failed') break;
      if (config.mode === 'restart-logout' && note.includes('log in again')) break;
      await sleep(200);
    }
    return states;
  };

  if (config.mode === 'restart' || config.mode === 'restart-logout') {
    width = config.widths[0];
    await page.setViewport({width, height: 900});
    await page.goto(`${config.url}/login`, {waitUntil: 'load'});
    await login();
    await fillForm(config.files, config.antenna);
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#send')]);
    fs.writeFileSync(config.ready, page.url());
    seen.jobUrl = page.url();
    seen.states = await follow('restart', 240000);
    if (config.mode === 'restart-logout') {
      // The note's link logs in and comes back to the job.
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#status-note a')]);
      await login();
      seen.backTo = page.url();
      seen.after = await follow('relogin', 240000);
    }
  } else {
    for (const w of config.widths) {
      width = w;
      const round = {};
      await page.setViewport({width, height: 900});
      await page.goto(`${config.url}/login`, {waitUntil: 'load'});
      await shot('login');
      if (!(await page.$('#upload'))) await login();
      if (!(await page.$('#upload'))) throw new Error('no upload form after logging in: ' + (await page.content()).slice(0, 400));
      // A form the service cannot take: the page says why and keeps what was written.
      await fillForm(config.files, 'NO SUCH ANTENNA');
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#send')]);
      round.refused = await page.$eval('#refused', (e) => e.textContent).catch(() => '');
      round.keptHeight = await page.$eval('#height', (e) => e.value);
      await shot('refused');
      // More files than an upload takes: a page of the site too.
      await fillForm(config.tooMany, config.antenna);
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#send')]);
      round.tooMany = await page.$eval('main', (e) => e.innerText);
      round.tooManyHasHeader = (await page.$('header')) !== null;
      await shot('too-many');
      await page.goto(`${config.url}/jobs/0000000000000000`, {waitUntil: 'load'});
      round.missing = await page.$eval('main', (e) => e.innerText);
      await shot('missing');
      await page.goto(`${config.url}/`, {waitUntil: 'load'});
      await fillForm(config.files, config.antenna);
      await shot('upload');
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#send')]);
      round.jobUrl = page.url();
      if (!(await page.$('#status-state'))) {
        await shot('not-taken');
        throw new Error('the upload was not taken: ' + (await page.$eval('body', (e) => e.innerText)).slice(0, 600));
      }
      round.jobText = await page.$eval('main', (e) => e.innerText);
      round.states = await follow('job', 180000);
      if (round.states[round.states.length - 1].state !== 'done') throw new Error('the job did not finish: ' + JSON.stringify(round.states));
      await page.waitForSelector('#results-link:not([hidden]) a');
      await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.click('#results-link a')]);
      round.resultsText = await page.$eval('main', (e) => e.innerText);
      round.hasMap = (await page.$('svg.map')) !== null;
      await shot('results');
      await page.goto(`${config.url}/`, {waitUntil: 'load'});
      round.listText = await page.$eval('#jobs', (e) => e.innerText);
      await shot('jobs');
      if (seen.downloads.length === 0) {
        await page.goto(round.jobUrl + '/results', {waitUntil: 'load'});
        const cdp = await page.createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: config.downloads});
        for (const what of ['report.html', 'report.pdf']) {
          await page.click(`#downloads a[href$="/download/${what}"]`);
          const until = Date.now() + 30000;
          let got = null;
          while (Date.now() < until && !got) {
            got = fs.readdirSync(config.downloads).find((f) => f.endsWith(what));
            if (!got) await sleep(200);
          }
          if (!got) throw new Error(`${what} was not downloaded`);
          seen.downloads.push(path.join(config.downloads, got));
        }
      }
      seen.widths[width] = round;
    }
  }
  console.log(JSON.stringify(seen));
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
