// Answers GTK's own open and folder dialogs by typing a path, for the end-to-end tests.
// Without a configured start-up folder the chooser opens on "Recent", where a folder cannot be
// selected and a typed path is not always taken; so it is first sent to the home folder
// (Alt+Home). The short pauses let the location entry's completion settle: GTK offers no
// state to wait on from outside.
import { setTimeout as delay } from 'node:timers/promises';
import { findWindow, xdo } from './host.mjs';

export async function chooseByPath(title, target) {
  const id = await findWindow(title);
  await xdo('windowfocus', '--sync', id);
  await xdo('key', '--window', id, '--clearmodifiers', 'alt+Home');
  await delay(300);
  await xdo('key', '--window', id, '--clearmodifiers', 'ctrl+l');
  await xdo('key', '--window', id, 'ctrl+a');
  await xdo('type', '--window', id, '--delay', '5', target);
  await delay(300);
  // Inline completion may have appended a selected "/" to a folder: drop it, or Return would
  // open the folder instead of choosing it.
  await xdo('key', '--window', id, 'Delete');
  await xdo('key', '--window', id, 'Return');
}
