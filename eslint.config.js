// ESLint's rules for the tree's JavaScript, run by scripts/check-layers as `npx eslint`: one dialect for
// the client (web/native), its hand-written page scripts (web/js), the build tools, the benches and the
// tests; the client's own forms and its limit on a function's length; and the formatting rules, kept off
// until the tree has been formatted by them once (FORMATTING below).
import stylistic from '@stylistic/eslint-plugin';
import globals from 'globals';

// ES modules; const unless the name is assigned again; no variable, import or parameter left unused (a
// placeholder parameter before a used one is `_`-prefixed); === and !== but for a deliberate `== null`;
// and no global that the files' globals below do not name.
const dialect = {
  'no-var': 'error',
  // A let that a closure reads before its one assignment says that the closure runs later.
  'prefer-const': ['error', { ignoreReadBeforeAssign: true }],
  // A rest sibling is how a copy without some fields is made: `const { secret, ...shown } = record`.
  'no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true }],
  eqeqeq: ['error', 'always', { null: 'ignore' }],
  'no-undef': 'error',
};

// How web/native writes what the dialect allows two ways: arrow callbacks (an expression as the body
// where it is one return), functions declared or bound to a const as arrows (never a function
// expression), template strings, shorthand properties and methods, spreads and rest parameters (not
// Object.assign onto a literal, apply or arguments); and no function over 150 lines, so that a screen is
// named parts over one state, not one closure.
const clientForms = {
  'prefer-arrow-callback': 'error',
  'arrow-body-style': ['error', 'as-needed'],
  'func-style': ['error', 'declaration', { allowArrowFunctions: true }],
  'prefer-template': 'error',
  'object-shorthand': 'error',
  'prefer-object-spread': 'error',
  'prefer-spread': 'error',
  'prefer-rest-params': 'error',
  'max-lines-per-function': ['error', { max: 150, skipBlankLines: true, skipComments: true }],
};

// The constants the build writes into the bundles (esbuild's `define` in tools/build-web.mjs), by the
// module that reads each; outside a bundle they are undeclared, which those modules test with typeof.
const BUILD_CONSTANTS = {
  'web/native/config.js': ['__QV_ALLOWED_ORIGINS__', '__QV_GAME_PAGES__', '__QV_STUN_FALLBACK__'],
  'web/native/media/hosts.js': ['__QV_MEDIA_HOSTS__'],
  'web/native/calls/segmenter.js': ['__QV_SEGMENTER_FILES__'],
};

const readonly = (names) => Object.fromEntries(names.map((n) => [n, 'readonly']));

// The names installDom (tests/web/support/dom.mjs) puts on the unit tests' globals from the jsdom window.
const JSDOM_GLOBALS = readonly(['window', 'document', 'localStorage', 'sessionStorage', 'location',
  'getComputedStyle', 'requestAnimationFrame', 'screen', 'Event', 'KeyboardEvent', 'MouseEvent', 'HTMLElement']);

// Code that the browser tests and the benches hand to a page to run there: the page's classes and the
// few objects and functions of its window that it reads. The page's other globals, whose short names a
// forgotten declaration on the node side would resolve to, stay undeclared.
const PAGE_CODE_GLOBALS = {
  ...Object.fromEntries(Object.entries(globals.browser).filter(([name]) => /^[A-Z]/.test(name))),
  ...readonly(['window', 'document', 'location', 'screen', 'getComputedStyle', 'requestAnimationFrame',
    'createImageBitmap']),
};

