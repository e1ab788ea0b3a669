import { beforeEach, expect, test } from 'vitest';
import { ScriptedNative, settle } from '../test/scripted-native';
import { isDragTarget, onDragMouseDown } from './drag';

beforeEach(() => {
  document.body.innerHTML = `
    <header id="bar" data-drag-region>
      <div id="left" data-drag-region><span id="text">Kestrune</span></div>
      <div id="marked-child-of-text" data-drag-region><b id="bold">x</b></div>
      <div id="right" data-drag-region="false"><button id="btn"></button><i id="deep" data-drag-region></i></div>
      <button id="marked-button" data-drag-region></button>
      <a id="link" href="#" data-drag-region>a</a>
      <div role="button" id="role-button" data-drag-region></div>
      <input id="input" data-drag-region />
      <div id="true" data-drag-region="true"></div>
    </header>
    <div id="plain"></div>`;
});

test.each([
  ['bar', true],
  ['left', true],
  ['true', true],
  ['text', false], // a child without the mark
  ['bold', false],
  ['right', false],
  ['btn', false],
  ['deep', false], // marked, but inside an element marked false
  ['marked-button', false],
  ['link', false],
  ['role-button', false],
  ['input', false],
  ['plain', false],
])('#%s drags: %s', (id, drags) => {
  expect(isDragTarget(document.getElementById(id))).toBe(drags);
});

test('every primary press drags, a double press too; other buttons nothing', async () => {
  const native = new ScriptedNative();
  const bar = document.getElementById('bar')!;
  const press = (init: MouseEventInit) => {
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, ...init });
    bar.addEventListener('mousedown', (e) => onDragMouseDown(e, native), { once: true });
    bar.dispatchEvent(event);
    return event;
  };
  expect(press({ button: 0, detail: 1 }).defaultPrevented).toBe(true);
  press({ button: 0, detail: 2 });
  press({ button: 2, detail: 1 });
  press({ button: 1, detail: 1 });
  await settle();
  expect(native.calls.map((c) => c.cmd)).toEqual(['window.start_dragging', 'window.start_dragging']);
});
