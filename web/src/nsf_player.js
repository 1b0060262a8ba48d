// Hear the NSF: the NSF panel's player. The sound is NSF2WAV's own: the
// page opens the NSF in a fresh instance of NSF2WAV's module and calls the
// player functions it exports beside main (player/web_exports.cpp), a chunk
// at a time, a few seconds ahead of what is playing, so that a long song
// starts at once and plays on for as long as it lasts. The chunks are queued
// on the Web Audio clock one after another, each an AudioBuffer played from
// the sample after the last one's end; pausing suspends that clock, so that
// everything queued waits where it is. "Make WAV" runs NSF2WAV itself, as a
// console user would, and offers the WAV it wrote.
import { $, SOUND_START_PATIENCE_MS, baseName, exitText, judging, onClick, putFiles, readFile, showRun,
  soundNotStarted, takeDrops, tooLarge, offerDownload, withdrawDownload } from './view.js';
import { cancelRun, runProgram, startModule } from './runner.js';
import { argumentName, folderName } from './names.js';
import { kindOfFile, misplaced } from './file_kinds.js';
import { fieldNumber } from './numbers.js';

const SECONDS = { units: ['seconds', 'second', 'secs', 'sec', 's'] };

const PLAYER_RATE = 44100; // the player's output: mono, 16-bit
const PLAYER_CHUNK_SAMPLES = 8192; // rendered at a time, about 0.19 s
const PLAYER_LEAD_SECONDS = 3; // rendered ahead of the playing position
const PLAYER_START_DELAY_SECONDS = 0.05; // the first chunk's start after Play
const PLAYER_TICK_MS = 200; // how often the queue is topped up and the time shown
const SOUND_NOT_STARTED = soundNotStarted('"Make WAV" below makes the track as a WAV file, to ' +
  'hear in another player.');

// The NSF the player holds: its name, bytes, header and the module playing it.
let playerNsf = null;
let nowPlaying = null;
let playerContext = null; // one AudioContext for the page's player, made on the first Play

const moduleText = (module, pointer) => {
  const heap = module.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) ++end;
  return new TextDecoder().decode(heap.subarray(pointer, end));
};

// Opens an NSF's bytes in a fresh NSF2WAV module: the header, or the
// player's refusal.
async function openNsf(bytes) {
  const module = await startModule('NSF2WAV');
  module.HEAPU8.set(bytes, module._nsf_file_buffer(bytes.length));
  if (!module._nsf_open()) return { refusal: moduleText(module, module._nsf_refusal()) };
  return {
    module,
    title: moduleText(module, module._nsf_title()),
    artist: moduleText(module, module._nsf_artist()),
    copyright: moduleText(module, module._nsf_copyright()),
    trackCount: module._nsf_track_count(),
    startingTrack: module._nsf_starting_track(),
    expansionChips: module._nsf_expansion_chips(),
  };
}

export const formatPlayTime = (seconds) => {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
};

// One track playing from its start: the queue of chunks on the clock.
class TrackPlayback {
  constructor(module, track) {
    this.module = module;
    this.track = track;
    this.startsAt = null; // the clock's time of the track's first sample, once it runs
    this.queued = 0; // samples queued so far
    this.stopReason = null; // set once the player stopped the track
    this.sources = new Set();
    this.timer = null;
    this.playing = false; // asked to play: false once paused
    this.buffer = module._nsf_sample_buffer(PLAYER_CHUNK_SAMPLES);
    this.started = module._nsf_start_track(track) === 1;
    if (!this.started) this.stopReason = moduleText(module, module._nsf_stop_reason());
  }

  get queuedSeconds() { return this.queued / PLAYER_RATE; }

  elapsed() {
    if (this.startsAt === null) return 0;
    return Math.min(Math.max(playerContext.currentTime - this.startsAt, 0), this.queuedSeconds);
  }

