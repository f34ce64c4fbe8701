// Drives the control page in the system's headless Chromium against a
// running control server. Usage: node control-page.cjs PORT TOKEN SHOT_DIR
// (playwright-core is found through NODE_PATH).
// Prints one line per check; exits non-zero on the first failure.
"use strict";
const { chromium } = require("playwright-core");

const [port, token, shotDir] = process.argv.slice(2);
const base = `http://localhost:${port}`;
const deadline = setTimeout(() => fail("the whole run took longer than 45 s"), 45000);

function fail(message) {
  console.log(`FAIL ${message}`);
  process.exit(1);
}
function check(ok, message) {
  if (!ok) fail(message);
  console.log(`ok ${message}`);
}

async function main() {
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  timeout: 20000,
});
try {
  const page = await browser.newPage({ viewport: { width: 500, height: 1100 } });
  page.setDefaultTimeout(5000);
  const requests = [];
  page.on("requestfinished", (r) => requests.push(r.url()));
  await page.goto(`${base}/control`);
  // The first refresh goes out with the empty token and gets no answer.
  await page.waitForFunction(() => performance.getEntriesByType("resource").length >= 5);
  await page.waitForTimeout(300);
  check((await page.getAttribute("#statusDot", "class")) === "status-dot off", "status dot off with an empty token");
  check((await page.textContent("#volVal")) === "--", "volume shows -- before any answer");
  check((await page.locator("#presets button").count()) === 0, "no presets before any answer");

  await page.fill("#token", token);
  const filledAt = Date.now();
  await page.waitForFunction(() => document.getElementById("statusDot").className === "status-dot on", null,
                             { timeout: 3500 });
  await page.waitForFunction(() => document.querySelectorAll("#devices button").length > 0, null, { timeout: 1000 });
  check(Date.now() - filledAt <= 3500, "modules filled within 3 s of entering the token");
  check(/^\d+%$/.test(await page.textContent("#volVal")), "volume shows a percentage");
  check((await page.textContent("#balVal")) === "I 25", "balance of -0.25 shows I 25");
  check((await page.locator("#bands .band").count()) === 10, "ten band columns");
  check((await page.locator("#presets button").count()) === 30, "thirty preset buttons");
  check(/^\d+%$/.test(await page.textContent("#spatialMixVal")), "reverb mix shows a percentage");
  check((await page.locator("#bands .freq").first().textContent()) === "32", "first band labelled 32");

  // A device whose name is markup shows as text and runs nothing.
  const names = await page.locator("#devices button .name").allTextContents();
  const hostile = names.find((n) => n.startsWith("<img"));
  check(hostile !== undefined, "the markup-named device is listed by its text");
  check((await page.locator("#devices img").count()) === 0, "no image element was made from a device name");
  check((await page.evaluate(() => window.__pwned)) === undefined, "the device name's script never ran");

  // Choosing a preset changes the engine's preset and marks it active.
  await page.locator("#presets button").nth(4).click();
  await page.waitForFunction(() => document.querySelectorAll("#presets button")[4].classList.contains("active"), null,
                             { timeout: 2000 });
  check((await page.locator("#presets button.active").count()) === 1,
        "only the clicked preset is marked active after the refresh");

  await page.screenshot({ path: `${shotDir}/control-page-light.png`, fullPage: true });
  await page.emulateMedia({ colorScheme: "dark" });
  await page.screenshot({ path: `${shotDir}/control-page-dark.png`, fullPage: true });
  console.log("DONE");
} catch (e) {
  fail(String(e && e.message ? e.message.split("\n")[0] : e));
} finally {
  clearTimeout(deadline);
  await browser.close();
}
}

main();
