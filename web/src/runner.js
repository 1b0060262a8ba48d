// The programs themselves, compiled to WebAssembly: each is compiled once,
// and every run instantiates it afresh, with new memory and a new file
// system, as a shell starts a process, in a Web Worker (below).
import { $ } from './view.js';

export const PROGRAM_NAMES = ['KEXO2NSF', 'DCM2KEXO', 'WAV2DMC', 'NSF2WAV'];

const programs = new Map(); // name -> { create, compiled }

// Settled once loadPrograms has: a panel that needs a program before a run
// button does (the NSF player, given a file as soon as the page opens)
// waits on it.
let programsLoaded;
export const programsReady = new Promise((resolve, reject) => {
  programsLoaded = { resolve, reject };
});
programsReady.catch(() => {}); // loadPrograms' caller says why

function decodeBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function loadPrograms() {
  try {
    await Promise.all(PROGRAM_NAMES.map(async (name) => {
      const compiled = await WebAssembly.compile(decodeBase64($('wasm-' + name).textContent));
      programs.set(name, { create: window['create_' + name.toLowerCase()], compiled });
    }));
  } catch (error) {
    programsLoaded.reject(error);
    throw error;
  }
  programsLoaded.resolve();
  // Started now, so that it is ready by the first run.
  worker = startWorker();
}

// A program's module, ready to run; rejects when it cannot be started.
// Self-contained, as it is also part of the worker's code (its text).
function startProgram(create, compiled, name, stdout, stderr) {
  return new Promise((resolve, reject) => {
    const collect = (into) => (byte) => { if (byte !== null) into.push(byte & 0xff); };
    create({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports)
          .then((instance) => receive(instance, compiled))
          .catch((error) => reject(new Error(`${name} could not be started: ${error}`)));
        return {};
      },
      thisProgram: name,
      stdin: () => null,
      stdout: collect(stdout),
      stderr: collect(stderr),
    }).then(resolve, reject);
  });
}

// One run of a program in a fresh instance, in a folder of its own holding
// `inputs` (an array of [path, bytes]; a path's folders are made), with
// `args` as its command line after the program's name: its exit status
// (null when it did not finish), its standard output and error as text, and
// every file in the folder afterwards that is not an input as it was given,
// as [path, bytes]. Self-contained, as it is also part of the worker's code.
async function runModule(create, compiled, name, args, inputs, start) {
  const stdout = [];
  const stderr = [];
  const module = await start(create, compiled, name, stdout, stderr);
  const fs = module.FS;
  fs.mkdir('/work');
  fs.chdir('/work');
  const given = new Map();
  for (const [path, bytes] of inputs) {
    const folders = path.split('/').slice(0, -1);
    folders.forEach((_, i) => {
      const folder = folders.slice(0, i + 1).join('/');
      if (!fs.analyzePath(folder).exists) fs.mkdir(folder);
    });
    fs.writeFile(path, bytes);
    given.set(path, bytes);
  }
  let status;
  try {
    status = module.callMain(args);
  } catch (error) {
    // Only a broken runtime gets here (such as memory exhausted).
    stderr.push(...new TextEncoder().encode(`\n${name} stopped: ${error}\n`));
    status = null;
  }
  const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
  const files = [];
  const walk = (folder) => {
    for (const entry of fs.readdir(folder === '' ? '.' : folder)) {
      if (entry === '.' || entry === '..') continue;
      const path = folder === '' ? entry : `${folder}/${entry}`;
      if (fs.isDir(fs.stat(path).mode)) {
        walk(path);
        continue;
      }
      const bytes = fs.readFile(path);
      if (!given.has(path) || !same(bytes, given.get(path))) files.push([path, bytes]);
    }
  };
  if (status !== null) walk('');
  const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  return { status, stdout: text(stdout), stderr: text(stderr), files };
}

// The worker's own code: it is given the compiled programs once, then runs
// one program at a time as it is asked, and answers each run with its
// result (or the reason it could not be run), the files' bytes handed over.
function workerMain() {
  let compiled = null;
  self.onmessage = async ({ data }) => {
    if (data.type === 'programs') {
      compiled = data.programs;
      self.postMessage({ type: 'ready' });
      return;
    }
    const { id, name, args, inputs } = data;
    try {
      const create = self[`create_${name.toLowerCase()}`];
      const result = await runModule(create, compiled[name], name, args, inputs, startProgram);
      self.postMessage({ type: 'result', id, result }, result.files.map(([, bytes]) => bytes.buffer));
    } catch (error) {
      self.postMessage({ type: 'result', id, error: String(error && error.message || error) });
    }
  };
}

