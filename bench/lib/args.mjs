// The command line the benchmarks share: --runs N and --json FILE, and the options a benchmark adds
// with their defaults (numbers, or --only with a list of names).
export function benchArgs(argv, defaults) {
  const out = { json: null, ...defaults };
  const usage = Object.keys(out).map((k) => `--${k}`).join(', ');
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i].startsWith('--') ? argv[i].slice(2) : '';
    if (!(key in out) || argv[i + 1] === undefined) throw new Error(`unknown argument ${argv[i]} (use ${usage}, each with its value)`);
    const value = argv[++i];
    out[key] = key === 'json' ? value : key === 'only' ? new Set(value.split(',')) : Number(value);
  }
  if (!Number.isInteger(out.runs) || out.runs < 1) throw new Error('--runs takes a whole number of 1 or more');
  if ('seconds' in out && !(out.seconds > 0)) throw new Error('--seconds takes a number above 0');
  return out;
}
