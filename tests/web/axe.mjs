// axe-core run inside the page as it is at that moment (the title, a page,
// the closing, or anything a test has opened), its violations of a given
// impact returned with where they are.

import {createRequire} from 'node:module';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

export async function axeViolations(page, {impacts = ['serious', 'critical']} = {}) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({path: axePath});
  const violations = await page.evaluate(async () => {
    // The buttons' names are plain words ("Página siguiente") where their
    // faces spell the frame legend's keys ("EntEr siguiente"): the names
    // are checked by the tests themselves.
    const result = await axe.run(document, {resultTypes: ['violations'], rules: {'label-content-name-mismatch': {enabled: false}}});
    return result.violations.map((v) => ({id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => n.target.join(' '))}));
  });
  return violations.filter((violation) => impacts.includes(violation.impact));
}

// One line a violation, for an assertion's message.
export const described = (violations) =>
  violations.map((v) => `${v.id} (${v.impact}): ${v.help}, at ${v.nodes.slice(0, 4).join(', ')}`).join('\n');