  // The next chunk from the player; fewer samples, or none, once the track
  // has stopped.
  renderChunk() {
    const count = this.module._nsf_render();
    const samples = new Int16Array(this.module.HEAP16.buffer, this.buffer, count);
    if (count < PLAYER_CHUNK_SAMPLES) this.stopReason = moduleText(this.module, this.module._nsf_stop_reason());
    return samples;
  }

  // Queues chunks until the queue reaches PLAYER_LEAD_SECONDS past the playing
  // position, or the track stopped. A queue that ran dry (the page was busy)
  // goes on from now, so that the sound has a gap rather than a cut.
  topUp() {
    const now = playerContext.currentTime;
    if (this.stopReason === null && this.startsAt + this.queuedSeconds < now)
      this.startsAt = now + 0.02 - this.queuedSeconds;
    while (this.stopReason === null && this.startsAt + this.queuedSeconds < now + PLAYER_LEAD_SECONDS) {
      const samples = this.renderChunk();
      if (samples.length === 0) break;
      const audio = playerContext.createBuffer(1, samples.length, PLAYER_RATE);
      const channel = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
      audio.copyToChannel(channel, 0);
      const source = playerContext.createBufferSource();
      source.buffer = audio;
      source.connect(playerContext.destination);
      source.addEventListener('ended', () => this.sources.delete(source));
      source.start(this.startsAt + this.queuedSeconds);
      this.sources.add(source);
      this.queued += samples.length;
    }
  }

  // The track's end: the player stopped it and all it rendered has played.
  finished() {
    return this.stopReason !== null && playerContext.currentTime >= this.startsAt + this.queuedSeconds;
  }

  run(onTick) {
    this.hold();
    this.topUp();
    onTick();
    this.timer = setInterval(() => {
      this.topUp();
      onTick();
    }, PLAYER_TICK_MS);
  }

  hold() {
    clearInterval(this.timer);
    this.timer = null;
  }

  end() {
    this.hold();
    for (const source of this.sources) {
      source.stop();
      source.disconnect();
    }
    this.sources.clear();
  }
}

const playButton = () => $('nsf-play');
const showElapsed = (seconds) => { $('nsf-elapsed').textContent = formatPlayTime(seconds); };
const showPlayStatus = (text) => { $('nsf-play-status').textContent = text; };
const chosenTrack = () => Number($('nsf-track').value);

// Whether the track is playing, or asked to (its sound output starting).
function trackPlaying() {
  return nowPlaying !== null && nowPlaying.playing;
}

function showPlayback() {
  showElapsed(nowPlaying.elapsed());
  if (!nowPlaying.finished()) return;
  const { track, stopReason } = nowPlaying;
  const at = formatPlayTime(nowPlaying.queuedSeconds);
  nowPlaying.end();
  nowPlaying = null;
  playButton().textContent = 'Play';
  showPlayStatus(`Track ${track} stopped at ${at}: the player could not go on with it. ` +
    `The player says: ${stopReason}`);
}

// Only one sound plays at a time: the sound panel's players pause this one,
// and this one pauses them.
function pauseOtherSounds() {
  for (const audio of document.querySelectorAll('audio')) if (!audio.paused) audio.pause();
}