// The formatting the tree keeps, each option the one most of the tree already follows: 2-space indent,
// single quotes (a template literal or the other quote where it saves an escape), semicolons, spaces
// inside braces and none inside brackets, a trailing comma on a multi-line list, + at the end of a broken
// line and ? and : at the start of the next, a blank line after a multi-line class member, at most one
// blank line. Where the tree has two habits (&& or || at either end of a line; an else on the line after
// a one-line block or on its line; how far a continued expression is indented; where a broken list of
// arguments or items closes) no rule takes a side. `npx eslint --fix` lays a file out by them.
const FORMATTING = 'error';
const formatting = Object.fromEntries(Object.entries({
  'array-bracket-spacing': ['never'],
  'arrow-parens': ['always', { requireForBlockBody: true }],
  'arrow-spacing': [{ before: true, after: true }],
  'block-spacing': ['always'],
  'comma-dangle': ['always-multiline'],
  'comma-spacing': [{ before: false, after: true }],
  'comma-style': ['last'],
  'computed-property-spacing': ['never', { enforceForClassMembers: true }],
  'curly-newline': [{ consistent: true }],
  'dot-location': ['property'],
  'eol-last': [],
  'function-call-spacing': ['never'],
  'generator-star-spacing': [{ before: false, after: true }],
  indent: [2, {
    ArrayExpression: 1, CallExpression: { arguments: 1 }, flatTernaryExpressions: false,
    FunctionDeclaration: { body: 1, parameters: 1 }, FunctionExpression: { body: 1, parameters: 1 }, ignoreComments: false,
    ImportDeclaration: 1, MemberExpression: 1, ObjectExpression: 1, offsetTernaryExpressions: true, outerIIFEBody: 1,
    SwitchCase: 1, VariableDeclarator: 1,
  }],
  'key-spacing': [{ beforeColon: false, afterColon: true }],
  'keyword-spacing': [{ before: true, after: true }],
  'linebreak-style': ['unix'],
  'lines-between-class-members': ['always', { exceptAfterSingleLine: true }],
  'new-parens': [],
  'no-extra-parens': ['functions'],
  'no-extra-semi': [],
  'no-floating-decimal': [],
  'no-mixed-spaces-and-tabs': [],
  // Two spaces before a comment at the end of a line are the tree's habit.
  'no-multi-spaces': [{ ignoreEOLComments: true }],
  'no-multiple-empty-lines': [{ max: 1, maxBOF: 0, maxEOF: 0 }],
  'no-tabs': [],
  'no-trailing-spaces': [],
  'no-whitespace-before-property': [],
  'object-curly-spacing': ['always'],
  'operator-linebreak': ['after', { overrides: { '?': 'before', ':': 'before', '&&': 'ignore', '||': 'ignore', '??': 'ignore' } }],
  'padded-blocks': [{ blocks: 'never', classes: 'never', switches: 'never' }],
  'quote-props': ['as-needed'],
  quotes: ['single', { avoidEscape: true, allowTemplateLiterals: 'always' }],
  'rest-spread-spacing': ['never'],
  semi: ['always'],
  'semi-spacing': [{ before: false, after: true }],
  'semi-style': ['last'],
  'space-before-blocks': ['always'],
  'space-before-function-paren': [{ anonymous: 'always', named: 'never', asyncArrow: 'always' }],
  'space-in-parens': ['never'],
  'space-infix-ops': [],
  'space-unary-ops': [{ words: true, nonwords: false }],
  'spaced-comment': ['always', {
    line: { markers: ['/'], exceptions: ['/', '#'] },
    block: { markers: ['!'], exceptions: ['*'], balanced: true },
  }],
  'switch-colon-spacing': [],
  'template-curly-spacing': ['never'],
  'template-tag-spacing': ['never'],
  'wrap-iife': ['any', { functionPrototypeMethods: true }],
  'yield-star-spacing': [{ before: false, after: true }],
}).map(([rule, options]) => [`@stylistic/${rule}`, [FORMATTING, ...options]]));

export default [
  { ignores: ['build/', 'build-*/', 'test-artifacts/', 'src/'] },
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  { files: ['**/*.{js,mjs,cjs}'], rules: dialect },
  { files: ['**/*.cjs'], languageOptions: { sourceType: 'commonjs', globals: globals.node } },
  { files: ['*.js', 'tools/**', 'bench/**', 'tests/**'], languageOptions: { globals: globals.nodeBuiltin } },
  { files: ['tests/web/**'], languageOptions: { globals: JSDOM_GLOBALS } },
  { files: ['tests/e2e/**', 'bench/**'], languageOptions: { globals: PAGE_CODE_GLOBALS } },
  // A plain script that a page loads and the unit tests run as a function body: its two functions are
  // what it provides.
  {
    files: ['tests/e2e/support/framework-double.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
    rules: {
      'no-unused-vars': ['error', { ...dialect['no-unused-vars'][1], varsIgnorePattern: '^(createFrameworkDouble|installFrameworkDouble)$' }],
    },
  },
  { files: ['web/**/*.js'], languageOptions: { globals: globals.browser } },
  { files: ['web/js/**'], languageOptions: { sourceType: 'script' }, rules: { 'no-implicit-globals': 'error' } },
  { files: ['web/native/**'], rules: clientForms },
  ...Object.entries(BUILD_CONSTANTS).map(([file, names]) => ({ files: [file], languageOptions: { globals: readonly(names) } })),
  { files: ['**/*.{js,mjs,cjs}'], plugins: { '@stylistic': stylistic }, rules: formatting },
];