// A program's module started afresh without running main, for a panel that
// calls functions the program exports (the NSF player calls NSF2WAV's
// player, a chunk at a time, on the page's thread). Anything it would write
// to standard output or error is dropped: only main writes there.
export async function startModule(name) {
  await programsReady;
  const program = programs.get(name);
  if (!program) throw new Error(`${name} is not loaded`);
  return startProgram(program.create, program.compiled, name, [], []);
}

// The runs go to a Web Worker, so that the page answers, and a song plays
// on, while a program runs, and a run can be cancelled: the worker is
// ended, and a new one started for the next run. The worker's code is the
// programs' own scripts in the page and the functions above, as their text.
// A browser that cannot start it runs the programs on the page's thread.
let worker = null; // { worker, ready: Promise of whether it works, runs: Map of id -> settle }
let nextRunId = 0;

// A run that was cancelled rejects with this.
export class RunCancelled extends Error {
  constructor() {
    super('the run was cancelled');
    this.name = 'RunCancelled';
  }
}

function workerSource() {
  const programScripts = [...document.querySelectorAll('script[data-program]')]
    .map((script) => script.textContent);
  return [...programScripts, startProgram, runModule, `(${workerMain})();`].join('\n');
}

function startWorker() {
  const runs = new Map();
  const url = URL.createObjectURL(new Blob([workerSource()], { type: 'text/javascript' }));
  let started;
  try {
    started = new Worker(url);
  } catch (error) {
    URL.revokeObjectURL(url);
    return { worker: null, ready: Promise.resolve(false), runs, url: null };
  }
  const entry = { worker: started, runs, url };
  entry.ready = new Promise((resolve) => {
    entry.stopped = () => resolve(true); // cancelled: its runs are rejected
    started.addEventListener('message', ({ data }) => {
      if (data.type === 'ready') {
        resolve(true);
        return;
      }
      const run = runs.get(data.id);
      runs.delete(data.id);
      if (!run) return;
      if (data.error !== undefined) run.reject(new Error(data.error));
      else run.resolve(data.result);
    });
    // A worker that cannot start (or that broke): its runs fail with the
    // reason, and before it was ready, the page's thread runs them.
    started.addEventListener('error', (event) => {
      event.preventDefault();
      resolve(false);
      for (const run of runs.values()) run.reject(new Error(event.message || 'the worker stopped'));
      runs.clear();
    });
    try {
      started.postMessage({ type: 'programs', programs: Object.fromEntries(
        [...programs].map(([name, program]) => [name, program.compiled])) });
    } catch (error) {
      resolve(false);
    }
  });
  return entry;
}

// Ends the run under way, if any: its promise rejects with RunCancelled.
// Returns whether there was one to cancel.
export function cancelRun() {
  if (!worker || !worker.worker || worker.runs.size === 0) return false;
  worker.worker.terminate();
  URL.revokeObjectURL(worker.url);
  for (const run of worker.runs.values()) run.reject(new RunCancelled());
  worker.runs.clear();
  worker.stopped();
  worker = startWorker();
  return true;
}

// Runs a program in a folder of its own holding `inputs` (a Map of path to
// bytes; a path's folders are made), with `args` as its command line after
// the program's name. Returns its exit status (null when it did not
// finish), its standard output and error as text, and the bytes of those of
// `outputNames` it wrote: a list of paths, or a function that is given a
// reader of the folder's files (bytes, or null) and returns the list.
export async function runProgram(name, args, inputs, outputNames) {
  const program = programs.get(name);
  if (!program) throw new Error(`${name} is not loaded`);
  if (!worker) worker = startWorker();
  const running = worker;
  const given = [...inputs];
  // The run is the worker's from now on, so that it can be cancelled even
  // while the worker is starting.
  const id = nextRunId++;
  const outcome = new Promise((resolve, reject) => running.runs.set(id, { resolve, reject }));
  outcome.catch(() => {}); // awaited below, once the worker is ready
  let result;
  if (await running.ready) {
    if (running.runs.has(id)) running.worker.postMessage({ type: 'run', id, name, args, inputs: given });
    result = await outcome;
  } else {
    running.runs.delete(id);
    result = await runModule(program.create, program.compiled, name, args, given, startProgram);
  }
  const files = new Map(result.files);
  const read = (path) => files.get(path) || null;
  const outputs = new Map();
  if (result.status !== null) {
    for (const path of typeof outputNames === 'function' ? outputNames(read) : outputNames) {
      const bytes = read(path);
      if (bytes) outputs.set(path, bytes);
    }
  }
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, outputs };
}