async function playTrack() {
  if (!playerContext) playerContext = new AudioContext({ sampleRate: PLAYER_RATE });
  pauseOtherSounds();
  if (nowPlaying === null) {
    nowPlaying = new TrackPlayback(playerNsf.module, chosenTrack());
    if (!nowPlaying.started) {
      showPlayStatus(`Track ${nowPlaying.track} could not be started: the player gave up on it. ` +
        `The player says: ${nowPlaying.stopReason}`);
      nowPlaying = null;
      return;
    }
  }
  const playback = nowPlaying;
  playback.playing = true;
  // Said at once: the browser's sound output may take a moment to start;
  // if it has not started after a few seconds, the page says so, and what
  // to try, and goes on waiting for it.
  playButton().textContent = 'Pause';
  let late = null;
  if (playerContext.state !== 'running') {
    showPlayStatus('Starting this browser\'s sound output…');
    late = setTimeout(() => {
      if (nowPlaying === playback && playback.playing && playerContext.state !== 'running')
        showPlayStatus(SOUND_NOT_STARTED);
    }, SOUND_START_PATIENCE_MS);
  }
  try {
    await playerContext.resume();
  } finally {
    clearTimeout(late);
  }
  // Another track or NSF meanwhile, or paused again.
  if (nowPlaying !== playback || !playback.playing) return;
  if (playback.startsAt === null) playback.startsAt = playerContext.currentTime + PLAYER_START_DELAY_SECONDS;
  showPlayStatus(`Playing track ${playback.track} of ${playerNsf.trackCount}.`);
  playback.run(showPlayback);
}

async function pauseTrack() {
  if (nowPlaying === null) return;
  nowPlaying.playing = false;
  nowPlaying.hold();
  showElapsed(nowPlaying.elapsed());
  playButton().textContent = 'Play';
  showPlayStatus(`Paused at ${formatPlayTime(nowPlaying.elapsed())} of track ${nowPlaying.track}.`);
  await playerContext.suspend();
}

// Lets go of the track playing, if any: the next Play starts the chosen
// track from its beginning.
function stopTrack() {
  if (nowPlaying !== null) nowPlaying.end();
  nowPlaying = null;
  playButton().textContent = 'Play';
  showElapsed(0);
}

function describeNsf(name, header) {
  const texts = [header.title && `"${header.title}"`, header.artist && `by ${header.artist}`,
    header.copyright].filter(Boolean).join(', ');
  const tracks = `${header.trackCount} track${header.trackCount === 1 ? '' : 's'}`;
  const chips = header.expansionChips
    ? ' It asks for expansion sound chips, which this player leaves out: their parts are not heard.'
    : '';
  return `${name}${texts ? `: ${texts}` : ''}; ${tracks}.${chips}`;
}

function refuseNsf(text) {
  playerNsf = null;
  dropWav();
  $('nsf-track').replaceChildren();
  $('nsf-track').disabled = true;
  playButton().disabled = true;
  $('make-wav').disabled = true;
  $('nsf-song').textContent = text;
}

// Puts an NSF in the player, in place of the one it held: `origin` says
// where it came from, for the line that names it.
export async function playNsf(bytes, name, origin) {
  stopTrack();
  showPlayStatus('');
  dropWav();
  if (playerNsf) playerNsf.module = null;
  const header = await openNsf(bytes);
  if (header.refusal !== undefined) {
    refuseNsf(`${name} is not an NSF that this player can play, so nothing plays. ` +
      `The player says: ${header.refusal}`);
    return;
  }
  playerNsf = { ...header, name, bytes, origin };
  const tracks = $('nsf-track');
  tracks.replaceChildren(...Array.from({ length: header.trackCount }, (_, i) => {
    const option = document.createElement('option');
    option.value = String(i + 1);
    option.textContent = `${i + 1} of ${header.trackCount}`;
    return option;
  }));
  tracks.value = String(header.startingTrack);
  tracks.disabled = false;
  playButton().disabled = false;
  $('make-wav').disabled = false;
  $('nsf-song').textContent = `${describeNsf(name, header)} ${origin}`;
}

// The last WAV goes when what it was made of changes: the NSF, the track
// or the length. A run under way when one changes offers nothing.
let wavInputs = 0; // counts the changes, so that a run knows its own
function dropWav() {
  wavInputs += 1;
  $('wav-status').textContent = '';
  $('wav-run').hidden = true;
  withdrawDownload($('wav-download'));
}

const NO_NSF = 'No NSF yet: make one above, or choose one.';

