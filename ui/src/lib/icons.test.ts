import { expect, test } from 'vitest';
import * as icons from './icons';

test('paths are joined; a relative start restarts from the origin', () => {
  expect(
    icons.pathData([
      ['path', { d: 'M5 12h14' }],
      ['path', { d: 'm12 5 7 7-7 7' }],
    ]),
  ).toBe('M5 12h14M0 0m12 5 7 7-7 7');
});

test('elements other than paths are refused', () => {
  expect(() => icons.pathData([['circle', { cx: 12, cy: 12, r: 10 }]])).toThrow(
    'unsupported icon element circle',
  );
});

test('the six icons are there and are single path data texts', () => {
  const { pathData, ...six } = icons;
  expect(Object.keys(six).sort()).toEqual([
    'ArrowLeft',
    'ArrowRight',
    'Check',
    'Folder',
    'FolderOpen',
    'PartyPopper',
  ]);
  for (const d of Object.values(six)) expect(d).toMatch(/^M[\d .,\-a-zA-Z]+$/);
  expect(six.Check).toBe('M20 6 9 17l-5-5');
});
