// The programs themselves, compiled to WebAssembly: each is compiled once,
// and every run instantiates it afresh, with new memory and a new file
// system, as a shell starts a process.
import { $, utf8 } from './view.js';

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
}

// A program's module, ready to run; rejects when it cannot be started.
function startProgram(program, name, stdout, stderr) {
  return new Promise((resolve, reject) => {
    const collect = (into) => (byte) => { if (byte !== null) into.push(byte & 0xff); };
    program.create({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(program.compiled, imports)
          .then((instance) => receive(instance, program.compiled))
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

// A program's module started afresh without running main, for a panel that
// calls functions the program exports (the NSF player calls NSF2WAV's
// player). Anything it would write to standard output or error is dropped:
// only main writes there.
export async function startModule(name) {
  await programsReady;
  const program = programs.get(name);
  if (!program) throw new Error(`${name} is not loaded`);
  return startProgram(program, name, [], []);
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
  const stdout = [];
  const stderr = [];
  const module = await startProgram(program, name, stdout, stderr);
  const fs = module.FS;
  fs.mkdir('/work');
  fs.chdir('/work');
  for (const [path, bytes] of inputs) {
    const folders = path.split('/').slice(0, -1);
    folders.forEach((_, i) => {
      const folder = folders.slice(0, i + 1).join('/');
      if (!fs.analyzePath(folder).exists) fs.mkdir(folder);
    });
    fs.writeFile(path, bytes);
  }
  let status;
  try {
    status = module.callMain(args);
  } catch (error) {
    // Only a broken runtime gets here (such as memory exhausted).
    stderr.push(...utf8.encode(`\n${name} stopped: ${error}\n`));
    status = null;
  }
  const read = (path) => {
    try {
      return fs.readFile(path);
    } catch (error) {
      return null; // not written: the program said why
    }
  };
  const outputs = new Map();
  if (status !== null) {
    for (const path of typeof outputNames === 'function' ? outputNames(read) : outputNames) {
      const bytes = read(path);
      if (bytes) outputs.set(path, bytes);
    }
  }
  const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  return { status, stdout: text(stdout), stderr: text(stderr), outputs };
}
