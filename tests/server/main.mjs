#!/usr/bin/env node
// Runs the local test chat server from the command line: node tests/server/main.mjs --port N
import { startServer } from './server.mjs';

const args = process.argv.slice(2);
const i = args.indexOf('--port');
const port = i >= 0 ? Number(args[i + 1]) : 47801;
const srv = await startServer({ port });
process.stdout.write(`test chat server on ${srv.url}\n`);
const stop = async () => { await srv.close(); process.exit(0); };
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
