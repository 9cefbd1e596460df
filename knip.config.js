// The dead-export check of scripts/check-layers (knip): every export of web/native is imported by another
// module, a page script's entry, a build tool, a bench or a test (a test of a module's rules imports
// them, and counts as their user). An export that only a test reaches, through an import knip cannot
// follow (a browser test's /__src/ address, a fresh copy by a query), carries the tag @forTests.
import PAGE_SCRIPTS from './tools/page-scripts.cjs';

export default {
  entry: [
    'web/native/main.js', ...PAGE_SCRIPTS.map((p) => `web/native/${p.entry}`),
    'tools/**/*.mjs', 'bench/**/*.mjs', 'tests/**/*.mjs',
  ],
  project: ['web/native/**/*.js'],
  include: ['exports', 'nsExports', 'duplicates'],
  tags: ['-forTests'],
};