// A run of KEXO2NSF that made nothing lets go of the NSF the last one made,
// as it lets go of its download; an NSF chosen here stays.
export function forgetMadeNsf(origin) {
  if (playerNsf && playerNsf.origin === origin) {
    stopTrack();
    showPlayStatus('');
    refuseNsf(NO_NSF);
  }
}

// A file chosen here is judged by its content first: one that is another
// kind of file (a save, a sound, a sample...) is not opened, and the page
// says what it is and where it goes; one of no kind the page knows is the
// player's to judge.
async function chooseNsf(input) {
  const file = input.files[0];
  if (!file) return;
  const refusal = tooLarge(file) || misplaced('nsf', file.name, await kindOfFile(file, RULES), RULES);
  if (refusal) {
    input.value = '';
    stopTrack();
    refuseNsf(refusal);
    return;
  }
  await playNsf(await readFile(file), file.name, 'Chosen here.');
}

// NSF2WAV on the player's NSF and track (and the length asked for, if any),
// as a console user would run it in a folder holding the NSF, and its WAV
// to download.
async function makeWav() {
  const parts = { box: $('wav-run'), command: $('wav-command'), output: $('wav-output'),
    exit: $('wav-exit') };
  const link = $('wav-download');
  withdrawDownload(link);
  const status = $('wav-status');
  const nsfName = folderName(playerNsf.name, 'song.nsf');
  const wavName = `${baseName(nsfName)}.wav`;
  const args = [argumentName(nsfName), argumentName(wavName), '--track', String(chosenTrack())];
  if ($('wav-seconds').value.trim() !== '') {
    const seconds = fieldNumber($('wav-seconds').value, 'WAV length (seconds)', 'type a number of ' +
      'seconds, such as 90, or nothing for the whole track. Nothing was made.', SECONDS);
    if (seconds.refusal) {
      status.textContent = seconds.refusal;
      return;
    }
    args.push('--seconds', seconds.number);
  }
  status.textContent = 'Making the WAV…';
  const made = wavInputs;
  const result = await runProgram('NSF2WAV', args, new Map([[nsfName, playerNsf.bytes]]), [wavName]);
  if (made !== wavInputs) return;
  showRun(parts, 'NSF2WAV', args, result);
  if (result.status === 0 && result.outputs.has(wavName)) {
    offerDownload(link, result.outputs.get(wavName), wavName, 'audio/wav');
    status.textContent = `NSF2WAV made ${wavName}: "Download WAV" below.`;
  } else {
    status.textContent = exitText('NSF2WAV', result) + ' Its message is below.';
  }
}

export function setUpNsfPlayer() {
  playButton().addEventListener('click', () => {
    if (!playerNsf) return;
    (trackPlaying() ? pauseTrack() : playTrack()).catch((error) => {
      stopTrack();
      showPlayStatus(`This browser could not play it: ${error && error.message || error}`);
    });
  });
  $('nsf-track').addEventListener('change', () => {
    // A track chosen while one plays plays at once; otherwise on Play.
    const wasPlaying = trackPlaying();
    dropWav();
    stopTrack();
    showPlayStatus('');
    if (wasPlaying) playButton().click();
  });
  $('wav-seconds').addEventListener('input', dropWav);
  $('nsf-file').addEventListener('change', (event) => {
    judging(chooseNsf(event.target)).catch((error) => {
      refuseNsf(`The page could not open it: ${error && error.message || error}`);
    });
  });
  // A sound of the sound panel started: this player pauses (play events do
  // not bubble, so they are caught on the way down).
  document.addEventListener('play', (event) => {
    if (event.target instanceof HTMLMediaElement && trackPlaying()) pauseTrack();
  }, true);
  // A file dropped on the player is the NSF to play (the rest of the panel
  // takes a save file).
  takeDrops($('nsf-player'), (files) => putFiles($('nsf-file'), files.slice(0, 1)));
  onClick($('make-wav'), $('wav-status'), makeWav, { cancel: cancelRun });
}
